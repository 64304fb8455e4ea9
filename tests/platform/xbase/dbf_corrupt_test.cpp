/*
 * Tests how DbfFile, its memo file and Table react to damaged files. Most cases build makeTable's
 * three-record table with memos and damage bytes of the .DBF or .SMT in place. They then open the
 * table or read from it and expect an XBaseError of kind Corrupt naming the table. Some damage is
 * tolerated instead: a record count past the data is cut back to the whole records, and a memo
 * past the end of its file reads as empty and is listed in lostBlocks. Foreign memo files come
 * from Python's dbf package or from an overwritten memo header, and they are refused naming the
 * memo files.
 */
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/memo_file.h"
#include "xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace dbftest;
using xb::DbfFile;
using xb::ErrorKind;
using xb::OpenMode;
using xb::XBaseError;

// A table of two fields (NAME C 10, TEXT M) and three records with memos.
QString makeTable(const vdtest::TempDir& dir)
{
    const QString path = dir.file("KAPUTT.DBF");
    DbfFile::create(path, { xb::field("NAME", 'C', 10), xb::field("TEXT", 'M', 10) });
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    for (int i = 1; i <= 3; ++i) {
        std::string rec(std::size_t(f->recordLength()), ' ');
        xb::encodeText(rec.data(), f->fields()[0], "R" + QByteArray::number(i));
        xb::encodeMemoBlock(rec.data(), f->fields()[1], f->memo()->write(QByteArray(100, char('a' + i))));
        f->appendRecord(rec.data());
    }
    return path;
}

// The file header is 32 bytes, followed by one 32-byte descriptor per field and a terminator byte,
// giving 97.
constexpr int kHeaderLength = 32 * 2 + 33;
// Deletion flag 1 + NAME 10 + memo field 10, so the memo field starts at record offset 11.
constexpr int kRecordLength = 21;

// One named way to damage a table; apply edits the files belonging to the given .DBF path.
struct Damage {
    const char* name;
    std::function<void(const QString& path)> apply;
};

void PrintTo(const Damage& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedHeader : public ::testing::TestWithParam<Damage> { };

TEST_P(DamagedHeader, IsCorruptNamingTheTable)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    GetParam().apply(path);
    try {
        DbfFile::open(path, OpenMode::Shared);
        FAIL() << "opened";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
        EXPECT_EQ(e.table(), QStringLiteral("KAPUTT.DBF"));
    }
}

// Descriptors start at offset 32, one every 32 bytes. In the file header, bytes 4, 8, 10 and 15
// hold the record count, header length, record length and cipher flag. 0x20 is 32, too small; 0x62
// is 98; 0x63 and 0x0161 are 97 with one bit flipped.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedHeader,
    ::testing::Values(Damage { "EmptyFile", [](const QString& p) { truncateFile(p, 0); } },
        Damage { "TruncatedFixedHeader", [](const QString& p) { truncateFile(p, 20); } },
        Damage { "TruncatedDescriptors", [](const QString& p) { truncateFile(p, 50); } },
        Damage {
            "DescriptorsWithoutTerminator", [](const QString& p) { patchFile(p, kHeaderLength - 1, "X"); } },
        Damage {
            "HeaderLengthTooSmall", [](const QString& p) { patchFile(p, 8, QByteArray("\x20\x00", 2)); } },
        Damage {
            "HeaderLengthPastTheFile", [](const QString& p) { patchFile(p, 8, QByteArray("\xff\xff", 2)); } },
        Damage {
            "RecordLengthMismatch", [](const QString& p) { patchFile(p, 10, QByteArray("\x30\x00", 2)); } },
        Damage {
            "HeaderLengthOneLonger", [](const QString& p) { patchFile(p, 8, QByteArray("\x62\x00", 2)); } },
        Damage {
            "HeaderLengthBitFlipped", [](const QString& p) { patchFile(p, 8, QByteArray("\x63\x00", 2)); } },
        Damage { "HeaderLengthHighBitFlipped",
            [](const QString& p) { patchFile(p, 8, QByteArray("\x61\x01", 2)); } },
        Damage { "UnknownVersion", [](const QString& p) { patchFile(p, 0, "\x07"); } },
        Damage { "VersionBitFlipped", [](const QString& p) { patchFile(p, 0, "\x81"); } },
        Damage { "DecimalsWiderThanTheField",
            [](const QString& p) {
                // Field 1's descriptor starts at 32: byte 11, its type, becomes N, and byte 17,
                // its decimal count, becomes 10 while the width stays 10.
                patchFile(p, 32 + 11, "N");
                patchFile(p, 32 + 17, "\x0a");
            } },
        Damage { "RecordsPastTheCountEndInsideARecord",
            [](const QString& p) {
                // The count says 1, but the file is cut at 97 + 42 + 7 = 146, inside record 3, so
                // bytes follow the counted record and end within a record.
                patchFile(p, 4, QByteArray("\x01\0\0\0", 4));
                truncateFile(p, kHeaderLength + 2 * kRecordLength + 7);
            } },
        Damage { "FieldWidthZero", [](const QString& p) { patchFile(p, 32 + 16, QByteArray(1, '\0')); } },
        Damage { "FieldWithoutName", [](const QString& p) { patchFile(p, 32, QByteArray(11, '\0')); } },
        Damage { "UnknownCipherFlag", [](const QString& p) { patchFile(p, 15, "\x07"); } },
        Damage { "CipherFlagWithoutEngineBlock", [](const QString& p) { patchFile(p, 15, "\x01"); } },
        Damage { "MemoFileNotOurs",
            [](const QString& p) { patchFile(QString(p).replace(".DBF", ".SMT"), 0, "dBASE"); } },
        Damage { "MemoHeaderTruncated",
            [](const QString& p) { truncateFile(QString(p).replace(".DBF", ".SMT"), 10); } },
        Damage { "MemoBlockSizeOdd",
            [](const QString& p) {
                // In this case bytes 8..11 of the memo header are the block size, set to 65, an
                // odd value.
                patchFile(QString(p).replace(".DBF", ".SMT"), 8, QByteArray("\x41\0\0\0", 4));
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedTable, CountPastTheDataIsClampedToTheWholeRecords)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    patchFile(path, 4, QByteArray("\x0a\0\0\0", 4)); // the header claims 10 records
    // The file holds three whole records, so open clamps the claimed count of 10 down to 3.
    EXPECT_EQ(DbfFile::open(path, OpenMode::Shared)->recordCount(), 3u);
    // A torn third record (the file ends inside it) is not counted either.
    truncateFile(path, kHeaderLength + 2 * kRecordLength + 7);
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    // After the header come 146 - 97 = 49 bytes: two records of 21 and 7 bytes of the third. The
    // count is therefore 2, and readRecord(3) throws.
    ASSERT_EQ(f->recordCount(), 2u);
    EXPECT_EQ(nameOf(*f, readRec(*f, 2)), QStringLiteral("R2"));
    std::string buf(kRecordLength, '\0');
    EXPECT_THROW(f->readRecord(3, buf.data()), XBaseError);
    // The next append takes the place of the torn record and leaves a consistent file.
    std::string rec(kRecordLength, ' ');
    rec.replace(1, 2, "R9");
    // The append writes at record 3's position, over the torn bytes, and returns 3.
    EXPECT_EQ(f->appendRecord(rec.data()), 3u);
    f.reset();
    const QByteArray b = readFile(path);
    // 97 + 3 * 21 + 1 = 161: three whole records and one byte after them, with the header count
    // rewritten to 3.
    EXPECT_EQ(b.size(), kHeaderLength + 3 * kRecordLength + 1);
    EXPECT_EQ(u32At(b, 4), 3u);
}

TEST(DamagedTable, ReadPastTheEndAfterARefreshIsCorrupt)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    auto f = DbfFile::open(path, OpenMode::Shared);
    // The handle opened on three records. The count is raised to 5 behind its back, and refresh
    // adopts it. Record 5 lies past the file, so reading it must throw Corrupt.
    patchFile(path, 4, QByteArray("\x05\0\0\0", 4));
    EXPECT_TRUE(f->refresh());
    EXPECT_EQ(f->recordCount(), 5u);
    std::string buf(kRecordLength, '\0');
    try {
        f->readRecord(5, buf.data());
        FAIL();
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
    }
}

struct MemoDamage {
    const char* name;
    std::uint32_t block; // block to read
    std::function<void(const QString& memo)> apply; // damage to the memo file
};

void PrintTo(const MemoDamage& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedMemo : public ::testing::TestWithParam<MemoDamage> { };

TEST_P(DamagedMemo, IsCorrupt)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    GetParam().apply(dir.file("KAPUTT.SMT"));
    auto f = DbfFile::open(path, OpenMode::Shared);
    try {
        // The damage only shows when the block is read; the open above succeeds.
        f->memo()->read(GetParam().block);
        FAIL() << "read";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
        EXPECT_EQ(e.table(), QStringLiteral("KAPUTT.DBF"));
    }
}

// These cases assume 64-byte blocks and memos that span several of them, so block 2 lies inside
// record 1's memo. Bytes 64 and 68 are treated as the length and entry type of the entry at block
// 1.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedMemo,
    ::testing::Values(MemoDamage { "BlockInsideAnotherMemo", 2, [](const QString&) {} },
        MemoDamage {
            "UnknownEntryType", 1, [](const QString& m) { patchFile(m, 68, QByteArray("\x09\0\0\0", 4)); } },
        MemoDamage { "LengthNoLength", 1,
            [](const QString& m) { patchFile(m, 64, QByteArray("\xff\xff\xff\xff", 4)); } },
        MemoDamage { "EncipheredMemoInAPlainTable", 1,
            [](const QString& m) { patchFile(m, 68, QByteArray("\x02\0\0\0", 4)); } }),
    [](const auto& info) { return std::string(info.param.name); });

// A memo that lies past the end of its file (the record reached the disk, the memo did not):
// it reads as empty and is listed as lost; the other memos read as before.
class LostMemo : public ::testing::TestWithParam<MemoDamage> { };

TEST_P(LostMemo, ReadsAsEmptyAndIsListed)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    GetParam().apply(dir.file("KAPUTT.SMT"));
    auto f = DbfFile::open(path, OpenMode::Shared);
    // The block is read twice, yet it appears only once in lostBlocks.
    EXPECT_EQ(f->memo()->read(GetParam().block), QByteArray());
    EXPECT_EQ(f->memo()->read(GetParam().block), QByteArray());
    EXPECT_EQ(f->memo()->lostBlocks(), std::vector<std::uint32_t> { GetParam().block });
    for (std::uint32_t r = 1; r <= 3; ++r) {
        // The block number in each record's memo field at offset 11 selects which memos must still
        // read as their 100 repeated letters.
        const std::uint32_t block = xb::decodeMemoBlock(readRec(*f, r).data() + 11, 10);
        if (block != GetParam().block)
            EXPECT_EQ(f->memo()->read(block), QByteArray(100, char('a' + r)));
    }
}

// Block 999 lies past the file, and LengthPastTheEnd gives block 1 a length beyond the end.
// Cutting at 5 * 64 + 50 or at 5 * 64 leaves the memo at block 5 partial or absent.
INSTANTIATE_TEST_SUITE_P(Cases, LostMemo,
    ::testing::Values(MemoDamage { "BlockPastTheEnd", 999, [](const QString&) {} },
        MemoDamage {
            "LengthPastTheEnd", 1, [](const QString& m) { patchFile(m, 64, QByteArray("\0\0\x10\0", 4)); } },
        MemoDamage { "TruncatedInsideTheData", 5, [](const QString& m) { truncateFile(m, 5 * 64 + 50); } },
        MemoDamage { "TruncatedBeforeTheLastMemo", 5, [](const QString& m) { truncateFile(m, 5 * 64); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedTable, MemosOfTheUndamagedTableRead)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    auto f = DbfFile::open(path, OpenMode::Shared);
    for (std::uint32_t r = 1; r <= 3; ++r) {
        const auto rec = readRec(*f, r);
        EXPECT_EQ(f->memo()->read(xb::decodeMemoBlock(rec.data() + 11, 10)), QByteArray(100, char('a' + r)));
    }
}

// A damaged memo reference names the table and shows its bytes printably (no NUL in the text).
TEST(DamagedTable, BadMemoReferenceNamesTheTableAndShowsItsBytes)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    // Record 2's memo field, at 97 + 21 + 11, is overwritten with ten bytes that include a NUL and
    // 0x01, which do not decode as a block number.
    patchFile(path, kHeaderLength + kRecordLength + 11, QByteArray("12\0\x01xy    ", 10));
    xb::Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("KAPUTT.DBF");
    t.open();
    ASSERT_TRUE(t.goTo(2));
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        { "memoText", [&] { t.memoText("TEXT"); } },
        { "variantAt", [&] { t.variantAt(2, 1); } },
    };
    // memoText and variantAt must both report this bad reference as Corrupt.
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const XBaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
            EXPECT_EQ(e.table(), QStringLiteral("KAPUTT.DBF"));
            EXPECT_FALSE(e.detail().contains(QChar(0)));
            // The detail shows the NUL and 0x01 as escapes and keeps the printable bytes around
            // them.
            EXPECT_TRUE(e.detail().contains(QStringLiteral("12\\x00\\x01xy"))) << e.what();
        }
    }
}

// Another program's memo file: the table is refused with a message naming the memo files.
TEST(ForeignMemo, DbtOfAnotherProgramIsNamed)
{
    vdtest::TempDir dir;
    QString out, err;
    // Python's dbf package writes a dBASE III table with a memo field. The test stops if the
    // script fails and prints the script's stderr.
    ASSERT_EQ(
        vdtest::runPython(QStringLiteral("import sys, dbf\n"
                                         "t = dbf.Table(sys.argv[1], 'NAME C(10); TEXT M', dbf_type='db3')\n"
                                         "t.open(dbf.READ_WRITE)\n"
                                         "t.append(('a', 'Notiz'))\n"
                                         "t.close()\n"),
            { dir.file("notiz.dbf") }, &out, &err),
        0)
        << err.toStdString();
    try {
        DbfFile::open(dir.file("notiz.dbf"), OpenMode::Shared);
        FAIL() << "opened";
    } catch (const XBaseError& e) {
        // There is no .smt next to this table, so open reports NotFound and names both notiz.smt
        // and notiz.dbt.
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
        EXPECT_EQ(e.table(), QStringLiteral("notiz.dbf"));
        EXPECT_TRUE(e.detail().contains(QStringLiteral("notiz.smt"))) << e.what();
        EXPECT_TRUE(e.detail().contains(QStringLiteral("notiz.dbt"))) << e.what();
    }
}

TEST(ForeignMemo, SmtOfAnotherProgramIsNamed)
{
    vdtest::TempDir dir;
    const QString path = makeTable(dir);
    // Sixteen 0x01 bytes over the memo header make the file unrecognisable. Because the file does
    // exist, this is Corrupt rather than NotFound, and the detail names KAPUTT.SMT.
    patchFile(dir.file("KAPUTT.SMT"), 0, QByteArray(16, '\x01'));
    try {
        DbfFile::open(path, OpenMode::Shared);
        FAIL() << "opened";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
        EXPECT_TRUE(e.detail().contains(QStringLiteral("KAPUTT.SMT"))) << e.what();
    }
}

} // namespace
