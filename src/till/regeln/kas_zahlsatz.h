// The tender record of zahlung.dbf and the value-reduction line of kasse.dbf: the table side
// of a payment.
//
// The tender record is the one visible record of zahlung.dbf (dmKasse()->tabZahl): TOTAL,
// 21 slots ZAHLARTn / BETRAGn / GUTNRn, the change ZAZURUECK / BETZURUECK / GUTNRZUR. Each
// function positions on that record itself; the writing ones post it before they return
// (on an engine error the pending edit is cancelled and the xb::XBaseError passed on).
//
// User-interface thread only.
#pragma once

#include "till/regeln/kas_zahlregeln.h"

#include <QString>
#include <functional>

namespace xb {
class Table;
}

namespace till {

// ---- reading the tender record (an empty or closed table reads as an empty record)

SlotBetraege LiesSlotBetraege(xb::Table& zahlung);
// GibZahlPos over the record.
int GibZahlPos(xb::Table& zahlung, bool lNextFree);
// The sum of BETRAG1..BETRAG21.
double SummeAllerSlots(xb::Table& zahlung);
// The sum of the slots recorded as tenders that lower the amount due: every slot but those of
// kind "Rabatt" (a recorded discount always has its value-reduction line in the receipt, which
// has lowered the total already).
double SummeErfassterZahlungen(xb::Table& zahlung);
// The sum of the slots that redeem the voucher (kind "Gutschein", GUTNRn = nummer).
double SummeFuerGutschein(xb::Table& zahlung, double nummer);

// ---- writing

// Positions on the tender record; appends and posts an empty one when the table has none.
// Requires the table open.
void ZahlSatzSichern(xb::Table& zahlung);
// Slot n (1..21): ZAHLARTn and BETRAGn.
void SchreibeSlot(xb::Table& zahlung, int n, const QString& zahlArt, double betrag);
// GUTNRn of slot n (1..21).
void SchreibeSlotGutNr(xb::Table& zahlung, int n, double gutNr);
// Deletes the tender record and appends an empty one (every visible record is deleted).
void ZahlSatzLeeren(xb::Table& zahlung);

// ---- the value-reduction line "** Wertminderung **" of a discount tender

inline constexpr const char* kWertminderung = "** Wertminderung **";
inline constexpr const char* kWertminderungGru = "*M*";

// Turns the entry line (the last line of kasse.dbf, which must be an empty line: no article,
// price 0; when it is not, an empty line is appended first) into the value-reduction line of
// -nBetrag, then appends a new empty entry line. SOKZ, RECHNR, KDNR, ZEITEAN and, as fall-back,
// MWST come from the line before it; the VAT code is that of the first line with the lowest
// rate below 99 (mwstSatz gives the rate of a code). WKZ := wkz. LASTREV := lastRev (so that
// a receipt taken up after an interruption keeps the line as a confirmed one).
void BuchUmsMinderung(xb::Table& kasse, double nBetrag, const QString& wkz, int lastRev,
    const std::function<double(const QString& mwstKz)>& mwstSatz);
// The same on the data module's kasse.dbf, with KVARDAT wkz1, the TSE's revision counter and
// the VAT rates of the posting engine (gibMwst).
void BuchUmsMinderung(double nBetrag);

// True for a value-reduction line (article number and text "** Wertminderung **", goods
// group "*M*") at the current record.
bool IstWertminderung(const xb::Table& kasse);
// Deletes every value-reduction line of kasse.dbf; the number deleted.
int WertminderungenLoeschen(xb::Table& kasse);

} // namespace till
