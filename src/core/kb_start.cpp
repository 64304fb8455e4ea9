#include "core/kb_start.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"

namespace core {

void VerdrahteHauptfenster(Tfokbhau& hau, TdmKasse& dm)
{
    (void)hau;
    (void)dm;
}

} // namespace core
