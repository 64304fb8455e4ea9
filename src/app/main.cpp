// tellarix: the till and cash-book program.

#include "app/start_parameters.h"
#include "app/tfokbhau.h"
#include "system/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tellarix"));

    Tfokbhau window(app::StartParameters::fromArguments(QApplication::arguments().mid(1)));
    window.showMaximized();
    // The start-up may already have asked for the end; then no loop runs.
    if (vdsys::programEndRequested())
        return vdsys::requestedExitCode();
    return QApplication::exec();
}
