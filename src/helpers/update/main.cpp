// Update: copies a new program version into the data folders.

#include "uphaupt.h"

#include "fenster_protokoll.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "system/qt_texte.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    // Qt\'s own buttons and dialogs in German, as every other text.
    vdsys::LadeQtTexteDeutsch();
    // For a program outside that follows the windows (see fenster_protokoll.h).
    std::unique_ptr<app::FensterProtokoll> fensterProtokoll;
    if (app::FensterProtokoll::Gewuenscht())
        fensterProtokoll = std::make_unique<app::FensterProtokoll>();
    const vdsys::Config& config = vdsys::activeConfig();
    if (!config.problems().isEmpty()) {
        vdsys::messages().warning(QStringLiteral("Update"),
            QStringLiteral("Die Einstellungen enthalten Fehler:\n")
                + config.problems().join(QLatin1Char('\n')) + QStringLiteral("\nDas Programm wird beendet!"));
        return 1;
    }
    update::TUpdateform fenster;
    fenster.show();
    return QApplication::exec();
}
