#include "core/kb_geld.h"

#include "core/kb_dm.h"
#include "xbase/table.h"

#include <charconv>
#include <cmath>
#include <string>

namespace core {
namespace {

// A number as decimal text: sign, integer digits (at least one) and fraction digits.
struct Dezimal {
    bool negativ = false;
    std::string ganz = "0";
    std::string bruch;
};

// The value's decimal text with `stellen` significant digits, in plain (non-exponent) form,
// trailing fraction zeros dropped. The binary value is rounded to the nearest such text.
// (std::to_chars and std::from_chars ignore the C library's locale, which may be German.)
Dezimal alsText(double wert, int stellen)
{
    char puffer[64];
    const auto r
        = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::scientific, stellen - 1);
    const std::string s(puffer, r.ptr);
    Dezimal d;
    std::size_t i = 0;
    if (s[i] == '-') {
        d.negativ = true;
        ++i;
    }
    std::string ziffern;
    for (; i < s.size() && s[i] != 'e'; ++i)
        if (s[i] != '.')
            ziffern.push_back(s[i]);
    int exponent = 0;
    const char* e = s.c_str() + i + 1;
    if (*e == '+')
        ++e;
    std::from_chars(e, s.c_str() + s.size(), exponent);
    if (exponent >= 0) {
        const std::size_t n = std::size_t(exponent) + 1;
        if (ziffern.size() < n)
            ziffern.append(n - ziffern.size(), '0');
        d.ganz = ziffern.substr(0, n);
        d.bruch = ziffern.substr(n);
    } else {
        d.bruch = std::string(std::size_t(-exponent - 1), '0') + ziffern;
    }
    while (!d.bruch.empty() && d.bruch.back() == '0')
        d.bruch.pop_back();
    return d;
}

// Rounds the text half away from zero to `stellen` decimals.
Dezimal gerundet(Dezimal d, int stellen)
{
    if (int(d.bruch.size()) <= stellen)
        return d;
    const bool aufrunden = d.bruch[std::size_t(stellen)] >= '5';
    d.bruch.resize(std::size_t(stellen));
    if (aufrunden) {
        std::string alle = d.ganz + d.bruch;
        int i = int(alle.size()) - 1;
        while (i >= 0 && alle[std::size_t(i)] == '9')
            alle[std::size_t(i--)] = '0';
        if (i < 0)
            alle.insert(alle.begin(), '1');
        else
            ++alle[std::size_t(i)];
        d.ganz = alle.substr(0, alle.size() - std::size_t(stellen));
        d.bruch = alle.substr(alle.size() - std::size_t(stellen));
    }
    return d;
}

double alsZahl(const Dezimal& d)
{
    const std::string s = (d.negativ ? "-" : "") + d.ganz + "." + (d.bruch.empty() ? "0" : d.bruch);
    double wert = 0;
    std::from_chars(s.data(), s.data() + s.size(), wert);
    return wert == 0.0 ? 0.0 : wert; // never -0
}

// Rounds half away from zero to `stellen` decimals through the value's decimal text of
// `genauigkeit` significant digits.
double rundeUeberText(double wert, int stellen, int genauigkeit)
{
    if (!std::isfinite(wert))
        return wert;
    return alsZahl(gerundet(alsText(wert, genauigkeit), stellen));
}

} // namespace

double RundeBetrag(double betrag)
{
    if (!std::isfinite(betrag))
        return betrag;
    Dezimal d = alsText(betrag, 15);
    if (!d.bruch.empty()) {
        if (d.bruch.size() > 3)
            d.bruch.resize(3);
        if (d.bruch.size() == 3 && d.bruch[2] == '5')
            d.bruch[2] = '6';
    }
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
