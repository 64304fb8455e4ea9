/*
 * Builds the core digit keypad bound to one fixed line edit, which the lambda returns for every
 * key.
 */
#include "closing/buero/kb_eingabehilfen.h"

#include "core/kb_tastenfeld.h"

#include <QLineEdit>

namespace closing {

QWidget* Tastenfeld(QWidget* eltern, QLineEdit* feld)
{
    return core::Tastenfeld(
        eltern, [feld] { return feld; }, core::TastenArt::Ziffern);
}

} // namespace closing
