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
    Table t{"tabTest"};

    void SetUp() override
    {
        Table::createTable(dir.file("T.DBF"), {field("NR", 'N', 6), field("NAME", 'C', 10), field("DATUM", 'D', 8)},
                           {{"NAME", "UPPER(NAME)", "", false}});
        t.setDatabaseName(dir.path());
        t.setTableName("T.DBF");
        t.open();
        for (int i = 1; i <= 250; ++i) {
            t.append();
            t.setNumber("NR", i);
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
    t.goTo(42);
    {
        TableModel paged(t, {"NAME"});
        EXPECT_EQ(paged.rowCount(), 0);
        ASSERT_TRUE(paged.canFetchMore({}));
        paged.fetchMore({});
        EXPECT_EQ(paged.rowCount(), 100);
    }
    TableModel m(t, {"NAME", "NR", "DATUM"});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    while (m.canFetchMore({}))
        m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 250);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "N750"); // tag order
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "250");
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QDate(2024, 1, 1).addDays(250).toString("dd.MM.yyyy"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::UserRole).toString(), "NR");
    EXPECT_EQ(t.recNo(), 42u); // the cursor did not move
}

TEST_F(TableModelTest, FollowsFilterAfterReloadAndEditsThroughTheTable)
{
    t.setFilter("NR <= 3");
    t.setFiltered(true);
    TableModel m(t, {"NR", "NAME"});
    {
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.fetchMore({});
        EXPECT_EQ(m.rowCount(), 3);
        m.setEditable(true);
        ASSERT_TRUE(m.setData(m.index(1, 1), "Zwei"));
        EXPECT_EQ(t.asString("NAME").trimmed(), "Zwei");
    }
    t.setFiltered(false);
    m.reload(); // (Qt 6.4's model tester fetches inside a reset, so it watches the first phase only)
    while (m.canFetchMore({}))
        m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 250);
}

} // namespace
