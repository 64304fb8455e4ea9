// What the cash office's windows share: the key handling of their dialogs, the emptying of
// the till's receipt preview, and the test of the operator's right before a window or an
// action of the cash office runs.
//
// User-interface thread only.
#pragma once

#include <QString>

class QDialog;

namespace closing {

// Enter is swallowed while the main window's menu has it (lMenuActive); the other keys go
// to the dialog key routine (Enter moves the focus on, Escape closes).
void BueroTastensteuerung(QDialog* dialog);

// Empties the till's receipt preview (the list on the till screen and the printing's own):
// a print-out of the cash office begins.
void BueroVorschauLeeren();

// True when the operator holds the right (the rights string of the main window). Otherwise
// the box titel / "Sie haben keine Berechtigung für diese Funktion." and false.
bool BueroRecht(int recht, const QString& titel);

// The rights the till's menu asks for the cash office's windows.
inline constexpr int kRechtBarAusgabe = 9;
inline constexpr int kRechtKorrektur = 10;

} // namespace closing
