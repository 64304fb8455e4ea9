// The touch keypad of the entry windows (shown with KVARDAT numeingabe): buttons that never
// take the focus and type into an edit field. User-interface thread only.
#pragma once

#include <functional>

class QLineEdit;
class QWidget;

namespace core {

enum class TastenArt {
    Ziffern, // digits, the decimal comma and "C" (clear)
    Suche, // digits, the letters (with the umlauts and ß), space, ',', '.', '-', backspace and clear
};

// A keypad (object name "tkEingabe", hidden, owned by eltern). Each key types into the field
// that ziel gives at the press (none: the key does nothing); the field gets the focus before
// the key's character is typed, so what a window does on entering a field happens first.
// The keys' object names are "tkTaste" followed by the character typed ("tkTaste7",
// "tkTasteA", "tkTaste " for the space), "tkZurueck" (backspace) and "tkLeeren" (clear).
QWidget* Tastenfeld(QWidget* eltern, std::function<QLineEdit*()> ziel, TastenArt art = TastenArt::Ziffern);

} // namespace core
