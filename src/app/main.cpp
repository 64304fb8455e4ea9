// tellarix: the till and cash-book program.

#include "app/start_parameters.h"
#include "app/tfokbhau.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tellarix"));

    // A setting that cannot be used is not guessed around: a wrong table password or
    // folder would put the data at risk.
    const vdsys::Config& config = vdsys::activeConfig();
    if (!config.problems().isEmpty()) {
        vdsys::messages().warning(QStringLiteral("Vendaro"),
            QStringLiteral("Die Einstellungen enthalten Fehler:\n")
                + config.problems().join(QLatin1Char('\n')) + QStringLiteral("\nDas Programm wird beendet!"));
        return 1;
    }

    Tfokbhau window(app::StartParameters::fromArguments(QApplication::arguments().mid(1)));
    window.showMaximized();
    // The start-up may already have asked for the end; then no loop runs.
    if (vdsys::programEndRequested())
        return vdsys::requestedExitCode();
    return QApplication::exec();
}
