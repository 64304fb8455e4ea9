// The journal report ("AktuellProt", "AblageProt", menu entry "Journal"): every receipt of
// the bound journal (the current day, or the period tables of an archive selection) printed
// again as it appeared on the receipt, in receipt-number order, and every cash movement that
// has no receipt lines (payouts, deposits, withdrawals, transfers, the counted difference of
// the closing as "SOLL-IST-VERGLEICH").
//
// The order follows the journal: the money-only receipts numbered before the first goods
// receipt, then the goods receipts with the money-only receipts that lie in the gaps between
// them, then the money records after the last receipt foot. A difference booked before the
// first goods receipt is not printed.
//
// Every amount is that of the one line-amount routine (TagZeile: price unit, line discount,
// receipt discount, rounded); a receipt's "Summe" is the sum of its rounded line amounts, as
// the receipt printed it. A redeemed voucher line is neither printed nor summed; a surcharge or
// value-reduction line ("*S*", "*M*") is printed within the line before it (its amount added
// to that line's) and still counts in the sum. The VAT lines take the rate stored with each
// journal line. A customer that is not in the customer table prints its number and empty
// address lines, never another customer's address.
//
// The lines are produced by JournalZeilen into a JournalAusgabe (plain values, no table);
// DruckJournal, the report window's routine, reads the journal and prints them through the
// till's line writer on the receipt printer or on A4 (kb_bericht_ausgabe.h).
#pragma once

#include "closing/abschluss/abschluss_tag.h"
#include "till/druck/kas_druck.h"
#include "till/regeln/kas_regeln.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

namespace closing {

class TBerichtDrucken;

struct JournalKunde {
    QString sortnr, name1, str, plz, ort;
};

struct JournalDaten {
    std::vector<TagZeile> zeilen; // POS_ in table order
    std::vector<TagGeld> geld; // GELDEA_ in table order
    Cent sbBar = 0, sbKredit = 0, sbScheck = 0; // current balances (the cash balance rule)
    QHash<QString, JournalKunde> kunden; // by the upper-cased customer number (KDNR)
};

struct JournalEinstellungen {
    int breite = 40; // W
    QString kassnr, filiale, wkz1, gschgru, grabtext; // gschgru upper-cased
    till::ZahlArtTexte texte; // bartext, schecktext, kartetext, guttext, zarabtext
    QString bankname, blz, kto;
    bool cModus = false; // druckoncl exactly "C": the back-feed command is sent
    int rueckvorschub = 0; // B: how often the back-feed command is sent
};

// Where the journal's lines go.
class JournalAusgabe {
public:
    virtual ~JournalAusgabe() = default;
    virtual void Zeile(const QString& zeile) = 0;
    // A receipt line as the till prints it (till::BonDruck::PosiZeile).
    virtual void Position(const till::PosiDaten& p) = 0;
    // The printer's back-feed command, once.
    virtual void Rueckvorschub() = 0;
    // The pass has reached the POS_ line (for a progress bar).
    virtual void Fortschritt(int zeile, int zeilen) { (void)zeile, (void)zeilen; }
};

// The journal from the empty line after the receipt header to its last line.
void JournalZeilen(
    const JournalDaten& d, const JournalEinstellungen& e, const QDateTime& jetzt, JournalAusgabe& aus);

// The report window's routine. True when the report ran and reached the printer or the preview;
// a failure has been shown in a box.
bool DruckJournal(TBerichtDrucken& w);

} // namespace closing
