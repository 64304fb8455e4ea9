// The master/detail link: the key a master's record gives, and who follows whom.
#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/master_link.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace xb;

namespace {

// One row of the parameterised test; name also becomes the test's name through the lambda given at
// instantiation.
struct KeyCase {
    const char* name;
    const char* fields;
    Value::Type tagType;
    QByteArray text; // expected key text (character tags)
    double number; // expected key number (numeric tags)
};

class MasterKey : public ::testing::TestWithParam<KeyCase> { };

// A master record: ARNR "A-1", LFNR 7.5 (N 6.2), DATUM 2024-03-09, AKTIV true, LEER blank date.
Value keyOf(const KeyCase& c)
{
    // Each call creates a fresh table in its own temporary directory.
    vdtest::TempDir dir;
    DbfFile::create(dir.file("M.DBF"),
        { field("ARNR", 'C', 6), field("LFNR", 'N', 6, 2), field("DATUM", 'D', 8), field("AKTIV", 'L', 1),
            field("LEER", 'D', 8) });
    auto f = DbfFile::open(dir.file("M.DBF"), OpenMode::Shared);
    const FieldList& fl = f->fields();
    // The record starts as blanks and LEER is never encoded, so it stays a blank date.
    std::string rec(std::size_t(f->recordLength()), ' ');
    encodeText(rec.data(), fl[0], "A-1");
    encodeNumber(rec.data(), fl[1], 7.5);
    encodeDate(rec.data(), fl[2], QDate(2024, 3, 9));
    encodeLogical(rec.data(), fl[3], true);
    QStringList names;
    // Names are split on ';' and trimmed, so "arnr; Datum" yields the two names arnr and Datum.
    for (const QString& n : QString::fromLatin1(c.fields).split(';'))
        names << n.trimmed();
    // "M.DBF" is the table name passed along; the missing-field test expects it to come back in
    // the error.
    return MasterLink::keyValue(RecordView { &fl, rec.data(), int(rec.size()) }, names, "M.DBF", c.tagType);
}

TEST_P(MasterKey, IsTheMastersValuesAsKeyParts)
{
    const KeyCase& c = GetParam();
    const Value v = keyOf(c);
    if (c.tagType == Value::Type::Number) {
        ASSERT_EQ(v.type, Value::Type::Number);
        EXPECT_DOUBLE_EQ(v.number, c.number);
    } else {
        ASSERT_EQ(v.type, Value::Type::Char);
        EXPECT_EQ(v.text, c.text);
    }
}

// Expected values: text as stored, the number in its own width (7.5 in N 6.2 gives "  7.50"),
// dates as yyyymmdd, logicals as T, parts joined, and 0 when a text field feeds a numeric tag.
INSTANTIATE_TEST_SUITE_P(Cases, MasterKey,
    ::testing::Values(KeyCase { "TextAsStored", "ARNR", Value::Type::Char, "A-1   ", 0 },
        KeyCase { "NumberRightAlignedInItsWidth", "LFNR", Value::Type::Char, "  7.50", 0 },
        KeyCase { "DateAsYyyymmdd", "DATUM", Value::Type::Char, "20240309", 0 },
        KeyCase { "BlankDateAsBlanks", "LEER", Value::Type::Char, "        ", 0 },
        KeyCase { "LogicalAsTOrF", "AKTIV", Value::Type::Char, "T", 0 },
        KeyCase {
            "PartsConcatenatedNamesWithoutCase", "arnr; Datum", Value::Type::Char, "A-1   20240309", 0 },
        KeyCase { "NumericTagTakesTheNumber", "LFNR", Value::Type::Number, {}, 7.5 },
        KeyCase { "NumericTagReadsATextField", "ARNR", Value::Type::Number, {}, 0 }),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST(MasterLink, AFieldTheMasterLacksIsMissingFieldOfTheMaster)
{
    try {
        // NOPE is not a field of the master, so keyValue must throw MissingField naming both the
        // table and the field.
        keyOf({ "Missing", "ARNR;NOPE", Value::Type::Char, {}, 0 });
        FAIL() << "no error";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::MissingField);
        EXPECT_EQ(e.table(), "M.DBF");
        EXPECT_TRUE(e.detail().contains("NOPE")) << e.detail().toStdString();
    }
}

// The links know their tables only as handles: any distinct addresses serve.
Table* handle(int& x)
{
    // Addresses of ints serve only as distinct identities; the links here compare them and hand
    // them back.
    return reinterpret_cast<Table*>(&x);
}

TEST(MasterLink, FollowAndLeaveKeepBothSidesRight)
{
    int m = 0, a = 0, b = 0;
    MasterLink master, detailA, detailB;
    // Arguments: the detail's table, the master's table, the master's link, then the field names.
    detailA.follow(handle(a), handle(m), &master, "ARNR");
    detailB.follow(handle(b), handle(m), &master, "ARNR;GRU");
    EXPECT_EQ(master.details(), (std::vector<Table*> { handle(a), handle(b) }));
    EXPECT_EQ(detailA.master(), handle(m));
    detailA.leave();
    EXPECT_EQ(master.details(), std::vector<Table*> { handle(b) });
    EXPECT_EQ(detailA.master(), nullptr);
    EXPECT_EQ(detailA.fields(), "ARNR");
    // Following a null master detaches the detail from the master it followed before.
    detailB.follow(handle(b), nullptr, nullptr, "ARNR");
    EXPECT_TRUE(master.details().empty());
    // A blank field list creates no link, even with a master given.
    detailB.follow(handle(b), handle(m), &master, "  ");
    EXPECT_EQ(detailB.master(), nullptr) << "no fields, no link";
    EXPECT_TRUE(master.details().empty());
}

TEST(MasterLink, AMasterThatGoesLetsItsDetailsGo)
{
    int m = 0, a = 0;
    MasterLink detail;
    {
        // When the master's link is destroyed at the end of this scope, its detail is let go, so
        // master() is null and leave() has nothing to do.
        MasterLink master;
        detail.follow(handle(a), handle(m), &master, "ARNR");
    }
    EXPECT_EQ(detail.master(), nullptr);
    detail.leave(); // nothing left to leave
}

TEST(MasterLink, ADetailThatGoesLeavesItsMaster)
{
    int m = 0, a = 0;
    MasterLink master;
    {
        MasterLink detail;
        detail.follow(handle(a), handle(m), &master, "ARNR");
        EXPECT_EQ(master.details().size(), 1u);
    }
    EXPECT_TRUE(master.details().empty());
}

// A detail starts out not showing nothing; setNothing marks it as empty with no key, and
// clearRange undoes that.
TEST(MasterLink, RangeStates)
{
    int m = 0, a = 0;
    MasterLink master, detail;
    EXPECT_FALSE(detail.showsNothing()) << "no master";
    detail.follow(handle(a), handle(m), &master, "ARNR");
    detail.setNothing();
    EXPECT_TRUE(detail.showsNothing());
    EXPECT_FALSE(detail.hasKey());
    detail.clearRange();
    EXPECT_FALSE(detail.showsNothing());
}

} // namespace
