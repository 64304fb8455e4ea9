// The posting engine of the till: every event that changes the till's books goes through
// KassBuchen under a posting code. For each code the engine takes a receipt number from the
// one counter in KVARDAT (belegnr), writes the journal records of the day (POS_, GELDEA_,
// EBELEGE), keeps the vouchers in GSINFO, hands the amounts to the TSE transaction of the
// number and finishes it. The crash marker KVARDAT inprogress names the posting under way.
//
// Exactly once. Before its first write a posting stores a progress record in the local
// folder (kas_buchung_lauf.h, format in doc/buchungslauf_format.md): what the posting works
// from (the receipt lines, the tender record as it was, the dialog amounts, date and time
// taken once, the till screen's and main window's state) and the step about to run. The
// record is rewritten before every step and removed after the last one. A posting that an
// interruption (crash, power loss, an engine error) left unfinished is finished by
// OffeneBuchungAbschliessen when the till next opens: the same steps run again from the
// record, every write is first looked for (journal records by number, date and time and
// their place in the posting; the counter by its value; a GSINFO record is brought from its
// stored before-image to the state the step gives), the TSE amounts are collected again and
// the transaction is finished only when it is not finished already. Nothing is paid or
// posted twice, and the number stays the same. A power loss is met as a crash: every
// progress record written is on the disk (file and folder flushed), and so is everything a
// record relies on when it is written (doc/buchungslauf_format.md, "What is on the disk").
//
// Ordavia's tables (stock, invoices and delivery notes, open items, the cash invoice of the
// branch variants, turnover) are reached only through OrdaviaBuchung.
//
// What the engine works with (the data module with KVARDAT and the day's journal open, the
// run-time state, the till's services and the clock) comes from the KasUmfeld it is given at
// construction (kas_umfeld.h), so a posting runs without a main window.
//
// User-interface thread only.
#pragma once

#include "till/kas_dienste.h"
#include "till/kas_umfeld.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace xb {
class Table;
}

namespace till {

struct BuchZeile;

// What an Ordavia posting is told about the sale it belongs to.
struct OrdaviaKontext {
    double belegNr = 0;
    QString cKz; // "Kassieren" or "BONSTORNO"
    int kassArt = 0; // receipt kind (0 "Bon", 1 "Rechnung", ...)
    int formNr = 0; // the invoice or delivery-note number of kinds 1, 3 and 999, else 0
    double rabGes = 0; // overall discount in percent
    QString kunde; // VAR_KUNDE of the receipt
    QDate datum; // the posting's date and time, taken once
    QString zeit;
    // True when this call may have run before, wholly or in part, before an interruption:
    // the implementation looks for what it wrote and writes only what is missing.
    bool wiederholung = false;
    bool auftrag = false, netz = false; // VAR_AUFTRAG and VAR_NETZ of the posting
    QString kassnr; // the till
    int zeile = -1; // ZeileBuchen: the line's place among the receipt's lines (0, 1, ...)
    const std::vector<BuchZeile>* zeilen = nullptr; // the receipt's lines (null: none)
    // The posting's id in the marks' names in place of receipt number, date and time (letters,
    // digits and '-'); empty: from those. A branch journal is one posting under one id.
    QString kennung;
    // For tests: called after each write with what was written (may be empty).
    std::function<void(const QString&)> nach;
};

// The postings into Ordavia's tables. The defaults do nothing; the engine calls them in the
// order of a sale. Errors are thrown (xb::XBaseError) and end the posting, which is then
// finished at the next opening. Each call leaves what it wrote on the disk when it returns
// (commit of the tables it wrote). The lines and the turnover store no progress record of
// their own: a run that finishes an interrupted posting calls them again from the last stored
// step with wiederholung set, and they write only what they find missing.
class OrdaviaBuchung {
public:
    virtual ~OrdaviaBuchung() = default;
    // Branch variants KORVELLAN and QZV, after the cashier asked for a cash invoice: before
    // any record is written and before the progress record is stored (it may choose the
    // receipt's customer, VAR_KUNDE). Not repeated when the posting is finished later.
    virtual void BarrechnungVorbereiten(const OrdaviaKontext& k) { (void)k; }
    // One receipt line, after its POS_ record was written (current in tabTag): the stock
    // when bestand is true (order link and network mode on, stock flag "J", an article), and
    // the invoice, delivery-note and open-item postings of the line.
    virtual void ZeileBuchen(const OrdaviaKontext& k, const BuchZeile& zeile, bool bestand)
    {
        (void)k, (void)zeile, (void)bestand;
    }
    // The cash invoice's totals and print, after the lines (also when a line failed).
    virtual void BarrechnungAbschliessen(const OrdaviaKontext& k) { (void)k; }
    // The turnover of the receipt (BuchUmsatz); true when a record was written.
    virtual bool BuchUmsatz(const OrdaviaKontext& k)
    {
        (void)k;
        return false;
    }
};

// The receipt kind's text: 0 "Bon", 1 "Rechnung", 2 "Rechbez", 3 "Liefersch", 4 "Liefbez",
// 999 "LKRechnung"; any other number "".
QString GibKassArt(int nKassArt);
// The number of a kind's text; "" and unknown texts give 0.
int SetzKassArt(const QString& cKassArt);

// The VAT rate in per cent of a VAT code (a revenue-group key of VARIABLE.DBF, type 6, field
// WERT1), the code first replaced by its code of the 2020 reduction when datum lies in that
// period (datum invalid: today). 0 when unknown. Moves VariTable.
double gibMwst(const QString& cMwkz, const QDate& datum = QDate());
// The same over a given VARIABLE.DBF (variTable) on the date given.
double gibMwst(const QString& cMwkz, const QDate& datum, xb::Table& variTable);

class KassBuchung : public BuchungsDienst {
public:
    // ordavia null: postings into Ordavia's tables do nothing. umfeld must outlive this
    // object; the program's parts by default. Without a data module or run-time state in it
    // every call does nothing and gives 0 (false).
    explicit KassBuchung(
        std::unique_ptr<OrdaviaBuchung> ordavia = nullptr, const KasUmfeld& umfeld = ProgrammUmfeld());
    ~KassBuchung() override;
    KassBuchung(const KassBuchung&) = delete;
    KassBuchung& operator=(const KassBuchung&) = delete;

    // The receipt number n: KVARDAT belegnr, a counter of 0 or less taken as 1 (a missing
    // KVARDAT record is appended first). With lInkrement belegnr becomes n + 1 and inprogress
    // n; without, inprogress becomes n unless it is already set. 0 when KVARDAT is not open.
    double VarNummer(bool lInkrement) override;

    // Posts under the code: "Kassieren", "BONSTORNO", "BARAUSGABE", "KORREKTUR", "BELEGE",
    // "ABSCHLUSS", "Schub1", "Schub2" (exact case). cGrund: the reason of a drawer opening.
    // Dialog amounts from eingaben: BARAUSGABE ausBetrag and grund, KORREKTUR ausBetrag and
    // vorgang (0 withdrawal, 1 deposit), ABSCHLUSS barDm (counted cash).
    // Result: the receipt number used (BELEGE: the last one), 0 when nothing was posted:
    //  - an unknown code posts nothing and clears the crash marker;
    //  - a payout or correction amount that is not greater than 0 (after RundeBetrag) is
    //    refused with a message: nothing is written, no number is taken;
    //  - a closing whose counted cash equals the book balance, and a slip run without slips to
    //    handle, post nothing and take no number (the marker is cleared);
    //  - while an interrupted posting waits to be finished, or without an open journal, a
    //    message and nothing is written;
    //  - BONSTORNO posts kasse.dbf and zahlung.dbf as the till rebuilt them (every line, the
    //    quantities and amounts negated) as a new receipt that cancels eingaben.stornoVon (0:
    //    none to link; its transaction is then the caller's to start, as for a sale). Its
    //    first step claims that receipt under the record lock of its first POS_ line (another
    //    till's lock waited for a few seconds): every POS_ line of it gets SBELEGNR := the new
    //    number and its EBELEGE slips are deleted; then the TSE transaction "ANNULATION" of the
    //    number is started (unless one is held for it), and the storno's own POS_ lines carry
    //    SBELEGNR := stornoVon. Vouchers (voucher management): one the cancelled receipt sold
    //    goes (kept when another receipt redeemed on it meanwhile), one it redeemed gets that
    //    amount back. A receipt not found, or linked already (a storno, or cancelled, also by
    //    another till a moment before), is refused with a message: nothing is written, no
    //    number taken, no transaction started.
    // Engine errors are passed on; the posting is then finished at the next opening.
    double KassBuchen(const QString& cKz, const QString& cGrund) override;
    double KassBuchen(const QString& cKz, const QString& cGrund, const BuchungsEingaben& eingaben) override;

    // Finishes the posting the progress record names (see the top of this file) and clears
    // the marker; the receipt number finished (BELEGE: the last one), 0 when none was under
    // way or the record cannot be read (a message; the record is kept). The receipt tables
    // need not be open: the till screen recreates them afterwards.
    double OffeneBuchungAbschliessen() override;
    // A progress record exists in the local folder.
    bool HatOffeneBuchung() override;

    // The closing number of KVAR2.DBF (abschlnr) as it was; with lInkrement abschlnr + 1 is
    // written. The table is opened for it when closed and then closed again. 0 when it cannot
    // be opened (the opener's message) or holds no record.
    double AbschlussNummer(bool lInkrement);

    // ---- for tests only
    // Called before every step of a posting (after the progress record of the step was
    // written) with the step's number (0, 1, ...) and name, after every write within a step
    // with the step's number and "<name>: <what was written>" (e.g. "Zahlung 2: GELDEA_"),
    // and once more after the last step with the number of steps and "fertig". A test ends
    // the process there, or throws to stand for an interruption. Empty: no hook (the program
    // never sets one).
    using TestHaken = std::function<void(int schritt, const QString& name)>;
    static void SetzTestHaken(TestHaken haken);

private:
    const KasUmfeld& u_;
    std::unique_ptr<OrdaviaBuchung> ordavia_;
    bool laeuft_ = false;
};

} // namespace till
