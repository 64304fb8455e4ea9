// The German texts of Qt's own buttons and dialogs (standard buttons, the print and preview
// dialogs, input boxes): every text a person sees is German.
//
// Call once at the start of every program, after the QApplication exists and before the first
// window. Thread: the user-interface thread.
#pragma once

#include <QString>

namespace vdsys {

// Installs Qt's German translation (qtbase_de.qm from Qt's translations folder, which Debian's
// qt6-translations-l10n brings) into the application, once; a later call changes nothing.
// True when the translation is installed. When the file is missing the program goes on with
// Qt's English texts; the message boxes of message_service.h set their German button texts
// themselves either way.
bool LadeQtTexteDeutsch();

// The folder Qt's translations are looked up in (for the message a missing file deserves).
QString QtUebersetzungsOrdner();

} // namespace vdsys
