/*
 * Tests a Qt item model over an xbase Table: each test starts from a 250-record table with a NAME
 * tag, builds a TableModel on it and reads rows only after fetchMore, fetchEarlier or a reload
 * loads them. The tests check that the rows follow the table's tag and filter and load in pages
 * from the start or around a given record. They also check that edits made through the model land
 * in the table and that headers and number formats come out as set. Reading rows leaves the
 * Table's own cursor on the record it stood on.
 */
#include "support/temp_dir.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace xb;

namespace {

class TableModelTest : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    Table t { "tabTest" };

    void SetUp() override
    {
        // Creates T.DBF with one tag, NAME, keyed on UPPER(NAME); the file must exist before the
        // fixture's Table opens it.
        Table::createTable(dir.file("T.DBF"),
            { field("NR", 'N', 6), field("NAME", 'C', 10), field("DATUM", 'D', 8) },
            { { "NAME", "UPPER(NAME)", "", false } });
        t.setDatabaseName(dir.path());
        t.setTableName("T.DBF");
        t.open();
        for (int i = 1; i <= 250; ++i) {
            t.append();
            t.setNumber("NR", i);
            // NAME runs backwards against NR: record 1 gets N999 and record 250 gets N750, so in
            // NAME tag order record 250 comes first.
            t.setString("NAME", QStringLiteral("N%1").arg(1000 - i));
            t.setDate("DATUM", QDate(2024, 1, 1).addDays(i));
            t.post();
        }
        t.first();
    }
};

TEST_F(TableModelTest, PagesThroughTheViewWithoutMovingTheCursor)
{
    t.setTag("NAME");
    // The cursor is put on record 42 so the end of the test can show that loading rows left it
    // there.
    t.goTo(42);
    {
        TableModel paged(t, { "NAME" });
        // A new model holds no rows until something fetches; the first fetchMore loads 100 rows.
        EXPECT_EQ(paged.rowCount(), 0);
        ASSERT_TRUE(paged.canFetchMore({}));
        paged.fetchMore({});
        EXPECT_EQ(paged.rowCount(), 100);
    }
    TableModel m(t, { "NAME", "NR", "DATUM" });
    // In fatal mode the tester stops the test on any breach of the item model contract while rows
    // are fetched.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Fetch until the model reports nothing more: the 250 records take three pages of at most 100.
    while (m.canFetchMore({}))
        m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 250);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "N750"); // tag order
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "250");
    // Dates show as dd.MM.yyyy; row 0 is record 250, dated 250 days after 2024-01-01.
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QDate(2024, 1, 1).addDays(250).toString("dd.MM.yyyy"));
    // With Qt::UserRole the header gives the field name rather than the title shown.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::UserRole).toString(), "NR");
    EXPECT_EQ(t.recNo(), 42u); // the cursor did not move
}

TEST_F(TableModelTest, FollowsFilterAfterReloadAndEditsThroughTheTable)
{
    // The filter leaves records 1 to 3, so one fetch loads every row.
    t.setFilter("NR <= 3");
    t.setFiltered(true);
    TableModel m(t, { "NR", "NAME" });
    {
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.fetchMore({});
        EXPECT_EQ(m.rowCount(), 3);
        m.setEditable(true);
        // Row 1, column 1 is the NAME of the second record passing the filter. setData writes it
        // through the table, and the table's current record then holds the new name.
        ASSERT_TRUE(m.setData(m.index(1, 1), "Zwei"));
        EXPECT_EQ(t.asString("NAME").trimmed(), "Zwei");
    }
    // Once the filter is off, reload starts the rows over and paging reaches all 250 records.
    t.setFiltered(false);
    m.reload(); // (Qt 6.4's model tester fetches inside a reset, so it watches the first phase only)
    while (m.canFetchMore({}))
        m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 250);
}

} // namespace

namespace {

// The records of the model's rows.
std::vector<std::uint32_t> Saetze(const TableModel& m)
{
    std::vector<std::uint32_t> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.recnoAt(r));
    return out;
}

// The record numbers of the whole view, in order, by walking the cursor.
std::vector<std::uint32_t> Blick(Table& t)
{
    std::vector<std::uint32_t> out;
    // isEmpty is checked first so that an empty view yields no record number.
    for (t.first(); !t.isEmpty() && !t.eof(); t.next())
        out.push_back(t.recNo());
    return out;
}

} // namespace

// A grid that follows the cursor loads the rows around its record, in record and in tag
// order, with a condition hiding records, and pages on from there both ways.
TEST_F(TableModelTest, LoadsAroundARecordAndPagesBothWays)
{
    // One case of the loop: a tag name and a filter, where an empty string means record order or
    // no filter.
    struct Fall {
        const char* tag;
        const char* filter;
    };
    // Three views: record order, NAME tag order, and NAME order with records 3, 124 and 126
    // hidden.
    for (const Fall& f : { Fall { "", "" }, Fall { "NAME", "" },
             Fall { "NAME", "NR <> 3 .AND. NR <> 124 .AND. NR <> 126" } }) {
        SCOPED_TRACE(std::string(f.tag) + "|" + f.filter);
        t.setTag(f.tag);
        if (*f.filter) {
            t.setFilter(f.filter);
            t.setFiltered(true);
        } else {
            t.setFiltered(false);
        }
        // alle is the whole view in order. For 250 records mitte is 125; with the three hidden it
        // is 247 / 2 = 123.
        const std::vector<std::uint32_t> alle = Blick(t);
        const std::size_t mitte = alle.size() / 2;
        t.goTo(alle[mitte]);
        TableModel m(t, { "NAME" });
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // reloadAround loads 5 rows before the record, the record itself and the following page,
        // and returns the record's row. That row is 5 here.
        const int zeile = m.reloadAround(alle[mitte], 5);
        ASSERT_EQ(zeile, 5);
        EXPECT_EQ(m.recnoAt(zeile), alle[mitte]);
        EXPECT_TRUE(m.canFetchEarlier());
        // The loaded rows are alle[mitte-5] up to alle[mitte+100]: 106 rows, for 250 records the
        // entries 120 to 225.
        std::vector<std::uint32_t> erwartet(alle.begin() + long(mitte) - 5, alle.begin() + long(mitte) + 101);
        EXPECT_EQ(Saetze(m), erwartet);
        // Paging backwards until nothing is earlier, then forwards until nothing is more, must
        // give exactly the whole view with nothing doubled.
        while (m.canFetchEarlier())
            m.fetchEarlier();
        while (m.canFetchMore({}))
            m.fetchMore({});
        EXPECT_EQ(Saetze(m), alle);
        EXPECT_EQ(t.recNo(), alle[mitte]); // the cursor did not move
        // Around the first record nothing comes before it.
        EXPECT_EQ(m.reloadAround(alle.front(), 5), 0);
        EXPECT_FALSE(m.canFetchEarlier());
        EXPECT_TRUE(t.scanBefore(alle.front(), 3).empty());
    }
    // A record outside the view: the model loads from the start.
    t.setTag("");
    t.setFilter("NR <> 7");
    t.setFiltered(true);
    TableModel m(t, { "NAME" });
    // Record 7 is hidden by the filter, so reloadAround finds no row for it and returns -1.
    EXPECT_EQ(m.reloadAround(7, 5), -1);
    EXPECT_TRUE(t.scanBefore(7, 3).empty());
}

TEST_F(TableModelTest, ShowsTheGivenTitlesAndKeepsTheFieldNames)
{
    TableModel m(t, { "NR", "NAME" });
    // One title for two columns: column 0 shows the title and column 1 falls back to its field
    // name. UserRole keeps the field name in both.
    m.setTitles({ "Nummer" });
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Nummer");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::UserRole).toString(), "NR");
    t.setTag("");
    t.goTo(1);
    t.edit();
    t.setNumber("NR", 24001);
    t.post();
    m.reload();
    m.fetchMore({});
    // By default the whole number 24001 shows as "24.001". setPlainWholeNumbers(true) drops the
    // separator at the next read, without a reload.
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "24.001");
    m.setPlainWholeNumbers(true);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "24001");
}
