// Another dBASE program (python3-dbf) writes a table with tags: appends, changes a key,
// deletes, packs. Our index never answers from before such a write, whether the table was
// open meanwhile or not.
#include "support/temp_dir.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace xb;

namespace {

// A live record as python3-dbf reports it: 1-based record number, ARNR without trailing blanks,
// and VK.
struct Live {
    std::uint32_t recno;
    QString arnr;
    double vk;
};

std::vector<TagDef> tags()
{
    // Going by expectAgrees: ARNR orders by key ascending, VKDESC by VK descending, and TEUER in
    // ARNR order holds only records with VK above 50.
    return { { "ARNR", "UPPER(ARNR)", "", false }, { "VKDESC", "VK", "", true },
        { "TEUER", "UPPER(ARNR)", "VK > 50", false } };
}

// The live records as python3-dbf reads them: recno|ARNR|VK a line.
const char* kDump = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for i, r in enumerate(t):
    if not dbf.is_deleted(r):
        print('%d|%s|%.2f' % (i + 1, r.arnr.rstrip(), r.vk))
t.close()
)";

std::vector<Live> dump(const QString& path)
{
    QString out, err;
    EXPECT_EQ(vdtest::runPython(QString::fromUtf8(kDump), { path }, &out, &err), 0) << err.toStdString();
    std::vector<Live> rows;
    // Each line is recno|ARNR|VK; enumerate counts from 0, so the script prints i + 1.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList p = line.split(QLatin1Char('|'));
        rows.push_back({ p[0].toUInt(), p[1], p[2].toDouble() });
    }
    return rows;
}

void runForeign(const QString& script, const QString& path)
{
    QString out, err;
    // The script is wrapped to open the table read-write and close it, so the foreign write is
    // finished when this returns.
    ASSERT_EQ(vdtest::runPython(
                  QStringLiteral("import sys, dbf\nt = dbf.Table(sys.argv[1])\nt.open(dbf.READ_WRITE)\n")
                      + script + QStringLiteral("\nt.close()\n"),
                  { path }, &out, &err),
        0)
        << err.toStdString();
}

// Sets the tag and lists the record numbers in the order the tag walks them.
std::vector<std::uint32_t> walk(Table& t, const QString& tag)
{
    t.setTag(tag);
    std::vector<std::uint32_t> order;
    for (t.first(); !t.eof(); t.next())
        order.push_back(t.recNo());
    return order;
}

// Every tag walks the live records in key order, every live key is found on its record and
// the keys in gone are not found.
void expectAgrees(Table& t, const std::vector<Live>& rows, const QStringList& gone)
{
    std::vector<Live> byArnr = rows, byVk = rows, teuer;
    // Stable sorts keep ties in record order, which is the order the tags must give; after the
    // Append case, K050 at 55.5 ties with K015 (15 * 37 % 100 + 0.5 = 55.5), and record 15 must
    // come before record 21.
    std::stable_sort(
        byArnr.begin(), byArnr.end(), [](const Live& a, const Live& b) { return a.arnr < b.arnr; });
    std::stable_sort(byVk.begin(), byVk.end(), [](const Live& a, const Live& b) { return a.vk > b.vk; });
    for (const Live& r : byArnr)
        if (r.vk > 50)
            teuer.push_back(r);
    const auto recnos = [](const std::vector<Live>& v) {
        std::vector<std::uint32_t> n;
        for (const Live& r : v)
            n.push_back(r.recno);
        return n;
    };
    EXPECT_EQ(walk(t, "ARNR"), recnos(byArnr));
    EXPECT_EQ(walk(t, "VKDESC"), recnos(byVk));
    EXPECT_EQ(walk(t, "TEUER"), recnos(teuer));
    t.setTag("ARNR");
    for (const Live& r : rows) {
        // Each live key must be found, and found on the very record python3-dbf reports with the
        // same values.
        ASSERT_TRUE(t.seek(r.arnr)) << r.arnr.toStdString();
        EXPECT_EQ(t.recNo(), r.recno) << r.arnr.toStdString();
        EXPECT_EQ(t.asString("ARNR").trimmed(), r.arnr);
        EXPECT_DOUBLE_EQ(t.asNumber("VK"), r.vk);
    }
    for (const QString& k : gone)
        EXPECT_FALSE(t.seek(k)) << k.toStdString();
}

struct ForeignWrite {
    const char* name;
    const char* script; // python3-dbf, with the table open as t
    QStringList gone; // keys that no longer exist afterwards
};

void PrintTo(const ForeignWrite& w, std::ostream* os)
{
    *os << w.name;
}

// python3-dbf indexes from 0: t[4] is record 5 (K005), t[2] is record 3 (K003), t[10] is record
// 11. After the pack, dump reports the renumbered records.
const ForeignWrite kWrites[] = {
    { "Append", "t.append(('K050', 'Neu', 55.5))", {} },
    { "KeyChanged", "with t[4] as r:\n    r.arnr = 'K905'\n    r.vk = 1.25", { "K005" } },
    { "Deleted", "dbf.delete(t[2])", { "K003" } },
    { "DeletedAndPacked", "dbf.delete(t[2])\ndbf.delete(t[10])\nt.pack()", { "K003", "K011" } },
    { "AppendedThenKeyChanged", "t.append(('K060', 'Neu', 60))\nwith t[0] as r:\n    r.arnr = 'K999'",
        { "K001" } },
};

class ForeignWriteTest : public ::testing::TestWithParam<ForeignWrite> {
protected:
    vdtest::TempDir dir;
    QString path;
    Table t;

    void SetUp() override
    {
        path = dir.file("ARTIKEL.DBF");
        Table::createTable(
            path, { field("ARNR", 'C', 10), field("BEZ", 'C', 20), field("VK", 'N', 10, 2) }, tags());
        t.setDatabaseName(dir.path());
        t.setTableName("ARTIKEL.DBF");
        t.setTagDefs(tags());
        t.setIndexName("ARNR");
        t.open();
        for (int i = 1; i <= 20; ++i) {
            t.append();
            t.setString("ARNR", QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')));
            t.setString("BEZ", QStringLiteral("Artikel %1").arg(i));
            // VK is i * 37 % 100 + 0.5, e.g. i = 3 gives 11.5; the 20 values are all different.
            t.setNumber("VK", (i * 37 % 100) + 0.5);
            t.post();
        }
    }
};

TEST_P(ForeignWriteTest, SeenByAnOpenTable)
{
    // Checked once before the foreign write, so the table has read its index while open.
    expectAgrees(t, dump(path), {});
    runForeign(QString::fromUtf8(GetParam().script), path);
    expectAgrees(t, dump(path), GetParam().gone);
    // Our own writes after theirs keep the index right.
    t.append();
    t.setString("ARNR", "K070");
    t.setNumber("VK", 70);
    t.post();
    expectAgrees(t, dump(path), GetParam().gone);
}

TEST_P(ForeignWriteTest, SeenAtTheNextOpen)
{
    // Closed while the other program writes, so the write is only met when the table opens again.
    t.close();
    runForeign(QString::fromUtf8(GetParam().script), path);
    t.open();
    expectAgrees(t, dump(path), GetParam().gone);
}

TEST_P(ForeignWriteTest, SeenByASecondUserAfterTheFirstCaughtUp)
{
    Table other;
    other.setDatabaseName(dir.path());
    other.setTableName("ARTIKEL.DBF");
    other.setTagDefs(tags());
    other.setIndexName("ARNR");
    // The second user opens before the foreign write and does not refresh; it must still agree
    // once t has caught up.
    other.open();
    runForeign(QString::fromUtf8(GetParam().script), path);
    t.refresh(); // rebuilds the index file
    expectAgrees(t, dump(path), GetParam().gone);
    expectAgrees(other, dump(path), GetParam().gone);
}

INSTANTIATE_TEST_SUITE_P(Python3Dbf, ForeignWriteTest, ::testing::ValuesIn(kWrites),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
