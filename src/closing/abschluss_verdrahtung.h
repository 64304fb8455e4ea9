// Connects the cash office and closing windows to the menus: the till menu's entry
// "Kassenbestand" opens the balance window, "Bar-Ausgabe" the payout, "Korrektur" for cash
// the cash correction, "Korrektur" for cheques and cards the slip correction.
#pragma once

namespace core {
class Tfokbhau;
}

namespace closing {

// Called once by main() after the till and the TSE are wired.
void VerdrahteAbschluss(core::Tfokbhau& hau);

} // namespace closing
