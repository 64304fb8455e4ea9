/*
 * Tests process-level services: a program-end request that leaves every running event loop and
 * keeps one exit code, starting programs and opening documents or addresses through a launcher, a
 * recording launcher installed for a scope, and a lock file that lets only one instance hold it.
 * The program-end tests run QApplication::exec and make the request from zero-delay timers inside
 * the loop. The launch and lock tests run a helper program. Depending on its first argument, it
 * writes its remaining arguments as JSON or takes the lock and reports the outcome on its output.
 */
#include "app_helpers.h"
#include "support/temp_dir.h"
#include "system/program.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The end request outlives any single test object, so it is cleared before and after each test;
// otherwise one test's request could end the next test's loop.
class ProgramEnd : public testing::Test {
protected:
    void SetUp() override
    {
        systest::ensureApp();
        vdsys::resetProgramEnd();
    }
    void TearDown() override { vdsys::resetProgramEnd(); }
};

TEST_F(ProgramEnd, TakesEffectWhenTheHandlerReturnsToTheLoop)
{
    bool handlerFinished = false;
    QTimer::singleShot(0, [&] {
        // The request does not interrupt the handler. The loop ends only after the handler
        // returns, and exec then returns the requested code 3.
        vdsys::requestProgramEnd(3);
        EXPECT_TRUE(vdsys::programEndRequested());
        handlerFinished = true; // the rest of the handler still runs
    });
    EXPECT_EQ(QApplication::exec(), 3);
    EXPECT_TRUE(handlerFinished);
    EXPECT_EQ(vdsys::requestedExitCode(), 3);
}

TEST_F(ProgramEnd, LeavesANestedModalLoopAndTheMainLoop)
{
    bool nestedLeft = false;
    // The request is made inside a nested modal loop. That loop returns first, which sets
    // nestedLeft, and then the main loop ends with the default code 0.
    QTimer::singleShot(0, [&] {
        QEventLoop modal;
        QTimer::singleShot(0, [] { vdsys::requestProgramEnd(); });
        modal.exec();
        nestedLeft = true;
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(nestedLeft);
}

// A window that refuses to close, like a main window while the till is open.
class Stubborn : public QWidget {
protected:
    // Ignoring the close event keeps the window open; the test expects the program to end anyway
    // with code 5.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

TEST_F(ProgramEnd, AWindowThatRefusesToCloseCannotStopIt)
{
    Stubborn w;
    w.show();
    QTimer::singleShot(0, [] { vdsys::requestProgramEnd(5); });
    EXPECT_EQ(QApplication::exec(), 5);
}

// Only the first request sets the exit code: 2 is kept and the 9 is ignored.
TEST_F(ProgramEnd, ASecondRequestKeepsTheFirstExitCode)
{
    QTimer::singleShot(0, [] {
        vdsys::requestProgramEnd(2);
        vdsys::requestProgramEnd(9);
    });
    EXPECT_EQ(QApplication::exec(), 2);
}

// The request can be seen before any loop runs, and a reset clears it.
TEST_F(ProgramEnd, IsVisibleBeforeTheLoopRuns)
{
    EXPECT_FALSE(vdsys::programEndRequested());
    vdsys::requestProgramEnd();
    EXPECT_TRUE(vdsys::programEndRequested());
    vdsys::resetProgramEnd();
    EXPECT_FALSE(vdsys::programEndRequested());
    // The dropped request must not end a loop started later.
    QTimer::singleShot(0, [] { QCoreApplication::exit(11); });
    EXPECT_EQ(QApplication::exec(), 11);
}

// ---- starting programs ----

struct ArgsCase {
    const char* name;
    QStringList args;
};

void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartProgram : public testing::TestWithParam<ArgsCase> { };

TEST_P(StartProgram, PassesEveryArgumentUnchangedAndInPlace)
{
    systest::ensureApp();
    vdtest::TempDir dir;
    const QString out = dir.file(QStringLiteral("args.json"));
    // The helper first gets its mode and the output file, and only the case arguments after those
    // are written back and compared.
    QStringList args { QString::fromLatin1(systest::kWriteArgs), out };
    args += GetParam().args;
    vdsys::SystemLauncher launcher;
    // startProgram does not wait for the program to finish, so the test polls for the output file
    // for up to 30 seconds.
    const vdsys::LaunchResult r = launcher.startProgram(systest::helperProgram(), args);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(systest::waitForFile(out, 30000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray got = QJsonDocument::fromJson(f.readAll()).array();
    // The lists must match entry by entry, so an empty argument must arrive as an empty string in
    // the same position.
    EXPECT_EQ(got.toVariantList(), QVariant(GetParam().args).toList());
}

// The last case holds spaces, a variable, a wildcard, a separator, quotes, backticks and non-ASCII
// text; each must arrive literally, which rules out any shell processing.
INSTANTIATE_TEST_SUITE_P(Cases, StartProgram,
    testing::Values(ArgsCase { "TillFolders",
                        { QStringLiteral("/srv/lokal/"), QStringLiteral("/srv/netz/"),
                            QStringLiteral("/srv/ordavia/"), QStringLiteral("1") } },
        ArgsCase { "EmptyArgumentsKeepTheirPlace",
            { QStringLiteral("/srv/lokal/"), QString(), QString(), QStringLiteral("ZENTRAL"), QString() } },
        ArgsCase { "NothingIsSplitOrExpanded",
            { QStringLiteral("Handbuch Vendaro 2.0.pdf"), QStringLiteral("$HOME"), QStringLiteral("*"),
                QStringLiteral("a;b"), QStringLiteral("\"q\""), QStringLiteral("`id`"),
                QStringLiteral("Ölkännchen") } }),
    [](const testing::TestParamInfo<ArgsCase>& i) { return std::string(i.param.name); });

TEST(StartProgramErrors, MissingOrEmptyProgramIsReported)
{
    vdtest::TempDir dir;
    vdsys::SystemLauncher launcher;
    // An empty name, a blank name and a path to a missing file must each fail with an error
    // message.
    for (const QString& program :
        { QString(), QStringLiteral("  "), dir.file(QStringLiteral("TeamViewerQS")) }) {
        const vdsys::LaunchResult r = launcher.startProgram(program, {});
        EXPECT_FALSE(r.ok) << program.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST(OpenDocument, MissingFileOrBadAddressIsReportedWithoutOpeningAnything)
{
    systest::ensureApp();
    vdtest::TempDir dir;
    vdsys::SystemLauncher launcher;
    // The document does not exist, so the call must fail with an error that names the file.
    const vdsys::LaunchResult doc
        = launcher.openDocument(dir.file(QStringLiteral("Handbuch Vendaro 2.0.pdf")));
    EXPECT_FALSE(doc.ok);
    EXPECT_TRUE(doc.error.contains(QStringLiteral("Handbuch Vendaro 2.0.pdf")));
    EXPECT_FALSE(launcher.openDocument(QString()).ok);
    EXPECT_FALSE(launcher.openDocument(dir.path()).ok) << "a folder is not a document";
    // An empty address, a script address, a mail address and a relative address must each be
    // refused.
    for (const char* bad : { "", "javascript:alert(1)", "mailto:a@b.c", "relative/page" })
        EXPECT_FALSE(launcher.openAddress(QUrl(QString::fromLatin1(bad))).ok) << bad;
}

TEST(RecordingLauncher, RecordsRequestsAndFailsOnDemand)
{
    vdsys::RecordingLauncher rec;
    {
        // Inside the scope, launcher() returns rec; once the scope ends, the system launcher is
        // back.
        vdsys::ScopedLauncher scope(rec);
        EXPECT_TRUE(vdsys::launcher()
                        .startProgram(QStringLiteral("tellarix"), { QStringLiteral("a"), QString() })
                        .ok);
        // failNext affects only the next request: the address fails with the given message, and
        // the document request after it succeeds. All three requests, including the failed one,
        // are recorded in order.
        rec.failNext(QStringLiteral("kaputt"));
        const vdsys::LaunchResult r
            = vdsys::launcher().openAddress(QUrl(QStringLiteral("https://example.org/")));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("kaputt"));
        EXPECT_TRUE(vdsys::launcher().openDocument(QStringLiteral("/x/y.pdf")).ok);
    }
    EXPECT_NE(dynamic_cast<vdsys::SystemLauncher*>(&vdsys::launcher()), nullptr);
    ASSERT_EQ(rec.requests().size(), 3);
    EXPECT_EQ(rec.requests()[0].kind, vdsys::RecordingLauncher::Kind::Program);
    EXPECT_EQ(rec.requests()[0].arguments, (QStringList { QStringLiteral("a"), QString() }));
    EXPECT_EQ(rec.requests()[1].target, QStringLiteral("https://example.org/"));
    EXPECT_EQ(rec.requests()[2].kind, vdsys::RecordingLauncher::Kind::Document);
}

// ---- single instance ----

// Another process of this test program holding the lock.
class LockHolder {
public:
    // Starts the helper in lock mode and reads the first line it prints. If starting or reading
    // times out, the answer stays empty and the caller's ASSERT fails.
    explicit LockHolder(const QString& lockFile)
    {
        proc_.start(systest::helperProgram(), { QString::fromLatin1(systest::kHoldLock), lockFile });
        if (proc_.waitForStarted(30000) && proc_.waitForReadyRead(30000))
            answer_ = QString::fromLatin1(proc_.readLine()).trimmed();
    }
    // Kills the helper if it is still running, so that a failed test does not leave a process
    // holding the lock.
    ~LockHolder()
    {
        if (proc_.state() != QProcess::NotRunning)
            proc_.kill();
        proc_.waitForFinished(30000);
    }
    const QString& answer() const { return answer_; }
    // Normal end: the holder gives the lock back.
    bool end()
    {
        // Closes the helper's input and waits for it. This counts as a normal end only if the
        // helper exits with code 0.
        proc_.closeWriteChannel();
        return proc_.waitForFinished(30000) && proc_.exitCode() == 0;
    }
    // Crash: the holder dies with its lock file left behind.
    bool crash()
    {
        // Killing the helper gives it no chance to clean up, so its lock file stays behind.
        proc_.kill();
        return proc_.waitForFinished(30000);
    }

private:
    QProcess proc_;
    QString answer_;
};

TEST(SingleInstance, SecondInstanceInTheSameProcessIsRefusedUntilTheFirstEnds)
{
    vdtest::TempDir dir;
    // The lock goes into a folder that does not exist yet; acquire must create it.
    const QString lock = vdsys::SingleInstance::lockFileIn(
        dir.file(QStringLiteral("neu/vendaro")), QStringLiteral("tellarix"));
    auto first = std::make_unique<vdsys::SingleInstance>(lock);
    EXPECT_TRUE(first->acquire()) << "the missing folder is created";
    // A second acquire on the holder still succeeds. A different object in the same process is
    // refused until the holder is destroyed.
    EXPECT_TRUE(first->acquire());
    vdsys::SingleInstance second(lock);
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.held());
    first.reset();
    EXPECT_TRUE(second.acquire());
}

TEST(SingleInstance, AnotherProcessIsDetectedAndItsEndOrCrashFreesTheLock)
{
    systest::ensureApp();
    vdtest::TempDir dir;
    const QString lock = vdsys::SingleInstance::lockFileIn(dir.path(), QStringLiteral("tellarix"));
    {
        LockHolder other(lock);
        ASSERT_EQ(other.answer(), QStringLiteral("locked"));
        EXPECT_FALSE(vdsys::SingleInstance(lock).acquire());
        ASSERT_TRUE(other.end());
        // After a normal end, the lock file is gone.
        EXPECT_FALSE(QFile::exists(lock));
        EXPECT_TRUE(vdsys::SingleInstance(lock).acquire());
    }
    {
        LockHolder other(lock);
        ASSERT_EQ(other.answer(), QStringLiteral("locked"));
        ASSERT_TRUE(other.crash());
        EXPECT_TRUE(QFile::exists(lock)) << "a crash leaves the lock file";
        vdsys::SingleInstance after(lock);
        // The file survives the crash, but the lock is free again, so a lock counts as held only
        // while its owning process is alive. The new holder then refuses a third process.
        EXPECT_TRUE(after.acquire()) << "the lock of a dead process is taken over";
        LockHolder third(lock);
        EXPECT_EQ(third.answer(), QStringLiteral("refused"));
    }
}

TEST(SingleInstance, LockInAFolderThatCannotBeMadeIsRefused)
{
    vdtest::TempDir dir;
    QFile blocker(dir.file(QStringLiteral("datei")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path under a regular file cannot become a folder, so the lock is refused. An empty path is
    // refused as well.
    EXPECT_FALSE(vdsys::SingleInstance(dir.file(QStringLiteral("datei/tellarix.lock"))).acquire());
    EXPECT_FALSE(vdsys::SingleInstance(QString()).acquire());
}

} // namespace
