// Concatenations build each fragment in one allocation.
#define QT_USE_QSTRINGBUILDER

#include "fiscal/dsf_json.h"

#include "fiscal/tse_betrag.h"
#include "till/kas_dienste.h"

#include <QLocale>
#include <cmath>

namespace fiscal::dsf {

namespace {

// What follows a key: a blank after the colon for a string or a number, none for an object
// or an array.
const QLatin1String kVorWert("\": ");
const QLatin1String kVorGruppe("\":");

} // namespace

QString Schluessel(const QString& cName)
{
    return QLatin1Char('"') + cName + kVorWert;
}

QString SchluesselOhneBlank(const QString& cName)
{
    return QLatin1Char('"') + cName + kVorGruppe;
}

QString TextFeld(const QString& cName, const QString& cWert)
{
    return QLatin1Char('"') + cName + kVorWert + till::JsonText(cWert);
}

QString ZahlFeld(const QString& cName, const QString& cZahl)
{
    return QLatin1Char('"') + cName + kVorWert + cZahl;
}

QString ObjektFeld(const QString& cName, const QString& cInhalt)
{
    return QLatin1Char('"') + cName + kVorGruppe + QLatin1Char('{') + cInhalt + QLatin1Char('}');
}

QString ListenFeld(const QString& cName, const QString& cInhalt)
{
    return QLatin1Char('"') + cName + kVorGruppe + QLatin1Char('[') + cInhalt + QLatin1Char(']');
}

void ObjektAuf(QString& ziel, const QString& cName)
{
    ziel += QLatin1Char('"') + cName + kVorGruppe + QLatin1Char('{');
}

void ListeAuf(QString& ziel, const QString& cName)
{
    ziel += QLatin1Char('"') + cName + kVorGruppe + QLatin1Char('[');
}

namespace {

// The fixed text of whole cents with n decimals (2 to 8), written from the integer: "-11.90",
// "0.00000". For a value that is the nearest double to its cents below 10^7, the same text
// as the rounding through the decimal text gives: at most 15 digits, which a double holds.
QString CentFest(qint64 cent, int n)
{
    char puffer[32];
    char* const ende = puffer + sizeof puffer;
    char* z = ende;
    for (int i = 2; i < n; ++i)
        *--z = '0';
    qint64 rest = cent < 0 ? -cent : cent;
    *--z = char('0' + rest % 10);
    rest /= 10;
    *--z = char('0' + rest % 10);
    rest /= 10;
    *--z = '.';
    do {
        *--z = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (cent < 0)
        *--z = '-';
    return QString::fromLatin1(z, ende - z);
}

} // namespace

QString FestText(double wert, int nStellen, int nNachkomma)
{
    if (!std::isfinite(wert))
        wert = 0;
    nNachkomma = qBound(0, nNachkomma, 15);
    nStellen = qBound(1, nStellen, 15);
    // Every amount of a closing is whole cents.
    if (qint64 cent = 0; nNachkomma >= 2 && nNachkomma <= 8 && nStellen >= 10 && AlsGanzeCent(wert, &cent))
        return CentFest(cent, nNachkomma);
    // Digits are never cut from a value too wide for nStellen: widen to hold its decimals too.
    const double betrag = std::fabs(wert);
    const int ganz = betrag >= 1 ? int(std::floor(std::log10(betrag))) + 1 : 0;
    const int stellen = qBound(1, ganz > nStellen ? ganz + nNachkomma : nStellen, 15);
    QString t;
    if (RundeUeberTextFest(wert, nNachkomma, stellen, &t))
        return t;
    const double r = RundeUeberText(wert, nNachkomma, stellen);
    return QString::number(r == 0 ? 0.0 : r, 'f', nNachkomma);
}

qint64 Cent(double wert)
{
    if (!std::isfinite(wert))
        return 0;
    const double glatt = RundeUeberText(wert, 10, 15);
    const double r = Runden2NK(glatt, true);
    return qint64(std::llround(r * 100.0));
}

bool TextZuCent(QStringView text, qint64* cent)
{
    text = text.trimmed();
    // The plain form the builders write, read digit by digit: [-]digits[.digits].
    qsizetype i = 0;
    const bool negativ = i < text.size() && text[i] == QLatin1Char('-');
    if (negativ)
        ++i;
    qint64 ganz = 0;
    int stellen = 0;
    int ganzZiffern = 0;
    bool einfach = true;
    for (; i < text.size() && text[i].isDigit(); ++i, ++ganzZiffern) {
        ganz = ganz * 10 + text[i].digitValue();
        if (ganz != 0)
            ++stellen;
    }
    int bruch[3] = { 0, 0, 0 };
    int bruchZiffern = 0;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && text[i].isDigit(); ++i, ++bruchZiffern) {
            if (bruchZiffern < 3)
                bruch[bruchZiffern] = text[i].digitValue();
            if (stellen > 0 || text[i] != QLatin1Char('0'))
                ++stellen;
        }
    }
    if (i != text.size() || ganzZiffern + bruchZiffern == 0 || ganzZiffern > 15)
        einfach = false;
    // Beyond 15 significant digits the text may carry floating noise: the rule of Cent decides.
    if (!einfach || stellen > 15) {
        bool ok = false;
        const double d = QLocale::c().toDouble(text, &ok);
        if (!ok)
            return false;
        *cent = Cent(d);
        return true;
    }
    qint64 c = ganz * 100 + bruch[0] * 10 + bruch[1] + (bruch[2] >= 5 ? 1 : 0);
    *cent = negativ ? -c : c;
    return true;
}

QString CentText(qint64 cent)
{
    QString t = QString::number(double(cent) / 100.0, 'g', QLocale::FloatingPointShortest);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

QString Eingerueckt(const QString& cText)
{
    QString out;
    out.reserve(cText.size() + cText.size() / 4);
    int tiefe = 0;
    auto umbruch = [&] {
        out += QStringLiteral("\r\n");
        out += QString(qMax(0, tiefe) * 5, QLatin1Char(' '));
    };
    for (const QChar ch : cText) {
        const char16_t c = ch.unicode();
        if (c == '{' || c == '[') {
            umbruch();
            ++tiefe;
        } else if (c == ',') {
            umbruch();
        } else if (c == ']' || c == '}') {
            umbruch();
            tiefe = qMax(0, tiefe - 1);
        }
        out += ch;
    }
    return out;
}

} // namespace fiscal::dsf
