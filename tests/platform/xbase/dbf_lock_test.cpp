// Usage, header and record locks between two DbfFile objects of one process and between
// processes (forked children, steered through pipes; no sleeps).
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/dbf_format.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/file_io.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbftest;
using xb::DbfFile;
using xb::ErrorKind;
using xb::OpenMode;
using xb::XBaseError;

// One parametrised case: the mode of the open that holds the table, the mode tried while it is
// held, and whether that second open is expected to succeed. The name labels the case in test
// names and in failure output.
struct UsageCase {
    const char* name;
    OpenMode first;
    OpenMode second;
    bool secondOpens;
};

// gtest finds this overload by argument-dependent lookup, so a failing case prints its name
// instead of the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Opens path in mode; 'o' opened, 'u' in use, 'e' another error.
char tryOpen(const QString& path, OpenMode mode)
{
    // The returned handle is a temporary that is destroyed at the end of this statement. The table
    // is therefore released before 'o' is returned, and a later tryOpen is never blocked by this
    // one.
    try {
        DbfFile::open(path, mode);
        return 'o';
    } catch (const XBaseError& e) {
        // Only InUse with exactly this detail counts as a refusal. Any other XBaseError gives 'e',
        // so a test expecting 'u' also fails when the open breaks for another reason. Exceptions
        // of other types reach gtest.
        if (e.kind() == ErrorKind::InUse && e.detail() == QStringLiteral("in use"))
            return 'u';
        return 'e';
    }
}

class Usage : public ::testing::TestWithParam<UsageCase> { };

TEST_P(Usage, BetweenTwoObjectsOfOneProcess)
{
    const UsageCase& c = GetParam();
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    {
        // first stays open until the end of this block, so the second open is tried while the
        // table is held.
        auto first = DbfFile::open(path, c.first);
        EXPECT_EQ(tryOpen(path, c.second), c.secondOpens ? 'o' : 'u');
    }
    EXPECT_EQ(tryOpen(path, c.second), 'o'); // released with the first object
}

TEST_P(Usage, BetweenTwoProcesses)
{
    const UsageCase& c = GetParam();
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    // Two one-way pipes: toParent carries the child's 'opened' byte and toChild the parent's 'let
    // go' byte. Each side waits for the other's step instead of sleeping.
    Pipe toParent, toChild;
    const pid_t pid = ::fork();
    if (pid == 0) {
        toChild.closeWrite();
        toParent.closeRead();
        int rc = 0;
        try {
            // f is destroyed at the end of the try block, before _exit, so its destructor closes
            // the table. A failing open sends nothing and exits with 1.
            auto f = DbfFile::open(path, c.first);
            toParent.send('o');
            toChild.receive(); // hold the table until the parent is done
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    // ASSERT ends the test here unless the child holds the table in mode first.
    ASSERT_EQ(toParent.receive(), 'o');
    EXPECT_EQ(tryOpen(path, c.second), c.secondOpens ? 'o' : 'u');
    toChild.send('x');
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // waitpid has returned, so the child's hold is gone and the second mode must open.
    EXPECT_EQ(tryOpen(path, c.second), 'o');
}

// Of the four pairs, only Shared after Shared may share the table. An Exclusive open on either
// side refuses the other.
INSTANTIATE_TEST_SUITE_P(Modes, Usage,
    ::testing::Values(UsageCase { "SharedThenShared", OpenMode::Shared, OpenMode::Shared, true },
        UsageCase { "SharedThenExclusive", OpenMode::Shared, OpenMode::Exclusive, false },
        UsageCase { "ExclusiveThenShared", OpenMode::Exclusive, OpenMode::Shared, false },
        UsageCase { "ExclusiveThenExclusive", OpenMode::Exclusive, OpenMode::Exclusive, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Both objects are in one process. The expectations show that record locks conflict between
// objects of one process and that a holder may lock its own record again.
TEST(RecordLock, ConflictsBetweenTwoObjects)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto a = DbfFile::open(path, OpenMode::Shared);
    auto b = DbfFile::open(path, OpenMode::Shared);
    append(*a, sampleRecord(*a, QStringLiteral("A"), 1, QDate(), false));
    append(*a, sampleRecord(*a, QStringLiteral("B"), 2, QDate(), false));
    EXPECT_TRUE(a->tryLockRecord(1));
    EXPECT_TRUE(a->tryLockRecord(1)); // again by its holder
    EXPECT_FALSE(b->tryLockRecord(1));
    EXPECT_TRUE(b->tryLockRecord(2));
    a->unlockRecord(1);
    EXPECT_TRUE(b->tryLockRecord(1));
    // b now holds record 1, so its earlier holder a is refused in turn.
    EXPECT_FALSE(a->tryLockRecord(1));
    b.reset(); // closing releases every lock of the object
    EXPECT_TRUE(a->tryLockRecord(1));
    EXPECT_TRUE(a->tryLockRecord(2));
}

// After a write: the header lock and the written record's lock go together; every other
// record lock of the object stays, whether it lies below or above that record.
TEST(RecordLock, HeaderAndRecordReleasedTogetherKeepTheOtherLocks)
{
    // held lists the records locked before the write. written is the record overwritten and then
    // released together with the header; every case lists it among held.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> held;
        std::uint32_t written;
    };
    const Case cases[] = {
        { "OnlyTheWrittenRecord", { 9 }, 9 },
        { "AnotherBelow", { 5, 9 }, 9 },
        { "AnotherAbove", { 5, 9 }, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdtest::TempDir dir;
        const QString path = dir.file("T.DBF");
        DbfFile::create(path, sampleFields());
        auto a = DbfFile::open(path, OpenMode::Shared);
        for (int i = 1; i <= 10; ++i)
            append(*a, sampleRecord(*a, QStringLiteral("R%1").arg(i), i, QDate(), false));
        for (const std::uint32_t r : c.held)
            ASSERT_TRUE(a->tryLockRecord(r));
        a->lockHeader();
        a->writeRecord(c.written, sampleRecord(*a, QStringLiteral("NEU"), 1, QDate(), false).c_str());
        a->unlockHeaderAndRecord(c.written);
        EXPECT_FALSE(a->headerLocked());

        // A raw file opened beside a, bypassing DbfFile, probes the lock offsets directly. A
        // successful write lock at an offset means no lock of a covers it.
        auto other = xb::io::posixFileSystem().open(path, QStringLiteral("T.DBF"), false, false);
        EXPECT_TRUE(other->tryLock(xb::dbf::kLockHeader, xb::io::LockType::Write));
        for (std::uint32_t r = 1; r <= 10; ++r) {
            // Example: AnotherAbove holds {5, 9} and writes 5, so only 9 stays locked. The probe
            // must fail for record 9 and succeed for 1 to 8 and 10.
            const bool stillHeld = r != c.written && std::count(c.held.begin(), c.held.end(), r) != 0;
            EXPECT_EQ(other->tryLock(xb::dbf::kLockRecordBase + r, xb::io::LockType::Write), !stillHeld)
                << "record " << r;
        }
    }
}

TEST(RecordLock, ConflictsBetweenProcesses)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    {
        // Record 1 is appended and this handle closed before the fork, so the record exists for
        // both processes.
        auto f = DbfFile::open(path, OpenMode::Shared);
        append(*f, sampleRecord(*f, QStringLiteral("A"), 1, QDate(), false));
    }
    Pipe toParent, toChild;
    const pid_t pid = ::fork();
    if (pid == 0) {
        toChild.closeWrite();
        toParent.closeRead();
        auto f = DbfFile::open(path, OpenMode::Shared);
        toParent.send(f->tryLockRecord(1) ? 'l' : 'n');
        toChild.receive();
        // The child unlocks while keeping the table open, so the parent's later success comes from
        // unlockRecord and not from a close.
        f->unlockRecord(1);
        toParent.send('u');
        toChild.receive();
        ::_exit(0);
    }
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(toParent.receive(), 'l');
    EXPECT_FALSE(f->tryLockRecord(1));
    toChild.send('1');
    ASSERT_EQ(toParent.receive(), 'u');
    EXPECT_TRUE(f->tryLockRecord(1));
    toChild.send('2');
    ::waitpid(pid, nullptr, 0);
}

// Two children append 400 records each at the same time, each append under the header lock.
// Afterwards all 800 records must be there, each child's records in their own order, and the
// change counter must read 800.
TEST(HeaderLock, AppendsOfTwoProcessesInterleaveWithoutLoss)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    constexpr int kEach = 400;
    Pipe go;
    std::vector<pid_t> pids;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int rc = 0;
            try {
                auto f = DbfFile::open(path, OpenMode::Shared);
                // The child closes its inherited write end. Otherwise the pipe never reaches end
                // of file and receive would not return.
                go.closeWrite();
                go.receive();
                for (int i = 0; i < kEach; ++i)
                    append(*f,
                        sampleRecord(*f, QStringLiteral("P%1-%2").arg(child).arg(i), i, QDate(), child == 1));
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        pids.push_back(pid);
    }
    go.closeRead();
    go.closeWrite(); // both children start at once
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(f->recordCount(), std::uint32_t(2 * kEach));
    EXPECT_EQ(f->changeCounter(), std::uint32_t(2 * kEach));
    // next[k] is the index the next record of child k must carry. The two children's records may
    // interleave in any way, but each child's own must run 0, 1, 2 without gap or repeat.
    int next[2] = { 0, 0 };
    for (std::uint32_t r = 1; r <= f->recordCount(); ++r) {
        const auto rec = readRec(*f, r);
        const QString name = nameOf(*f, rec);
        // Names read P<child>-<i>, so the character at index 1 is the child's digit.
        const int child = name.mid(1, 1).toInt();
        ASSERT_EQ(name, QStringLiteral("P%1-%2").arg(child).arg(next[child])) << "record " << r;
        EXPECT_EQ(xb::decodeNumber(rec.data() + f->fields()[1].offset, 10), next[child]);
        ++next[child];
    }
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
    // The expected size is the header, then 800 records, then one byte after them.
    EXPECT_EQ(readFile(path).size(), f->headerLength() + 2 * kEach * f->recordLength() + 1);
}

TEST(Refresh, SeesAppendsAndEditsOfAnotherProcess)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto f = DbfFile::open(path, OpenMode::Shared);
    append(*f, sampleRecord(*f, QStringLiteral("alt"), 1, QDate(), false));
    // Nothing has changed since this object's own append, so refresh reports no change.
    EXPECT_FALSE(f->refresh());
    const std::uint32_t counter = f->changeCounter();

    const int rc = inChild([&] {
        auto g = DbfFile::open(path, OpenMode::Shared);
        g->lockHeader();
        if (!g->tryLockRecord(1))
            return 2;
        const auto rec = sampleRecord(*g, QStringLiteral("neu"), 2, QDate(2024, 1, 1), true);
        g->writeRecord(1, rec.data());
        g->appendRecord(rec.data());
        g->unlockHeader();
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(f->recordCount(), 1u); // as of the last refresh
    EXPECT_TRUE(f->refresh());
    EXPECT_EQ(f->recordCount(), 2u);
    // The counter rises by two: one for the child's write and one for its append.
    EXPECT_EQ(f->changeCounter(), counter + 2);
    EXPECT_EQ(nameOf(*f, readRec(*f, 1)), QStringLiteral("neu"));
    EXPECT_EQ(nameOf(*f, readRec(*f, 2)), QStringLiteral("neu"));
    // An append of ours goes after theirs even without a refresh first: the header lock
    // re-reads the header.
    const int rc2 = inChild([&] {
        auto g = DbfFile::open(path, OpenMode::Shared);
        append(*g, sampleRecord(*g, QStringLiteral("dritter"), 3, QDate(), false));
        return 0;
    });
    ASSERT_EQ(rc2, 0);
    // The second child left 3 records while this object last refreshed at 2. Taking the header
    // lock reads the header again, so the new record becomes number 4.
    EXPECT_EQ(append(*f, sampleRecord(*f, QStringLiteral("vierter"), 4, QDate(), false)), 4u);
    EXPECT_EQ(nameOf(*f, readRec(*f, 3)), QStringLiteral("dritter"));
}

} // namespace
