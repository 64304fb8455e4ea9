/*
 * Tests the xbase table engine and its case-free file name helpers. Each test builds tables in a
 * fresh temp folder with DbfFile::create and opens them Shared or Exclusive. It then checks both
 * the raw bytes read back from disk and what the engine reports. kindOf reduces an expected
 * XBaseError to its ErrorKind so refusals compare directly. In Shared mode the tests keep the
 * engine's order: lock the header before an append or memo write, lock a record before rewriting
 * it, and unlock afterwards.
 */
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/file_names.h"
#include "xbase/memo_file.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dbftest;
using xb::DbfFile;
using xb::ErrorKind;
using xb::OpenMode;
using xb::XBaseError;

// Runs fn and returns the kind of the XBaseError it throws; any other exception type passes
// through to the test. If nothing is thrown, ADD_FAILURE already fails the test and Io is returned
// only so the caller has a value to compare.
ErrorKind kindOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const XBaseError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error thrown";
    return ErrorKind::Io;
}

TEST(DbfFile, CreateWritesAGenuineDbaseHeader)
{
    vdtest::TempDir dir;
    const QString path = dir.file("KUNDEN.DBF");
    DbfFile::create(path, sampleFields());
    const QByteArray b = readFile(path);
    const int n = 4;
    // With n = 4 fields the header is 32 table bytes plus 32 per descriptor plus one terminator,
    // 32*4+33 = 161; an empty table adds only the single trailing byte, so 162.
    ASSERT_EQ(b.size(), 32 * n + 33 + 1);
    EXPECT_EQ(std::uint8_t(b[0]), 0x03);
    const QDate today = QDate::currentDate();
    // The last-update date sits in bytes 1..3, with the year stored minus 1900, so 2024 is stored
    // as 124.
    EXPECT_EQ(std::uint8_t(b[1]), today.year() - 1900);
    EXPECT_EQ(std::uint8_t(b[2]), today.month());
    EXPECT_EQ(std::uint8_t(b[3]), today.day());
    EXPECT_EQ(u32At(b, 4), 0u);
    EXPECT_EQ(u16At(b, 8), 32 * n + 33);
    // Record length is one deletion-flag byte plus the field widths 20+10+8+1, giving 40.
    EXPECT_EQ(u16At(b, 10), 1 + 20 + 10 + 8 + 1);
    EXPECT_EQ(std::uint8_t(b[15]), 0);
    EXPECT_EQ(std::uint8_t(b[29]), 0x03); // language driver: Windows ANSI
    // Descriptors start at byte 32, each 32 bytes long: a zero-padded name, the type at +11, the
    // width at +16 and the decimals at +17.
    EXPECT_EQ(b.mid(32, 5), QByteArray("NAME\0", 5));
    EXPECT_EQ(b[32 + 11], 'C');
    EXPECT_EQ(std::uint8_t(b[32 + 16]), 20);
    EXPECT_EQ(b[64 + 11], 'N');
    EXPECT_EQ(std::uint8_t(b[64 + 16]), 10);
    EXPECT_EQ(std::uint8_t(b[64 + 17]), 2);
    // The terminator byte follows the last descriptor at 32*n+32 = 160.
    EXPECT_EQ(std::uint8_t(b[32 * n + 32]), 0x0D);
    EXPECT_EQ(std::uint8_t(b[b.size() - 1]), 0x1A);

    auto f = DbfFile::open(path, OpenMode::Shared);
    EXPECT_EQ(f->version(), 0x03);
    EXPECT_EQ(f->lastUpdate(), today);
    EXPECT_EQ(f->memo(), nullptr);
    ASSERT_EQ(f->fields().size(), 4u);
    EXPECT_EQ(f->fields()[1].name, QStringLiteral("BETRAG"));
    // The offset counts the flag byte: BETRAG starts at 1+20 = 21, and the fourth field at
    // 1+20+10+8 = 39.
    EXPECT_EQ(f->fields()[1].offset, 21);
    EXPECT_EQ(f->fields()[1].decimals, 2);
    EXPECT_EQ(f->fields()[3].offset, 39);
}

// appendRecord returns the new 1-based record number. The file grows by one record length per
// append and keeps the trailing byte last.
TEST(DbfFile, AppendWritesRecordEndMarkAndCount)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto f = DbfFile::open(path, OpenMode::Shared);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(
            append(*f, sampleRecord(*f, QStringLiteral("N%1").arg(i), i * 1.5, QDate(2024, 2, i), i % 2)),
            std::uint32_t(i));
    EXPECT_EQ(f->recordCount(), 3u);
    const QByteArray b = readFile(path);
    ASSERT_EQ(b.size(), f->headerLength() + 3 * f->recordLength() + 1);
    EXPECT_EQ(u32At(b, 4), 3u);
    EXPECT_EQ(std::uint8_t(b[b.size() - 1]), 0x1A);
    // Record 2 starts at headerLength+recordLength: its flag byte ' ' is followed by the name
    // "N2".
    EXPECT_EQ(b.mid(f->headerLength() + f->recordLength(), 3), QByteArray(" N2"));

    std::string all(std::size_t(3 * f->recordLength()), '\0');
    // readRecords(first, count, buf) fills count consecutive records into one buffer, so record 3
    // starts at 2*recordLength.
    f->readRecords(1, 3, all.data());
    EXPECT_EQ(nameOf(*f, all.substr(std::size_t(2 * f->recordLength()))), QStringLiteral("N3"));
    EXPECT_EQ(readRec(*f, 2), all.substr(std::size_t(f->recordLength()), std::size_t(f->recordLength())));
}

// The change counter, a u32 at byte 16, rises by one per mutating call. Here that is two appends,
// one writeRecord, one pack and one zap, so c0+5. It is written to disk and read back on reopen.
TEST(DbfFile, ChangeCounterAdvancesWithEveryWrite)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    const auto rec = sampleRecord(*f, QStringLiteral("A"), 1, QDate(), false);
    const std::uint32_t c0 = f->changeCounter();
    f->appendRecord(rec.data());
    EXPECT_EQ(f->changeCounter(), c0 + 1);
    f->appendRecord(rec.data());
    const auto del = sampleRecord(*f, QStringLiteral("A"), 1, QDate(), false, true);
    f->writeRecord(1, del.data());
    EXPECT_EQ(f->changeCounter(), c0 + 3);
    // Record 1 was rewritten with the deleted flag, so pack keeps only record 2. zap then leaves
    // the bare 162-byte file.
    f->pack();
    EXPECT_EQ(f->changeCounter(), c0 + 4);
    EXPECT_EQ(f->recordCount(), 1u);
    f->zap();
    EXPECT_EQ(f->changeCounter(), c0 + 5);
    EXPECT_EQ(f->recordCount(), 0u);
    f.reset();
    const QByteArray b = readFile(path);
    EXPECT_EQ(u32At(b, 16), c0 + 5);
    EXPECT_EQ(b.size(), 32 * 4 + 33 + 1);
    EXPECT_EQ(DbfFile::open(path, OpenMode::Shared)->changeCounter(), c0 + 5);
}

// In Shared mode every write needs its lock. An append needs the header lock, and writeRecord
// needs a lock on that very record, so the header lock alone is not enough. Unlocking a header
// that is not held is refused, and zap and pack are refused outright in Shared mode.
TEST(DbfFile, WritesRequireTheirLocksInSharedMode)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto f = DbfFile::open(path, OpenMode::Shared);
    const auto rec = sampleRecord(*f, QStringLiteral("A"), 1, QDate(), false);
    EXPECT_EQ(kindOf([&] { f->appendRecord(rec.data()); }), ErrorKind::InvalidArgument);
    append(*f, rec);
    f->lockHeader();
    EXPECT_EQ(kindOf([&] { f->writeRecord(1, rec.data()); }), ErrorKind::InvalidArgument);
    ASSERT_TRUE(f->tryLockRecord(1));
    f->writeRecord(1, rec.data());
    EXPECT_EQ(kindOf([&] { f->writeRecord(2, rec.data()); }), ErrorKind::InvalidArgument);
    f->unlockHeader();
    EXPECT_FALSE(f->headerLocked());
    EXPECT_EQ(kindOf([&] { f->unlockHeader(); }), ErrorKind::InvalidArgument);
    EXPECT_EQ(kindOf([&] { f->zap(); }), ErrorKind::InvalidArgument);
    EXPECT_EQ(kindOf([&] { f->pack(); }), ErrorKind::InvalidArgument);
    std::string buf(std::size_t(f->recordLength()), '\0');
    EXPECT_EQ(kindOf([&] { f->readRecord(0, buf.data()); }), ErrorKind::InvalidArgument);
    // Only one record exists, so both 0 and 2 are out of range.
    EXPECT_EQ(kindOf([&] { f->readRecord(2, buf.data()); }), ErrorKind::InvalidArgument);
}

// The header lock counts its depth on one object: after two locks and one unlock it is still held,
// so the append is allowed. The second unlock releases it.
TEST(DbfFile, HeaderLockNestsOnOneObject)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto a = DbfFile::open(path, OpenMode::Shared);
    a->lockHeader();
    a->lockHeader();
    a->unlockHeader();
    EXPECT_TRUE(a->headerLocked());
    const auto rec = sampleRecord(*a, QStringLiteral("A"), 1, QDate(), false);
    a->appendRecord(rec.data());
    a->unlockHeader();
    EXPECT_FALSE(a->headerLocked());
}

TEST(DbfFile, PackKeepsLiveRecordsInOrderAndMemosReadable)
{
    vdtest::TempDir dir;
    const QString path = dir.file("M.DBF");
    xb::FieldList fl = { xb::field("NAME", 'C', 10), xb::field("TEXT", 'M', 10) };
    DbfFile::create(path, fl);
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    ASSERT_NE(f->memo(), nullptr);
    // A table with a memo field gets version byte 0x83, against 0x03 for the plain table in the
    // header test.
    EXPECT_EQ(f->version(), 0x83);
    for (int i = 1; i <= 6; ++i) {
        std::string rec(std::size_t(f->recordLength()), ' ');
        xb::encodeText(rec.data(), f->fields()[0], QByteArray::number(i));
        xb::encodeMemoBlock(
            rec.data(), f->fields()[1], f->memo()->write(QByteArray("memo ") + QByteArray::number(i)));
        if (i % 2 == 0)
            rec[0] = '*';
        f->appendRecord(rec.data());
    }
    // Even records carry the deleted flag, so pack keeps records 1, 3 and 5, renumbered 1..3, with
    // their memo block numbers still valid.
    f->pack();
    ASSERT_EQ(f->recordCount(), 3u);
    for (std::uint32_t r = 1; r <= 3; ++r) {
        const auto rec = readRec(*f, r);
        EXPECT_EQ(rec[0], ' ');
        // Record r holds the name 2r-1; for example, packed record 2 is the old record 3 and reads
        // "3".
        EXPECT_EQ(QByteArray(rec.data() + 1, 1), QByteArray::number(2 * r - 1));
        const auto block = xb::decodeMemoBlock(rec.data() + f->fields()[1].offset, 10);
        EXPECT_EQ(f->memo()->read(block), QByteArray("memo ") + QByteArray::number(2 * r - 1));
    }
    EXPECT_FALSE(QFile::exists(path + ".pack~"));
    f.reset();
    // The packed table is held exclusively as long as it is open, and free afterwards.
    auto again = DbfFile::open(path, OpenMode::Exclusive);
    EXPECT_EQ(again->recordCount(), 3u);
    // The file shrinks to the header plus 3 records plus the trailing byte.
    EXPECT_EQ(readFile(path).size(), again->headerLength() + 3 * again->recordLength() + 1);
}

// Packing in Exclusive mode keeps the table exclusive, so a second Shared open gets InUse while f
// is still open.
TEST(DbfFile, PackedTableStaysExclusiveWhileOpen)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, sampleFields());
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    f->pack();
    EXPECT_EQ(kindOf([&] { DbfFile::open(path, OpenMode::Shared); }), ErrorKind::InUse);
}

TEST(DbfFile, MemoRoundTripsTextAndBinary)
{
    vdtest::TempDir dir;
    const QString path = dir.file("M.DBF");
    DbfFile::create(path, { xb::field("TEXT", 'M', 10), xb::field("BILD", 'B', 10) });
    auto f = DbfFile::open(path, OpenMode::Shared);
    auto* m = f->memo();
    ASSERT_NE(m, nullptr);
    QByteArray bin;
    for (int i = 0; i < 1000; ++i)
        bin.append(char(i % 256));
    f->lockHeader();
    // The literal is split so that the "e" is not read as another hex digit of the \xdf escape.
    const auto b1 = m->write(QByteArray("Gr\xfc\xdf"
                                        "e"));
    const auto b2 = m->write(bin);
    const auto b3 = m->write(QByteArray(56, 'x')); // exactly one 64-byte block with its 8-byte head
    const auto b4 = m->write({});
    f->unlockHeader();
    EXPECT_EQ(b1, 1u);
    // b1 fits one block, so the 1000-byte value starts at block 2.
    EXPECT_EQ(b2, 2u);
    // 1000 bytes plus the 8-byte head is 1008, which rounds up to 16 blocks of 64, so b3 = 2+16 =
    // 18.
    EXPECT_EQ(b3, 2u + (1000 + 8 + 63) / 64);
    // An empty value takes no block and returns 0, and read(0) yields an empty array.
    EXPECT_EQ(b4, 0u);
    EXPECT_EQ(m->read(b1),
        QByteArray("Gr\xfc\xdf"
                   "e"));
    EXPECT_EQ(m->read(b2), bin);
    EXPECT_EQ(m->read(b3), QByteArray(56, 'x'));
    EXPECT_EQ(m->read(0), QByteArray());
    // Another user's memo file object sees the blocks and appends after them.
    auto g = DbfFile::open(path, OpenMode::Shared);
    g->lockHeader();
    const auto b5 = g->memo()->write("y");
    g->unlockHeader();
    // g's memo object appends after b3's single block, at 19, and m can read it.
    EXPECT_EQ(b5, b3 + 1);
    EXPECT_EQ(m->read(b5), QByteArray("y"));
}

// A named invalid field list for CreateRefuses. PrintTo prints only the name, so test output stays
// short.
struct BadFields {
    const char* name;
    xb::FieldList fields;
};

void PrintTo(const BadFields& c, std::ostream* os)
{
    *os << c.name;
}

class CreateRefuses : public ::testing::TestWithParam<BadFields> { };

// Each listed field list makes create throw InvalidArgument.
TEST_P(CreateRefuses, WithInvalidArgument)
{
    vdtest::TempDir dir;
    EXPECT_EQ(
        kindOf([&] { DbfFile::create(dir.file("T.DBF"), GetParam().fields); }), ErrorKind::InvalidArgument);
}

// Builds n character fields named F0..F(n-1), all of the given width.
xb::FieldList manyFields(int n, int width)
{
    xb::FieldList fl;
    for (int i = 0; i < n; ++i)
        fl.push_back(xb::field(QStringLiteral("F%1").arg(i).toLatin1().constData(), 'C', width));
    return fl;
}

// "ABCDEFGHIJK" has 11 letters. "A" and "a" count as duplicates. 502 fields is one past the 501
// that the next test accepts. 300 fields of 220 give 66000 data bytes, more than 65535.
INSTANTIATE_TEST_SUITE_P(Fields, CreateRefuses,
    ::testing::Values(BadFields { "NoField", {} },
        BadFields { "NameTooLong", { xb::field("ABCDEFGHIJK", 'C', 5) } },
        BadFields { "NameWithBlank", { xb::field("A B", 'C', 5) } },
        BadFields { "NameStartsWithDigit", { xb::field("1A", 'C', 5) } },
        BadFields { "DuplicateName", { xb::field("A", 'C', 5), xb::field("a", 'N', 5) } },
        BadFields { "CharWidthZero", { xb::field("A", 'C', 0) } },
        BadFields { "CharWidth255", { xb::field("A", 'C', 255) } },
        BadFields { "NumberWidth21", { xb::field("A", 'N', 21) } },
        BadFields { "DecimalsLeaveNoRoom", { xb::field("A", 'N', 4, 3) } },
        BadFields { "DateWidth6", { xb::field("A", 'D', 6) } },
        BadFields { "LogicalWidth2", { xb::field("A", 'L', 2) } },
        BadFields { "MemoWidth4", { xb::field("A", 'M', 4) } }, BadFields { "Fields502", manyFields(502, 1) },
        BadFields { "RecordLongerThan65535", manyFields(300, 220) }),
    [](const auto& info) { return std::string(info.param.name); });

// 501 fields of width 130 give a record of 501*130+1 = 65131 bytes and a header of 32*501+33 =
// 16065. The lowercase name is stored in upper case.
TEST(DbfFile, FiveHundredOneFieldsAndNamesUpperCase)
{
    vdtest::TempDir dir;
    const QString path = dir.file("WIDE.DBF");
    auto fl = manyFields(501, 130);
    fl[0].name = QStringLiteral("klein");
    DbfFile::create(path, fl);
    auto f = DbfFile::open(path, OpenMode::Shared);
    EXPECT_EQ(f->fields().size(), 501u);
    EXPECT_EQ(f->fields()[0].name, QStringLiteral("KLEIN"));
    EXPECT_EQ(f->recordLength(), 501 * 130 + 1);
    EXPECT_EQ(f->headerLength(), 32 * 501 + 33);
}

// The record is the flag ' ', then "abc" for the 3-wide A, then six raw bytes. The unknown type
// 'X' keeps its decimals, and its bytes, control bytes included, come back unchanged.
TEST(DbfFile, UnknownFieldTypeIsCarriedByteForByte)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, { xb::field("A", 'C', 3), xb::field("RAW", 'X', 6, 1) });
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    EXPECT_EQ(f->fields()[1].type, 'X');
    EXPECT_EQ(f->fields()[1].decimals, 1);
    std::string rec = std::string(" abc") + std::string("\x01\x00\xff\x7f\x1a\x0d", 6);
    f->appendRecord(rec.data());
    EXPECT_EQ(readRec(*f, 1), rec);
}

TEST(DbfFile, FilesAreFoundRegardlessOfCase)
{
    vdtest::TempDir dir;
    DbfFile::create(dir.file("KVARDAT.DBF"), { xb::field("T", 'M', 10) });
    // The memo companion takes the extension .SMT in the table name's case; "neu.dbf" gets
    // "neu.smt".
    EXPECT_TRUE(QFile::exists(dir.file("KVARDAT.SMT")));
    ASSERT_TRUE(QFile::rename(dir.file("KVARDAT.SMT"), dir.file("KvarDat.Smt")));
    auto f = DbfFile::open(dir.file("kvardat.dbf"), OpenMode::Shared);
    // Opened as "kvardat.dbf" with the memo renamed to mixed case, the table reports the name and
    // path as they lie on disk.
    EXPECT_EQ(f->tableName(), QStringLiteral("KVARDAT.DBF"));
    EXPECT_EQ(f->path(), dir.file("KVARDAT.DBF"));
    ASSERT_NE(f->memo(), nullptr);
    f.reset();
    // create finds the existing file too instead of making a second one.
    DbfFile::create(dir.file("kvardat.dbf"), sampleFields());
    // Recreating through the lowercase name replaces KVARDAT.DBF in place. The sample fields have
    // no memo, and the old memo file is gone.
    EXPECT_EQ(
        xb::listFilesNoCase(dir.path(), QStringLiteral("*")), QStringList { QStringLiteral("KVARDAT.DBF") });
    DbfFile::create(dir.file("neu.dbf"), { xb::field("T", 'M', 10) });
    EXPECT_TRUE(QFile::exists(dir.file("neu.smt")));
}

// Both a missing table and a missing memo give NotFound. The error names the table as found on
// disk, so "m.dbf" is reported as M.DBF.
TEST(DbfFile, MissingTableOrMemoIsNotFoundWithTheTableName)
{
    vdtest::TempDir dir;
    try {
        DbfFile::open(dir.file("FEHLT.DBF"), OpenMode::Shared);
        FAIL();
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
        EXPECT_EQ(e.table(), QStringLiteral("FEHLT.DBF"));
    }
    DbfFile::create(dir.file("M.DBF"), { xb::field("T", 'M', 10) });
    QFile::remove(dir.file("M.SMT"));
    try {
        DbfFile::open(dir.file("m.dbf"), OpenMode::Shared);
        FAIL();
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
        EXPECT_EQ(e.table(), QStringLiteral("M.DBF"));
    }
}

TEST(FileNames, ListingMatchesWildcardsWithoutCaseInAFixedOrder)
{
    vdtest::TempDir dir;
    for (const char* n : { "b.dbf", "A.DBF", "a.dbf", "KASSE1.DBF", "kasse2.dbf", "KASSE10.NSX", "x.txt" })
        writeFile(dir.file(QString::fromLatin1(n)), "x");
    // The listing sorts by lessNoCase, so A.DBF comes before a.dbf, and KASSE1, KASSE10 and kasse2
    // sort character by character.
    EXPECT_EQ(xb::listFilesNoCase(dir.path(), QStringLiteral("*.dbf")),
        (QStringList { "A.DBF", "a.dbf", "b.dbf", "KASSE1.DBF", "kasse2.dbf" }));
    // '?' stands for exactly one character, so KASSE10.NSX does not match "kasse?.*".
    EXPECT_EQ(xb::listFilesNoCase(dir.path(), QStringLiteral("kasse?.*")),
        (QStringList { "KASSE1.DBF", "kasse2.dbf" }));
    EXPECT_EQ(xb::listFilesNoCase(dir.path(), QStringLiteral("KASSE*")),
        (QStringList { "KASSE1.DBF", "KASSE10.NSX", "kasse2.dbf" }));
    EXPECT_TRUE(xb::listFilesNoCase(dir.path(), QStringLiteral("*.smt")).isEmpty());
    // With both A.DBF and a.dbf present, the query "a.dbf" returns the exact spelling.
    EXPECT_EQ(xb::findFileNoCase(dir.path(), QStringLiteral("a.dbf")), QStringLiteral("a.dbf"));
    EXPECT_EQ(xb::findFileNoCase(dir.path(), QStringLiteral("B.DBF")), QStringLiteral("b.dbf"));
    EXPECT_TRUE(xb::findFileNoCase(dir.path(), QStringLiteral("c.dbf")).isEmpty());
}

// The listing takes each entry's type from the folder itself; a link is followed. It lists
// what the folder listing of Qt lists with files, hidden and special files asked for.
TEST(FileNames, ListingLeavesOutFoldersOnlyAsQtsFileListingDoes)
{
    vdtest::TempDir dir;
    writeFile(dir.file(QStringLiteral("datei.dbf")), "x");
    writeFile(dir.file(QStringLiteral(".versteckt.dbf")), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ordner.dbf")));
    // A link to a file is listed, while a link to a folder is left out.
    ASSERT_EQ(
        ::symlink("datei.dbf", QFile::encodeName(dir.file(QStringLiteral("zurdatei.dbf"))).constData()), 0);
    ASSERT_EQ(
        ::symlink("ordner.dbf", QFile::encodeName(dir.file(QStringLiteral("zumordner.dbf"))).constData()), 0);
    // A dangling link and a named pipe are both listed, as QDir lists them with
    // Files|Hidden|System.
    ASSERT_EQ(::symlink("fehlt.dbf", QFile::encodeName(dir.file(QStringLiteral("tot.dbf"))).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("rohr.dbf"))).constData(), 0600), 0);
    writeFile(dir.file(QString::fromUtf8("Größe.DBF")), "x");

    const QStringList liste = xb::listFilesNoCase(dir.path(), QStringLiteral("*"));
    EXPECT_EQ(liste,
        (QStringList { ".versteckt.dbf", "datei.dbf", QString::fromUtf8("Größe.DBF"), "rohr.dbf", "tot.dbf",
            "zurdatei.dbf" }));
    QStringList qt = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Qt's list is sorted with lessNoCase to match the listing's own order before the compare.
    std::sort(qt.begin(), qt.end(), xb::lessNoCase);
    EXPECT_EQ(liste, qt);
    EXPECT_EQ(xb::findFileNoCase(dir.path(), QString::fromUtf8("größe.dbf")), QString::fromUtf8("Größe.DBF"));
    EXPECT_TRUE(xb::findFileNoCase(dir.path(), QStringLiteral("ORDNER.DBF")).isEmpty());
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(xb::listFilesNoCase(dir.file(QStringLiteral("fehlt")), QStringLiteral("*")).isEmpty());
}

// The case-free lookup takes the same file as folding both names whole would, for names of
// plain ASCII and for names with characters that fold to ASCII letters (the Kelvin sign folds
// to "k", the long s to "s").
TEST(FileNames, TheLookupFindsWhatFoldingBothNamesWholeFinds)
{
    vdtest::TempDir dir;
    const QStringList dateien { QStringLiteral("KASSE.DBF"), QStringLiteral("Zahlung.dbf"),
        QString::fromUtf8("\u212Aelvin.dbf"), QString::fromUtf8("Ma\u017Fe.dbf"),
        QString::fromUtf8("Größe.DBF") };
    for (const QString& n : dateien)
        writeFile(dir.file(n), "x");
    // This is the reference answer: among the files whose whole case-folded name equals the
    // query's, it takes the lessNoCase-smallest. For no match it returns an empty string.
    const auto gefaltet = [&](const QString& name) {
        QString best;
        for (const QString& n : dateien)
            if (n.toCaseFolded() == name.toCaseFolded() && (best.isEmpty() || xb::lessNoCase(n, best)))
                best = n;
        return best;
    };
    // "GRÖSSE.dbf" folds to "grösse.dbf", as "Größe.DBF" does, so the two match. "kasse.dbff" and
    // "fehlt.dbf" must find nothing.
    for (const QString& gesucht :
        { QStringLiteral("kasse.dbf"), QStringLiteral("ZAHLUNG.DBF"), QStringLiteral("kelvin.dbf"),
            QStringLiteral("KELVIN.DBF"), QStringLiteral("mase.dbf"), QString::fromUtf8("GRÖSSE.dbf"),
            QString::fromUtf8("größe.dbf"), QStringLiteral("kasse.dbff"), QStringLiteral("fehlt.dbf") })
        EXPECT_EQ(xb::findFileNoCase(dir.path(), gesucht), gefaltet(gesucht)) << gesucht.toStdString();
    EXPECT_EQ(xb::findFileNoCase(dir.path(), QStringLiteral("kasse.dbf")), QStringLiteral("KASSE.DBF"));
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool match;
};

void PrintTo(const WildcardCase& c, std::ostream* os)
{
    *os << c.name;
}

class Wildcard : public ::testing::TestWithParam<WildcardCase> { };

TEST_P(Wildcard, Matches)
{
    EXPECT_EQ(xb::matchesNoCase(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().pattern)),
        GetParam().match);
}

// '?' needs exactly one character, so "AB" misses "a?b". "*" matches the empty name. The pattern
// must cover the whole name, so "abc" misses "ab". Umlauts compare without case.
INSTANTIATE_TEST_SUITE_P(Cases, Wildcard,
    ::testing::Values(WildcardCase { "KVARDAT.DBF", "kvar*.dbf", true },
        WildcardCase { "KVARDAT.DBF", "*", true }, WildcardCase { "KVARDAT.DBF", "*.nsx", false },
        WildcardCase { "AB", "a?b", false }, WildcardCase { "AXB", "a?b", true },
        WildcardCase { "ÄRGER.DBF", "ärger.*", true }, WildcardCase { "aaab", "*a*b", true },
        WildcardCase { "", "*", true }, WildcardCase { "abc", "ab", false }));

// drop refuses with InUse while the table is open, even when called under another case. It then
// removes the table, its memo and the .nsx companion, but not BUCHUNG.DBF, whose base name is
// longer.
TEST(DbfFile, DropTableDeletesTableAndCompanionsOfAnyCase)
{
    vdtest::TempDir dir;
    DbfFile::create(dir.file("Buch.dbf"), { xb::field("T", 'M', 10) });
    writeFile(dir.file("BUCH.NSX"), "index");
    writeFile(dir.file("BUCHUNG.DBF"), "other");
    {
        auto open = DbfFile::open(dir.file("BUCH.DBF"), OpenMode::Shared);
        EXPECT_EQ(kindOf([&] { DbfFile::drop(dir.file("buch.DBF"), { "nsx" }); }), ErrorKind::InUse);
    }
    DbfFile::drop(dir.file("BUCH.DBF"), { "nsx" });
    EXPECT_EQ(
        xb::listFilesNoCase(dir.path(), QStringLiteral("*")), QStringList { QStringLiteral("BUCHUNG.DBF") });
}

// Replacing an open table gives InUse. Once the table is closed, create removes the old memo and
// the stale t.nsx, and the new table has the 4 sample fields.
TEST(DbfFile, CreateReplacesTableAndDropsItsOldMemoAndTheCompanionsItIsGiven)
{
    vdtest::TempDir dir;
    const QString path = dir.file("T.DBF");
    DbfFile::create(path, { xb::field("T", 'M', 10) });
    writeFile(dir.file("t.nsx"), "stale index");
    {
        auto f = DbfFile::open(path, OpenMode::Shared);
        EXPECT_EQ(kindOf([&] { DbfFile::create(path, sampleFields(), {}, { "nsx" }); }), ErrorKind::InUse);
    }
    DbfFile::create(path, sampleFields(), {}, { "nsx" });
    EXPECT_EQ(xb::listFilesNoCase(dir.path(), QStringLiteral("*")), QStringList { QStringLiteral("T.DBF") });
    EXPECT_EQ(DbfFile::open(path, OpenMode::Shared)->fields().size(), 4u);
}

} // namespace
