// The record cache of a cursor: what it hands out, when it reads, what it keeps, and the
// reads through the file's mapping that take its place where the file allows them.
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/record_cache.h"
#include "xbase/table.h"

#include <QDate>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace xb;
using namespace dbftest;

namespace {

// The pages of the cache, which hold records where the file cannot be read through its
// mapping.
class RecordCacheTest : public ::testing::Test {
protected:
    UnmappedFileSystem unmapped;
    vdtest::TempDir dir;
    QString path;
    std::unique_ptr<DbfFile> file;

    // A table of n records named "R1" .. "Rn", open shared.
    void make(std::uint32_t n)
    {
        path = dir.file("CACHE.DBF");
        DbfFile::create(path, sampleFields());
        file = DbfFile::open(path, OpenMode::Shared);
        for (std::uint32_t i = 1; i <= n; ++i)
            append(*file, sampleRecord(*file, QStringLiteral("R%1").arg(i), i, QDate(2024, 1, 1), true));
    }
    std::string bytesOf(const char* p) const { return std::string(p, std::size_t(file->recordLength())); }

    // A table of wide records, a quarter larger than the cache, open exclusively; record i
    // holds i in its bytes 1..4 (stored()). The number of records.
    std::uint32_t makeLargerThanTheCache()
    {
        path = dir.file("WIDE.DBF");
        FieldList wide;
        for (int i = 0; i < 4; ++i)
            wide.push_back(field(QStringLiteral("F%1").arg(i).toLatin1().constData(), 'C', 254));
        DbfFile::create(path, wide);
        file = DbfFile::open(path, OpenMode::Exclusive);
        std::string rec(std::size_t(file->recordLength()), ' ');
        const std::uint32_t n = std::uint32_t(RecordCache::kMaxBytes / rec.size() * 5 / 4);
        for (std::uint32_t i = 1; i <= n; ++i) {
            std::memcpy(rec.data() + 1, &i, sizeof i);
            file->appendRecord(rec.data());
        }
        return n;
    }
    static std::uint32_t stored(const char* p)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
};

TEST_F(RecordCacheTest, HandsOutWhatTheFileHoldsAcrossPages)
{
    make(1000);
    RecordCache cache;
    cache.reset(file->recordLength());
    ASSERT_LT(cache.recordsPerPage(), 1000u);
    for (std::uint32_t n :
        { 1u, cache.recordsPerPage(), cache.recordsPerPage() + 1, 999u, 1000u, 500u, 1u }) {
        SCOPED_TRACE(n);
        const char* p = cache.record(*file, n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bytesOf(p), readRec(*file, n));
    }
    EXPECT_EQ(cache.record(*file, 0), nullptr);
    EXPECT_EQ(cache.record(*file, 1001), nullptr);
}

TEST_F(RecordCacheTest, KeepsWhatItReadUntilCleared)
{
    make(10);
    RecordCache cache;
    cache.reset(file->recordLength());
    const std::string before = bytesOf(cache.record(*file, 3));
    auto other = DbfFile::open(path, OpenMode::Shared);
    other->lockHeader();
    ASSERT_TRUE(other->tryLockRecord(3));
    other->writeRecord(3, sampleRecord(*other, "CHANGED", 3, QDate(2024, 1, 1), true).data());
    other->unlockRecord(3);
    other->unlockHeader();
    EXPECT_EQ(bytesOf(cache.record(*file, 3)), before);
    cache.clear();
    EXPECT_EQ(cache.bytesHeld(), 0u);
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 3))), "CHANGED");
}

TEST_F(RecordCacheTest, PatchPutsOurWriteIntoACachedPageOnly)
{
    make(1000);
    RecordCache cache;
    cache.reset(file->recordLength());
    cache.record(*file, 1);
    const std::string mine = sampleRecord(*file, "MINE", 1, QDate(), false);
    cache.patch(2, mine.data());
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 2))), "MINE");
    const std::size_t held = cache.bytesHeld();
    cache.patch(1000, mine.data()); // its page is not cached: nothing read, nothing kept
    EXPECT_EQ(cache.bytesHeld(), held);
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 1000))), "R1000");
}

TEST_F(RecordCacheTest, APageReadBeforeTheTableGrewIsReadAgain)
{
    make(3);
    RecordCache cache;
    cache.reset(file->recordLength());
    ASSERT_NE(cache.record(*file, 3), nullptr);
    EXPECT_EQ(cache.record(*file, 4), nullptr);
    append(*file, sampleRecord(*file, "R4", 4, QDate(), true));
    const char* p = cache.record(*file, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(nameOf(*file, bytesOf(p)), "R4");
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 1))), "R1");
}

// Our appends: the page grows by the record (the bytes patched in are what is handed out,
// nothing is read again), also when the record begins a page.
TEST_F(RecordCacheTest, OurAppendExtendsItsPageWithoutReadingIt)
{
    make(3);
    RecordCache cache;
    cache.reset(file->recordLength());
    ASSERT_NE(cache.record(*file, 3), nullptr);
    const std::size_t held = cache.bytesHeld();
    const std::string mine = sampleRecord(*file, "MINE", 4, QDate(), true);
    append(*file, sampleRecord(*file, "R4", 4, QDate(), true));
    cache.patch(4, mine.data());
    EXPECT_EQ(cache.bytesHeld(), held + mine.size());
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 4))), "MINE");
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 2))), "R2");

    const std::uint32_t start = cache.recordsPerPage() + 1; // the first record of page 2
    for (std::uint32_t i = 5; i <= start; ++i)
        append(*file, sampleRecord(*file, QStringLiteral("R%1").arg(i), i, QDate(), true));
    cache.patch(start, mine.data());
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, start))), "MINE");
    append(*file, sampleRecord(*file, "NEXT", start + 1, QDate(), true));
    append(*file, sampleRecord(*file, "LAST", start + 2, QDate(), true));
    cache.patch(start + 2, mine.data()); // not next to what its page holds: the page goes
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, start + 1))), "NEXT");
}

TEST_F(RecordCacheTest, StaysWithinItsBoundOnATableLargerThanIt)
{
    const std::uint32_t n = makeLargerThanTheCache();
    RecordCache cache;
    cache.reset(file->recordLength());
    for (std::uint32_t i = 1; i <= n; i += 7) {
        const char* p = cache.record(*file, i);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(stored(p), i);
        ASSERT_LE(cache.bytesHeld(), RecordCache::kMaxBytes);
    }
}

// In a table larger than the cache, records are read with the run around them: whatever the
// order of the reads (onward, back, far, across a run's end), each is what the file holds,
// our own write shows at once, and after clear() another writer's change does.
TEST_F(RecordCacheTest, OnATableLargerThanItEveryReadInAnyOrderIsWhatTheFileHolds)
{
    const std::uint32_t n = makeLargerThanTheCache();
    std::string rec(std::size_t(file->recordLength()), ' ');
    RecordCache cache;
    cache.reset(file->recordLength());
    cache.setWalking(true);
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 1; i <= 40; ++i)
        order.push_back(i); // onward, past the first run and into a page
    for (std::uint32_t i : { 5000u, 4999u, 5001u, 5004u, 4990u, 12000u, 3u, n, n - 1, 1u, 2u })
        order.push_back(i);
    for (std::uint32_t i = 1; i + 2 <= n; i += 2 + i % 5) // gaps of 2 to 6 records
        order.push_back(i);
    for (const std::uint32_t i : order) {
        const char* p = cache.record(*file, i);
        ASSERT_NE(p, nullptr) << i;
        ASSERT_EQ(stored(p), i);
    }
    cache.clear();
    ASSERT_EQ(stored(cache.record(*file, 4999)), 4999u); // read with its run, 5000 included
    std::memcpy(rec.data() + 1, "\x01\x02\x03\x04", 4);
    file->writeRecord(5000, rec.data());
    cache.patch(5000, rec.data());
    EXPECT_EQ(bytesOf(cache.record(*file, 5000)), rec);
    // Another writer changes a record next to the run read last: seen once the cache is emptied.
    const std::uint32_t other = 4998;
    std::memcpy(rec.data() + 1, "\x05\x06\x07\x08", 4);
    file.reset();
    {
        std::unique_ptr<DbfFile> writer = DbfFile::open(path, OpenMode::Exclusive);
        writer->writeRecord(other, rec.data());
    }
    file = DbfFile::open(path, OpenMode::Exclusive);
    cache.clear();
    EXPECT_EQ(bytesOf(cache.record(*file, other)), rec);
}

// The read calls this process has made so far (pread included).
std::uint64_t ReadCalls()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toULongLong();
    return 0;
}

// A walk through a table larger than the cache that asks at every step whether the table is
// empty (the loop "first; not empty and not eof; next" of many readers): the question costs
// the walk neither its run nor a read of its own each time, and the first record it keeps is
// what the file holds (our own write shows at once).
TEST_F(RecordCacheTest, ATableAskedWhetherItIsEmptyAtEveryStepOfAWalkReadsAsAPlainWalk)
{
    const std::uint32_t n = makeLargerThanTheCache();
    file.reset();
    // The read calls of a walk over the whole table, with or without the question.
    const auto walk = [&](bool ask) {
        Table t("walk");
        t.setDatabaseName(dir.path());
        t.setTableName("WIDE.DBF");
        t.setExclusive(true);
        t.open();
        const std::uint64_t before = ReadCalls();
        std::uint32_t steps = 0;
        for (t.first(); (!ask || !t.isEmpty()) && !t.eof(); t.next()) {
            ++steps;
            if (t.recNo() != steps)
                break;
        }
        EXPECT_EQ(steps, n) << ask;
        return ReadCalls() - before;
    };
    const std::uint64_t plain = walk(false);
    const std::uint64_t asking = walk(true);
    if (plain != 0) // /proc/self/io readable
        EXPECT_LE(asking, plain + 2);

    Table t("walk");
    t.setDatabaseName(dir.path());
    t.setTableName("WIDE.DBF");
    t.setExclusive(true);
    t.open();
    EXPECT_FALSE(t.isEmpty()); // record 1 kept
    t.goTo(1);
    t.edit();
    t.setString("F0", "MINE");
    t.post();
    EXPECT_FALSE(t.isEmpty());
    t.goTo(1);
    EXPECT_EQ(t.asString("F0").trimmed(), "MINE");
}

// Through the mapping: each record as the file holds it at the moment it is asked for,
// nothing kept.
class MappedRecordTest : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    QString path;
    std::unique_ptr<DbfFile> file;

    void make(std::uint32_t n)
    {
        path = dir.file("MAPPED.DBF");
        DbfFile::create(path, sampleFields());
        file = DbfFile::open(path, OpenMode::Shared);
        for (std::uint32_t i = 1; i <= n; ++i)
            append(*file, sampleRecord(*file, QStringLiteral("R%1").arg(i), i, QDate(2024, 1, 1), true));
    }
    QString mappedName(std::uint32_t n)
    {
        std::string rec(std::size_t(file->recordLength()), '\0');
        if (!file->readRecordMapped(n, rec.data()))
            return QStringLiteral("(not mapped)");
        return nameOf(*file, rec);
    }
};

TEST_F(MappedRecordTest, ShowsEveryUsersWriteAtOnceAndKeepsNothing)
{
    make(1000);
    RecordCache cache;
    cache.reset(file->recordLength());
    EXPECT_EQ(nameOf(*file, std::string(cache.record(*file, 3), std::size_t(file->recordLength()))), "R3");
    EXPECT_EQ(cache.bytesHeld(), 0u);
    auto other = DbfFile::open(path, OpenMode::Shared);
    other->lockHeader();
    ASSERT_TRUE(other->tryLockRecord(3));
    other->writeRecord(3, sampleRecord(*other, "CHANGED", 3, QDate(2024, 1, 1), true).data());
    other->unlockRecord(3);
    append(*other, sampleRecord(*other, "R1001", 1001, QDate(2024, 1, 1), true));
    other->unlockHeader();
    EXPECT_EQ(mappedName(3), "CHANGED");
    EXPECT_EQ(mappedName(1000), "R1000");
    EXPECT_EQ(mappedName(1001), "(not mapped)"); // not counted until this user looks again
    file->refresh();
    EXPECT_EQ(mappedName(1001), "R1001");
    EXPECT_EQ(mappedName(0), "(not mapped)");
}

// Another program shortens the file under the mapping: bytes past its end are never handed
// out as a record, also where they share the file's last page with it (they read as zeros
// there); the read goes to the file and reports the short file.
TEST_F(MappedRecordTest, RecordsTheFileLostAreReportedNotReadAsZeros)
{
    make(10); // the whole table lies in its first page
    std::string rec(std::size_t(file->recordLength()), ' ');
    ASSERT_TRUE(file->readRecordMapped(9, rec.data()));
    const qint64 cut = file->headerLength() + 4 * qint64(file->recordLength()) + 3; // inside record 5
    truncateFile(path, cut);
    EXPECT_EQ(mappedName(2), "R2");
    for (std::uint32_t n : { 5u, 6u, 10u }) {
        SCOPED_TRACE(n);
        EXPECT_EQ(mappedName(n), "(not mapped)");
        try {
            file->readRecord(n, rec.data());
            ADD_FAILURE() << "record " << n << " read from a file that lost it";
        } catch (const XBaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
        }
    }
    EXPECT_THROW(file->requireRecordsWithin(cut), XBaseError);
    file->requireRecordsWithin(file->headerLength() + 10 * qint64(file->recordLength()));
}

// Resident file pages of this process (the pages its mappings hold), in KiB.
long residentFileKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssFile:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A table larger than what may be mapped (a fault maps a neighbourhood of pages, which the
// mapping then holds): it is read through the file, record by record for reads all over it,
// and holds none of its pages in memory; every record read is the right one.
TEST_F(MappedRecordTest, ATableLargerThanWhatMayBeMappedIsReadThroughTheFile)
{
    path = dir.file("LARGE.DBF");
    DbfFile::create(path, { field("TEXT", 'C', 200) });
    const int recordLength = 201;
    const std::uint32_t n = std::uint32_t((std::int64_t(40) << 20) / recordLength);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 headerLength = f.size() - 1; // without the end mark
        ASSERT_TRUE(f.seek(headerLength));
        QByteArray chunk;
        for (std::uint32_t i = 1; i <= n; ++i) {
            QByteArray rec = " " + QByteArray::number(i).leftJustified(200, ' ');
            chunk += rec;
            if (chunk.size() > (1 << 20) || i == n) {
                ASSERT_EQ(f.write(chunk), chunk.size());
                chunk.clear();
            }
        }
        ASSERT_EQ(f.write("\x1a", 1), 1);
        ASSERT_TRUE(f.seek(4));
        const char count[4] = { char(n), char(n >> 8), char(n >> 16), char(n >> 24) };
        ASSERT_EQ(f.write(count, 4), 4);
    }
    file = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(file->recordCount(), n);
    std::string rec(std::size_t(recordLength), ' ');
    EXPECT_FALSE(file->readRecordMapped(1, rec.data()));
    const long before = residentFileKiB();
    ASSERT_GE(before, 0);
    RecordCache cache;
    cache.reset(file->recordLength());
    std::uint64_t r = 1;
    for (int i = 0; i < 20000; ++i) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint32_t recno = std::uint32_t((r >> 33) % n) + 1;
        const char* p = cache.record(*file, recno);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(QByteArray(p + 1, 200).trimmed().toUInt(), recno);
    }
    // A page is read only where two reads in a row fell on one page or on neighbours.
    const std::size_t randomHeld = cache.bytesHeld();
    EXPECT_LT(randomHeld, std::size_t(1) << 20) << "random reads read pages";
    cache.setWalking(true);
    for (std::uint32_t recno = 1000; recno <= 3000; ++recno)
        ASSERT_EQ(QByteArray(cache.record(*file, recno) + 1, 200).trimmed().toUInt(), recno);
    EXPECT_GT(cache.bytesHeld(), randomHeld + 2000 * 201 / 2) << "a walk in the file's order reads pages";
    EXPECT_LT(residentFileKiB() - before, 4 * 1024) << "KiB of the table's pages held";
}

TEST_F(MappedRecordTest, AnEncipheredTableIsReadFromTheFile)
{
    path = dir.file("SECRET.DBF");
    DbfFile::create(path, sampleFields(), QStringLiteral("geheim"));
    file = DbfFile::open(path, OpenMode::Shared, QStringLiteral("geheim"));
    append(*file, sampleRecord(*file, "R1", 1, QDate(2024, 1, 1), true));
    EXPECT_EQ(mappedName(1), "(not mapped)");
    EXPECT_EQ(nameOf(*file, readRec(*file, 1)), "R1");
}

} // namespace
