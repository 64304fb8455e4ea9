// Ending the program, starting other programs, opening documents and addresses,
// and the single-instance test.
//
// All of it is meant for the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QLockFile;

namespace vdsys {

// ---- program end ----

// Asks the program to end. It takes effect when control next returns to an event
// loop: the calling handler runs to its end, then every running event loop (nested
// modal ones included) is left and QApplication::exec() returns exitCode. Closing
// windows cannot refuse it. Code that runs before the event loop, or after a call
// that may have asked for the end, tests programEndRequested() and stops.
// A second request keeps the first exit code.
void requestProgramEnd(int exitCode = 0);
bool programEndRequested();
int requestedExitCode();
// For tests: forgets an earlier request and drops the queued end (with every other
// queued call to the application object).
void resetProgramEnd();

// ---- other programs, documents and addresses ----

// Outcome of a start. error is a German text that can be shown.
struct LaunchResult {
    bool ok = false;
    QString error;
};

// The way out to other programs and to the desktop. The program uses
// SystemLauncher; tests install a RecordingLauncher.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts program with exactly these arguments, detached, without a shell: no
    // argument is split, quoted or expanded, and an empty argument keeps its place.
    virtual LaunchResult startProgram(const QString& program, const QStringList& arguments) = 0;
    // Opens a local file with the desktop's program for it.
    virtual LaunchResult openDocument(const QString& filePath) = 0;
    // Opens an http, https or file address in the desktop's browser or viewer.
    virtual LaunchResult openAddress(const QUrl& address) = 0;
};

class SystemLauncher : public Launcher {
public:
    LaunchResult startProgram(const QString& program, const QStringList& arguments) override;
    LaunchResult openDocument(const QString& filePath) override;
    LaunchResult openAddress(const QUrl& address) override;
};

// Records every request and reports success, or the failure set by failNext().
class RecordingLauncher : public Launcher {
public:
    enum class Kind { Program, Document, Address };
    struct Request {
        Kind kind;
        QString target; // program, file path or address text
        QStringList arguments;
    };

    LaunchResult startProgram(const QString& program, const QStringList& arguments) override;
    LaunchResult openDocument(const QString& filePath) override;
    LaunchResult openAddress(const QUrl& address) override;

    // The next request fails with this error text (it is recorded all the same).
    void failNext(const QString& error) { failNext_ = error; }
    const QList<Request>& requests() const { return requests_; }

private:
    LaunchResult record(Request r);

    QList<Request> requests_;
    QString failNext_;
};

// The active launcher; a SystemLauncher until setLauncher() names another.
Launcher& launcher();
// Makes l the active launcher (nullptr restores the system one) and returns the
// previous one. The caller keeps ownership and keeps l alive while it is active.
Launcher* setLauncher(Launcher* l);

class ScopedLauncher {
public:
    explicit ScopedLauncher(Launcher& l)
        : previous_(setLauncher(&l))
    {
    }
    ~ScopedLauncher() { setLauncher(previous_); }
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;

private:
    Launcher* previous_;
};

// ---- single instance ----

// One running instance per lock file. The first instance to acquire() holds the lock
// until this object is destroyed or the process ends; a later one, in this process
// or another, is refused while the holder lives. A lock left behind by a process
// that died is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lockFilePath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this object now holds the lock (also when it held it already).
    // False when another instance holds it or the lock file cannot be written; the
    // folder of the lock file is created when missing.
    bool acquire();
    bool held() const { return held_; }
    const QString& lockFilePath() const { return path_; }

    // The lock file of a program: <folder>/<programName>.lock.
    static QString lockFileIn(const QString& folder, const QString& programName);

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

} // namespace vdsys
