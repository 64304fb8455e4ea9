// Amounts as the TSE transactions carry them: the half-up rounding through the decimal
// text, the amount text of the request bodies, and the reading of an amount back from a
// list text for the sum check.
//
// Pure functions; any thread.
#pragma once

#include <QString>

namespace fiscal {

// Half-up rounding to two decimals through the decimal text: the value's shortest decimal
// text, its fraction cut after the third digit when lWaehrung (kept whole otherwise), every
// "5" after the second fraction digit made a "6", then rounded to three and then to two
// decimals in fixed-point text. 2.675 gives 2.68, -2.675 gives -2.68. Infinity and NaN come
// back unchanged.
double Runden2NK(double Ein, bool lWaehrung);

// The value rounded half away from zero to n decimals on its decimal text of at most
// nStellen significant digits (1 to 15). Infinity and NaN come back unchanged.
double RundeUeberText(double wert, int n, int nStellen = 15);

// The amount text of a request body: exactly two decimals, "." as decimal point, at most
// 8 significant digits as the service's amounts are written ("11.90", "-5.00"). A value
// that rounds to zero has no sign. Infinity and NaN give "0.00".
QString BetragText(double wert);

// The amount of one piece of a list text ("{\"vat_rate\": \"NORMAL\",\"amount\": \"7.00\""):
// the text between the first and the next ",", from it the text after the first ":",
// without double quotes, "." read as the decimal comma of the system's number format.
// Text that is no number counts 0.
double GibTransSumAmount(const QString& cIn);

// The sum of all "amount" values of a list text ("{...},{...}"), each piece read by
// GibTransSumAmount.
double SummeDerListe(const QString& cListe);

} // namespace fiscal
