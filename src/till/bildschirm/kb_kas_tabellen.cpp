// The till screen's own calls of the table routines (kas_register.h).
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "till/kas_register.h"

namespace till {

void Tfokbkas::TempTableErzeugen(const QString& cListe)
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h)
        return;
    till::TempTableErzeugen(*dm, *h, cListe, dm->TempTable);
    if (cListe == QLatin1String("Kasse"))
        ZeileAnzeigen();
}

void Tfokbkas::KasRegErzeugen(bool lZentral, const QString& cAbl, const QString& cUeber)
{
    (void)cUeber; // passed empty by every caller
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h)
        return;
    till::KasRegErzeugen(*dm, *h, lZentral, cAbl);
}

} // namespace till
