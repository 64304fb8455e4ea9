// Decimal text of numbers, shared by the field codec and the expression functions.
//
// Private to the engine. Both functions are locale-independent (the C library's locale may
// be German in the program) and allocate nothing beyond what out needs.
#pragma once

#include <string>

namespace xb::decimal {

// Appends value with exactly `decimals` decimals ('.' as separator, '-' for negatives, no
// blanks) to out, rounded half away from zero. The rounding works on the value's decimal
// text of 15 significant digits (exactly what a double can carry), so 2.675 becomes 2.68 and
// not 2.67 as its binary neighbour would. A value that rounds to zero has no sign. Returns
// false (and appends nothing) for infinity or NaN. decimals below 0 count as 0.
bool appendFixed(double value, int decimals, std::string& out);

// The number at the start of p[0..n) after leading blanks, as xBase reads it: an optional
// sign, digits, an optional '.' and digits, an optional exponent. Whatever follows is
// ignored; no number at all reads as 0. Never reads outside p[0..n).
double parseLeading(const char* p, int n);

} // namespace xb::decimal
