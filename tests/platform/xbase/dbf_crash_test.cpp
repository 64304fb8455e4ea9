// Crashes at every write call (a file seam that ends the process after the Nth mutating
// call) and at random points (SIGKILL of an appending child): afterwards every counted
// record is whole and the file is consistent; a crashed pack leaves the old or the new table.
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/file_io.h"
#include "xbase/memo_file.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbftest;
using xb::DbfFile;
using xb::OpenMode;

constexpr int kCrashExit = 77;

xb::FieldList crashFields()
{
    return { xb::field("NAME", 'C', 12), xb::field("NR", 'N', 6), xb::field("TEXT", 'M', 10) };
}

QByteArray memoFor(const QString& name)
{
    return (QStringLiteral("Notiz zu ") + name).toLatin1().repeated(5);
}

// Appends the record "name" with its memo under the header lock.
void appendNamed(DbfFile& f, const QString& name, int nr, bool deleted = false)
{
    std::string rec(std::size_t(f.recordLength()), ' ');
    f.lockHeader();
    xb::encodeText(rec.data(), f.fields()[0], name.toLatin1());
    xb::encodeNumber(rec.data(), f.fields()[1], nr);
    xb::encodeMemoBlock(rec.data(), f.fields()[2], f.memo()->write(memoFor(name)));
    if (deleted)
        rec[0] = '*';
    f.appendRecord(rec.data());
    f.unlockHeader();
}

// Checks the file as it lies on disk, then through the engine: the header count points at
// whole records only, and records 1..count are exactly the first count of expected (with
// their memos). Returns the count.
std::uint32_t expectConsistent(const QString& path, const QStringList& expected)
{
    const QByteArray raw = readFile(path);
    EXPECT_GE(raw.size(), 32);
    if (raw.size() < 32)
        return 0;
    const std::uint32_t headerCount = u32At(raw, 4);
    const int hl = u16At(raw, 8), rl = u16At(raw, 10);
    EXPECT_LE(std::int64_t(hl) + std::int64_t(headerCount) * rl, raw.size()) << "count points past the data";
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    EXPECT_EQ(f->recordCount(), headerCount);
    EXPECT_LE(f->recordCount(), std::uint32_t(expected.size()));
    for (std::uint32_t r = 1; r <= f->recordCount() && r <= std::uint32_t(expected.size()); ++r) {
        const auto rec = readRec(*f, r);
        EXPECT_TRUE(rec[0] == ' ' || rec[0] == '*');
        EXPECT_EQ(nameOf(*f, rec), expected[int(r - 1)]) << "record " << r;
        const auto block = xb::decodeMemoBlock(rec.data() + f->fields()[2].offset, 10);
        EXPECT_EQ(f->memo()->read(block), memoFor(expected[int(r - 1)])) << "memo of record " << r;
    }
    return f->recordCount();
}

// Runs scenario in a child with a file system that crashes after the Nth write; returns the
// child's exit code (kCrashExit when it crashed, 0 when the scenario ended first).
int runCrashing(long crashAfter, const std::function<void()>& scenario, long* writes = nullptr)
{
    Pipe counted;
    const int rc = inChild([&] {
        counted.closeRead();
        xb::io::CrashingFileSystem fs(crashAfter, kCrashExit);
        xb::io::setFileSystem(&fs);
        scenario();
        const long n = fs.writes();
        if (::write(counted.wr, &n, sizeof n) != sizeof n)
            return 3;
        return 0;
    });
    counted.closeWrite();
    long n = -1;
    if (::read(counted.rd, &n, sizeof n) == sizeof n && writes)
        *writes = n;
    return rc;
}

QStringList names(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("R%1").arg(i);
    return out;
}

TEST(Crash, AtEveryWriteOfAppendsEachRecordIsWholeOrAbsent)
{
    vdtest::TempDir dir;
    const QString seed = dir.file("SEED.DBF");
    DbfFile::create(seed, crashFields());
    {
        auto f = DbfFile::open(seed, OpenMode::Shared);
        for (int i = 1; i <= 3; ++i)
            appendNamed(*f, QStringLiteral("R%1").arg(i), i);
    }
    const auto scenario = [&](const QString& path) {
        auto f = DbfFile::open(path, OpenMode::Shared);
        for (int i = 4; i <= 6; ++i)
            appendNamed(*f, QStringLiteral("R%1").arg(i), i);
        std::string rec = readRec(*f, 2);
        f->lockHeader();
        f->tryLockRecord(2);
        rec[0] = '*';
        f->writeRecord(2, rec.data());
        f->unlockHeader();
    };
    long total = 0;
    const QString dry = dir.file("DRY.DBF");
    QFile::copy(seed, dry);
    QFile::copy(dir.file("SEED.SMT"), dir.file("DRY.SMT"));
    ASSERT_EQ(runCrashing(
                  -1, [&] { scenario(dry); }, &total),
        0);
    ASSERT_GT(total, 6);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        const QString path = dir.file(QStringLiteral("C%1.DBF").arg(n));
        QFile::copy(seed, path);
        QFile::copy(dir.file("SEED.SMT"), dir.file(QStringLiteral("C%1.SMT").arg(n)));
        ASSERT_EQ(runCrashing(n, [&] { scenario(path); }), kCrashExit);
        const std::uint32_t count = expectConsistent(path, names(1, 6));
        EXPECT_GE(count, 3u);
        // The table goes on: the next append lands right after the counted records.
        auto f = DbfFile::open(path, OpenMode::Shared);
        appendNamed(*f, QStringLiteral("R%1").arg(count + 1), int(count + 1));
        f.reset();
        EXPECT_EQ(expectConsistent(path, names(1, 7)), count + 1);
    }
}

TEST(Crash, AtEveryWriteOfPackTheOldOrTheNewTableIsWhole)
{
    vdtest::TempDir dir;
    const QString seed = dir.file("SEED.DBF");
    DbfFile::create(seed, crashFields());
    {
        auto f = DbfFile::open(seed, OpenMode::Exclusive);
        for (int i = 1; i <= 8; ++i)
            appendNamed(*f, QStringLiteral("R%1").arg(i), i, i % 3 == 0);
    }
    const QStringList before = names(1, 8);
    const QStringList after = { "R1", "R2", "R4", "R5", "R7", "R8" };
    long total = 0;
    {
        const QString dry = dir.file("DRY.DBF");
        QFile::copy(seed, dry);
        QFile::copy(dir.file("SEED.SMT"), dir.file("DRY.SMT"));
        ASSERT_EQ(runCrashing(
                      -1, [&] { DbfFile::open(dry, OpenMode::Exclusive)->pack(); }, &total),
            0);
        EXPECT_EQ(expectConsistent(dry, after), 6u);
    }
    ASSERT_GT(total, 2);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        const QString path = dir.file(QStringLiteral("P%1.DBF").arg(n));
        QFile::copy(seed, path);
        QFile::copy(dir.file("SEED.SMT"), dir.file(QStringLiteral("P%1.SMT").arg(n)));
        ASSERT_EQ(runCrashing(n, [&] { DbfFile::open(path, OpenMode::Exclusive)->pack(); }), kCrashExit);
        auto f = DbfFile::open(path, OpenMode::Exclusive);
        const std::uint32_t count = f->recordCount();
        f.reset();
        ASSERT_TRUE(count == 8 || count == 6) << count;
        expectConsistent(path, count == 8 ? before : after);
        // A later pack overwrites what the crashed one left.
        DbfFile::open(path, OpenMode::Exclusive)->pack();
        EXPECT_EQ(expectConsistent(path, after), 6u);
    }
}

TEST(Crash, KilledWhileAppendingLeavesWholeRecords)
{
    vdtest::TempDir dir;
    const QString path = dir.file("KILL.DBF");
    DbfFile::create(path, crashFields());
    std::uint32_t count = 0;
    // Kills after a varying number of reported appends; the child goes on appending (up
    // to 200 more) between the report and the signal, so the kill lands at varying points.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::uint32_t start = count;
        const int wait = 1 + (round * 7) % 23;
        Pipe progress, hold;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            progress.closeRead();
            hold.closeWrite();
            try {
                auto f = DbfFile::open(path, OpenMode::Shared);
                const std::uint32_t first = f->recordCount() + 1;
                for (std::uint32_t i = first; i < first + std::uint32_t(wait) + 200; ++i) {
                    appendNamed(*f, QStringLiteral("R%1").arg(i), int(i));
                    progress.send('+');
                }
                hold.receive(); // killed here at the latest
            } catch (...) {
            }
            ::_exit(1);
        }
        progress.closeWrite();
        hold.closeRead();
        for (int i = 0; i < wait; ++i)
            ASSERT_EQ(progress.receive(), '+');
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        count = expectConsistent(path, names(1, int(start) + wait + 200));
        EXPECT_GE(count, start + std::uint32_t(wait));
    }
}

} // namespace
