#include "till/kas_verdrahtung.h"

#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "till/kas_dienste.h"
#include "till/kb_kas.h"

namespace till {

void RichteKasDiensteEin(KasDienste& dienste)
{
    (void)dienste;
}

void VerdrahteKasse(core::Tfokbhau& hau)
{
    core::SetzMenueHandler(QStringLiteral("KasseClick"), [] { OeffneKasse(); }, &hau);
    hau.schritte.kasseOeffnen = [] { OeffneKasse(); };
}

} // namespace till
