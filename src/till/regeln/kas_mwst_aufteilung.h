// The VAT split of a receipt: the gross of its lines per VAT code. One routine for the VAT
// table of the printed receipt (kasse.dbf) and for the VAT amounts the posting signs at the
// TSE (the receipt's POS_ lines), so that a storno, whose lines are the cancelled receipt's
// lines negated, signs exactly the negated split of the receipt it cancels. The sums are those
// of the one VAT accumulator (kas_mwst_summen.h), by code in kMwstSlots slots.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace xb {
class Table;
}

namespace till {

class Preisfindung;

struct MwstAnteil {
    QString kz; // the VAT code of the lines (trimmed)
    double brutto = 0; // their gross: the sum of the rounded line amounts
};

struct MwstAufteilung {
    // The codes in the order their first line comes, at most kMwstSlots of them.
    std::vector<MwstAnteil> anteile;
    // The gross of lines without a VAT code, and of lines of a code beyond the ninth (line
    // entry refuses a tenth code; a receipt that has one anyway keeps nine in the table).
    double ohneKz = 0;

    // The gross of every line, with and without a code.
    double Summe() const;
};

// The split of the rows saetze of t, a receipt table: kasse.dbf (line discount in RABATT, the
// receipt's overall discount gesamtRabatt) or the journal's POS_ (line discount in KRAB, the
// overall discount in each row's GRAB: gesamtRabatt nullopt). Each line's amount is the line
// rule's (Preisfindung::PosPreisZeile) less the overall discount (MitGesamtRabatt), rounded
// to whole cents by RundeBetrag. The table's current row is left where the last of saetze is.
MwstAufteilung MwstDerZeilen(Preisfindung& preise, xb::Table& t, const std::vector<std::uint32_t>& saetze,
    std::optional<double> gesamtRabatt);

} // namespace till
