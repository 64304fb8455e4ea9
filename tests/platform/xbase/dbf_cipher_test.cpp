/*
 * Tests tables that take a password. Creating an enciphered table writes an engine block after the
 * field descriptors. On open, the table's state and the given password decide whether it stays
 * plain, is enciphered or is refused. Names and memo text must then be unreadable in the files.
 * The helpers write and read one NAME field and one memo field through DbfFile and its memo file.
 * Other tests cover the header layout, per-record ciphering, pack, and two shared handles on a
 * table that one of them enciphers.
 */
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/memo_file.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace dbftest;
using xb::DbfFile;
using xb::ErrorKind;
using xb::OpenMode;
using xb::XBaseError;

const QString kPassword = QStringLiteral("Geheim-1234");
const QByteArray kSecretText = "Kennwort des Kassierers";

xb::FieldList fieldsWithMemo()
{
    return { xb::field("NAME", 'C', 30), xb::field("NOTIZ", 'M', 10) };
}

void addRecord(DbfFile& f, const QByteArray& name, const QByteArray& memo)
{
    // A record starts with a one-byte deletion flag, left blank here; this is why nameAt reads 30
    // bytes from offset 1.
    std::string rec(std::size_t(f.recordLength()), ' ');
    f.lockHeader();
    xb::encodeText(rec.data(), f.fields()[0], name);
    // The memo is written first, under the header lock, and the block number it returns is encoded
    // into the record's memo field.
    xb::encodeMemoBlock(rec.data(), f.fields()[1], f.memo()->write(memo));
    f.appendRecord(rec.data());
    f.unlockHeader();
}

QByteArray nameAt(DbfFile& f, std::uint32_t r)
{
    const auto rec = readRec(f, r);
    return QByteArray(rec.data() + 1, 30).trimmed();
}

QByteArray memoAt(DbfFile& f, std::uint32_t r)
{
    const auto rec = readRec(f, r);
    // The ten-character memo field at the field's offset decodes to a block number, which the memo
    // file then reads.
    return f.memo()->read(xb::decodeMemoBlock(rec.data() + f.fields()[1].offset, 10));
}

// The matrix: table plain or enciphered, with or without records, opened with no, the right
// or a wrong password.
enum class Pw { None, Right, Wrong };
struct CipherCase {
    const char* name;
    bool enciphered;
    bool withRecords;
    Pw password;
    // Expected: error kind (or none), and whether the table is enciphered after open.
    bool fails;
    bool encipheredAfter;
};

void PrintTo(const CipherCase& c, std::ostream* os)
{
    *os << c.name;
}

class CipherMatrix : public ::testing::TestWithParam<CipherCase> { };

TEST_P(CipherMatrix, OpensAsSpecified)
{
    const CipherCase& c = GetParam();
    vdtest::TempDir dir;
    const QString path = dir.file("PASSWORT.DBF");
    // Records go in through an exclusive handle whose scope ends before the shared open below, so
    // that handle is closed by then.
    DbfFile::create(path, fieldsWithMemo(), c.enciphered ? kPassword : QString());
    if (c.withRecords) {
        auto f = DbfFile::open(path, OpenMode::Exclusive, c.enciphered ? kPassword : QString());
        addRecord(*f, "Anna", kSecretText);
        addRecord(*f, "Bert", QByteArray(300, 'z'));
    }
    const QString pw = c.password == Pw::None ? QString()
        : c.password == Pw::Right             ? kPassword
                                              : QStringLiteral("falsch");
    std::unique_ptr<DbfFile> f;
    try {
        // Per the matrix, this shared open enciphers a plain empty table when a password is given
        // and leaves a plain table with records plain. An enciphered table opened with no password
        // or the wrong one throws WrongPassword naming the file.
        f = DbfFile::open(path, OpenMode::Shared, pw);
        EXPECT_FALSE(c.fails) << "opened";
    } catch (const XBaseError& e) {
        EXPECT_TRUE(c.fails) << e.what();
        EXPECT_EQ(e.kind(), ErrorKind::WrongPassword);
        EXPECT_EQ(e.table(), QStringLiteral("PASSWORT.DBF"));
        return;
    }
    EXPECT_EQ(f->isEncrypted(), c.encipheredAfter);
    if (c.withRecords) {
        ASSERT_EQ(f->recordCount(), 2u);
        EXPECT_EQ(nameAt(*f, 1), QByteArray("Anna"));
        EXPECT_EQ(memoAt(*f, 1), kSecretText);
        EXPECT_EQ(memoAt(*f, 2), QByteArray(300, 'z'));
    } else {
        // An empty table has nothing to read back, so one record is written through this handle to
        // show that writing works in its cipher state.
        addRecord(*f, "Carla", kSecretText);
        EXPECT_EQ(nameAt(*f, 1), QByteArray("Carla"));
        EXPECT_EQ(memoAt(*f, 1), kSecretText);
    }
    f.reset();
    // Nothing secret is readable in the files of an enciphered table.
    const QByteArray table = readFile(path), memo = readFile(dir.file("PASSWORT.SMT"));
    // With encipherment, neither record name nor the memo text may appear anywhere in the .DBF or
    // .SMT bytes.
    const bool secretVisible
        = table.contains("Anna") || table.contains("Carla") || memo.contains(kSecretText);
    EXPECT_EQ(secretVisible, !c.encipheredAfter);
    // And it opens again with the same result.
    auto again = DbfFile::open(path, OpenMode::Shared, c.encipheredAfter ? kPassword : pw);
    EXPECT_EQ(again->isEncrypted(), c.encipheredAfter);
    EXPECT_EQ(memoAt(*again, 1), kSecretText);
}

// Ten cases cover plain or enciphered, empty or filled, and no or the right password, plus the
// wrong password on enciphered tables.
INSTANTIATE_TEST_SUITE_P(Matrix, CipherMatrix,
    ::testing::Values(CipherCase { "PlainEmptyNoPassword", false, false, Pw::None, false, false },
        CipherCase { "PlainEmptyPasswordEnciphersIt", false, false, Pw::Right, false, true },
        CipherCase { "PlainWithRecordsNoPassword", false, true, Pw::None, false, false },
        CipherCase { "PlainWithRecordsPasswordStaysPlain", false, true, Pw::Right, false, false },
        CipherCase { "EncipheredEmptyNoPassword", true, false, Pw::None, true, true },
        CipherCase { "EncipheredEmptyRightPassword", true, false, Pw::Right, false, true },
        CipherCase { "EncipheredEmptyWrongPassword", true, false, Pw::Wrong, true, true },
        CipherCase { "EncipheredWithRecordsNoPassword", true, true, Pw::None, true, true },
        CipherCase { "EncipheredWithRecordsRightPassword", true, true, Pw::Right, false, true },
        CipherCase { "EncipheredWithRecordsWrongPassword", true, true, Pw::Wrong, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cipher, PlainTableHasNoEngineBlockAndEncipheredOneHasIt)
{
    vdtest::TempDir dir;
    DbfFile::create(dir.file("P.DBF"), fieldsWithMemo());
    DbfFile::create(dir.file("E.DBF"), fieldsWithMemo(), kPassword);
    const QByteArray p = readFile(dir.file("P.DBF")), e = readFile(dir.file("E.DBF"));
    // Plain header: 32 bytes of file header, 32 for each of the two descriptors and one terminator
    // byte, 97 in all. Byte 15, the cipher flag, is 0.
    EXPECT_EQ(u16At(p, 8), 32 * 2 + 33);
    EXPECT_EQ(std::uint8_t(p[15]), 0);
    // The enciphered table adds a 64-byte engine block, giving 161, and sets the flag to 1.
    EXPECT_EQ(u16At(e, 8), 32 * 2 + 33 + 64);
    EXPECT_EQ(std::uint8_t(e[15]), 1);
    // Offset 96 still holds the 0x0D terminator, so the engine block starts at 97 with its
    // eight-byte tag.
    EXPECT_EQ(std::uint8_t(e[32 * 2 + 32]), 0x0D);
    EXPECT_EQ(e.mid(32 * 2 + 33, 8), QByteArray("VDRCIPH1"));
    EXPECT_GE(u32At(e, 32 * 2 + 33 + 12), 10000u); // key derivation count
    // A fresh salt for every table.
    DbfFile::create(dir.file("E2.DBF"), fieldsWithMemo(), kPassword);
    // The sixteen bytes at engine-block offset 16 differ between two tables created with the same
    // password and fields.
    EXPECT_NE(readFile(dir.file("E2.DBF")).mid(32 * 2 + 33 + 16, 16), e.mid(32 * 2 + 33 + 16, 16));
}

TEST(Cipher, SameRecordEnciphersDifferentlyAtEachRecordNumber)
{
    vdtest::TempDir dir;
    const QString path = dir.file("E.DBF");
    DbfFile::create(path, { xb::field("NAME", 'C', 30) }, kPassword);
    auto f = DbfFile::open(path, OpenMode::Exclusive, kPassword);
    // 31 bytes: the deletion flag plus the 30-character NAME field.
    std::string rec(31, ' ');
    rec.replace(1, 5, "Gleic");
    f->appendRecord(rec.data());
    f->appendRecord(rec.data());
    const QByteArray b = readFile(path);
    const int hl = f->headerLength();
    EXPECT_EQ(b[hl], ' '); // the deletion flag stays plain
    // Identical records give different bytes at record 1 (hl + 1) and record 2 (hl + 32), yet
    // readRec returns the plain record.
    EXPECT_NE(b.mid(hl + 1, 30), b.mid(hl + 32, 30));
    EXPECT_EQ(readRec(*f, 2), rec);
    // pack re-enciphers what moves.
    rec[0] = '*';
    // Record 1 is marked deleted, so pack drops it and moves record 2 into slot 1. Slot 1 must
    // then decipher to the plain record with a blank flag.
    f->writeRecord(1, rec.data());
    f->pack();
    rec[0] = ' ';
    ASSERT_EQ(f->recordCount(), 1u);
    EXPECT_EQ(readRec(*f, 1), rec);
}

TEST(Cipher, UserWithoutPasswordCannotReadOrWriteAfterEnciphering)
{
    vdtest::TempDir dir;
    const QString path = dir.file("E.DBF");
    DbfFile::create(path, fieldsWithMemo());
    // Opened before samePw, this handle sees a plain empty table. The keyed open on the next line
    // enciphers it, as in PlainEmptyPasswordEnciphersIt.
    auto noPw = DbfFile::open(path, OpenMode::Shared); // still plain when it opens
    auto samePw = DbfFile::open(path, OpenMode::Shared, kPassword);
    EXPECT_FALSE(noPw->isEncrypted());
    ASSERT_TRUE(samePw->isEncrypted());
    addRecord(*samePw, "Anna", kSecretText);

    // refresh reports the header change made through samePw. noPw adopts the enciphered state and
    // the longer header, but it has no key.
    EXPECT_TRUE(noPw->refresh());
    EXPECT_TRUE(noPw->isEncrypted());
    EXPECT_EQ(noPw->headerLength(), samePw->headerLength());
    EXPECT_EQ(noPw->recordCount(), 1u);
    std::string rec(std::size_t(noPw->recordLength()), ' ');
    try {
        // A keyless read of an enciphered record throws WrongPassword instead of returning cipher
        // bytes.
        noPw->readRecord(1, rec.data());
        FAIL();
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::WrongPassword);
    }
    noPw->lockHeader();
    // Appends and memo writes without the key are refused, and the record count stays 1 both for
    // samePw and for a fresh open.
    EXPECT_THROW(noPw->appendRecord(rec.data()), XBaseError);
    EXPECT_THROW(noPw->memo()->write("x"), XBaseError);
    noPw->unlockHeader();
    EXPECT_EQ(samePw->recordCount(), 1u);
    EXPECT_EQ(DbfFile::open(path, OpenMode::Shared, kPassword)->recordCount(), 1u);
}

TEST(Cipher, UserWithThePasswordReadsAfterAnotherEnciphered)
{
    vdtest::TempDir dir;
    const QString path = dir.file("E.DBF");
    DbfFile::create(path, fieldsWithMemo());
    // The first open enciphers the empty table, the second derives the key from its block.
    auto a = DbfFile::open(path, OpenMode::Shared, kPassword);
    auto b = DbfFile::open(path, OpenMode::Shared, kPassword);
    addRecord(*a, "Anna", kSecretText);
    // b was opened after a enciphered the table, so b already holds the key, and refresh only
    // picks up the new record.
    EXPECT_TRUE(b->refresh());
    EXPECT_EQ(nameAt(*b, 1), QByteArray("Anna"));
    EXPECT_EQ(memoAt(*b, 1), kSecretText);
}

} // namespace
