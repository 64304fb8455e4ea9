/*
 * Finds a customer by sort number: it switches kunden to tag SORTNR, seeks the upper-cased key
 * padded to kKundenSchluessel, and accepts the hit only when the stored number matches the trimmed
 * number exactly.
 */
#include "till/regeln/kas_kunde.h"

#include "till/regeln/kas_preis.h"
#include "xbase/table.h"

namespace till {

bool SucheKunde(xb::Table& kunden, const QString& kdnr)
{
    const QString nr = kdnr.trimmed();
    const QString tag = QStringLiteral("SORTNR");
    if (nr.isEmpty() || !kunden.hasTag(tag))
        return false;
    if (kunden.tag() != tag)
        kunden.setTag(tag);
    if (!kunden.seek(SchluesselText(nr, kKundenSchluessel)))
        return false;
    return GleichOhneFall(kunden.asString(tag), nr);
}

} // namespace till
