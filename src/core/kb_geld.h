// Money amounts: the rounding of an amount to cents and the conversion by the currency rate
// of Ordavia's settings record.
//
// User-interface thread only; no state of their own.
#pragma once

#include <QString>

namespace xb {
class Table;
}

namespace core {

// Rounds an amount to two decimals: the amount is cut after the third decimal of its decimal
// text of 15 significant digits (a third decimal 5 counting as 6) and rounded half away from
// zero at the second. So 2.675 (stored as 2.67499...) gives 2.68, 0.1 + 0.2 gives 0.30, and
// anything below 0.00001 in magnitude gives 0. A result of zero is always +0 (never -0.00).
// Infinity and NaN are returned as they are.
double RundeBetrag(double betrag);

// Converts an amount by the currency rate in field `kurs` of Ordavia's settings record
// (dmKasse()->VardatTable). Operator "*" multiplies; "/" or an empty operator divides. When
// the rate is not positive (or the record is missing) the amount stays as it is, with either
// operator. Without a field `kurs` (or with the table closed) the result is 0. The result is
// rounded half away from zero to two decimals. The kind ("V", "P", "E"; "V" when empty) is
// accepted for the callers' sake and does not change the result.
double WaehrungUmrechnen(const QString& art, const QString& op, double betrag);
// The same with the settings table given.
double WaehrungUmrechnen(const xb::Table& vardat, const QString& art, const QString& op, double betrag);

} // namespace core
