// vendaro_demo <folder> [--neu] [--drucker-port N] [--artikel N] [--zweite-kasse]: writes the
// demo installation below folder; with --drucker-port the receipt printer is set to serial port N
// (0: none); with --artikel it holds at least N articles; with --zweite-kasse a second till's
// local folder local2/ (till number 2) is written beside the first.
#include "demo_installation.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vendaro_demo <folder> [--neu] [--drucker-port N] [--artikel N] [--zweite-kasse]\n");
        return 2;
    }
    int artikel = 0;
    if (const qsizetype i = args.indexOf(QStringLiteral("--artikel")); i >= 0) {
        bool ok = false;
        artikel = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        if (!ok || artikel < 0) {
            std::fprintf(stderr, "vendaro_demo: --artikel needs a number 0 or above\n");
            return 2;
        }
    }
    QString fehler;
    if (!demo::SchreibeDemo(args.front(), args.contains(QStringLiteral("--neu")), artikel, &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    if (const qsizetype i = args.indexOf(QStringLiteral("--drucker-port")); i >= 0) {
        bool ok = false;
        const int port = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        if (!ok || port < 0) {
            std::fprintf(stderr, "vendaro_demo: --drucker-port needs a number 0 or above\n");
            return 2;
        }
        if (!demo::SetzeDruckerPort(args.front(), port, &fehler)) {
            std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
            return 1;
        }
    }
    if (args.contains(QStringLiteral("--zweite-kasse")) && !demo::SchreibeZweiteKasse(args.front(), &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    std::printf("demo installation in %s\n", qPrintable(args.front()));
    return 0;
}
