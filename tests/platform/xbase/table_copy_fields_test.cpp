// Table::copyFields: fields of another table's current record copied into the pending
// record give the record that setting the source's values gives, whether the bytes are
// copied as they stand (one layout, the encoder's form) or decoded and encoded again.
#include "dbf_test_helpers.h"
#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace xb;

namespace {

// One parameter row: the source and target field definitions, the source field's bytes as they are
// written to the file (their length must equal quelle.width, checked by the test), and the target
// field's expected bytes after the copy, without the deletion flag.
struct CopyCase {
    const char* name;
    FieldDef quelle;
    FieldDef ziel;
    const char* bytes; // the source field as stored (not for memos)
    const char* stored; // the target field afterwards
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

// A table of one field F and one record holding bytes there, written as they are.
void TabelleMitSatz(const QString& path, const FieldDef& f, const std::string& bytes)
{
    // Renamed to F so that every table built here has the same single field name, whatever name
    // the FieldDef came with.
    FieldDef g = f;
    g.name = QStringLiteral("F");
    Table::createTable(path, { g });
    // Written through DbfFile rather than Table, so forms that Table would not write itself (a
    // blank number, "2.5      ", a lower-case logical) reach the file unchanged.
    auto dbf = DbfFile::open(path, OpenMode::Exclusive, {});
    // The leading space is the deletion flag of a live record; resize pads the record with blanks
    // up to the table's record length, or cuts it if the bytes are longer.
    std::string rec = " " + bytes;
    rec.resize(std::size_t(dbf->recordLength()), ' ');
    dbftest::append(*dbf, rec);
}

// Creates the target table with field F and no records.
void Leer(const QString& path, const FieldDef& f)
{
    FieldDef g = f;
    g.name = QStringLiteral("F");
    Table::createTable(path, { g });
}

class CopyFields : public ::testing::TestWithParam<CopyCase> {
protected:
    vdtest::TempDir dir;
};

// Two identical empty targets: kopie gets the field by copyFields, wert by setting the value read
// from the source, and the two record images must be equal.
TEST_P(CopyFields, GivesTheRecordThatSettingTheValueGives)
{
    const CopyCase& c = GetParam();
    // Catches a malformed row before it is written, since a wrong length would shift the record's
    // bytes.
    ASSERT_EQ(std::strlen(c.bytes), std::size_t(c.quelle.width));
    TabelleMitSatz(dir.file("Q.DBF"), c.quelle, c.bytes);
    Leer(dir.file("KOPIE.DBF"), c.ziel);
    Leer(dir.file("WERT.DBF"), c.ziel);
    Table q, kopie, wert;
    q.setTableName(dir.file("Q.DBF"));
    kopie.setTableName(dir.file("KOPIE.DBF"));
    wert.setTableName(dir.file("WERT.DBF"));
    for (Table* t : { &q, &kopie, &wert })
        t->open();
    kopie.append();
    // A pair is { target index, source index }; here field 0 of the source's current record, the
    // only record, goes into field 0.
    kopie.copyFields(q, { { 0, 0 } });
    kopie.post();
    wert.append();
    wert.setValue(0, q.value(0));
    wert.post();
    EXPECT_EQ(kopie.recordBytes(), wert.recordBytes());
    // mid(1) drops the deletion flag. This pins the exact form, so a copy and a set that agree on
    // a wrong value still fail.
    EXPECT_EQ(kopie.recordBytes().mid(1).toStdString(), c.stored);
}

FieldDef F(char type, int width, int decimals = 0)
{
    return field("F", type, width, decimals);
}

// E.g. "2.5      " is read as 2.5 and written right-aligned with two decimals as "     2.50"; into
// N(10,3) the value 2.50 becomes "     2.500"; 20240230 is no real date and becomes blanks; "y"
// becomes "T"; a C(6) into a C(3) is cut to "abc", and a C(3) into a C(5) is padded with blanks.
INSTANTIATE_TEST_SUITE_P(Table, CopyFields,
    ::testing::Values(CopyCase { "AmountAsItStands", F('N', 9, 2), F('N', 9, 2), "    -2.50", "    -2.50" },
        CopyCase { "AmountWithTooFewDecimals", F('N', 9, 2), F('N', 9, 2), "2.5      ", "     2.50" },
        CopyCase { "BlankNumberIsZero", F('N', 9, 2), F('N', 9, 2), "         ", "     0.00" },
        CopyCase { "BlankIntegerIsZero", F('N', 10), F('N', 10), "          ", "         0" },
        CopyCase { "NegativeZero", F('N', 9, 2), F('N', 9, 2), "    -0.00", "     0.00" },
        CopyCase { "OtherDecimals", F('N', 9, 2), F('N', 10, 3), "     2.50", "     2.500" },
        CopyCase { "FloatIntoNumber", F('F', 9, 2), F('N', 9, 2), "     1.25", "     1.25" },
        CopyCase { "Date", F('D', 8), F('D', 8), "20240301", "20240301" },
        CopyCase { "ImpossibleDateIsEmpty", F('D', 8), F('D', 8), "20240230", "        " },
        CopyCase { "Logical", F('L', 1), F('L', 1), "T", "T" },
        CopyCase { "LowerCaseLogical", F('L', 1), F('L', 1), "y", "T" },
        CopyCase { "TextWithEveryByte", F('C', 6), F('C', 6), "\x81\x9d\xe4 a ", "\x81\x9d\xe4 a " },
        CopyCase { "TextIntoANarrowerField", F('C', 6), F('C', 3), "abcdef", "abc" },
        CopyCase { "TextIntoAWiderField", F('C', 3), F('C', 5), "abc", "abc  " }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyFieldsMemo, TakesTheContentsIntoTheTargetsMemoFile)
{
    vdtest::TempDir dir;
    const FieldList felder { field("NR", 'N', 4), field("TEXT", 'M', 10) };
    Table::createTable(dir.file("Q.DBF"), felder);
    Table::createTable(dir.file("Z.DBF"), felder);
    Table q, z;
    q.setTableName(dir.file("Q.DBF"));
    z.setTableName(dir.file("Z.DBF"));
    q.open();
    z.open();
    // Bytes above 0x7F and 700 filler bytes, so the copy has to carry arbitrary binary content of
    // some length, not just a short text.
    const QByteArray inhalt = QByteArray("QR \x80\x81\xe4 ") + QByteArray(700, 'x');
    // Three source records: a short memo, the long one, and an empty one.
    for (const QByteArray& text : { QByteArray("erst"), inhalt, QByteArray() }) {
        q.append();
        q.setBlob("TEXT", text);
        q.post();
    }
    // The target's first record gets its block before the copies, so that the blocks differ.
    z.append();
    z.setMemoText("TEXT", QStringLiteral("vorher"));
    z.post();
    for (q.first(); !q.eof(); q.next()) {
        z.append();
        // Only field 1, the memo TEXT, is copied; the target's NR is left as append made it.
        z.copyFields(q, { { 1, 1 } });
        z.post();
    }
    // Record 1 is the target's own memo; records 2 to 4 are the copies in source order, the last
    // one empty.
    const QByteArray erwartet[] = { "vorher", "erst", inhalt, {} };
    int i = 0;
    for (z.first(); !z.eof(); z.next())
        EXPECT_EQ(z.blob("TEXT"), erwartet[i++]) << i;
    EXPECT_EQ(i, 4);
    z.last();
    // mid(5) skips the deletion flag and the 4 bytes of NR, leaving the 10-byte memo block field.
    EXPECT_EQ(z.recordBytes().mid(5).toStdString(), std::string(10, ' ')) << "an empty memo is block 0";
}

TEST(CopyFieldsRefused, FieldsOfOtherKindsAndNoEdit)
{
    vdtest::TempDir dir;
    Table::createTable(dir.file("Q.DBF"), { field("T", 'C', 5), field("N", 'N', 5), field("M", 'M', 10) });
    Table q;
    q.setTableName(dir.file("Q.DBF"));
    q.open();
    q.append();
    q.setString("T", "12");
    q.post();
    Table z;
    Table::createTable(dir.file("Z.DBF"), { field("T", 'C', 5), field("N", 'N', 5), field("M", 'M', 10) });
    z.setTableName(dir.file("Z.DBF"));
    z.open();
    try {
        // z is browsing here because append was not called, so the copy has no pending record to
        // write into.
        z.copyFields(q, { { 0, 0 } });
        FAIL() << "copied outside edit";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
    }
    z.append();
    // Pairs are { target, source }: a number from a text, a memo from a text, and a text from a
    // memo. Each pair mixes kinds and must be refused.
    for (const auto& [ziel, quelle] : { std::pair { 1, 0 }, std::pair { 2, 0 }, std::pair { 0, 2 } }) {
        try {
            z.copyFields(q, { { ziel, quelle } });
            FAIL() << ziel << " from " << quelle;
        } catch (const XBaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
        }
    }
    z.cancel();
    // After the refusals, cancel discards the appended record, so nothing reaches the file.
    EXPECT_EQ(z.recordCount(), 0u);
}

// Many fields copied by one plan, record after record: texts side by side in both records
// (one run), texts out of order or of another width, numbers blank, odd and in form, dates,
// logicals and memos; each record is the one setting every pair's value gives.
TEST(CopyFieldsPlan, ManyFieldsRecordAfterRecordAsSettingTheirValues)
{
    vdtest::TempDir dir;
    const FieldList quelle { field("A", 'C', 3), field("B", 'C', 4), field("N", 'N', 6, 1),
        field("C", 'C', 2), field("D", 'D', 8), field("E", 'C', 6), field("M", 'M', 10), field("L", 'L', 1),
        field("G", 'C', 3) };
    const FieldList ziel { field("A", 'C', 3), field("B", 'C', 4), field("C", 'C', 2), field("N", 'N', 6, 1),
        field("G", 'C', 3), field("E", 'C', 4), field("D", 'D', 8), field("L", 'L', 1), field("M", 'M', 10) };
    // Target index to source index; e.g. { 4, 8 } fills target G from source G, and { 5, 5 }
    // copies the 6-byte E into a 4-byte E, so it is cut.
    const std::vector<Table::FieldPair> paare { { 0, 0 }, { 1, 1 }, { 2, 3 }, { 3, 2 }, { 4, 8 }, { 5, 5 },
        { 6, 4 }, { 7, 7 }, { 8, 6 } };
    Table::createTable(dir.file("Q.DBF"), quelle);
    {
        // The fields' bytes as other programs may have left them: A B N C D E M L G.
        const auto satz = [](std::vector<std::string> teile) {
            // Starts with the deletion flag of a live record.
            std::string r = " ";
            for (const std::string& t : teile)
                r += t;
            return r;
        };
        auto dbf = DbfFile::open(dir.file("Q.DBF"), OpenMode::Exclusive, {});
        const std::string blank(10, ' ');
        // Record 2 carries a negative zero, an impossible date, a lower-case logical and bytes
        // above 0x7F. Record 3 is all blanks. Record 4 has a left-aligned number.
        for (const std::string& r :
            { satz({ "abc", "defg", "  12.5", "xy", "20240301", "uvwxyz", blank, "T", "ghi" }),
                satz({ "\xe4\xf6\xfc", "\x81   ", "  -0.0", "  ", "20240230", "      ", blank, "y", "   " }),
                satz({ "   ", "    ", "      ", "  ", "        ", "      ", blank, " ", "   " }),
                satz({ "123", "    ", "2.5   ", "zz", "19991231", "abcdef", blank, "F", "123" }) })
            dbftest::append(*dbf, r);
    }
    {
        // The second record (first, then next) gets a memo through Table; the other records keep a
        // blank memo block field.
        Table t;
        t.setTableName(dir.file("Q.DBF"));
        t.open();
        t.first();
        t.next();
        t.edit();
        t.setBlob("M", QByteArray("ein Memo \x80"));
        t.post();
    }
    Table::createTable(dir.file("KOPIE.DBF"), ziel);
    Table::createTable(dir.file("WERT.DBF"), ziel);
    Table q, kopie, wert;
    q.setTableName(dir.file("Q.DBF"));
    kopie.setTableName(dir.file("KOPIE.DBF"));
    wert.setTableName(dir.file("WERT.DBF"));
    for (Table* t : { &q, &kopie, &wert })
        t->open();
    // The plan is made once from both layouts and reused for all four records.
    const Table::CopyPlan plan = kopie.planCopy(q, paare);
    int n = 0;
    for (q.first(); !q.eof(); q.next(), ++n) {
        kopie.append();
        kopie.copyFields(q, plan);
        kopie.post();
        wert.append();
        for (const Table::FieldPair& p : paare)
            if (ziel[std::size_t(p.target)].isMemo())
                wert.setBlob(ziel[std::size_t(p.target)].name, q.blob(quelle[std::size_t(p.source)].name));
            else
                wert.setValue(p.target, q.value(p.source));
        wert.post();
        EXPECT_EQ(kopie.recordBytes(), wert.recordBytes()) << "record " << n;
        // recordBytes holds only the memo's block reference, so the memo contents are compared
        // separately.
        EXPECT_EQ(kopie.blob("M"), wert.blob("M")) << "record " << n;
    }
    EXPECT_EQ(n, 4);
}

TEST(CopyFieldsPlan, SetsThePairsBeforeAFailingOneAndRefusesOtherTables)
{
    vdtest::TempDir dir;
    Table::createTable(dir.file("Q.DBF"), { field("T", 'C', 5), field("U", 'C', 5) });
    Table::createTable(dir.file("Z.DBF"), { field("T", 'C', 5), field("U", 'C', 5), field("N", 'N', 5) });
    Table q, z;
    q.setTableName(dir.file("Q.DBF"));
    z.setTableName(dir.file("Z.DBF"));
    q.open();
    z.open();
    q.append();
    q.setString("T", "eins");
    q.setString("U", "zwei");
    q.post();
    // The third pair puts the text field T into the number N and is the one that fails.
    const Table::CopyPlan plan = z.planCopy(q, { { 0, 0 }, { 1, 1 }, { 2, 0 } });
    z.append();
    try {
        z.copyFields(q, plan);
        FAIL() << "a text copied into a number";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
    }
    // The pairs before the failing one stay written in the pending record; the failure does not
    // undo them.
    EXPECT_EQ(z.asString(0).trimmed(), "eins");
    EXPECT_EQ(z.asString(1).trimmed(), "zwei");
    z.cancel();
    // The source opened again with another layout: the plan no longer fits it.
    q.close();
    // The same file is recreated with a single C(9) field, so the layout the plan was made for is
    // gone.
    Table::createTable(dir.file("Q.DBF"), { field("T", 'C', 9) });
    q.open();
    z.append();
    try {
        z.copyFields(q, plan);
        FAIL() << "a plan of other tables used";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
    }
    z.cancel();
}

} // namespace
