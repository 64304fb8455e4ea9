#include "till/druck/kas_druck_format.h"

#include "core/kb_geld.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "xbase/codepage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace till::drucktext {

namespace {

// 10^d, exact; from a table for the decimals a layout uses.
double Zehnerpotenz(int d)
{
    static constexpr double kPotenz[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
        1e13, 1e14, 1e15, 1e16, 1e17 };
    return d >= 0 && d < int(std::size(kPotenz)) ? kPotenz[d] : std::pow(10.0, d);
}

// Writes k units of the d-th decimal as fixed-point text with the decimal comma (a minus sign
// in front when negativ) to the right end of a buffer that ends at ende; returns its start.
// The buffer holds 48 characters.
char* FestZiffern(quint64 k, int d, bool negativ, char* ende)
{
    char* p = ende;
    for (int i = 0; i < d; ++i) {
        *--p = char('0' + k % 10);
        k /= 10;
    }
    if (d > 0)
        *--p = ',';
    do {
        *--p = char('0' + k % 10);
        k /= 10;
    } while (k != 0);
    if (negativ)
        *--p = '-';
    return p;
}

void Anhaengen(QString& out, const char* von, const char* ende)
{
    const qsizetype ab = out.size();
    out.resize(ab + (ende - von));
    QChar* z = out.data() + ab;
    for (const char* c = von; c != ende; ++c)
        *z++ = QLatin1Char(*c);
}

} // namespace

void ZahlAn(QString& out, double x, int p, int d)
{
    (void)p;
    if (!std::isfinite(x))
        x = 0;
    if (d < 0)
        d = 0;
    if (d == 2)
        x = core::RundeBetrag(x);
    else {
        const double f = Zehnerpotenz(d);
        // Half away from zero; the small addend keeps a binary value just below a half (0.0005)
        // from rounding down.
        const double r = std::floor(std::fabs(x) * f + 0.5 + 1e-9) / f;
        x = x < 0 ? -r : r;
    }
    // x is now the double nearest to a whole number k of units of the d-th decimal. Below 2^40
    // units it lies so close to k that its text with d decimals is k's digits: they are
    // written from k itself.
    if (d <= 17 && std::fabs(x) * Zehnerpotenz(d) < 1099511627776.0) {
        const auto k = quint64(std::llround(std::fabs(x) * Zehnerpotenz(d)));
        std::array<char, 48> b;
        char* const ende = b.data() + b.size();
        Anhaengen(out, FestZiffern(k, d, x < 0 && k != 0, ende), ende);
        return;
    }
    // The digits straight from the binary value where its rounding to d decimals cannot meet
    // a tie (below 2^52 units of the last decimal; a layout's figures always are): the text
    // QString::number writes, without its allocations.
    if (d <= 17 && std::fabs(x) * Zehnerpotenz(d) < 4.5e15) {
        std::array<char, 48> b;
        const auto r = std::to_chars(b.data(), b.data() + b.size(), x, std::chars_format::fixed, d);
        if (r.ec == std::errc()) {
            const char* von = b.data();
            const char* const ende = r.ptr;
            if (*von == '-' && std::all_of(von + 1, ende, [](char c) { return c == '0' || c == '.'; }))
                ++von;
            const qsizetype ab = out.size();
            out.resize(ab + (ende - von));
            QChar* z = out.data() + ab;
            for (const char* c = von; c != ende; ++c)
                *z++ = QLatin1Char(*c == '.' ? ',' : *c);
            return;
        }
    }
    QString s = QString::number(x, 'f', d);
    if (s.startsWith(QLatin1Char('-'))) {
        bool nurNullen = true;
        for (QChar c : s.mid(1))
            if (c != QLatin1Char('0') && c != QLatin1Char('.'))
                nurNullen = false;
        if (nurNullen)
            s.remove(0, 1);
    }
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    out += s;
}

QString Zahl(double x, int p, int d)
{
    QString s;
    ZahlAn(s, x, p, d);
    return s;
}

void ZahlCentAn(QString& out, qint64 cent)
{
    // The magnitude as unsigned, so that the smallest value has one too.
    const bool negativ = cent < 0;
    const quint64 b = negativ ? quint64(0) - quint64(cent) : quint64(cent);
    std::array<char, 48> z;
    char* const ende = z.data() + z.size();
    Anhaengen(out, FestZiffern(b, 2, negativ, ende), ende);
}

QString ZahlCent(qint64 cent)
{
    QString s;
    ZahlCentAn(s, cent);
    return s;
}

QString KlarZahl(double x)
{
    QString s = Zahl(x, 15, 6);
    if (s.contains(QLatin1Char(','))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char(',')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString Rechts(const QString& t, int n)
{
    return n <= 0 ? QString() : core::FuellLinks(t, n, QLatin1Char(' '));
}

void RechtsAb(QString& out, qsizetype ab, int n)
{
    const QChar* c = out.constData() + ab;
    qsizetype von = 0, bis = out.size() - ab;
    while (bis > von && c[bis - 1].isSpace())
        --bis;
    while (von < bis && c[von].isSpace())
        ++von;
    const qsizetype laenge = bis - von;
    const qsizetype vorn = std::max<qsizetype>(0, n - laenge);
    const qsizetype groesse = ab + vorn + laenge;
    if (groesse > out.size())
        out.resize(groesse);
    QChar* const t = out.data() + ab;
    if (von != vorn)
        std::memmove(static_cast<void*>(t + vorn), t + von, std::size_t(laenge) * sizeof(QChar));
    std::fill_n(t, vorn, QLatin1Char(' '));
    out.resize(groesse);
}

void RechtsGanzAn(QString& out, QStringView t, int n)
{
    const qsizetype ab = out.size();
    out += t;
    RechtsAb(out, ab, n);
}

QString RechtsGanz(const QString& t, int n)
{
    const QString g = t.trimmed();
    if (g.size() >= n)
        return g;
    QString s;
    s.reserve(n);
    RechtsGanzAn(s, g, n);
    return s;
}

namespace {

bool HatZiffer(QStringView s)
{
    for (const QChar c : s)
        if (c.isDigit())
            return true;
    return false;
}

// Shrinks the longest run of two and more blanks by one; false when there is none.
bool LuftNehmen(QString& s)
{
    qsizetype besterAnfang = -1, besteLaenge = 1;
    for (qsizetype i = 0; i < s.size();) {
        if (s.at(i) != QLatin1Char(' ')) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && s.at(j) == QLatin1Char(' '))
            ++j;
        // Leading blanks are the alignment, not space between two parts.
        if (i > 0 && j - i > besteLaenge) {
            besterAnfang = i;
            besteLaenge = j - i;
        }
        i = j;
    }
    if (besterAnfang < 0)
        return false;
    s.remove(besterAnfang, 1);
    return true;
}

} // namespace

QStringList Passend(const QString& zeile, int n, bool rechts)
{
    if (n <= 0)
        return { zeile };
    const auto ausgerichtet = [&](const QString& t) { return rechts ? Rechts(t, n) : t.left(n); };
    if (zeile.size() <= n)
        return { ausgerichtet(zeile) };
    // What the plain cut would take away.
    const QStringView weg = rechts ? QStringView(zeile).left(zeile.size() - n) : QStringView(zeile).mid(n);
    if (!HatZiffer(weg))
        return { ausgerichtet(zeile) };
    QString eng = rechts ? zeile.trimmed() : zeile;
    while (eng.endsWith(QLatin1Char(' ')))
        eng.chop(1);
    while (eng.size() > n && LuftNehmen(eng)) { }
    if (eng.size() <= n)
        return { ausgerichtet(eng) };
    // The last figure takes a line of its own.
    // The last figure with what follows it (a currency) on the new line.
    qsizetype blank = eng.lastIndexOf(QLatin1Char(' '));
    while (blank > 0 && !HatZiffer(QStringView(eng).mid(blank + 1)))
        blank = eng.lastIndexOf(QLatin1Char(' '), blank - 1);
    if (blank < 0 || eng.left(blank).trimmed().isEmpty())
        return { eng.trimmed() };
    QStringList out = Passend(eng.left(blank), n, rechts);
    out << RechtsGanz(eng.mid(blank + 1), n);
    return out;
}

QString Links(const QString& t, int n)
{
    return n <= 0 ? QString() : core::FuellRechts(t, n, QLatin1Char(' '));
}

QString Mitte(const QString& t, int n)
{
    return n <= 0 ? QString() : core::FuellMitte(t, n, QLatin1Char(' '));
}

QString Reihe(int n, QChar c)
{
    return n <= 0 ? QString() : QString(n, c);
}

QStringList UmbrochenZeilen(const QString& bez, const QString& daten, int breite)
{
    const int w = breite - int(bez.size());
    if (w <= 0)
        return { bez + daten };
    QStringList zeilen { bez + Links(daten.left(w), w) };
    const QString einzug(bez.size(), QLatin1Char(' '));
    for (qsizetype i = w; i < daten.size(); i += w)
        zeilen << einzug + daten.mid(i, w);
    return zeilen;
}

QString QrFeld(const QString& qr, const QString& feld)
{
    int stueck = 0;
    if (feld == QLatin1String("TNR"))
        stueck = 5;
    else if (feld == QLatin1String("STA"))
        stueck = 7;
    else if (feld == QLatin1String("FIN"))
        stueck = 8;
    else if (feld == QLatin1String("SER"))
        stueck = 2;
    else if (feld == QLatin1String("SCO"))
        stueck = 6;
    else if (feld == QLatin1String("ZFO"))
        stueck = 10;
    if (stueck == 0)
        return QString();
    return core::GibTeilString(qr + QLatin1Char(';'), QLatin1Char(';'), stueck);
}

QByteArray ZeilenEnden(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "\r\n";
    return b;
}

QByteArray DokumentStart(const QString& blf, int n)
{
    QByteArray b;
    const QByteArray befehl = QByteArray(1, '\x1b') + xb::toCp1252(blf);
    for (int i = 0; i < n; ++i)
        b += befehl;
    return b;
}

QByteArray Logo()
{
    return QByteArray("\x1d\x2f\x30", 3);
}

QByteArray TeilSchnitt(int n)
{
    return ZeilenEnden(9) + QByteArray("\x1b\x69", 2) + ZeilenEnden(n);
}

QByteArray VollSchnitt(int n)
{
    return ZeilenEnden(n) + QByteArray("\x1d\x56\x31", 3);
}

QByteArray Seitenvorschub(int n)
{
    return QByteArray(1, '\x0c') + ZeilenEnden(n);
}

QByteArray DruckerWaehlen()
{
    return QByteArray("\x1b\x3d\x01", 3);
}

QByteArray DruckerAbwaehlen()
{
    return QByteArray("\x1b\x3d\x00", 3);
}

QByteArray DisplayRahmenDrucker()
{
    return QByteArray("\x04\x01\x3d\x31\x17", 5);
}

QByteArray QrCode(const QByteArray& daten)
{
    if (daten.isEmpty() || daten.size() > 7089)
        return QByteArray();
    const auto befehl = [](const QByteArray& rest) {
        const int n = int(rest.size());
        QByteArray b("\x1d\x28\x6b", 3);
        b += char(n & 0xff);
        b += char((n >> 8) & 0xff);
        return b + rest;
    };
    QByteArray b;
    b += befehl(QByteArray("\x31\x41\x32\x00", 4)); // model 2
    b += befehl(QByteArray("\x31\x43\x04", 3)); // module size 4 dots
    b += befehl(QByteArray("\x31\x45\x31", 3)); // error correction M
    b += befehl(QByteArray("\x31\x50\x30", 3) + daten); // store the data
    b += befehl(QByteArray("\x31\x51\x30", 3)); // print the symbol
    return b;
}

} // namespace till::drucktext
