/*
 * Lets the test program double as its own helper process, and gives the tests a lazily made
 * offscreen QApplication and an event-driven wait for a file. A static initializer reads the raw
 * command line before main; when the first argument names a helper mode, it runs that mode and
 * ends the process without returning to the test runner. Tests start the helper through
 * helperProgram, which is the canonical path of the running executable.
 */
#include "app_helpers.h"

#include "system/program.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace systest {

void ensureApp()
{
    if (QApplication::instance())
        return;
    // argc and argv are static because QApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "system_tests";
    static char* argv[] = { name, nullptr };
    // The platform must be chosen before the QApplication is built so that tests run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv); // lives until the test program ends
}

QString helperProgram()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool waitForFile(const QString& file, int timeoutMs)
{
    ensureApp();
    // The folder is watched rather than the file, because the file usually does not exist yet.
    QFileSystemWatcher watcher({ QFileInfo(file).absolutePath() });
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (QFile::exists(file))
            loop.quit();
    });
    timeout.start(timeoutMs);
    // The watcher and the timer are set up before this check, so a file created just after it
    // still ends the loop.
    if (!QFile::exists(file))
        loop.exec();
    // Success depends only on whether the file is present, so a timeout with the file in place
    // still counts.
    return QFile::exists(file);
}

namespace {

// The command line of this process, read before main() runs.
QStringList ownArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QStringList args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        // Arguments are separated by NUL; a trailing NUL ends the loop when start reaches the
        // size, and a last argument without one is taken whole through npos.
        const auto end = all.find('\0', start);
        args << QString::fromLocal8Bit(all.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return args;
}

[[noreturn]] void writeArgs(const QStringList& args)
{
    QSaveFile out(args.value(2));
    if (!out.open(QIODevice::WriteOnly))
        std::_Exit(2);
    out.write(QJsonDocument::fromVariant(QVariant(args.mid(3))).toJson(QJsonDocument::Compact));
    std::_Exit(out.commit() ? 0 : 3);
}

[[noreturn]] void holdLock(const QString& lockFile)
{
    {
        vdsys::SingleInstance instance(lockFile);
        const bool ok = instance.acquire();
        std::fputs(ok ? "locked\n" : "refused\n", stdout);
        std::fflush(stdout);
        char c;
        // Blocks until the parent closes stdin, holding the lock the whole time.
        while (::read(0, &c, 1) > 0) { }
    } // a normal end gives the lock back here; a killed helper leaves its lock file behind
    std::_Exit(0);
}

// Runs before the tests when the program was started as a helper.
const bool g_helper = [] {
    const QStringList args = ownArguments();
    // Each mode needs at least one argument after the mode flag.
    if (args.size() >= 3 && args.at(1) == QLatin1String(kWriteArgs))
        writeArgs(args);
    if (args.size() >= 3 && args.at(1) == QLatin1String(kHoldLock))
        holdLock(args.at(2));
    return false;
}();

} // namespace

} // namespace systest
