#include "till/kas_verdrahtung.h"

#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "till/kb_kas.h"

namespace till {

void VerdrahteKasse(core::Tfokbhau& hau)
{
    core::SetzMenueHandler(QStringLiteral("KasseClick"), [] { OeffneKasse(); }, &hau);
    hau.schritte.kasseOeffnen = [] { OeffneKasse(); };
}

} // namespace till
