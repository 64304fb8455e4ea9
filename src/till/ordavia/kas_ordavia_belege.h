// Invoice and delivery-note documents written into Ordavia's tables (FAKDAT1/FAKDAT2 and
// LSDAT1/LSDAT2): a header with the customer's address and payment terms, and per receipt
// line a document line with its amounts; the header's gross sums grow with every line.
//
// A receipt of kind "Rechnung" or "Liefersch" reaches the posting engine only as the storno of
// such a receipt rebuilt from the journal; with the order link and network mode on, each of its
// lines is written into the document numbered by the receipt's form number (snFormNr).
//
// Exactly once: every append and change goes through the marks of kas_ordavia_vormerk.h. The
// header is one write of the posting ("Dokument/Kopf"); a later line, also one repeated after
// an interruption, finds the header by that mark and adds its sum under the header's record
// lock, once.
//
// User-interface thread only.
#pragma once

#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/ordavia/kas_ordavia_vormerk.h"

#include <QString>
#include <functional>

namespace core {
class TdmKasse;
struct Laufzeitzustand;
}
namespace xb {
class Table;
}

namespace till {

// Ordavia's settings the document amounts depend on (VARDAT).
struct BelegEinstellungen {
    bool brutto = false; // brutto "B": prices are gross
    bool preisper = false; // preisper "J": quantities per price unit
    bool vk2jn = false; // vk2jn "J": lines keep a discounted unit price
    bool landjn = false; // landjn "J": country prefix also for German addresses
};

// The amounts of a document line (price kind "D"): zeile holds the line's VK, BVK, BRECH, AUSW,
// PP, LRAB and EK; rate is the VAT rate of its MWKZ. Gives the fields to set (VK, BVK, VK2,
// BVK2, GSUM, BGSUM, GEWINN, PROZ); empty for a line whose AUSW is "*Z". PROZ only when the net
// price exceeds the purchase price and is above 0.
SatzAbbild ad2Rech(const SatzAbbild& zeile, double nMenge, double rate, const BelegEinstellungen& e);

// The address block of a document header from a customer record (NAME1..3, STR, PLZ, ORT,
// LAND, PPLZ, POFA, KDNR, SORTNR, SORT): ANREDE, ADR1..ADR8, AADR1..8, LADR1..8 and, with
// lKund, SORTNR, KNR and SORT.
SatzAbbild AdressFUeb(const SatzAbbild& kunde, bool lKund, bool landjn);

// What a document writer works with: the posting's parts and its marks.
struct BelegSchreiber {
    core::TdmKasse& dm;
    const core::Laufzeitzustand& hau;
    OrdaviaVormerkung& vm;
    const OrdaviaKontext& k;
    QString beleg; // the posting's id in the marks
    std::function<void(const xb::Table&)> merken; // a table whose folder gets marks

    // A change of the current record of t (the write an interrupted run made, when it did).
    VormerkErgebnis Aendern(
        xb::Table& t, const QString& was, const std::function<SatzAbbild(const SatzAbbild&)>& rechnen);
    // An append (the one an interrupted run made, when it did).
    VormerkErgebnis Anhaengen(xb::Table& t, const QString& was, const SatzAbbild& felder);
    VormerkId Id(const QString& was, bool jeZeile = true) const;
};

// Writes the receipt line z as a document line into Ad2 (ad2Rech computes its amounts) and,
// for cWas "K", appends the header to Ad1 first; for "P" the header the posting appended
// grows by the line's gross sum. cMwKz: the line's VAT code; cLiText: the header's ART;
// nAbwBetrag: a gross unit price in place of the line's (0: the line's). The document number:
// the form number for "Rechnung" and "Liefersch", else (branch variants KORVELLAN and QZV) the
// receipt number. False (nothing written) for a line whose LAGBES is "X".
bool BuchFormWAWI(BelegSchreiber& s, xb::Table& Ad1, xb::Table& Ad2, const QString& cWas,
    const QString& cMwKz, const QString& cLiText, double nAbwBetrag, const BuchZeile& z);

// A line of a receipt of kind "Rechnung" (FAKDAT1/FAKDAT2) or "Liefersch" (LSDAT1/LSDAT2)
// with the order link and network mode on: written with BuchFormWAWI ("K" for the receipt's
// first line written, "P" for the others; its own price and VAT code). The tables are opened
// for it and closed again when they were closed. Other receipts: nothing.
void DokumentZeileBuchen(BelegSchreiber& s, const BuchZeile& z);

} // namespace till
