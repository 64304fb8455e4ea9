// The till screen and the card terminal: the link opened (and registered with) at the first
// activation and closed with the till.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "till/geraete/kas_ec.h"
#include "till/geraete/kas_geraete.h"

namespace till {

void Tfokbkas::TerminalOeffnen()
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    const GeraeteEinstellungen e = dm ? GeraeteEinstellungen::Lesen(dm->tabVardat) : GeraeteEinstellungen {};
    const QString ecip = h ? h->VAR_ECIP : QString();
    if (ecip.trimmed().isEmpty() && e.comlade2 <= 0)
        return; // no terminal
    ec = std::make_unique<ECTerminal>(*this);
    if (ec->Verbinden(ecip, e.comlade2))
        lECAngemeldet = ec->ECAnmeldung();
}

void Tfokbkas::TerminalSchliessen()
{
    if (ec)
        ec->Trennen();
    ec.reset();
    lECAngemeldet = false;
}

} // namespace till
