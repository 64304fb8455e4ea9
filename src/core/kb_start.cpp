/*
 * Hooks the main window's menu and its login start-up step to their implementations once, at
 * start-up.
 */
#include "core/kb_start.h"

#include "core/kb_anmeldung.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"

namespace core {

void VerdrahteHauptfenster(Tfokbhau& hau, TdmKasse& dm)
{
    (void)hau;
    (void)dm;
    VerdrahteMenue(hau);
    hau.schritte.anmelden = [] { return AnmeldungStart(); };
}

} // namespace core
