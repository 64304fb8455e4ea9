// Connects the till to the main window: the main menu's entry "Kasse" and the opening of the
// till at the main window's first activation.
#pragma once

namespace core {
class Tfokbhau;
}

namespace till {

struct KasDienste;

// Fills the set with the till's own services (posting, payment dialog, printing); the TSE
// service is the caller's.
void RichteKasDiensteEin(KasDienste& dienste);

// Called once by main() right after core::VerdrahteHauptfenster.
void VerdrahteKasse(core::Tfokbhau& hau);

} // namespace till
