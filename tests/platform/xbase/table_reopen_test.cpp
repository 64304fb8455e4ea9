// A table closed and opened again in the same process reads what the file holds now: the
// mapping of its records that the process keeps after a close shows another program's
// writes made meanwhile, is not used for a file that was replaced, and holds no file that
// was removed.
#include "dbf_test_helpers.h"
#include "support/temp_dir.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>

using namespace xb;

namespace {

constexpr int kRecords = 200;

std::unique_ptr<Table> openArticles(const QString& folder, const QString& name = QStringLiteral("ART.DBF"))
{
    auto t = std::make_unique<Table>();
    t->setDatabaseName(folder);
    t->setTableName(name);
    t->setTagDefs({ { "NR", "STR(NR,8)", "", false } });
    t->setIndexName("NR");
    t->open();
    return t;
}

void makeArticles(
    const QString& folder, const QString& prefix, const QString& name = QStringLiteral("ART.DBF"))
{
    Table::createTable(QDir(folder).filePath(name), { field("NR", 'N', 8), field("NAME", 'C', 20) },
        { { "NR", "STR(NR,8)", "", false } });
    auto t = openArticles(folder, name);
    for (int i = 1; i <= kRecords; ++i) {
        t->append();
        t->setNumber("NR", i);
        t->setString("NAME", QStringLiteral("%1 %2").arg(prefix).arg(i));
        t->post();
    }
}

// The NAME of every record, in the tag's order.
QStringList names(Table& t)
{
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << t.asString("NAME").trimmed();
    return out;
}

QStringList expected(const QString& prefix)
{
    QStringList out;
    for (int i = 1; i <= kRecords; ++i)
        out << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return out;
}

// Lines of this process's memory map that name the file.
int mappingsOf(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(QFile::encodeName(path)))
            ++n;
    return n;
}

// Opens, reads every record and closes: the file's records were read through its mapping.
void readOnce(const QString& folder, const QString& prefix, const QString& name = QStringLiteral("ART.DBF"))
{
    auto t = openArticles(folder, name);
    ASSERT_EQ(names(*t), expected(prefix));
}

TEST(TableReopen, SeesBytesAnotherProgramWroteInPlaceWhileItWasClosed)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    readOnce(dir.path(), "Alt");
    // Another program rewrites the file in place (same file): shortened to its header, then
    // written again with every name changed.
    const QString path = dir.file("ART.DBF");
    QByteArray bytes = dbftest::readFile(path);
    bytes.replace("Alt ", "Neu ");
    dbftest::truncateFile(path, 32);
    dbftest::patchFile(path, 0, bytes);
    auto t = openArticles(dir.path());
    EXPECT_EQ(names(*t), expected("Neu"));
}

TEST(TableReopen, ReadsTheNewFileWhenTheTableWasReplacedWhileClosed)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    readOnce(dir.path(), "Alt");
    // Another program writes the table anew beside it and renames it over the old one.
    QDir(dir.path()).mkdir("neu");
    makeArticles(dir.file("neu"), "Neu");
    for (const QString& f : { QStringLiteral("ART.DBF"), QStringLiteral("ART.NSX") }) {
        ASSERT_EQ(::rename(QFile::encodeName(dir.file("neu/" + f)).constData(),
                      QFile::encodeName(dir.file(f)).constData()),
            0);
    }
    auto t = openArticles(dir.path());
    EXPECT_EQ(names(*t), expected("Neu"));
}

TEST(TableReopen, AFileShortenedWhileClosedOpensWithTheRecordsItStillHolds)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    const QString path = dir.file("ART.DBF");
    // In a child: a read past the file's end through a kept mapping would end it by SIGBUS.
    const int rc = dbftest::inChild([&] {
        {
            auto t = openArticles(dir.path());
            if (names(*t) != expected("Alt"))
                return 9;
        }
        // Cut to the first 100 records, as a torn rewrite by another program leaves it (the
        // header still counts 200): an open counts the whole records there are.
        const qint64 size = QFileInfo(path).size();
        dbftest::truncateFile(path, size - 1 - 100 * 29);
        auto t = openArticles(dir.path());
        return names(*t) == expected("Alt").mid(0, 100) ? 0 : 2;
    });
    ASSERT_NE(rc, 128 + SIGBUS) << "the Table crashed on the shortened file";
    EXPECT_EQ(rc, 0);
}

TEST(TableReopen, AClosedTableHoldsNoLockOfItsUse)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    readOnce(dir.path(), "Alt");
    // Another process, then this one, takes the table for itself at once.
    EXPECT_EQ(dbftest::inChild([&] {
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("ART.DBF");
        t.setExclusive(true);
        t.open();
        return t.recordCount() == std::uint32_t(kRecords) ? 0 : 2;
    }),
        0);
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("ART.DBF");
    t.setExclusive(true);
    EXPECT_NO_THROW(t.open());
}

TEST(TableReopen, AClosedTableThatIsRemovedHoldsNoMappingOfIt)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    const QString path = dir.file("ART.DBF");
    readOnce(dir.path(), "Alt");
    EXPECT_GE(mappingsOf(path), 1) << "the closed table's mapping is kept for its next open";
    io::fileSystem().remove(path, "ART.DBF");
    EXPECT_EQ(mappingsOf(path), 0) << "a removed table's space must not stay held";
}

TEST(TableReopen, ATableRemovedByAnotherProgramWhileOpenIsNotKeptAtClose)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    const QString path = dir.file("ART.DBF");
    {
        auto t = openArticles(dir.path());
        ASSERT_EQ(names(*t), expected("Alt"));
        ASSERT_TRUE(QFile::remove(path));
    }
    EXPECT_EQ(mappingsOf(path), 0);
}

TEST(TableReopen, ATableRemovedByAnotherProgramAfterItsCloseIsLetGoAtTheNextClose)
{
    vdtest::TempDir dir;
    makeArticles(dir.path(), "Alt");
    makeArticles(dir.path(), "Anderer", "B.DBF");
    const QString path = dir.file("ART.DBF");
    readOnce(dir.path(), "Alt");
    ASSERT_GE(mappingsOf(path), 1);
    ASSERT_TRUE(QFile::remove(path));
    readOnce(dir.path(), "Anderer", "B.DBF");
    EXPECT_EQ(mappingsOf(path), 0) << "the removed file's space must not stay held";
}

TEST(TableReopen, OnlyAFewClosedTablesStayMapped)
{
    vdtest::TempDir dir;
    constexpr int kTables = 40;
    for (int i = 0; i < kTables; ++i) {
        const QString name = QStringLiteral("T%1.DBF").arg(i);
        makeArticles(dir.path(), "Alt", name);
        readOnce(dir.path(), "Alt", name);
    }
    int mapped = 0;
    for (int i = 0; i < kTables; ++i)
        mapped += mappingsOf(dir.file(QStringLiteral("T%1.DBF").arg(i))) > 0 ? 1 : 0;
    EXPECT_GT(mapped, 0);
    EXPECT_LE(mapped, 16);
}

} // namespace
