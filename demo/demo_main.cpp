// vendaro_demo <folder> [--neu] [--drucker-port N] [--artikel N] [--zweite-kasse] [--fibu]
// [--fibudatei] [--filialen]: writes the demo installation below folder; with --drucker-port the
// receipt printer is set to serial port N (0: none); with --artikel it holds at least N articles;
// with --zweite-kasse a second till's local folder local2/ (till number 2) is written beside the
// first; with --fibu the accounting folders are written and the till's accounting folder points
// at the cash book's (--fibudatei: at Ordavia's accounting file's); with --filialen the branch
// mandants' databases and cash books are written and, when the branch folder is empty, branch
// day files into filialen/.
#include "demo_installation.h"
#include "filialtage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr,
            "usage: vendaro_demo <folder> [--neu] [--drucker-port N] [--artikel N] [--zweite-kasse] "
            "[--fibu] [--fibudatei] [--filialen]\n");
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
    const bool neu = args.contains(QStringLiteral("--neu"))
        || !QFileInfo::exists(args.front() + QStringLiteral("/local/KVARDAT.DBF"));
    if (!demo::SchreibeDemo(args.front(), args.contains(QStringLiteral("--neu")), artikel, &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    // A new installation gets a shop's tender texts; one that exists keeps what was set there.
    if (neu && !demo::SetzeLadenTexte(args.front(), &fehler)) {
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
    if (args.contains(QStringLiteral("--zweite-kasse"))
        && !demo::SchreibeZweiteKasse(args.front(), &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    const bool fibudatei = args.contains(QStringLiteral("--fibudatei"));
    const bool filialen = args.contains(QStringLiteral("--filialen"));
    if ((fibudatei || filialen || args.contains(QStringLiteral("--fibu")))
        && !demo::SchreibeFibuDemo(args.front(), fibudatei, &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    if (filialen && !demo::SchreibeFilialDemo(args.front(), &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    std::printf("demo installation in %s\n", qPrintable(args.front()));
    return 0;
}
