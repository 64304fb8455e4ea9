#include "fiscal/tse_kassendienst.h"

#include "core/lib2.h"
#include "fiscal/tse_transaktion.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <cmath>

namespace fiscal {

bool TseKassenDienst::HatTransaktion(double belegNr)
{
    xb::Table* t = tx_.Protokoll().Tabelle();
    const qint64 n = qint64(std::llround(belegNr));
    if (!t || !t->active() || n == 0)
        return false;
    const ProtFelder& f = tx_.Protokoll().Felder();
    try {
        t->setTag(QStringLiteral("beleg"));
        if (!t->seek(core::FuellLinks(QString::number(n), 10, QLatin1Char(' '))))
            return false;
        return !t->asString(f.TSETRID).trimmed().isEmpty() && !t->asString(f.STZEIT).trimmed().isEmpty();
    } catch (const xb::XBaseError&) {
        return false;
    }
}

void TseKassenDienst::StartTrans(const QString& art, int retry, double belegNr)
{
    tx_.StartTrans(art, qint64(std::llround(belegNr)), retry != 0);
}

int TseKassenDienst::nRevCount() const
{
    return tx_.nRevCount;
}

} // namespace fiscal
