// Connects the cash office and closing windows to the menus: the till menu's entry
// "Kassenbestand" opens the balance window, "Bar-Ausgabe" the payout, "Korrektur" for cash
// the cash correction, "Korrektur" for cheques and cards the slip correction; the till menu's
// "Kassenabschluß" and the main menu's "Abschließen" the closing checklist. The till's
// opening finishes a daily closing that an interruption left unfinished (tagesabschluss.h).
// The closing dialog itself is opened by the closing checklist (SollIstZeigen, kb_sollist.h).
// The main menu's report entries lead to the report window (kb_bericht_rahmen.h). The mode
// "FILAB" shows the branch closing (kb_filab.h).
#pragma once

namespace core {
class Tfokbhau;
}

namespace closing {

// Called once by main() after the till and the TSE are wired (it wraps the till's opening).
void VerdrahteAbschluss(core::Tfokbhau& hau);

} // namespace closing
