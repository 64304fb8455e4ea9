// Pricing of a receipt line: price lists, quantity scales, promotions, customer special
// prices, the line amount and its family, the 0.05 cash rounding of installation variant 72
// and the receipt total for the foot.
//
// The rules live here without a window: they read Ordavia's tables given in PreisTabellen,
// the settings given in PreisEinstellungen and "today" from the clock given at construction,
// and they change only the KassZeile and BelegZustand handed to them. Writing the line into
// kasse.dbf is the caller's affair (KassZeile::Schreiben).
//
// Keys are built as the tags of Ordavia's tables hold them: texts upper-cased character by
// character and padded right with blanks to the key width (a longer text is kept whole, so
// it never matches a shorter stored key), customer numbers right-aligned in 10.
//
// Tables that are closed are opened through the table opener (core::OeffneTabellen); when
// that fails its message is shown, the program is asked to end and the rule changes nothing.
// The auxiliary tables ARSTAFF, KURAB and KUPREIS are closed again after use when the rule
// opened them. All of it runs on the user-interface thread.
#pragma once

#include "till/regeln/kas_belegzustand.h"

#include <QDate>
#include <QString>

namespace xb {
class Table;
}
namespace vdsys {
class Clock;
}
namespace core {
class TdmKasse;
struct Laufzeitzustand;
}

namespace till {

// The width of the customer key (KUNDEN tag SORTNR as the till seeks it).
inline constexpr int kKundenSchluessel = 15;

// The fields of a receipt line (a row of kasse.dbf) that entry and pricing read and fill.
struct KassZeile {
    QString ISBN; // article number, barcode, goods group, customer number or card as typed
    QString BEZ; // description
    QString ORGIBEZ; // the description as first taken
    QString GRU; // goods group
    QString ME; // unit
    QString MWST; // VAT code
    QString LAGBES; // stock flag
    QString WKZ; // currency text of voucher lines
    double PP = 0; // price unit; 0 or 1: per unit
    double MENGE = 0;
    double VK = 0; // unit price (gross)
    double BASVK = 0; // price before manual changes
    double RABATT = 0; // line discount in percent
    double GUTNR = 0; // voucher number of a voucher sale

    // The fields of the current row of a kasse.dbf-like table; absent fields stay as they are.
    static KassZeile Lesen(const xb::Table& kasse);
    // Writes the fields into the current row (put into edit state when browsing) and posts.
    // Fields the table lacks are skipped. Engine errors are passed on, the edit cancelled.
    void Schreiben(xb::Table& kasse) const;
};

// Ordavia's tables the rules read; every pointer must be set. AusModul takes the data
// module's components.
struct PreisTabellen {
    xb::Table* artikel = nullptr; // ARTIKEL (tabArtikel)
    xb::Table* artSuch = nullptr; // ARTIKEL, the search table (ArtSuch)
    xb::Table* artPreis = nullptr; // ARTPREIS (tabArtVK)
    xb::Table* artBC = nullptr; // ARTBC (ArtBCTable)
    xb::Table* staffel = nullptr; // ARSTAFF (AStTable)
    xb::Table* aktion = nullptr; // ARAKTION (AktTable)
    xb::Table* kunden = nullptr; // KUNDEN (KundTable)
    xb::Table* kuRab = nullptr; // KURAB (KuRabTable)
    xb::Table* kuPreis = nullptr; // KUPREIS (KuPreisTable)
    xb::Table* variable = nullptr; // VARIABLE, Ordavia's code list (VariTable)
    xb::Table* vardat = nullptr; // VARDAT, Ordavia's settings (VardatTable)

    static PreisTabellen AusModul(core::TdmKasse& dm);
};

// The settings the rules read.
struct PreisEinstellungen {
    // KVARDAT
    QString pli; // default price list
    QString gschgru; // voucher goods group (trimmed)
    QString searchfield; // "N": unknown entries are looked up by number, else by description
    QString filiale; // branch code (trimmed)
    QString wkz1; // main currency code
    bool minbestok = false; // stock may go below 0 without a warning
    // VARDAT
    int version = 0; // installation variant
    bool kurabjn = false; // customer discounts per goods group
    bool kusvkjn = false; // customer special prices
    QString mekz; // unit of new articles
    QString mwkz; // VAT code of new articles
    // run-time state
    bool wg = false; // VAR_WG: goods-group-only entry
    bool gutvw = false; // VAR_GUTVW: voucher management
    bool bestand = false; // VAR_BESTAND: stock keeping

    // Reads the current records of KVARDAT (through core::Kvardat) and VARDAT (either may be
    // closed or empty: its settings then keep their defaults) and the switches of the
    // run-time state (null: they stay off). The main window converts to the state, so
    // windows pass fokbhau(); tests pass a core::Laufzeitzustand of their own.
    static PreisEinstellungen Lesen(
        xb::Table& kvardat, const xb::Table& vardat, const core::Laufzeitzustand* zustand);
};

// The goods-group code-list type.
constexpr int kTypWarengruppe = 9;

// ---------------------------------------------------------------- pure rules

// The key of a text: upper-cased character by character, padded right with blanks to breite.
QString SchluesselText(const QString& text, int breite);
// A customer number right-aligned in 10 characters, as STR(KDNR,10).
QString SchluesselKdnr(double kdnr);

// The line amount: net := vk - vk / 100 * rab; RundeBetrag(menge * net) when pp <= 0, else
// RundeBetrag(menge / pp * net). pp is the line's price unit as Preiseinheit gives it.
// Every amount of a receipt line (screen, printed line, foot, VAT table, posting, TSE) comes
// from here through Preisfindung::PosPreis / PosPreisZeile.
double PosBetrag(double nRab, double nVk, double nMenge, double pp);

// The price unit a line's amount is divided by; 0 for none (per unit).
// - A line whose article is not in ARTIKEL (goods group, voucher, paid invoice, value line)
//   has none, whatever its PP holds: artikelGefunden false gives 0.
// - Otherwise the line's PP when it is above 0, else the article's PP.
// - A price unit counts whole quantity units: a fraction is rounded half away from zero, as
//   kasse.dbf and POS_ store PP (N 10 without decimals), so the amount is the same whether it
//   is taken from the line, from its journal row or from the article. 2.5 gives 3.
// - A whole unit of 1 or less means per unit: 0.
// Preiseinheit(true, 0, 100) == 100; Preiseinheit(true, 6, 100) == 6; Preiseinheit(false, 100, 0) == 0.
double Preiseinheit(bool artikelGefunden, double zeilenPP, double artikelPP);

// The overall discount of the receipt on one line amount p (rabGes in percent): the line is
// reduced to R(R(p) - R(p) / 100 * rabGes) and R(p - reduced) is what was taken off (R =
// RundeBetrag). Only a discount above 0 applies; otherwise p stays and nothing is taken off.
// The running total, the foot, the VAT table and the posting all reduce a line through here.
// 9.99 under 10 % gives 8.99 with 1.00 taken off.
struct GesamtRabattAnteil {
    double betrag = 0; // the line amount after the overall discount
    double abzug = 0; // the amount taken off
};
GesamtRabattAnteil MitGesamtRabatt(double p, double rabGes);

// The 0.05 cash rounding of variant 72 (any other variant: nIn unchanged). On the cents of the
// amount's magnitude: last digit 1 or 2 down to 0, 3, 4, 6, 7 to 5, 8 and 9 up to the next ten
// cents, 90 cents and more carrying a whole unit; the sign of nIn is kept. 1.12 -> 1.10,
// 1.13 -> 1.15, 1.98 -> 2.00, -0.08 -> -0.10. A value that is not finite is reported in a box
// "Kasse" ("Fehler bei Rundung: ...") and returned unrounded.
double RundenHolland(double nIn, int version);

// ---------------------------------------------------------------- rules over the tables

class Preisfindung {
public:
    // The table pointers and settings are copied; the tables and the clock must outlive this
    // object. clock gives "today" for promotions and customer prices.
    Preisfindung(const PreisTabellen& tabellen, const PreisEinstellungen& einstellungen, vdsys::Clock& clock);

    const PreisTabellen& Tabellen() const { return t_; }
    const PreisEinstellungen& Einstellungen() const { return e_; }
    QDate Heute() const;

    // ---- lookups that position a table and tell whether the row exists
    // ARTIKEL on tag ARNR by the article number.
    bool ArtikelSuchen(const QString& arnr);
    // KUNDEN on tag SORTNR by the sort number; an empty number finds nothing.
    bool KundeSuchen(const QString& sortnr);
    // The goods-group row (code list type 9) of VARIABLE; an empty code finds nothing.
    bool WarengruppeSuchen(const QString& gru);
    // The receipt's customer (zustand.kunde) is set and exists; positions KUNDEN on it.
    bool MitKunde(const BelegZustand& zustand);
    // The VAT code mapped for the reduction period of 2020 on today's date.
    QString MwstKz(const QString& mwstKz);

    // Price-list price into zeile.VK: the ARTPREIS row of article and list, else the
    // article's row with the lowest list (true, in variant 56 false); no row for the article:
    // false and VK as it was. The price is rounded by RundeBetrag.
    bool FindPrice(KassZeile& zeile, const QString& cArnr, const QString& cPli);

    // Quantity scales of the article on the line's price at the start (the customer's list,
    // else the default list; rows of list "APL" apply to every list), unless the article's
    // RABJN is "J": surcharges up to their MENGE, percentage discounts and scale prices from
    // their MENGE on, the highest applicable MENGE winning. True when a row applied. With
    // lPruef nothing is written; otherwise the promotions (ArtAktion) follow.
    bool ArtStaffel(
        KassZeile& zeile, const BelegZustand& zustand, const QString& cArnr, bool lPruef, double nMenge);

    // Promotions of the line's article valid today, for the receipt customer's group and from
    // their MENGE on: VK := BVK of the row, RABATT := its RABATT when above 0; the last
    // applying row wins.
    void ArtAktion(KassZeile& zeile, const BelegZustand& zustand);

    // Customer special price (only with VARDAT kusvkjn "J"): the KUPREIS row of customer and
    // article with the highest ABMENGE up to nMenge that is valid today (or a lot-size row
    // reached by nMenge) sets VK (BVK, or the price of its list PLISTE) and RABATT (cut to
    // MAXRAB, 0 for RABJN "J" and for the voucher group eingabe). A row whose lot size is not
    // reached warns "Mindestmenge (=Losgröße) von <LOSGR> Einheiten unterschritten!" and
    // applies nothing.
    void GibKuSondPreis(
        KassZeile& zeile, const QString& eingabe, double nKdnr, const QString& cAnr, double nMenge);

    // Price unit of a line: PP of the row of zeilen when it has the field and it is above 0,
    // else PP of the current ARTIKEL row; whole units as Preiseinheit counts them.
    double GibPP(const xb::Table& zeilen) const;
    double GibPP(double zeilenPP) const;
    // The price unit of a line of article isbn with PP zeilenPP (Preiseinheit): seeks the
    // article; 0 when it is not found.
    double ZeilenPreiseinheit(const QString& isbn, double zeilenPP);

    // Amount of a line whose article is sought by number: PosBetrag with ZeilenPreiseinheit.
    double PosPreis(const KassZeile& zeile, double nRab, double nVk, double nMenge);
    // The same for the current row of a receipt or journal table (ISBN and PP read from it):
    // PosPreis over kasse.dbf, PosPreisTag over the day's journal POS_.
    double PosPreisZeile(const xb::Table& zeilen, double nRab, double nVk, double nMenge);
    // The same with the price unit of the current turnover row (field PP), divided by only
    // when it is at least 1.
    double UmsatzPosPreis(const xb::Table& umsatz, double nRab, double nVk, double nMenge) const;

    // Receipt total for the foot over the counted lines (MENGE and VK not 0) of kasse: each
    // line's amount, less the overall discount when set (collected in zustand.nRabBetr). In
    // variant 72 the lines of goods groups that exist with FELD2 other than "N" are summed
    // into zustand.nRMSumme, which is cash-rounded at the end. The table's current row is
    // kept.
    double GesamtBetrag(xb::Table& kasse, BelegZustand& zustand);

    // Opens the table through the table opener when it is closed; false when that failed.
    static bool Offen(xb::Table& t);

    // The price list of the receipt's customer when it has one, else KVARDAT pli.
    QString KundenPreisliste(const BelegZustand& zustand);
    // Variant 56 with the branch code "MK", "FR" or "HE".
    bool Variante56Filiale() const;

private:
    PreisTabellen t_;
    PreisEinstellungen e_;
    vdsys::Clock& clock_;
};

// ---------------------------------------------------------------- small helpers

// A field of the current row, trimmed: "" / 0 / invalid date / false when the table is
// closed, empty or lacks the field.
QString FeldText(const xb::Table& t, const char* feld);
double FeldZahl(const xb::Table& t, const char* feld);
QDate FeldDatum(const xb::Table& t, const char* feld);
bool FeldLogisch(const xb::Table& t, const char* feld);
// Upper case character by character (the length stays; "ß" stays "ß").
QString Gross(const QString& s);
// Equal when trimmed and upper-cased.
bool GleichOhneFall(const QString& a, const QString& b);

// Opens a table for one rule through the table opener and closes it again at the end of
// the scope when it opened it. ok() is false when the opening failed (the opener showed
// its message and asked the program to end).
class HilfsTabelle {
public:
    explicit HilfsTabelle(xb::Table& t);
    ~HilfsTabelle();
    HilfsTabelle(const HilfsTabelle&) = delete;
    HilfsTabelle& operator=(const HilfsTabelle&) = delete;
    bool ok() const { return ok_; }

private:
    xb::Table& t_;
    bool geoeffnet_;
    bool ok_ = false;
};

// German number text for messages: decimal comma, no trailing zeros ("10", "2,5").
QString MeldungsZahl(double wert);

} // namespace till
