// Connects the windows of the program to the main window's start-up steps and menu.
#pragma once

namespace core {

class Tfokbhau;
class TdmKasse;

// Called once by main() after the main window and the data module exist, before the
// main window is shown. Each window that takes part in the start-up registers itself here.
void VerdrahteHauptfenster(Tfokbhau& hau, TdmKasse& dm);

} // namespace core
