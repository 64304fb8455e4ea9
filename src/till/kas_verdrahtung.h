// Connects the till to the main window: the main menu's entry "Kasse" and the opening of the
// till at the main window's first activation.
#pragma once

namespace core {
class Tfokbhau;
}

namespace till {

// Called once by main() right after core::VerdrahteHauptfenster.
void VerdrahteKasse(core::Tfokbhau& hau);

} // namespace till
