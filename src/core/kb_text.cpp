/*
 * Small string helpers built on QString and on the padding and repetition routines of lib2; each
 * result depends only on the arguments.
 */
#include "core/kb_text.h"

#include "core/lib2.h"

#include <algorithm>

namespace core {

QString MitBackslash(const QString& pfad)
{
    // An empty path does not end in '/', so it becomes "/".
    if (pfad.endsWith(QLatin1Char('/')))
        return pfad;
    return pfad + QLatin1Char('/');
}

QString GibTeilString(const QString& text, QChar trenner, int n)
{
    QString rest = text;
    QString stueck;
    // Each pass cuts at the next separator. Once none is left, the piece is cleared and rest no
    // longer changes, so later passes keep it empty. For n <= 0 the loop never runs and the empty
    // piece comes back.
    for (int i = 0; i < n; ++i) {
        const qsizetype pos = rest.indexOf(trenner);
        if (pos < 0) {
            stueck.clear();
            continue;
        }
        stueck = rest.left(pos);
        rest = rest.mid(pos + 1);
    }
    return stueck;
}

QString LinksTeil(const QString& text, int n)
{
    return n <= 0 ? QString() : text.left(n);
}

QString ZeichenWiederholen(const QString& text, int n)
{
    return Wiederhole(text, n);
}

QString RechtsBuendig(const QString& text, int breite, QChar fuell)
{
    // A negative width is taken as 0.
    return FuellLinks(text, qMax(0, breite), fuell);
}

QString LinksBuendig(const QString& text, int breite, QChar fuell)
{
    return FuellRechts(text, qMax(0, breite), fuell);
}

QString GibZeilenumbrueche(int n)
{
    return Wiederhole(QStringLiteral("\r\n"), n);
}

QString UmlauteNachOem(const QString& text)
{
    // Most lines hold no umlaut: they are handed back without a copy.
    const auto umlaut = [](QChar c) {
        switch (c.unicode()) {
        case 0x00E4:
        case 0x00C4:
        case 0x00FC:
        case 0x00DC:
        case 0x00F6:
        case 0x00D6:
        case 0x00DF:
            return true;
        default:
            return false;
        }
    };
    // This list must name the same seven characters as the switch below. A character missing here
    // would make the early return skip the copy, and that character would stay unreplaced.
    if (std::none_of(text.cbegin(), text.cend(), umlaut))
        return text;
    QString s = text;
    // Looping with a non-const reference writes each replacement in place into the copy.
    for (QChar& c : s) {
        switch (c.unicode()) {
        case 0x00E4:
            c = QChar(0x201E);
            break; // ä -> 0x84
        case 0x00C4:
            c = QChar(0x017D);
            break; // Ä -> 0x8E
        case 0x00FC:
            c = QChar(0x0081);
            break; // ü -> 0x81
        case 0x00DC:
            c = QChar(0x0161);
            break; // Ü -> 0x9A
        case 0x00F6:
            c = QChar(0x201D);
            break; // ö -> 0x94
        case 0x00D6:
            c = QChar(0x2122);
            break; // Ö -> 0x99
        case 0x00DF:
            c = QChar(0x00E1);
            break; // ß -> 0xE1
        default:
            break;
        }
    }
    return s;
}

} // namespace core
