// The numeric touch keypad of the cash office's entry windows. User-interface thread only.
#pragma once

class QLineEdit;
class QWidget;

namespace closing {

// A keypad (object name "tkEingabe", hidden) typing into feld: digits, the decimal comma and
// "C" (clear). Owned by eltern.
QWidget* Tastenfeld(QWidget* eltern, QLineEdit* feld);

} // namespace closing
