#include "fiscal/tse_betrag.h"

#include <QByteArray>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace fiscal {

namespace {

// The decimal digits of |wert| rounded to nStellen significant digits, with the position of
// the decimal point: wert = 0.d1d2d3... * 10^punkt. Kept on the stack: a closing rounds every
// amount of the day several times.
struct Ziffern {
    bool negativ = false;
    char ziffern[24] {}; // without leading zeros, at least one digit
    int anzahl = 0;
    int punkt = 0; // digits before the decimal point (may be <= 0)
};

Ziffern zerlege(double wert, int nStellen)
{
    Ziffern z;
    z.negativ = std::signbit(wert);
    // d.ddddde[+-]xx, the digits as printf's "%.*e" gives them (std::to_chars is bound to it).
    char buf[64];
    const auto [ende, fehler]
        = std::to_chars(buf, buf + sizeof buf, std::fabs(wert), std::chars_format::scientific, nStellen - 1);
    (void)fehler; // 15 digits and a three-digit exponent always fit
    const char* e = std::find(buf, ende, 'e');
    for (const char* c = buf; c < e; ++c)
        if (*c != '.')
            z.ziffern[z.anzahl++] = *c;
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), ende, exponent);
    z.punkt = exponent + 1;
    return z;
}

// A fixed text; short ones (every amount) stay within the string's own buffer or one allocation.
struct Text {
    std::string zeichen;
};

// Fixed text with n decimals from digits, rounded half away from zero at the n-th decimal.
void fest(const Ziffern& z, int n, Text& out)
{
    // Digit i (0-based) of the value has the place punkt - 1 - i (0: units).
    // Keep the digits down to place -n.
    const int behalten = z.punkt + n; // number of leading digits kept
    // The kept digits as an integer text, with room in front for a carry and leading zeros.
    const std::size_t platz = std::size_t(std::max(behalten, 1) + n + 2);
    char klein[400];
    std::string gross;
    char* puffer = klein;
    if (platz > sizeof klein) {
        gross.resize(platz);
        puffer = gross.data();
    }
    char* const anfang = puffer + n + 2;
    int groesse = 0;
    bool aufrunden = false;
    if (behalten <= 0) {
        aufrunden = behalten == 0 && z.anzahl > 0 && z.ziffern[0] >= '5';
        anfang[groesse++] = '0';
    } else {
        for (; groesse < behalten; ++groesse)
            anfang[groesse] = groesse < z.anzahl ? z.ziffern[groesse] : '0';
        aufrunden = z.anzahl > behalten && z.ziffern[behalten] >= '5';
    }
    char* ganz = anfang;
    if (aufrunden) {
        int i = groesse - 1;
        while (i >= 0 && ganz[i] == '9') {
            ganz[i] = '0';
            --i;
        }
        if (i < 0) {
            *--ganz = '1';
            ++groesse;
        } else {
            ganz[i] = char(ganz[i] + 1);
        }
    }
    while (groesse < n + 1) {
        *--ganz = '0';
        ++groesse;
    }
    bool null = true;
    for (int i = 0; i < groesse; ++i)
        if (ganz[i] != '0')
            null = false;
    out.zeichen.clear();
    if (z.negativ && !null)
        out.zeichen += '-';
    out.zeichen.append(ganz, std::size_t(groesse - n));
    if (n > 0) {
        out.zeichen += '.';
        out.zeichen.append(ganz + groesse - n, std::size_t(n));
    }
}

double Zahl(const Text& t)
{
    double wert = 0;
    std::from_chars(t.zeichen.data(), t.zeichen.data() + t.zeichen.size(), wert);
    return wert;
}

// An amount of whole cents (the double nearest to c / 100, |c| below 10^9): its decimal text
// of ten or more significant digits is that of c / 100, so rounding it to two or more
// decimals gives it back (zero without its sign), as the way through the text would.
bool GanzeCent(double wert)
{
    qint64 c = 0;
    return AlsGanzeCent(wert, &c);
}

} // namespace

bool AlsGanzeCent(double wert, qint64* cent)
{
    if (!(std::fabs(wert) < 1e7))
        return false;
    const double c = std::nearbyint(wert * 100.0);
    if (c / 100.0 != wert)
        return false;
    *cent = qint64(c);
    return true;
}

double RundeUeberText(double wert, int n, int nStellen)
{
    if (!std::isfinite(wert))
        return wert;
    if (n >= 2 && nStellen >= 10 && GanzeCent(wert))
        return wert == 0 ? 0.0 : wert;
    nStellen = std::clamp(nStellen, 1, 15);
    Text t;
    fest(zerlege(wert, nStellen), std::max(n, 0), t);
    return Zahl(t);
}

bool RundeUeberTextFest(double wert, int n, int nStellen, QString* text)
{
    if (!std::isfinite(wert))
        return false;
    n = std::max(n, 0);
    Text t;
    fest(zerlege(wert, std::clamp(nStellen, 1, 15)), n, t);
    // A decimal text of at most 15 digits reads back as a double that prints as that text
    // again; the integer part "0" is no digit of the value.
    const std::size_t vorzeichen = !t.zeichen.empty() && t.zeichen[0] == '-' ? 1 : 0;
    const std::size_t ganz = t.zeichen.size() - vorzeichen - (n > 0 ? std::size_t(n) + 1 : 0);
    const bool nurNull = ganz == 1 && t.zeichen[vorzeichen] == '0';
    if ((nurNull ? 0 : ganz) + std::size_t(n) > 15)
        return false;
    *text = QString::fromLatin1(t.zeichen.data(), qsizetype(t.zeichen.size()));
    return true;
}

double Runden2NK(double Ein, bool lWaehrung)
{
    if (!std::isfinite(Ein))
        return Ein;
    // Whole cents: the shortest text has at most two decimals, which nothing below changes.
    if (GanzeCent(Ein))
        return Ein == 0 ? 0.0 : Ein;
    // The shortest text that reads back as Ein, in fixed form (as QString::number gives it
    // with QLocale::FloatingPointShortest), worked on in place.
    char s[400];
    const auto [ende, fehler] = std::to_chars(s, s + sizeof s, Ein, std::chars_format::fixed);
    (void)fehler; // a double's fixed shortest text is at most some 330 characters
    char* bis = ende;
    char* const punkt = std::find(s, ende, '.');
    if (punkt != ende) {
        char* const bruch = punkt + 1;
        if (lWaehrung && bis - bruch > 3)
            bis = bruch + 3;
        for (char* c = bruch + 2; c < bis; ++c)
            if (*c == '5')
                *c = '6';
    }
    double gekuerzt = 0;
    std::from_chars(s, bis, gekuerzt);
    return RundeUeberText(RundeUeberText(gekuerzt, 3), 2);
}

QString BetragText(double wert)
{
    if (!std::isfinite(wert))
        return QStringLiteral("0.00");
    // Eight significant digits as the service's amounts are written; a larger value keeps
    // its whole part (the fixed form is never given up for an exponent).
    const Ziffern z = zerlege(wert, 15);
    const int stellen = z.punkt > 6 ? std::min(15, z.punkt + 2) : 8;
    Text t;
    fest(zerlege(wert, stellen), 2, t);
    return QString::fromLatin1(t.zeichen.data(), qsizetype(t.zeichen.size()));
}

double GibTransSumAmount(const QString& cIn)
{
    const qsizetype erstes = cIn.indexOf(QLatin1Char(','));
    if (erstes < 0)
        return 0;
    const qsizetype zweites = cIn.indexOf(QLatin1Char(','), erstes + 1);
    QString teil = zweites < 0 ? cIn.mid(erstes + 1) : cIn.mid(erstes + 1, zweites - erstes - 1);
    const qsizetype dp = teil.indexOf(QLatin1Char(':'));
    teil = teil.mid(dp + 1);
    teil.remove(QLatin1Char('"'));
    teil.replace(QLatin1Char('.'), QLatin1Char(','));
    bool ok = false;
    const double wert = QLocale(QLocale::German, QLocale::Germany).toDouble(teil.trimmed(), &ok);
    return ok ? wert : 0.0;
}

double SummeDerListe(const QString& cListe)
{
    double summe = 0;
    for (QString stueck : cListe.split(QLatin1Char('}'))) {
        if (stueck.startsWith(QLatin1Char(',')))
            stueck.remove(0, 1);
        summe += GibTransSumAmount(stueck);
    }
    return summe;
}

} // namespace fiscal
