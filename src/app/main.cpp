// tellarix: the till and cash-book program.

#include "fenster_protokoll.h"

#include "closing/abschluss/abschluss_verdrahtung.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_start.h"
#include "core/lib2.h"
#include "fiscal/tse_verdrahtung.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "system/qt_texte.h"
#include "till/kas_verdrahtung.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tellarix"));
    // Qt\'s own buttons and dialogs in German, as every other text.
    vdsys::LadeQtTexteDeutsch();
    // For a program outside that follows the windows (see fenster_protokoll.h).
    std::unique_ptr<app::FensterProtokoll> fensterProtokoll;
    if (app::FensterProtokoll::Gewuenscht())
        fensterProtokoll = std::make_unique<app::FensterProtokoll>();

    // A setting that cannot be used is not guessed around: a wrong table password or
    // folder would put the data at risk.
    const vdsys::Config& config = vdsys::activeConfig();
    if (!config.problems().isEmpty()) {
        vdsys::messages().warning(QStringLiteral("Vendaro"),
            QStringLiteral("Die Einstellungen enthalten Fehler:\n")
                + config.problems().join(QLatin1Char('\n')) + QStringLiteral("\nDas Programm wird beendet!"));
        return 1;
    }

    // The main window first, the data module second; both live until the end.
    core::Tfokbhau fokbhau(core::StartParameters::fromArguments(QApplication::arguments().mid(1)));
    core::TdmKasse dmKasse;
    core::SetzDmKasse(&dmKasse);
    core::VerdrahteHauptfenster(fokbhau, dmKasse);
    till::VerdrahteKasse(fokbhau);
    auto tse = fiscal::VerdrahteTse(fokbhau, dmKasse);
    closing::VerdrahteAbschluss(fokbhau);
    fokbhau.ZeigeMaximiert();
    int code = 0;
    if (vdsys::programEndRequested())
        code = vdsys::requestedExitCode();
    else
        code = QApplication::exec();
    tse.reset();
    core::LeereModulZustand();
    core::SetzDmKasse(nullptr);
    return code;
}
