#include "xbase/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace xb::decimal {
namespace {

// Significant digits of the text the rounding works on. A double carries 15 to 17 decimal
// digits; 15 is the most every double shows without binary noise.
constexpr int kSignificant = 15;

// Appends one to the decimal digit string s (only '0'..'9'), growing it on a carry out of
// the first digit.
void incrementDigits(std::string& s)
{
    for (auto i = s.size(); i-- > 0;) {
        if (s[i] != '9') {
            ++s[i];
            return;
        }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
}

} // namespace

bool appendFixed(double value, int decimals, std::string& out)
{
    if (!std::isfinite(value))
        return false;
    if (decimals < 0)
        decimals = 0;
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    // Fast path: integral values (record numbers, codes, counts, the zeros of unused fields),
    // whose digits are exact: the digits, then the decimals as zeros.
    if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
        const auto n = static_cast<long long>(magnitude);
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        if (negative && n != 0)
            out.push_back('-');
        out.append(buf, r.ptr);
        if (decimals > 0) {
            out.push_back('.');
            out.append(std::size_t(decimals), '0');
        }
        return true;
    }

    // The digits and the exponent of the value's decimal text: d.ddd...e±x.
    char buf[64];
    std::to_chars_result r;
    if (magnitude < 1e15)
        r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, kSignificant - 1);
    else // beyond fifteen integer digits there is nothing to round; keep every digit
        r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const char* end = r.ptr;
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', std::size_t(end - buf)));
    std::string digits;
    for (const char* p = buf; p < e; ++p)
        if (*p != '.')
            digits.push_back(*p);
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);

    // Integer and fraction digits of the exact decimal text.
    std::string intPart, fracPart;
    if (exponent >= 0) {
        const auto nInt = std::size_t(exponent) + 1;
        if (digits.size() <= nInt) {
            intPart = digits;
            intPart.append(nInt - digits.size(), '0');
        } else {
            intPart = digits.substr(0, nInt);
            fracPart = digits.substr(nInt);
        }
    } else {
        intPart = "0";
        fracPart.assign(std::size_t(-exponent - 1), '0');
        fracPart += digits;
    }

    // Half away from zero: we round the magnitude up when the first dropped digit is 5..9.
    if (fracPart.size() > std::size_t(decimals)) {
        const bool up = fracPart[std::size_t(decimals)] >= '5';
        fracPart.resize(std::size_t(decimals));
        if (up) {
            std::string all = intPart + fracPart;
            incrementDigits(all);
            intPart = all.substr(0, all.size() - fracPart.size());
            fracPart = all.substr(all.size() - fracPart.size());
        }
    }
    fracPart.append(std::size_t(decimals) - fracPart.size(), '0');
    const auto firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? std::string("0") : intPart.substr(firstNonZero);

    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    if (negative && !zero)
        out.push_back('-');
    out += intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += fracPart;
    }
    return true;
}

double parseLeading(const char* p, int n)
{
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) {
        negative = p[i] == '-';
        ++i;
    }
    // from_chars takes no sign and no leading blanks; it reads ".5" and "5." as xBase does,
    // but also "inf" and "nan", which are no numbers of a table.
    if (i >= n || !((p[i] >= '0' && p[i] <= '9') || p[i] == '.'))
        return 0;
    // Most fields hold a plain fixed-point number of at most fifteen digits: their digits
    // as an integer divided by a power of ten below 10^23 is one correctly rounded division,
    // the very double from_chars would give.
    {
        static constexpr double kPow10[]
            = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
        std::uint64_t digits = 0;
        int j = i;
        for (; j < n && unsigned(p[j] - '0') < 10; ++j)
            digits = digits * 10 + std::uint64_t(p[j] - '0');
        int count = j - i, fraction = 0;
        if (j < n && p[j] == '.') {
            const int first = ++j;
            for (; j < n && unsigned(p[j] - '0') < 10; ++j)
                digits = digits * 10 + std::uint64_t(p[j] - '0');
            fraction = j - first;
            count += fraction;
        }
        const bool exponent = j < n && (p[j] == 'e' || p[j] == 'E');
        if (count > 0 && count <= 15 && !exponent) {
            const double v = double(digits) / kPow10[fraction];
            return negative ? -v : v;
        }
    }
    double v = 0;
    const auto r = std::from_chars(p + i, p + n, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        return 0;
    if (r.ptr == p + i)
        return 0;
    return negative ? -v : v;
}

} // namespace xb::decimal
