// vendaro_demo <folder> [--neu]: writes the demo installation below folder.
#include "demo_installation.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vendaro_demo <folder> [--neu]\n");
        return 2;
    }
    QString fehler;
    if (!demo::SchreibeDemo(args.front(), args.contains(QStringLiteral("--neu")), &fehler)) {
        std::fprintf(stderr, "vendaro_demo: %s\n", qPrintable(fehler));
        return 1;
    }
    std::printf("demo installation in %s\n", qPrintable(args.front()));
    return 0;
}
