// The state of the receipt being entered at the till: one plain value.
//
// The till screen holds the one of the open receipt (Tfokbkas::beleg) and changes it as the
// cashier works; the rules reach it through KasUmfeld::Beleg() (pricing, printing, posting) or
// are handed it (the article entry, the receipt total of the foot). Without till screen the
// printing keeps one of its own. Nothing outside the process stores it: a receipt taken up
// again after an interruption is rebuilt from kasse.dbf and zahlung.dbf.
//
// User-interface thread only, as the till screen.
#pragma once

#include <QString>

namespace till {

struct BelegZustand {
    // ---- the receipt
    // The receipt's header is still to be printed: no line of it has been printed yet.
    bool lKassKopf = true;
    // The receipt kind (kKassArtBon, kKassArtRechnung, ...; GibKassArt gives its text).
    int nKassArt = 0;
    // The form number of an invoice or delivery note written at the till; 0 while none is drawn.
    int snFormNr = 0;
    // The running total as the till screen shows it (laTotal).
    double vTotal = 0;
    // The number of counted lines as the till screen shows it (laPos): a line counts only with
    // quantity and price; a line of negative amount lowers the count.
    int nPos = 0;

    // ---- the overall discount
    double nRabGes = 0; // overall discount in percent
    double nRabBetr = 0; // amounts taken off by the overall discount (set by the total)
    double nRMSumme = 0; // variant 72: rounded sum of the cash-rounding lines (GesamtBetrag)

    // ---- the article entry
    // VAR_KUNDE: sort number of the receipt's customer, empty for none. The run-time state
    // holds the customer; the till screen hands it in here for the article entry and takes it
    // back after it.
    QString kunde;
    QString cBCPliste; // price list of the last barcode row
    double nBCInhalt = 0; // content quantity of the last barcode row

    // ---- a reprint
    // Number and time of a receipt being printed again; empty otherwise.
    QString cNDBon, cNDZeit;
};

} // namespace till
