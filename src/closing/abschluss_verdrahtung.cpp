#include "closing/abschluss_verdrahtung.h"

#include "closing/kb_kassbestand.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"

namespace closing {

void VerdrahteAbschluss(core::Tfokbhau& hau)
{
    core::SetzMenueHandler(QStringLiteral("Kassenbestand1Click"), [] { KassenbestandZeigen(); }, &hau);
}

} // namespace closing
