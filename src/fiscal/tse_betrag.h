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

// The text of RundeUeberText(wert, n, nStellen) with n decimals, "." as decimal point and no
// sign on zero ("-8.40336", "0.00000"), written from the rounded digits, when it has at most
// 15 digits: then it is the fixed text of the rounded double with n decimals. False (text
// untouched) for a longer text and for infinity and NaN.
bool RundeUeberTextFest(double wert, int n, int nStellen, QString* text);

// True, with *cent set, when wert is the double nearest to a whole number of cents below
// 10^7 in magnitude (every amount the till computes in cents, 11.90 but not 11.905). Such a
// value comes back unchanged from RundeUeberText to two or more decimals on ten or more
// digits, and its fixed text with two or more decimals is that of its cents.
bool AlsGanzeCent(double wert, qint64* cent);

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
