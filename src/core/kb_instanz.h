// The claim of a window class name by one running instance of the program on this machine,
// through a lock file, so that a second start finds the first.
//
// User-interface thread only. The claims are the state of this unit: they live until the
// program ends (or LoeseInstanzSperren).
#pragma once

#include <QString>

namespace core {

// True when another running instance of the program on this machine has claimed the window
// class name (the main window asks with "Tfokbeinst" to find a second start). The claim is a
// lock file <instance folder>/<name>.lock (vdsys::SingleInstance): the first call with a name
// takes the lock and keeps it until the program ends, so a later start finds it taken.
// Calling again in the claiming process gives false. A name that is no plain file name gives
// false.
bool FensterLaeuft(const QString& fensterKlasse);
// The folder of the instance locks: by default the user's runtime folder (XDG_RUNTIME_DIR),
// else the temporary folder. Tests set their own.
void SetzInstanzOrdner(const QString& ordner);
// Gives up every claim of this process (for tests; the program keeps them to its end).
void LoeseInstanzSperren();

} // namespace core
