#include "fiscal/tse_betrag.h"

#include <QByteArray>
#include <QLocale>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace fiscal {

namespace {

// The decimal digits of |wert| rounded to nStellen significant digits, with the position of
// the decimal point: wert = 0.d1d2d3... * 10^punkt.
struct Ziffern {
    bool negativ = false;
    QByteArray ziffern; // without leading zeros, at least one digit
    int punkt = 0;      // digits before the decimal point (may be <= 0)
};

Ziffern zerlege(double wert, int nStellen)
{
    Ziffern z;
    z.negativ = std::signbit(wert);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", nStellen - 1, std::fabs(wert));
    // buf: d.ddddde[+-]xx
    const QByteArray s(buf);
    const int e = s.indexOf('e');
    for (int i = 0; i < e; ++i)
        if (s[i] != '.')
            z.ziffern += s[i];
    z.punkt = s.mid(e + 1).toInt() + 1;
    return z;
}

// Fixed text with n decimals from digits, rounded half away from zero at the n-th decimal.
QByteArray fest(const Ziffern& z, int n)
{
    // Digit i (0-based) of the value has the place punkt - 1 - i (0: units).
    // Keep the digits down to place -n.
    const int behalten = z.punkt + n; // number of leading digits kept
    QByteArray ganz;                  // kept digits as an integer text
    bool aufrunden = false;
    if (behalten <= 0) {
        aufrunden = behalten == 0 && !z.ziffern.isEmpty() && z.ziffern[0] >= '5';
        ganz = "0";
    } else {
        ganz = z.ziffern.left(behalten);
        while (ganz.size() < behalten)
            ganz += '0';
        aufrunden = z.ziffern.size() > behalten && z.ziffern[behalten] >= '5';
    }
    if (aufrunden) {
        int i = int(ganz.size()) - 1;
        while (i >= 0 && ganz[i] == '9') {
            ganz[i] = '0';
            --i;
        }
        if (i < 0)
            ganz.prepend('1');
        else
            ganz[i] = char(ganz[i] + 1);
    }
    while (ganz.size() < n + 1)
        ganz.prepend('0');
    QByteArray text = ganz.left(ganz.size() - n);
    if (n > 0)
        text += '.' + ganz.right(n);
    bool null = true;
    for (char c : ganz)
        if (c != '0')
            null = false;
    if (z.negativ && !null)
        text.prepend('-');
    return text;
}

} // namespace

double RundeUeberText(double wert, int n, int nStellen)
{
    if (!std::isfinite(wert))
        return wert;
    nStellen = std::clamp(nStellen, 1, 15);
    return fest(zerlege(wert, nStellen), std::max(n, 0)).toDouble();
}

double Runden2NK(double Ein, bool lWaehrung)
{
    if (!std::isfinite(Ein))
        return Ein;
    QString s = QString::number(Ein, 'f', QLocale::FloatingPointShortest);
    const qsizetype punkt = s.indexOf(QLatin1Char('.'));
    if (punkt >= 0) {
        QString bruch = s.mid(punkt + 1);
        if (lWaehrung)
            bruch.truncate(3);
        for (qsizetype i = 2; i < bruch.size(); ++i)
            if (bruch[i] == QLatin1Char('5'))
                bruch[i] = QLatin1Char('6');
        s = s.left(punkt + 1) + bruch;
    }
    const double gekuerzt = s.toDouble();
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
    return QString::fromLatin1(fest(zerlege(wert, stellen), 2));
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
