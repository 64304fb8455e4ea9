/*
 * Provides small text, path and date helpers, most of them thin wrappers over lib2 functions that
 * clamp or check their input first. The date and wait helpers go through vdsys::activeClock, so a
 * replaced clock reaches them.
 */
#include "core/kb_routinen.h"

#include "core/lib2.h"
#include "system/clock.h"

namespace core {

QString MitBackslash(const QString& pfad)
{
    if (pfad.endsWith(QLatin1Char('/')))
        return pfad;
    return pfad + QLatin1Char('/');
}

QString GibTeilString(const QString& text, QChar trenner, int n)
{
    QString rest = text;
    QString stueck;
    // Each step cuts at the next separator, and the piece before the n-th separator is returned.
    // The piece after the last separator is never returned: "a;b;c" gives "b" for n=2 but "" for
    // n=3, and n<=0 gives "".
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

QString DatumAlsJJJJMMTT(const QDate& datum)
{
    if (!datum.isValid())
        return QString();
    const QString s = datum.toString(QStringLiteral("dd.MM.yyyy"));
    // Characters 6–9 (year), 3–4 (month) and 0–1 (day) of the dd.MM.yyyy text are joined into
    // yyyyMMdd form.
    return s.mid(6, 4) + s.mid(3, 2) + s.mid(0, 2);
}

int GibJahr(const QDate& datum)
{
    return datum.isValid() ? datum.year() : 0;
}

bool IstMwstSenkung2020(const QDate& datum)
{
    // An invalid date is replaced by the active clock's current date; the fixed range below
    // includes both of its ends.
    const QDate tag = datum.isValid() ? datum : vdsys::activeClock().now().date();
    return tag >= QDate(2020, 7, 1) && tag <= QDate(2020, 12, 31);
}

void WarteMs(int ms)
{
    vdsys::activeClock().wait(ms);
}

} // namespace core
