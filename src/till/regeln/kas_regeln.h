// The rules of the till screen that need no window: the running total, where TOTAL sends a
// receipt, whether the till may close, how an interrupted receipt is taken up again, and the
// small text helpers the screen offers to others.
//
// Plain functions over plain values; no table, no window. Thread-neutral.
#pragma once

#include <QString>
#include <exception>
#include <vector>

namespace till {

// Receipt kinds as numbers and texts: 0 "Bon", 1 "Rechnung", 2 "Rechbez", 3 "Liefersch",
// 4 "Liefbez", 999 "LKRechnung".
constexpr int kKassArtBon = 0;
constexpr int kKassArtRechBez = 2;
constexpr int kKassArtLiefBez = 4;

// ---------------------------------------------------------------- running total

// The amount of a line is Preisfindung::PosPreisZeile (kas_preis.h), the one rule for every
// caller.

// A line counts for totals and line counts only when quantity and price are both non-zero.
bool ZaehltMit(double menge, double vk);

// The running total of a receipt: sum, counted lines and the amount taken off by the overall
// discount.
struct Summe {
    double total = 0;
    int anzahl = 0;
    double rabBetr = 0;
};

// Adds a line amount p to the sum under the overall discount rabGes (percent, 0 for none).
// The line is reduced by MitGesamtRabatt (kas_preis.h) and what it took off goes to rabBetr.
// The count rises by 1 for p' > 0 and falls by 1
// for p' <= 0; with inkrementell (one line added to a total shown) a p' of 0 leaves it.
// Returns the amount added.
double AddiereZeile(Summe& summe, double p, double rabGes, bool inkrementell);

// ---------------------------------------------------------------- confirming a line

// What POS OK may do with the line being entered. Every line that reaches the journal goes
// through here, whichever way it was confirmed (keys, buttons, scanner, the payment of an
// invoice or a delivery note).
enum class ZeilenPruefung {
    Leer, // no article and price 0: nothing to confirm, ignored without a word
    Buchbar, // may be confirmed
    OhneArtikel, // a price without a recognised article or goods group: refused with a message
};
// isbn, gru, mwst, sokz: the line's ISBN, GRU, MWST and SOKZ; vk its price.
// A line is bookable when its entry was recognised: it has an article number or goods-group
// code (ISBN) and the goods group or VAT code that came with it. The lines of a paid document
// are taken as the document gives them: the payment of an invoice (SOKZ "Rechbez", no
// article) and the items of a delivery note (SOKZ "Liefbez", passed by the delivery-note
// payment while it confirms them).
ZeilenPruefung PruefeZeile(
    const QString& isbn, const QString& gru, const QString& mwst, const QString& sokz, double vk);

// The message of a line refused as OhneArtikel (caption "Kassier-Fehler").
inline constexpr const char* kOhneArtikelTitel = "Kassier-Fehler";
inline constexpr const char* kOhneArtikelText
    = "Die Position hat keinen Artikel und keine Warengruppe und kann nicht gebucht werden. Bitte geben Sie "
      "eine Artikelnummer oder Warengruppe ein oder löschen Sie die Position mit C.";

// ---------------------------------------------------------------- entry fields

// The text forms of a line's fields on the till screen, with the decimal comma:
// the quantity shown and edited with the decimals of kasse.dbf's MENGE field ("0." followed by
// that many zeros: 3 gives "1,250", 0 gives "2"), the price shown "0.00 " + wkz and edited
// "0.00", the discount "0.00" both ways.
QString MengenText(double menge, int nachkomma);
QString PreisText(double vk, const QString& wkz, bool bearbeiten);
QString RabattText(double rabatt);
// The decimals a typed number carries, trailing zeros not counted: "1,2340" gives 3, "2" 0.
int Nachkommastellen(const QString& text);

// Whether a number fits a numeric field of the given width and decimals as the table writes
// it (sign and decimal point included).
bool PasstInFeld(double wert, int breite, int dezimalen);
// The largest number such a field holds: 99999,999 for width 9 and 3 decimals.
double GroessterFeldwert(int breite, int dezimalen);

// The German message for an error that reached the till screen or the payment dialog: what
// went wrong in the cashier's words and what to do. Errors of the table engine by their kind
// and table; any other error in general words.
QString KassenFehlerText(const std::exception& e);

// ---------------------------------------------------------------- TOTAL

enum class TotalWeg {
    Zahlung, // positive: the payment dialog
    Rueckzahlung, // negative: paid back in cash at once
    Direkt, // 0: posted at once
};
TotalWeg WegDesTotals(double total);

// The display line of a total: "Gesamt  " followed by the total with 2 decimals, right-aligned
// in 12 (German decimal comma).
QString DisplayGesamt(double total);

// The amount with two decimals and a decimal comma (as the screen shows totals).
QString Betragstext(double betrag);

// ---------------------------------------------------------------- closing

enum class SchliessErgebnis {
    Erlaubt,
    OffenerBeleg, // total > 0 or a posting under way: the message, the till stays open
    TerminalAbmelden, // the card terminal must log off first; its answer closes the till
    Warten, // the card terminal's log-off is pending
};
// total: the total shown; inProgress: KVARDAT inprogress; terminalAngemeldet: the card
// terminal has not been logged off; kannSchliessen: lKasseCanClose.
SchliessErgebnis PruefeSchliessen(
    double total, double inProgress, bool terminalAngemeldet, bool kannSchliessen);

// ---------------------------------------------------------------- interrupted receipt

// What the recovery needs of one kasse.dbf line.
struct ZeilenStand {
    QString isbn;
    double menge = 0;
    double vk = 0;
    double lastRev = 0;

    // An empty line: no article and price 0.
    bool leer() const { return isbn.trimmed().isEmpty() && vk == 0; }
};

// How an interrupted receipt is taken up again. Lines are indexes into the table order.
// A line with empty article and price 0 is an empty line: skipped. The walk stops at the first
// other line that was never confirmed (LASTREV 0); that line becomes the entry line again as
// it was typed, and is neither counted nor printed. Lines after it were never confirmed
// either (a confirmation always appends the next line) and are removed. Without an
// unconfirmed line the last line is the entry line when it is empty; otherwise a new entry
// line is appended.
struct WiederherstellungsPlan {
    std::vector<int> nachdruck; // confirmed lines, to print again in order; counted
    int eingabeZeile = -1; // the entry line; -1: append a new one
    std::vector<int> entfernen; // lines to remove (after the entry line)
};
WiederherstellungsPlan PlaneWiederherstellung(const std::vector<ZeilenStand>& zeilen);

// ---------------------------------------------------------------- text helpers

// cIn with every occurrence of cSuch replaced by cErsetz, one at a time from the left,
// searching the whole text again after each replacement. A replacement that holds the searched
// text (which would never end) and an empty search text return cIn unchanged.
QString StrTran(const QString& cIn, const QString& cSuch, const QString& cErsetz);
// n times CR LF ("" for n <= 0).
QString CrLf(int nAnz);

// The display text of a tender kind: for "Bar", "Scheck", "Karte", "Gutschein" and "Rabatt"
// the matching setting text (bartext, schecktext, kartetext, guttext, zarabtext) when it is
// not empty, otherwise the kind itself; any other kind unchanged.
struct ZahlArtTexte {
    QString bar, scheck, karte, gutschein, rabatt;
};
QString GibZahlArtTexte(const QString& cZArt, const ZahlArtTexte& texte);

} // namespace till
