// The record cache of a cursor: what it hands out, when it reads, what it keeps.
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/record_cache.h"

#include <QDate>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

using namespace xb;
using namespace dbftest;

namespace {

// Without a mapping of the file (as under a file system that offers none): the pages.
class RecordCacheTest : public ::testing::Test {
protected:
    // Forwards to the real file system and offers no mapping; it never crashes here.
    io::CrashingFileSystem unmapped { LONG_MAX, 99 };
    void SetUp() override { io::setFileSystem(&unmapped); }
    void TearDown() override
    {
        file.reset();
        io::setFileSystem(nullptr);
    }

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
};

TEST_F(RecordCacheTest, HandsOutWhatTheFileHoldsAcrossPages)
{
    make(1000);
    RecordCache cache;
    cache.reset(*file);
    ASSERT_FALSE(file->readsMapped());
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
    cache.reset(*file);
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
    cache.reset(*file);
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
    cache.reset(*file);
    ASSERT_NE(cache.record(*file, 3), nullptr);
    EXPECT_EQ(cache.record(*file, 4), nullptr);
    append(*file, sampleRecord(*file, "R4", 4, QDate(), true));
    const char* p = cache.record(*file, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(nameOf(*file, bytesOf(p)), "R4");
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 1))), "R1");
}

TEST_F(RecordCacheTest, StaysWithinItsBoundOnATableLargerThanIt)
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
    RecordCache cache;
    cache.reset(*file);
    for (std::uint32_t i = 1; i <= n; i += 7) {
        const char* p = cache.record(*file, i);
        ASSERT_NE(p, nullptr);
        std::uint32_t stored = 0;
        std::memcpy(&stored, p + 1, sizeof stored);
        ASSERT_EQ(stored, i);
        ASSERT_LE(cache.bytesHeld(), RecordCache::kMaxBytes);
    }
}

// With a mapping (the real file system): every record is what the file holds now.
class MappedRecordCacheTest : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    QString path;
    std::unique_ptr<DbfFile> file;
    void make(std::uint32_t n)
    {
        path = dir.file("CACHE.DBF");
        DbfFile::create(path, sampleFields());
        file = DbfFile::open(path, OpenMode::Shared);
        for (std::uint32_t i = 1; i <= n; ++i)
            append(*file, sampleRecord(*file, QStringLiteral("R%1").arg(i), i, QDate(2024, 1, 1), true));
    }
    std::string bytesOf(const char* p) const { return std::string(p, std::size_t(file->recordLength())); }
};

TEST_F(MappedRecordCacheTest, EveryReadIsWhatTheFileHoldsNow)
{
    make(1000);
    RecordCache cache;
    cache.reset(*file);
    ASSERT_TRUE(file->readsMapped());
    for (std::uint32_t n : { 1u, 77u, 1000u }) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bytesOf(cache.record(*file, n)), readRec(*file, n));
    }
    auto other = DbfFile::open(path, OpenMode::Shared);
    other->lockHeader();
    ASSERT_TRUE(other->tryLockRecord(77));
    other->writeRecord(77, sampleRecord(*other, "CHANGED", 3, QDate(2024, 1, 1), true).data());
    other->unlockRecord(77);
    other->unlockHeader();
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 77))), "CHANGED");
    EXPECT_EQ(cache.bytesHeld(), 0u) << "no pages";
    EXPECT_EQ(cache.record(*file, 0), nullptr);
    EXPECT_EQ(cache.record(*file, 1001), nullptr);
}

TEST_F(MappedRecordCacheTest, AFileShortenedByAnotherProgramIsCorruptNotACrash)
{
    make(2000);
    RecordCache cache;
    cache.reset(*file);
    ASSERT_NE(cache.record(*file, 1900), nullptr);
    // Another program cuts the file in place (as a pack does); this cursor has not looked.
    truncateFile(path, file->headerLength() + 10 * file->recordLength());
    try {
        cache.record(*file, 1900);
        FAIL() << "no error";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
        EXPECT_EQ(e.table(), "CACHE.DBF");
    }
    EXPECT_EQ(nameOf(*file, bytesOf(cache.record(*file, 5))), "R5");
}

} // namespace
