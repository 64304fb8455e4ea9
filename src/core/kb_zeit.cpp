/*
 * Converts dates to the yyyymmdd and year forms and parses journal time fields by hand into a
 * QTime, with a wrapper that gives the same time as seconds text. The wait routine forwards to the
 * program's clock. No function keeps state between calls.
 */
#include "core/kb_zeit.h"

#include "system/clock.h"

namespace core {

QString DatumAlsJJJJMMTT(const QDate& datum)
{
    if (!datum.isValid())
        return QString();
    const QString s = datum.toString(QStringLiteral("dd.MM.yyyy"));
    // The dd.MM.yyyy form puts the year at index 6, the month at 3 and the day at 0, so the three
    // pieces are joined in reverse order.
    return s.mid(6, 4) + s.mid(3, 2) + s.mid(0, 2);
}

int GibJahr(const QDate& datum)
{
    return datum.isValid() ? datum.year() : 0;
}

QTime JournalZeit(const QString& feld)
{
    // Read by hand: the merge of a long period reads a time per row.
    int a = 0, e = int(feld.size());
    while (a < e && feld.at(a) == QLatin1Char(' '))
        ++a;
    while (e > a && feld.at(e - 1) == QLatin1Char(' '))
        --e;
    // The first colon after the leading blanks splits the hours from the rest; a colon that lies
    // only in the trailing blanks counts as none.
    const int doppel = int(feld.indexOf(QLatin1Char(':'), a));
    if (doppel < 0 || doppel >= e)
        return QTime();
    const auto zahl = [&](int von, int bis, int& wert) {
        if (bis <= von)
            return false;
        wert = 0;
        for (int i = von; i < bis; ++i) {
            const QChar c = feld.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            wert = wert * 10 + (c.unicode() - '0');
        }
        return true;
    };
    // The hours: one or two digits after any leading "0" padding.
    int h = 0, m = 0, s = 0;
    int st = a;
    // Leading zeros are skipped only while more than two characters remain before the colon. For
    // "00010:30", doppel is 5 and st stops at 3, so the hours are read from "10".
    while (doppel - st > 2 && feld.at(st) == QLatin1Char('0'))
        ++st;
    if (doppel - st > 2 || !zahl(st, doppel, h))
        return QTime();
    const int m0 = doppel + 1;
    // After the colon, either exactly two characters (minutes) or five in the shape "mm:ss" are
    // accepted. For "8:07", e - m0 is 2.
    if (e - m0 == 2) {
        if (!zahl(m0, e, m))
            return QTime();
    } else if (e - m0 == 5 && feld.at(m0 + 2) == QLatin1Char(':')) {
        if (!zahl(m0, m0 + 2, m) || !zahl(m0 + 3, e, s))
            return QTime();
    } else {
        return QTime();
    }
    // QTime builds an invalid time for hours over 23 or minutes or seconds over 59, so "25:00"
    // gives no time.
    return QTime(h, m, s);
}

QString JournalZeitSek(const QString& feld)
{
    const QTime t = JournalZeit(feld);
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

void WarteMs(int ms)
{
    vdsys::activeClock().wait(ms);
}

} // namespace core
