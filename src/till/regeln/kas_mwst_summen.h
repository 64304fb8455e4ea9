// Gross amounts summed per VAT slot, in whole cents: the one accumulator behind every VAT
// table of the program.
//
// - the receipt's VAT table (the tender record's nine MWKZ/MWBETR/MWBAS slots) and the VAT
//   amounts the posting signs: by code, kMwstSlots slots, through MwstDerZeilen
//   (kas_mwst_aufteilung.h);
// - the journal report's VAT lines of a receipt: by code, three slots, the rate of the
//   slot's first line;
// - the financial report's turnover per rate: by rate, five slots, split into cash and card
//   with turnover by tender;
// - the cash point closing's VAT lists (closing/abschluss/abschluss_text.cpp: a receipt's
//   amounts_per_vat_id and the cash statement's business cases): by rate, five slots.
//
// A slot is taken by the first line of its key; slots keep that order. A line whose key finds
// no slot (every slot holds another key, or, by code, the line has no code) adds to no slot;
// its gross is kept apart in Rest(). The VAT a slot's gross contains is MwstAusBrutto.
//
// Worked example, by code with two slots: lines ("2", 19 %, 11,98), ("1", 7 %, 4,14),
// ("2", 19 %, -2,00), ("3", 0 %, 5,00) and a line without a code (1,00) give the slots
// "2" 9,98 and "1" 4,14, and Rest() 6,00; Summe() is 20,12. Slot "2" contains VAT 1,59
// (19 × 9,98 / 119 = 1,5934), slot "1" 0,27 (7 × 4,14 / 107 = 0,2708).
//
// A plain value; no table, no thread.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace till {

// The VAT contained in a gross amount at a rate in per cent, in whole cents:
// satz × brutto / (100 + satz), rounded by RundeBetrag (half a cent away from zero).
// MwstAusBrutto(1000, 19) is 160 (1,5966); a negative gross gives a negative VAT.
std::int64_t MwstAusBrutto(std::int64_t brutto, double satz);

struct MwstSumme {
    QString kz; // the VAT code of the slot's first line (trimmed)
    double satz = 0; // the rate of the slot's first line, in per cent
    std::int64_t brutto = 0; // the gross of the slot's lines in whole cents
    // brutto by the column each line was added to: column 0 unless the caller splits its
    // lines (the turnover by tender: 0 cash, 1 card).
    std::array<std::int64_t, 2> spalten {};

    // The VAT the gross contains at the slot's rate (MwstAusBrutto).
    std::int64_t Steuer() const { return MwstAusBrutto(brutto, satz); }
};

class MwstSummen {
public:
    // What makes two lines one slot: the trimmed VAT code (exact comparison; a line without a
    // code finds no slot), or the rate (exact comparison; the code is then not looked at).
    enum class Schluessel { Kennzeichen, Satz };

    // At most plaetze slots (1 or more).
    MwstSummen(Schluessel schluessel, int plaetze);

    // Adds a line's gross in cents to the slot of its key in column spalte (0 or 1); a new
    // key takes the next free slot with the line's code and rate. Returns the slot, or null
    // when the line finds none (its gross then counts in Rest()). The pointer is valid until
    // the next call.
    MwstSumme* Zeile(const QString& kz, double satz, std::int64_t brutto, int spalte = 0);

    // The slots in the order their keys first came.
    const std::vector<MwstSumme>& Plaetze() const { return plaetze_; }
    // The gross of the lines that found no slot.
    std::int64_t Rest() const { return rest_; }
    // The gross of every line added, with and without a slot.
    std::int64_t Summe() const;

private:
    Schluessel schluessel_;
    int max_;
    std::vector<MwstSumme> plaetze_;
    std::int64_t rest_ = 0;
};

} // namespace till
