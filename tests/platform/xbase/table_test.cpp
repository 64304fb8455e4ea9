// The cursor over a table: tags, seek, scope, filter, master/detail, editing and events.
#include "support/temp_dir.h"
#include "xbase/codepage.h"
#include "xbase/collation.h"
#include "xbase/error.h"
#include "xbase/expression.h"
#include "xbase/table.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using namespace xb;

namespace {

// VK is N10.2, so a value must fit ten characters with two decimals; TEXT is a memo field.
FieldList articleFields()
{
    return { field("ARNR", 'C', 10), field("BEZ", 'C', 20), field("GRU", 'C', 4), field("VK", 'N', 10, 2),
        field("DATUM", 'D', 8), field("AKTIV", 'L', 1), field("TEXT", 'M', 10) };
}

// VKDESC sorts VK descending, AKTIV holds only records whose AKTIV field is true, and DAT is keyed
// on DTOS(DATUM).
std::vector<TagDef> articleTags()
{
    return { { "ARNR", "UPPER(ARNR)", "", false }, { "ARBEZ", "UPPER(BEZ)", "", false },
        { "ARGRUAR", "UPPER(GRU)+UPPER(ARNR)", "", false }, { "VKDESC", "VK", "", true },
        { "AKTIV", "UPPER(ARNR)", "AKTIV", false }, { "DAT", "DTOS(DATUM)", "", false } };
}

// One record for fill; the memo TEXT is left unset.
struct Row {
    const char* arnr;
    const char* bez;
    const char* gru;
    double vk;
    QDate datum;
    bool aktiv;
};

class TableTest : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    QString path;

    // Each test starts from an empty ARTIKEL.DBF that already carries every tag of articleTags.
    void SetUp() override
    {
        path = dir.file("ARTIKEL.DBF");
        Table::createTable(path, articleFields(), articleTags());
    }

    // Rows are appended and posted in list order, so record numbers follow the list from 1.
    void fill(Table& t, std::initializer_list<Row> rows)
    {
        for (const Row& r : rows) {
            t.append();
            t.setString("ARNR", QString::fromUtf8(r.arnr));
            t.setString("BEZ", QString::fromUtf8(r.bez));
            t.setString("GRU", QString::fromUtf8(r.gru));
            t.setNumber("VK", r.vk);
            t.setDate("DATUM", r.datum);
            t.setBool("AKTIV", r.aktiv);
            t.post();
        }
    }

    // An empty tag opens the table in record-number order.
    std::unique_ptr<Table> openTable(const QString& tag = {})
    {
        auto t = std::make_unique<Table>("tabArtikel");
        t->setDatabaseName(dir.path());
        t->setTableName("artikel.dbf"); // found regardless of case
        t->setTagDefs(articleTags());
        t->setIndexName(tag);
        t->open();
        return t;
    }

    // Walks from first() to eof and so leaves the cursor at eof.
    static QStringList column(Table& t, const char* f = "ARNR")
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.asString(f).trimmed();
        return out;
    }

    // Records 1 to 5 get ARNR 300, 100, 200, 150, 250. Record 3 has an empty date and the
    // lower-case name "apfel", and records 2 and 5 are not active; the expected orders below
    // follow from these.
    void fillStandard(Table& t)
    {
        fill(t,
            { { "300", "Zange", "WZ", 9.5, QDate(2024, 3, 1), true },
                { "100", "Hammer", "WZ", 12.0, QDate(2024, 1, 15), false },
                { "200", "apfel", "OB", 0.5, QDate(), true },
                { "150", "Birne", "OB", 0.75, QDate(2023, 12, 31), true },
                { "250", "Schraube", "WZ", 0.05, QDate(2024, 2, 29), false } });
    }
};

// A field's trimmed text is what trimming its stored text gives, for every kind of white space
// a character field can hold, for a blank or a full one, and for fields that are no text.
TEST_F(TableTest, TheTrimmedTextOfAFieldIsItsStoredTextTrimmed)
{
    auto t = openTable();
    // Cases cover a null string, blanks only, tabs and line ends, non-breaking spaces, control
    // characters, text exactly as wide as the 20-character BEZ, and inner blanks.
    const QString faelle[] = { QString(), QStringLiteral("   "), QStringLiteral("Apfel"),
        QStringLiteral("  Apfel  "), QStringLiteral("\tBirne\r\n"), QString::fromUtf8("\u00a0Käse\u00a0"),
        QString::fromUtf8("€ 5 ‚x‘ "), QStringLiteral("\x1f zwanzig Zeichen \x1f"),
        QStringLiteral("ABCDEFGHIJKLMNOPQRST"), QStringLiteral("a  b") };
    for (const QString& text : faelle) {
        SCOPED_TRACE(text.toStdString());
        t->append();
        t->setString("BEZ", text);
        t->setNumber("VK", 12.5);
        t->setDate("DATUM", QDate(2024, 3, 5));
        t->post();
        // Besides BEZ, the numeric, date and never-set logical fields must agree as well.
        for (const char* feld : { "BEZ", "VK", "DATUM", "AKTIV" }) {
            const int i = t->fieldIndex(QString::fromLatin1(feld));
            EXPECT_EQ(t->asTrimmedString(i), t->asString(i).trimmed()) << feld;
        }
    }
}

// A field's bytes are those the record stores, padding included, for the current record and
// within an edit; equal values give equal bytes.
TEST_F(TableTest, TheBytesOfAFieldAreTheStoredOnes)
{
    auto t = openTable();
    t->append();
    t->setString("BEZ", "Apfel");
    t->setNumber("VK", 12.5);
    t->setDate("DATUM", QDate(2024, 3, 5));
    t->setBool("AKTIV", true);
    // Before the post, fieldBytes already shows the edit buffer, padded with blanks to the field's
    // 20 characters.
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("BEZ")).toByteArray(), QByteArray("Apfel").leftJustified(20, ' '));
    t->post();
    t->append();
    t->setString("BEZ", "Birne");
    t->setNumber("VK", 12.5);
    t->post();
    t->first();
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("BEZ")).toByteArray(), QByteArray("Apfel").leftJustified(20, ' '));
    // N10.2 is stored right-aligned with two decimals (12.5 gives "     12.50"), a date as
    // YYYYMMDD and true as "T".
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("VK")).toByteArray(), QByteArray("     12.50"));
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("DATUM")).toByteArray(), QByteArray("20240305"));
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("AKTIV")).toByteArray(), QByteArray("T"));
    const QByteArray vk = t->fieldBytes(t->fieldIndex("VK")).toByteArray();
    t->next();
    // The second record also has VK 12.5, so its bytes equal those of the first.
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("VK")).toByteArray(), vk);
    EXPECT_EQ(t->fieldBytes(t->fieldIndex("BEZ")).toByteArray(), QByteArray("Birne").leftJustified(20, ' '));
    // A field index past the seven fields throws.
    EXPECT_THROW(t->fieldBytes(99), XBaseError);
}

TEST_F(TableTest, TagsOrderRecordsAndNaturalOrderIsRecordNumber)
{
    auto t = openTable();
    fillStandard(*t);
    // Without a tag the records come in append order.
    EXPECT_EQ(column(*t), QStringList({ "300", "100", "200", "150", "250" }));
    t->setTag("arnr"); // tag names without case
    EXPECT_EQ(column(*t), QStringList({ "100", "150", "200", "250", "300" }));
    t->setTag("ARBEZ");
    // UPPER(BEZ) keys APFEL, BIRNE, HAMMER, SCHRAUBE, ZANGE give ARNR 200, 150, 100, 250, 300.
    EXPECT_EQ(column(*t), QStringList({ "200", "150", "100", "250", "300" }));
    t->setTag("ARGRUAR");
    // Keys are GRU padded to four characters and then ARNR: "OB  150", "OB  200", "WZ  100", "WZ
    // 250", "WZ  300".
    EXPECT_EQ(column(*t), QStringList({ "150", "200", "100", "250", "300" }));
    t->setTag("VKDESC");
    // VK 12.0, 9.5, 0.75, 0.5, 0.05 from the largest down.
    EXPECT_EQ(column(*t), QStringList({ "100", "300", "150", "200", "250" }));
    t->setTag("AKTIV"); // FOR condition: only the active ones
    EXPECT_EQ(column(*t), QStringList({ "150", "200", "300" }));
    t->setTag("DAT"); // empty date first (eight blanks)
    // Then 20231231, 20240115, 20240229 and 20240301.
    EXPECT_EQ(column(*t), QStringList({ "200", "150", "100", "250", "300" }));
}

struct SeekCase {
    const char* name;
    const char* tag;
    const char* key;
    bool soft;
    bool found;
    const char* at; // ARNR where the cursor stands afterwards; "" = eof
};

// Lets gtest print a case by its name alone.
void PrintTo(const SeekCase& c, std::ostream* os)
{
    *os << c.name;
}

class SeekTest : public TableTest, public ::testing::WithParamInterface<SeekCase> { };

TEST_P(SeekTest, Seeks)
{
    const SeekCase& c = GetParam();
    auto t = openTable(c.tag);
    fillStandard(*t);
    EXPECT_EQ(t->seek(QString::fromUtf8(c.key), c.soft), c.found);
    if (*c.at) {
        EXPECT_FALSE(t->eof());
        EXPECT_EQ(t->asString("ARNR").trimmed(), QString::fromUtf8(c.at));
    } else {
        EXPECT_TRUE(t->eof());
        // In every case given, 300 is the last record of the tag's order.
        EXPECT_EQ(t->asString("ARNR").trimmed(), QStringLiteral("300")); // stays on the last record
    }
}

// A seek key may be a prefix of the tag key: "OB" matches "OB  150", and "WZ  25" needs GRU's two
// padding blanks before the ARNR part. The AKTIV tag holds no key for the inactive record 100, and
// the ARBEZ keys are upper case, so "apf" finds nothing.
INSTANTIATE_TEST_SUITE_P(Cases, SeekTest,
    ::testing::Values(SeekCase { "exact", "ARNR", "200", false, true, "200" },
        SeekCase { "partial_key_found", "ARGRUAR", "OB", false, true, "150" },
        SeekCase { "partial_key_two_parts", "ARGRUAR", "WZ  25", false, true, "250" },
        SeekCase { "missing_goes_to_eof", "ARNR", "120", false, false, "" },
        SeekCase { "soft_lands_on_next", "ARNR", "120", true, false, "150" },
        SeekCase { "soft_past_end_is_eof", "ARNR", "999", true, false, "" },
        SeekCase { "upper_case_tag", "ARBEZ", "APF", false, true, "200" },
        SeekCase { "case_matters_on_key", "ARBEZ", "apf", false, false, "" },
        SeekCase { "for_tag_hides_inactive", "AKTIV", "100", false, false, "" },
        SeekCase { "date_key", "DAT", "20240229", false, true, "250" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableTest, NumericAndDescendingSeek)
{
    auto t = openTable("VKDESC");
    fillStandard(*t);
    // A number is sought on a numeric tag.
    EXPECT_TRUE(t->seek(0.75));
    EXPECT_EQ(t->asString("ARNR").trimmed(), "150");
    // The keys run 12, 9.5, 0.75, and so on. The soft seek for 1.0 stops at 0.75, the first key
    // after it in tag order, and reports false because no key is equal.
    EXPECT_FALSE(t->seek(1.0, true)); // descending: the next key in tag order is the next smaller
    EXPECT_EQ(t->asString("ARNR").trimmed(), "150");
    t->setTag("ARNR");
    EXPECT_THROW(t->seek(1.0), XBaseError); // a number on a character tag
}

TEST_F(TableTest, ScopeLimitsTheActiveTag)
{
    auto t = openTable("ARGRUAR");
    fillStandard(*t);
    // A scope from "WZ" to "WZ" keeps the keys beginning with WZ, and a seek outside it fails.
    t->setScope("WZ", "WZ");
    EXPECT_EQ(column(*t), QStringList({ "100", "250", "300" }));
    t->last();
    EXPECT_EQ(t->asString("ARNR").trimmed(), "300");
    EXPECT_FALSE(t->seek("OB"));
    // The bounds act as key prefixes: from "OB  2" (takes "OB  200") to "WZ  1" (takes "WZ  100",
    // not "WZ  250").
    t->setScope("OB  2", "WZ  1");
    EXPECT_EQ(column(*t), QStringList({ "200", "100" }));
    t->setTag("ARNR"); // changing the tag clears the scope
    EXPECT_EQ(column(*t).size(), 5);
}

TEST_F(TableTest, FilterAndBoundValues)
{
    auto t = openTable("ARNR");
    fillStandard(*t);
    // :g is bound to "WZ". Of the WZ records, 100 (12.0) and 300 (9.5) have VK above 1; 250 has
    // 0.05.
    t->setFilter("GRU = :g .and. VK > 1", { { "g", Value::fromText("WZ") } });
    t->setFiltered(true);
    EXPECT_EQ(column(*t), QStringList({ "100", "300" }));
    // A typed text cannot change what the filter does.
    t->setFilter("BEZ = " + quoteLiteral("x' .or. .T. .or. 'x"));
    t->setFiltered(true);
    EXPECT_TRUE(t->isEmpty());
    // An unknown field and a broken expression both throw, and the filter set before them is kept.
    EXPECT_THROW(t->setFilter("NOSUCH = 1"), XBaseError);
    EXPECT_THROW(t->setFilter("GRU +"), XBaseError);
    EXPECT_EQ(t->filter(), "BEZ = " + quoteLiteral("x' .or. .T. .or. 'x")); // the old filter stays
    t->setFiltered(false);
    EXPECT_EQ(column(*t).size(), 5);
}

TEST_F(TableTest, DeletedRecordsAreHiddenAndRecallBringsThemBack)
{
    auto t = openTable("ARNR");
    fillStandard(*t);
    ASSERT_TRUE(t->seek("200"));
    // The record number is kept because the deleted record drops out of the walk, yet goTo still
    // reaches it by number.
    const auto rn = t->recNo();
    t->deleteRecord();
    EXPECT_TRUE(t->isDeleted());
    EXPECT_EQ(column(*t), QStringList({ "100", "150", "250", "300" }));
    t->setShowDeleted(true);
    EXPECT_EQ(column(*t).size(), 5);
    t->setShowDeleted(false);
    ASSERT_TRUE(t->goTo(rn));
    t->recall();
    EXPECT_EQ(column(*t).size(), 5);
}

TEST_F(TableTest, EofAndBofStayOnTheEdgeRecords)
{
    auto t = openTable("ARNR");
    fillStandard(*t);
    // Here eof already reports true after last(), and a further next() stays on 300.
    t->last();
    EXPECT_TRUE(t->eof());
    t->next();
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->asString("ARNR").trimmed(), "300");
    t->first();
    t->prior();
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->asString("ARNR").trimmed(), "100");
    // skip returns the steps actually taken. From 100, skip(2) reaches 200; skip(10) can only go 2
    // more, to 300; skip(-10) can only go 4 back, to 100.
    EXPECT_EQ(t->skip(2), 2);
    EXPECT_EQ(t->asString("ARNR").trimmed(), "200");
    EXPECT_EQ(t->skip(10), 2);
    EXPECT_EQ(t->skip(-10), -4);
    // There are only five records.
    EXPECT_FALSE(t->goTo(99));
}

TEST_F(TableTest, EditMovesTheRecordInTagOrderAndKeepsEveryTagRight)
{
    auto t = openTable("ARNR");
    fillStandard(*t);
    ASSERT_TRUE(t->seek("100"));
    t->edit();
    // Both ARNR and GRU change, so the post moves the record in the ARNR and the ARGRUAR order.
    t->setString("ARNR", "400");
    t->setString("GRU", "AA");
    t->post();
    EXPECT_EQ(t->asString("ARNR").trimmed(), "400");
    t->next();
    EXPECT_TRUE(t->eof()); // the record moved to the end of the ARNR order
    EXPECT_EQ(column(*t), QStringList({ "150", "200", "250", "300", "400" }));
    t->setTag("ARGRUAR");
    // Its ARGRUAR key "AA  400" now sorts first.
    EXPECT_EQ(column(*t).front(), "400");
    // A reopened table trusts its current index and finds the same order.
    t.reset();
    auto u = openTable("ARGRUAR");
    EXPECT_EQ(column(*u), QStringList({ "400", "150", "200", "250", "300" }));
}

// A post rebuilds only the keys of tags that read a changed byte; the others keep their
// entries. Every tag must still be what a rebuild from the table gives, also tags over the
// deletion flag and over today's date.
TEST_F(TableTest, EditsKeepEveryTagAsARebuildMakesIt)
{
    // Today is fixed so that NEU's condition, DATUM after 2024-02-09, gives the same records on
    // every run; it is reset at the end.
    xb::setTodayFunction([] { return QDate(2024, 3, 10); });
    // LIVE's condition reads the deletion flag, NEU's condition reads today's date, and VK holds
    // only active records in descending order.
    const std::vector<TagDef> tags = { { "LIVE", "UPPER(ARNR)", ".NOT. DELETED()", false },
        { "NEU", "DTOS(DATUM)+ARNR", "DATUM > DATE() - 30", false }, { "ARBEZ", "UPPER(BEZ)", "", false },
        { "VK", "VK", "AKTIV", true } };
    Table::createTable(dir.file("LAGER.DBF"), articleFields(), tags);
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("LAGER.DBF");
    t.setTagDefs(tags);
    t.open();
    fillStandard(t);
    const auto change = [&](std::uint32_t recno, const std::function<void()>& set) {
        ASSERT_TRUE(t.goTo(recno));
        t.edit();
        set();
        t.post();
    };
    // After these edits, records 1 and 4 are active and dated 2024-03-01, record 5 is dated
    // 2024-02-29, and record 3 is no longer active.
    change(1, [&] { t.setString("GRU", "XX"); }); // read by no tag
    change(2, [&] { t.setNumber("VK", 99); }); // VK, but 2 is not AKTIV
    change(3, [&] {
        t.setNumber("VK", 7);
        t.setBool("AKTIV", false);
    });
    change(4, [&] {
        t.setString("BEZ", "Quitte");
        t.setDate("DATUM", QDate(2024, 3, 1));
    });
    change(5, [&] { t.setMemoText("TEXT", "lang"); });
    ASSERT_TRUE(t.goTo(2));
    t.deleteRecord();
    ASSERT_TRUE(t.goTo(1));
    // Deleting and recalling record 1 must bring it back into LIVE.
    t.deleteRecord();
    t.recall();
    const auto orders = [&] {
        std::vector<QStringList> out;
        // Deleted records are shown, so record 2 appears in the tags whose own condition does not
        // leave it out.
        t.setShowDeleted(true);
        for (const TagDef& d : tags) {
            t.setTag(d.name);
            QStringList c;
            for (t.first(); !t.eof(); t.next())
                c << QString::number(t.recNo());
            out.push_back(c);
        }
        return out;
    };
    const std::vector<QStringList> kept = orders();
    EXPECT_EQ(kept[0], QStringList({ "4", "3", "5", "1" })) << "LIVE leaves the deleted record out";
    EXPECT_EQ(kept[1], QStringList({ "5", "4", "1" }));
    EXPECT_EQ(kept[3], QStringList({ "1", "4" })) << "VK holds the AKTIV records";
    t.close();
    t.setExclusive(true);
    t.open();
    // A reindex needs exclusive use; its orders must equal those kept by the posts.
    t.reindex();
    EXPECT_EQ(orders(), kept);
    t.close();
    xb::setTodayFunction(nullptr);
}

TEST_F(TableTest, FieldValuesRoundTrip)
{
    auto t = openTable();
    t->append();
    t->setString("ARNR", QString::fromUtf8("Ä-1"));
    // The value is stored rounded to two decimals, -1234.57, and asString shows it with a comma.
    t->setNumber("VK", -1234.565);
    t->setDate("DATUM", QDate(2024, 2, 29));
    t->setBool("AKTIV", true);
    t->setMemoText("TEXT", QString::fromUtf8("Langtext mit Umlauten: äöüß €"));
    t->post();
    t->first();
    // asString gives the field padded to its width of 10, and the field name is matched without
    // case.
    EXPECT_EQ(t->asString("arnr"), QString::fromUtf8("Ä-1       "));
    EXPECT_DOUBLE_EQ(t->asNumber("VK"), -1234.57);
    EXPECT_EQ(t->asString("VK"), "-1234,57");
    EXPECT_EQ(t->asDate("DATUM"), QDate(2024, 2, 29));
    EXPECT_TRUE(t->asBool("AKTIV"));
    EXPECT_EQ(t->memoText("TEXT"), QString::fromUtf8("Langtext mit Umlauten: äöüß €"));
    EXPECT_TRUE(t->isEmptyField("BEZ"));
    EXPECT_FALSE(t->isEmptyField("TEXT"));
    t->edit();
    // 1e12 does not fit N10.2; the throw leaves the stored value unchanged.
    EXPECT_THROW(t->setNumber("VK", 1e12), XBaseError); // does not fit N10.2
    t->post();
    EXPECT_DOUBLE_EQ(t->asNumber("VK"), -1234.57); // left as it was
    EXPECT_THROW(t->asString("NOSUCH"), XBaseError);
    // After the post the table is no longer in edit, so setting a field throws.
    EXPECT_THROW(t->setString("BEZ", "x"), XBaseError); // not in edit
}

TEST_F(TableTest, EventsRunInsideTheOperations)
{
    auto t = openTable("ARNR");
    int scrolls = 0, posts = 0;
    // The handler posts within append, so append ends in Browse with afterPost run once.
    t->onNewRecord = [](Table& tab) {
        tab.setString("GRU", "NEU");
        tab.post();
    };
    t->afterPost = [&](Table&) { ++posts; };
    t->beforeScroll = [&](Table&) { ++scrolls; };
    t->append();
    EXPECT_EQ(t->state(), Table::State::Browse);
    EXPECT_EQ(t->asString("GRU").trimmed(), "NEU");
    EXPECT_EQ(posts, 1);
    t->first();
    t->next();
    t->seek("X");
    // first, next and seek each run beforeScroll once, the failed seek included.
    EXPECT_EQ(scrolls, 3);
}

TEST_F(TableTest, MasterDetailFollowsTheMaster)
{
    const QString bcPath = dir.file("ARTBC.DBF");
    Table::createTable(
        bcPath, { field("ARNR", 'C', 10), field("BARCODE", 'C', 13) }, { { "ARNR", "ARNR", "", false } });
    Table bc("ArtBCTable");
    bc.setDatabaseName(dir.path());
    bc.setTableName("ARTBC.DBF");
    bc.setIndexName("ARNR");
    bc.open();
    for (auto [a, b] :
        { std::pair { "100", "4000000000011" }, { "200", "4000000000028" }, { "100", "4000000000035" } }) {
        bc.append();
        bc.setString("ARNR", a);
        bc.setString("BARCODE", b);
        bc.post();
    }
    auto art = openTable("ARNR");
    fillStandard(*art);
    // bc is limited to the records whose ARNR key equals the ARNR of the current master record,
    // and it follows each master move.
    bc.setMaster(art.get(), "ARNR");
    art->first(); // 100
    EXPECT_EQ(column(bc, "BARCODE"), QStringList({ "4000000000011", "4000000000035" }));
    art->next(); // 150
    EXPECT_TRUE(bc.isEmpty());
    art->next(); // 200
    EXPECT_EQ(column(bc, "BARCODE"), QStringList({ "4000000000028" }));
    // Without a master all three barcodes show again.
    bc.setMaster(nullptr, QString());
    EXPECT_EQ(column(bc, "BARCODE").size(), 3);
}

TEST_F(TableTest, TwoCursorsSeeEachOthersAppendsAndEdits)
{
    auto a = openTable("ARNR");
    auto b = openTable("ARNR");
    fill(*a, { { "100", "Hammer", "WZ", 12.0, QDate(), true } });
    // b sees a's append only after refresh.
    b->refresh();
    ASSERT_TRUE(b->seek("100"));
    a->first();
    a->edit();
    // a's edit holds the record, so b's edit of the same record throws.
    EXPECT_THROW(b->edit(), XBaseError); // record locked by the other cursor
    a->setString("BEZ", "Fäustel");
    a->post();
    b->refresh();
    EXPECT_EQ(b->asString("BEZ").trimmed(), QString::fromUtf8("Fäustel"));
    b->edit();
    b->setString("ARNR", "050");
    b->post();
    // a's walk starts from first() and so sees b's edit and b's append.
    fill(*b, { { "075", "Meißel", "WZ", 3.0, QDate(), true } });
    EXPECT_EQ(column(*a), QStringList({ "050", "075" }));
}

// A record held without an edit (a claim): other users' edits and claims meet it until its
// holder lets it go, its holder's own edit of it works and lets it go with the post.
TEST_F(TableTest, ARecordHeldWithoutAnEditIsAClaimOthersMeet)
{
    auto a = openTable("ARNR");
    auto b = openTable("ARNR");
    fill(
        *a, { { "100", "Hammer", "WZ", 12.0, QDate(), true }, { "200", "Zange", "WZ", 8.0, QDate(), true } });
    b->refresh();
    ASSERT_TRUE(a->seek("100"));
    const std::uint32_t r = a->recNo();
    // tryLockRecord holds a record without starting an edit.
    ASSERT_TRUE(a->tryLockRecord(r));
    ASSERT_TRUE(b->seek("100"));
    EXPECT_FALSE(b->tryLockRecord(r));
    try {
        b->edit();
        ADD_FAILURE() << "edit of a claimed record";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
    }
    ASSERT_TRUE(b->seek("200"));
    EXPECT_TRUE(b->tryLockRecord(b->recNo())) << "a claim holds its record only";
    b->unlockRecord(b->recNo());
    a->unlockRecord(r);
    EXPECT_TRUE(b->tryLockRecord(r));
    b->unlockRecord(r);

    // The holder edits its claimed record; the post lets the claim go.
    ASSERT_TRUE(a->tryLockRecord(r));
    ASSERT_TRUE(a->seek("100"));
    a->edit();
    // Releasing the claim does not release the record, because the edit holds a lock of its own
    // until the post.
    a->unlockRecord(r); // the edit's lock stays
    EXPECT_FALSE(b->tryLockRecord(r));
    a->setString("BEZ", "Fäustel");
    a->post();
    EXPECT_TRUE(b->tryLockRecord(r));
    b->unlockRecord(r);
    // The table holds two records, so record numbers 0 and 3 throw.
    EXPECT_THROW(a->tryLockRecord(0), XBaseError);
    EXPECT_THROW(a->tryLockRecord(3), XBaseError);
}

TEST_F(TableTest, CursorStepsOnWhileAnotherChangesKeysUnderIt)
{
    auto a = openTable("ARNR");
    auto b = openTable("ARNR");
    fillStandard(*a);
    b->refresh();
    a->first(); // 100
    ASSERT_TRUE(b->seek("100"));
    b->edit();
    b->setString("ARNR", "050"); // moves before the cursor of a
    b->post();
    ASSERT_TRUE(b->seek("200"));
    b->edit();
    b->setString("ARNR", "999");
    b->post();
    int steps = 0;
    // The bound of 20 ends the loop should the cursor ever go back to the start.
    for (a->next(); !a->eof() && steps < 20; a->next())
        ++steps;
    EXPECT_EQ(steps, 4); // 150, 200 (read afresh as 999), 250, 300: never back to the start
    EXPECT_EQ(column(*a), QStringList({ "050", "150", "250", "300", "999" })); // first() takes the changes
}

TEST_F(TableTest, DamagedOrForeignIndexIsRebuilt)
{
    {
        auto t = openTable("ARNR");
        fillStandard(*t);
    }
    // Both a foreign file and an empty one are rebuilt at open into the right ARNR order.
    for (const QByteArray& garbage : { QByteArray("not an index at all"), QByteArray() }) {
        QFile f(dir.file("ARTIKEL.NSX"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(garbage);
        f.close();
        auto t = openTable("ARNR");
        EXPECT_EQ(column(*t), QStringList({ "100", "150", "200", "250", "300" }));
    }
    QFile::remove(dir.file("ARTIKEL.NSX"));
    // Without an index file, opening rebuilds it; APFEL (200) comes first in ARBEZ.
    auto t = openTable("ARBEZ");
    EXPECT_EQ(column(*t).front(), "200");
}

TEST_F(TableTest, IndexBehindTheTableIsRebuilt)
{
    {
        auto t = openTable("ARNR");
        fillStandard(*t);
    }
    // The index is saved before the append, so writing it back leaves it one record behind the
    // table.
    const QByteArray oldIndex = [&] {
        QFile f(dir.file("ARTIKEL.NSX"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        auto t = openTable("ARNR");
        fill(*t, { { "050", "Feile", "WZ", 4.0, QDate(), true } });
    }
    QFile f(dir.file("ARTIKEL.NSX"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(oldIndex); // an index that misses the last append
    f.close();
    auto t = openTable("ARNR");
    EXPECT_EQ(column(*t).front(), "050");
}

// The index file is not flushed to the disk by a commit; the table is. A power loss may
// therefore leave an index of any earlier state beside the table, or one that is ahead of a
// table that lost writes of its own since its last flush: each is found out at open and
// rebuilt, so the tags order the records the table holds.
TEST_F(TableTest, AnIndexOfAnotherStateThanTheTableIsRebuiltAtOpen)
{
    const auto lies = [&](const char* name) {
        QFile f(dir.file(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const auto schreib = [&](const char* name, const QByteArray& inhalt) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(inhalt);
    };
    {
        auto t = openTable("ARNR");
        fillStandard(*t);
    }
    const QByteArray tabelleVorher = lies("ARTIKEL.DBF");
    const QByteArray indexVorher = lies("ARTIKEL.NSX");
    {
        auto t = openTable("ARNR");
        fill(*t, { { "050", "Feile", "WZ", 4.0, QDate(), true } });
        t->first();
        t->edit();
        // Under the ARNR tag, first() is the new record "050".
        t->setString("ARNR", "400"); // "050" moves to the end
        t->post();
        t->commit();
    }
    const QByteArray tabelleNachher = lies("ARTIKEL.DBF");
    const QByteArray indexNachher = lies("ARTIKEL.NSX");
    const QStringList vorher { "100", "150", "200", "250", "300" };
    const QStringList nachher { "100", "150", "200", "250", "300", "400" };
    // Each case pairs a table state with an index state and gives the ARNR order the table's
    // records must have.
    const struct {
        const char* name;
        const QByteArray& tabelle;
        const QByteArray& index;
        const QStringList& soll;
    } faelle[] = {
        { "index behind the table", tabelleNachher, indexVorher, nachher },
        { "index ahead of the table", tabelleVorher, indexNachher, vorher },
        { "index cut inside its log", tabelleNachher, indexNachher.left(indexNachher.size() - 7), nachher },
        { "index cut inside its snapshot", tabelleNachher, indexNachher.left(100), nachher },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreib("ARTIKEL.DBF", f.tabelle);
        schreib("ARTIKEL.NSX", f.index);
        auto t = openTable("ARNR");
        EXPECT_EQ(column(*t), f.soll);
        // A seek of the last key checks that the rebuilt index finds keys as well as walking them.
        ASSERT_TRUE(t->seek(f.soll.back()));
        EXPECT_EQ(t->asString("ARNR").trimmed(), f.soll.back());
    }
}

TEST_F(TableTest, MissingDeclaredTagRebuildsAndUnknownTagIsRefused)
{
    {
        auto t = openTable("ARNR");
        fillStandard(*t);
    }
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("ARTIKEL.DBF");
    auto tags = articleTags();
    // ARGRU is declared but absent from the index file; open builds it, and an OB record, 200,
    // comes first.
    tags.push_back({ "ARGRU", "UPPER(GRU)", "", false });
    t.setTagDefs(tags);
    t.setIndexName("ARGRU");
    t.open();
    EXPECT_EQ(column(t).front(), "200");
    t.close();
    // An index name that no declared tag has makes open throw and leaves the table closed.
    t.setIndexName("NOSUCH");
    EXPECT_THROW(t.open(), XBaseError);
    EXPECT_FALSE(t.active());
    Table bad;
    bad.setDatabaseName(dir.path());
    bad.setTableName("ARTIKEL.DBF");
    // A tag over a field the table lacks is refused at open.
    bad.setTagDefs({ { "BAD", "UPPER(NOFIELD)", "", false } });
    EXPECT_THROW(bad.open(), XBaseError);
}

TEST_F(TableTest, AddTagNeedsExclusiveUse)
{
    auto t = openTable();
    fillStandard(*t);
    // Adding a tag throws while the table is not opened exclusive.
    EXPECT_THROW(t->addTag({ "ARGRU", "UPPER(GRU)", "", false }), XBaseError);
    t->close();
    t->setExclusive(true);
    t->open();
    // Keys are GRU and then BEZ, so "OB" with APFEL (200) is first.
    t->addTag({ "ARGRU", "UPPER(GRU)+UPPER(BEZ)", "", false });
    t->setTag("ARGRU");
    EXPECT_EQ(column(*t).front(), "200");
    // After pack and zap no record is left.
    t->pack();
    t->zap();
    EXPECT_TRUE(t->isEmpty());
    EXPECT_EQ(t->recordCount(), 0u);
}

TEST_F(TableTest, CollationOrdersTheKeys)
{
    WeightTable w {};
    for (int i = 0; i < 256; ++i)
        w[i] = std::uint8_t(i);
    // Move code 0xC4 (Ä in code page 1252) directly behind A.
    for (int c = 'B'; c < 0xC4; ++c)
        w[c] = std::uint8_t(c + 1);
    w[0xC4] = 'B';
    Collation::set(w);
    {
        auto t = openTable("ARBEZ");
        fill(*t,
            { { "1", "BAUM", "", 0, QDate(), true }, { "2", "ÄPFEL", "", 0, QDate(), true },
                { "3", "APFEL", "", 0, QDate(), true } });
        EXPECT_EQ(column(*t), QStringList({ "3", "2", "1" }));
    }
    WeightTable id {};
    for (int i = 0; i < 256; ++i)
        id[i] = std::uint8_t(i);
    Collation::set(id);
    auto t = openTable("ARBEZ"); // built under another collation: rebuilt
    // Under identity weights 0xC4 sorts after 'B': APFEL, BAUM, ÄPFEL, that is records 3, 1, 2.
    // This order requires the index to have been rebuilt.
    EXPECT_EQ(column(*t), QStringList({ "3", "1", "2" }));
}

TEST_F(TableTest, CreateTableReplacesTheOldFiles)
{
    {
        auto t = openTable("ARNR");
        fillStandard(*t);
    }
    // Creating over an existing table leaves it empty.
    Table::createTable(path, articleFields(), articleTags());
    auto t = openTable("ARNR");
    EXPECT_TRUE(t->isEmpty());
    EXPECT_EQ(t->recordCount(), 0u);
}

TEST_F(TableTest, DropTableTakesMemoAndIndexAlongOnlyWhenNobodyUsesIt)
{
    {
        auto t = openTable("ARNR");
        fillStandard(*t);
        // A drop while the table is open throws and keeps every file.
        EXPECT_THROW(dropTable(path), XBaseError);
    }
    ASSERT_TRUE(QFile::exists(dir.file("ARTIKEL.NSX")));
    ASSERT_TRUE(QFile::exists(dir.file("ARTIKEL.SMT")));
    // The lower-case name finds the file, and the drop removes the .NSX index and the .SMT memo
    // with it.
    dropTable(dir.file("artikel.dbf"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(dir.file("ARTIKEL.NSX")));
    EXPECT_FALSE(QFile::exists(dir.file("ARTIKEL.SMT")));
}

} // namespace
