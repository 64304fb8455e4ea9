// Ends the main window and data module a test started as main() starts them: the MDI
// children are deleted, the window is closed without the till's close rules, the data module
// is unbound and freed, and the menu handlers are removed.
//
// Header only: the tests that include it link the program's libraries.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

namespace vdtest {

inline void ProgrammBeenden(std::unique_ptr<core::Tfokbhau>& hau, std::unique_ptr<core::TdmKasse>& dm)
{
    if (hau) {
        for (QMdiSubWindow* sub : hau->mdiArea()->subWindowList())
            delete sub;
        hau->lKasseOpen = false;
        hau->close();
    }
    hau.reset();
    core::SetzDmKasse(nullptr);
    dm.reset();
    core::LoescheMenueHandler();
}

} // namespace vdtest
