#include "core/kb_geld.h"

#include "core/kb_dm.h"
#include "xbase/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace core {
namespace {

// A number as decimal text: sign, integer digits (at least one) and fraction digits, one run
// of digits on the stack (every amount of a report is rounded through it).
struct Dezimal {
    bool negativ = false;
    // The integer digits, then the fraction digits, from ziffern + anfang; room in front for
    // the carry of a rounding.
    char ziffern[400];
    int anfang = 1;
    int ganz = 1; // integer digits
    int bruch = 0; // fraction digits
    Dezimal() { ziffern[1] = '0'; }
    char* z() { return ziffern + anfang; }
    const char* z() const { return ziffern + anfang; }
};

// The value's decimal text with `stellen` significant digits, in plain (non-exponent) form,
// trailing fraction zeros dropped. The binary value is rounded to the nearest such text.
// (std::to_chars and std::from_chars ignore the C library's locale, which may be German.)
void alsText(double wert, int stellen, Dezimal& d)
{
    char puffer[64];
    const auto r
        = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::scientific, stellen - 1);
    const char* s = puffer;
    d = Dezimal();
    if (*s == '-') {
        d.negativ = true;
        ++s;
    }
    char ziffern[32];
    int n = 0;
    for (; s < r.ptr && *s != 'e'; ++s)
        if (*s != '.')
            ziffern[n++] = *s;
    int exponent = 0;
    const char* e = s + 1;
    if (*e == '+')
        ++e;
    std::from_chars(e, r.ptr, exponent);
    char* z = d.z();
    if (exponent >= 0) {
        const int vorn = exponent + 1;
        std::memcpy(z, ziffern, std::size_t(n));
        for (int i = n; i < vorn; ++i)
            z[i] = '0';
        d.ganz = vorn;
        d.bruch = std::max(n - vorn, 0);
    } else {
        z[0] = '0';
        d.ganz = 1;
        const int nullen = -exponent - 1;
        std::memset(z + 1, '0', std::size_t(nullen));
        std::memcpy(z + 1 + nullen, ziffern, std::size_t(n));
        d.bruch = nullen + n;
    }
    while (d.bruch > 0 && z[d.ganz + d.bruch - 1] == '0')
        --d.bruch;
}

// Rounds the text half away from zero to `stellen` decimals.
void runden(Dezimal& d, int stellen)
{
    if (d.bruch <= stellen)
        return;
    char* z = d.z();
    const bool aufrunden = z[d.ganz + stellen] >= '5';
    d.bruch = stellen;
    if (aufrunden) {
        int i = d.ganz + d.bruch - 1;
        while (i >= 0 && z[i] == '9')
            z[i--] = '0';
        if (i < 0) {
            --d.anfang;
            d.z()[0] = '1';
            ++d.ganz;
        } else {
            ++z[i];
        }
    }
}

double alsZahl(const Dezimal& d)
{
    char s[420];
    int n = 0;
    if (d.negativ)
        s[n++] = '-';
    std::memcpy(s + n, d.z(), std::size_t(d.ganz));
    n += d.ganz;
    s[n++] = '.';
    if (d.bruch == 0) {
        s[n++] = '0';
    } else {
        std::memcpy(s + n, d.z() + d.ganz, std::size_t(d.bruch));
        n += d.bruch;
    }
    double wert = 0;
    std::from_chars(s, s + n, wert);
    return wert == 0.0 ? 0.0 : wert; // never -0
}

// Rounds half away from zero to `stellen` decimals through the value's decimal text of
// `genauigkeit` significant digits.
double rundeUeberText(double wert, int stellen, int genauigkeit)
{
    if (!std::isfinite(wert))
        return wert;
    Dezimal d;
    alsText(wert, genauigkeit, d);
    runden(d, stellen);
    return alsZahl(d);
}

} // namespace

double RundeBetrag(double betrag)
{
    if (!std::isfinite(betrag))
        return betrag;
    // Whole cents (the double nearest to c / 100): the text has at most two decimals, which
    // the rounding gives back (zero without its sign).
    if (std::fabs(betrag) < 1e7) {
        const double c = std::nearbyint(betrag * 100.0);
        if (c / 100.0 == betrag)
            return betrag == 0 ? 0.0 : betrag;
    }
    Dezimal d;
    alsText(betrag, 15, d);
    if (d.bruch > 3)
        d.bruch = 3;
    if (d.bruch == 3 && d.z()[d.ganz + 2] == '5')
        d.z()[d.ganz + 2] = '6';
    const double gekuerzt = alsZahl(d);
    return rundeUeberText(rundeUeberText(gekuerzt, 3, 14), 2, 14);
}

double WaehrungUmrechnen(const xb::Table& vardat, const QString& /*art*/, const QString& op, double betrag)
{
    if (!vardat.active() || !vardat.hasField(QStringLiteral("kurs")))
        return 0;
    const double kurs = vardat.isEmpty() ? 0.0 : vardat.asNumber(QStringLiteral("kurs"));
    double ergebnis = betrag;
    if (kurs > 0)
        ergebnis = op.trimmed() == QLatin1String("*") ? betrag * kurs : betrag / kurs;
    return rundeUeberText(ergebnis, 2, 15);
}

double WaehrungUmrechnen(const QString& art, const QString& op, double betrag)
{
    const TdmKasse* dm = dmKasse();
    if (!dm)
        return 0;
    return WaehrungUmrechnen(dm->VardatTable, art, op, betrag);
}

} // namespace core
