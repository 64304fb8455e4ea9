// Another program shortens a table while our Table has it open: the next refresh, seek or
// read reports a damaged table, never a crash (a mapped page that the file lost raises
// SIGBUS when touched).
//
// Each case runs the Table in a child process, so that a crash shows as a failed case and
// not as a dead test program; the shortening is done by a process of its own.
#include "dbf_test_helpers.h"
#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace xb;

namespace {

enum Outcome { kCorrupt = 0, kNoError = 2, kOtherError = 3 };

std::unique_ptr<Table> openArticles(const QString& folder, bool withTag)
{
    auto t = std::make_unique<Table>();
    t->setDatabaseName(folder);
    t->setTableName("ART.DBF");
    if (withTag) {
        t->setTagDefs({ { "NR", "STR(NR,8)", "", false } });
        t->setIndexName("NR");
    }
    t->open();
    return t;
}

void makeArticles(const QString& folder, bool withTag)
{
    const QString path = QDir(folder).filePath("ART.DBF");
    Table::createTable(path, { field("NR", 'N', 8), field("NAME", 'C', 20) },
        withTag ? std::vector<TagDef> { { "NR", "STR(NR,8)", "", false } } : std::vector<TagDef> {});
    auto t = openArticles(folder, withTag);
    for (int i = 1; i <= 200; ++i) {
        t->append();
        t->setNumber("NR", i);
        t->setString("NAME", QStringLiteral("Artikel %1").arg(i));
        t->post();
    }
}

struct Case {
    const char* name;
    qint64 size; // the table file is shortened to this many bytes
    bool withTag; // the table has an index tag (seeks go through it)
    std::function<void(Table&)> step; // what our Table does next
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class TableTruncated : public ::testing::TestWithParam<Case> { };

TEST_P(TableTruncated, TheNextStepReportsADamagedTable)
{
    const Case& c = GetParam();
    vdtest::TempDir dir;
    makeArticles(dir.path(), c.withTag);
    const QString path = dir.file("ART.DBF");
    const int rc = dbftest::inChild([&] {
        auto t = openArticles(dir.path(), c.withTag);
        // The header was looked at since open (a refresh and a seek), as a till does.
        t->refresh();
        if (c.withTag && !t->seek(QStringLiteral("%1").arg(100, 8)))
            return 9;
        if (dbftest::inChild([&] {
                dbftest::truncateFile(path, c.size);
                return 0;
            })
            != 0)
            return 8;
        // A till's next step comes later than the shortening. A seek within the same tick
        // of the clock by which the table file's stamp is looked at may still answer from
        // the records read before (record 150 shares its cache page with record 100).
        dbftest::waitForNextStampTick();
        try {
            c.step(*t);
        } catch (const XBaseError& e) {
            if (e.kind() != ErrorKind::Corrupt || e.table() != QStringLiteral("ART.DBF")) {
                std::fprintf(stderr, "%s\n", e.what());
                return int(kOtherError);
            }
            return int(kCorrupt);
        }
        return int(kNoError);
    });
    ASSERT_NE(rc, 128 + SIGBUS) << "the Table crashed on the shortened file";
    EXPECT_EQ(rc, int(kCorrupt));
}

const auto refresh = [](Table& t) { t.refresh(); };
const auto seek = [](Table& t) { t.seek(QStringLiteral("%1").arg(150, 8)); };
const auto first = [](Table& t) { t.first(); };

INSTANTIATE_TEST_SUITE_P(Cases, TableTruncated,
    ::testing::Values(Case { "EmptiedThenRefresh", 0, false, refresh },
        Case { "EmptiedThenSeek", 0, true, seek }, Case { "EmptiedThenFirst", 0, true, first },
        Case { "InsideTheHeaderThenRefresh", 10, false, refresh },
        Case { "InsideTheHeaderThenSeek", 10, true, seek },
        Case { "RecordsCutThenRefresh", 200, false, refresh },
        Case { "RecordsCutThenSeek", 200, true, seek }),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
