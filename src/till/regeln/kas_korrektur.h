// Corrections of the receipt being entered. A cancelled line is never deleted: it is
// answered by a full copy with the quantity negated, printed and later posted like any other
// line, so the printed receipt and the journal show both.
//
// Plain routines over kasse.dbf; no window. User-interface thread only.
#pragma once

#include <QString>
#include <optional>

namespace xb {
class Table;
}

namespace till {

// Appends a copy of the current record of kasse (every field: texts, numbers, dates,
// logicals, memos) as the new last record, MENGE negated when mengeNegieren. The copy is
// built whole in memory and written with one append and one post, so an interruption leaves
// either no copy or the whole one, never a copy with the quantity of the original. The table
// stands on the copy afterwards. Requires kasse in Browse state on a record; an engine error
// cancels the append and is passed on.
void FeldRRKasse(xb::Table& kasse, bool mengeNegieren = true);

// The entry of a line in the storno dialog: the quantity with 2 decimals right-aligned in 7,
// "*", the text, "=", the line amount with 2 decimals right-aligned in 12 (decimal comma).
QString StornoListenText(double menge, const QString& bez, double betrag);

// The overall discount as the cashier typed it: a number from 0 to 100 (decimal comma or
// point); nullopt for anything else.
std::optional<double> LiesGesamtRabatt(const QString& text);

// The text of a number with 2 decimals and decimal comma ("12,50").
QString Zwei(double v);

} // namespace till
