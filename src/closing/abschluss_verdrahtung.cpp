#include "closing/abschluss_verdrahtung.h"

#include "closing/kb_barbuero.h"
#include "closing/kb_kassbestand.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"

namespace closing {

void VerdrahteAbschluss(core::Tfokbhau& hau)
{
    core::SetzMenueHandler(QStringLiteral("Kassenbestand1Click"), [] { KassenbestandZeigen(); }, &hau);
    core::SetzMenueHandler(QStringLiteral("BarAusgabe1Click"), [] { BarAusgabeZeigen(); }, &hau);
    core::SetzMenueHandler(QStringLiteral("Barvernderungen1Click"), [] { BarKorrekturZeigen(); }, &hau);
}

} // namespace closing
