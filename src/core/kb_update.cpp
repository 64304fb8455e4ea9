/*
 * Runs the update menu command: after a confirming question it checks that a download address is
 * set, opens that address in the browser and ends the program, and any failure stops with a
 * message.
 */
#include "core/kb_update.h"

#include "core/lib2.h"
#include "system/config.h"
#include "system/program.h"

#include <QUrl>

namespace core {

void Updateeinspielen1Click()
{
    // Anything but Yes, including the default No, returns with nothing done.
    if (FrageJaNeinVorgabeNein(QStringLiteral("Vendaro"),
            QStringLiteral("Wollen Sie jetzt das Update aus dem Internet einspielen?"))
        != IDYES)
        return;
    const QString adresse = vdsys::activeConfig().updateAddress().trimmed();
    if (adresse.isEmpty()) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Die Download-Adresse des Updates ist nicht eingestellt (Einstellung "
                           "update/download_address)."));
        return;
    }
    Meldung(QStringLiteral("Vendaro"),
        QStringLiteral(
            "Das Programm wird jetzt beendet und Ihr Browser geöffnet. Bitte starten Sie die Kasse erst "
            "nach Abschluß des Updates wieder"));
    // The program ends only when the launcher reports success; on failure the message shows the
    // address and the launcher's error text.
    const vdsys::LaunchResult r = vdsys::launcher().openAddress(QUrl(adresse));
    if (!r.ok) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Die Adresse %1 konnte nicht geöffnet werden: %2").arg(adresse, r.error));
        return;
    }
    vdsys::requestProgramEnd(0);
}

} // namespace core
