// tellarix as main() builds it, with a drawer opening posted and the closing dialog opened as
// soon as the till screen is open: the closing's windows on a virtual X server (the closing checklist, which
// opens the dialog in the program, is reached through more windows than this check needs).
#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_start.h"
#include "core/lib2.h"
#include "fenster_protokoll.h"
#include "fiscal/tse_verdrahtung.h"
#include "system/program.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::FensterProtokoll protokoll;
    core::Tfokbhau fokbhau(core::StartParameters::fromArguments(QApplication::arguments().mid(1)));
    core::TdmKasse dmKasse;
    core::SetzDmKasse(&dmKasse);
    core::VerdrahteHauptfenster(fokbhau, dmKasse);
    till::VerdrahteKasse(fokbhau);
    auto tse = fiscal::VerdrahteTse(fokbhau, dmKasse);
    closing::VerdrahteAbschluss(fokbhau);
    QObject::connect(&fokbhau, &core::Tfokbhau::ersteAktivierung, &fokbhau, [] {
        QTimer::singleShot(0, [] {
            // A drawer opening, so that the day holds a record to close.
            till::kasDienste().buchung->KassBuchen(QStringLiteral("Schub1"), QStringLiteral("Fensterprobe"));
            closing::SollIstZeigen(closing::ProgrammAbschlussUmfeld(), {});
            QApplication::quit();
        });
    });
    fokbhau.showMaximized();
    const int code = vdsys::programEndRequested() ? vdsys::requestedExitCode() : QApplication::exec();
    tse.reset();
    core::LeereModulZustand();
    core::SetzDmKasse(nullptr);
    return code;
}
