#include "core/kb_zeit.h"

#include "system/clock.h"

namespace core {

QString DatumAlsJJJJMMTT(const QDate& datum)
{
    if (!datum.isValid())
        return QString();
    const QString s = datum.toString(QStringLiteral("dd.MM.yyyy"));
    return s.mid(6, 4) + s.mid(3, 2) + s.mid(0, 2);
}

int GibJahr(const QDate& datum)
{
    return datum.isValid() ? datum.year() : 0;
}

void WarteMs(int ms)
{
    vdsys::activeClock().wait(ms);
}

} // namespace core
