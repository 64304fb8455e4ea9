/*
 * Ends the program through a queued QCoreApplication::exit call. It also sends program starts and
 * document or address openings through a replaceable Launcher, and keeps a second instance out
 * with a QLockFile. The end request lives in two file-level values: requestProgramEnd sets them
 * once and resetProgramEnd clears them. launcher() returns the installed launcher or a
 * function-local SystemLauncher. setLauncher stores null for the system one, so restoring it and
 * having the default look the same.
 */
#include "system/program.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

namespace vdsys {

// ---- program end ----

namespace {

bool g_endRequested = false;
int g_exitCode = 0;

} // namespace

void requestProgramEnd(int exitCode)
{
    // Only the first request stores its exit code, but every call posts another exit. Each posted
    // call reads g_exitCode when it runs, so all of them end with the first code.
    if (!g_endRequested) {
        g_endRequested = true;
        g_exitCode = exitCode;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // exit(), not quit(): a window that refuses to close must not keep the program alive.
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(g_exitCode); }, Qt::QueuedConnection);
    }
}

bool programEndRequested()
{
    return g_endRequested;
}

int requestedExitCode()
{
    return g_exitCode;
}

void resetProgramEnd()
{
    g_endRequested = false;
    g_exitCode = 0;
    // The queued exit is a MetaCall event posted to the application, so removing these events
    // keeps a reset test from ending the next event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::removePostedEvents(app, QEvent::MetaCall);
}

// ---- launcher ----

LaunchResult SystemLauncher::startProgram(const QString& program, const QStringList& arguments)
{
    if (program.trimmed().isEmpty())
        return { false, QStringLiteral("Es ist kein Programm angegeben.") };
    if (!QProcess::startDetached(program, arguments))
        return { false, QStringLiteral("Das Programm \"%1\" konnte nicht gestartet werden.").arg(program) };
    return { true, QString() };
}

LaunchResult SystemLauncher::openDocument(const QString& filePath)
{
    if (filePath.trimmed().isEmpty() || !QFileInfo(filePath).isFile())
        return { false, QStringLiteral("Die Datei \"%1\" ist nicht vorhanden.").arg(filePath) };
    // QUrl::fromLocalFile is given the absolute path, so a relative filePath is resolved against
    // the current working folder.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath())))
        return { false, QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden.").arg(filePath) };
    return { true, QString() };
}

LaunchResult SystemLauncher::openAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
            && scheme != QLatin1String("file")))
        return { false, QStringLiteral("Die Adresse \"%1\" ist ungültig.").arg(address.toDisplayString()) };
    if (!QDesktopServices::openUrl(address))
        return {
            false,
            QStringLiteral("Die Adresse \"%1\" konnte nicht geöffnet werden.").arg(address.toDisplayString())
        };
    return { true, QString() };
}

LaunchResult RecordingLauncher::record(Request r)
{
    // The request is stored before the failure check, so a failing request still shows in
    // requests(). The failure text is then cleared, so it applies to one request only.
    requests_.append(std::move(r));
    if (!failNext_.isEmpty()) {
        LaunchResult failed { false, failNext_ };
        failNext_.clear();
        return failed;
    }
    return { true, QString() };
}

LaunchResult RecordingLauncher::startProgram(const QString& program, const QStringList& arguments)
{
    return record({ Kind::Program, program, arguments });
}

LaunchResult RecordingLauncher::openDocument(const QString& filePath)
{
    return record({ Kind::Document, filePath, {} });
}

LaunchResult RecordingLauncher::openAddress(const QUrl& address)
{
    return record({ Kind::Address, address.toString(), {} });
}

namespace {

Launcher* g_launcher = nullptr;

Launcher& systemLauncher()
{
    static SystemLauncher l;
    return l;
}

} // namespace

Launcher& launcher()
{
    return g_launcher ? *g_launcher : systemLauncher();
}

Launcher* setLauncher(Launcher* l)
{
    // previous is never null: with nothing installed it is the system launcher. Handing that back
    // later maps to nullptr again, which is how ScopedLauncher restores the default.
    Launcher* previous = &launcher();
    g_launcher = l == &systemLauncher() ? nullptr : l;
    return previous;
}

// ---- single instance ----

SingleInstance::SingleInstance(const QString& lockFilePath)
    : path_(lockFilePath)
{
}

// Defined here, where QLockFile is a complete type; destroying lock_ releases a held lock.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (held_)
        return true;
    if (path_.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    lock_ = std::make_unique<QLockFile>(path_);
    // Never take a lock over because of its age; a lock of a dead process is still taken over.
    lock_->setStaleLockTime(0);
    // A zero timeout makes tryLock return at once instead of waiting for the holder. On failure
    // the QLockFile is dropped, so a later acquire() starts afresh.
    held_ = lock_->tryLock(0);
    if (!held_)
        lock_.reset();
    return held_;
}

QString SingleInstance::lockFileIn(const QString& folder, const QString& programName)
{
    return QDir(folder).filePath(programName + QStringLiteral(".lock"));
}

} // namespace vdsys
