// The bulk append of a table opened exclusive: records gathered in memory and visible to the
// cursor, written in runs (memo file synced before the records, the header after them), tags
// and memos right afterwards; and several tags added in one pass.
#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

using namespace xb;

namespace {

// Forwards to the real file system and logs every write and sync of the table's files.
class Protokoll : public io::FileSystem {
public:
    struct Eintrag {
        QString datei; // file name without the folder, upper-case
        bool sync;
        std::int64_t off;
        std::size_t n;
    };
    std::vector<Eintrag> log;

    std::unique_ptr<io::File> open(
        const QString& path, const QString& label, bool create, bool truncate) override
    {
        return std::make_unique<Datei>(*this, QFileInfo(path).fileName().toUpper(),
            io::posixFileSystem().open(path, label, create, truncate));
    }
    void rename(const QString& from, const QString& to, const QString& label) override
    {
        io::posixFileSystem().rename(from, to, label);
    }
    void remove(const QString& path, const QString& label) override
    {
        io::posixFileSystem().remove(path, label);
    }
    void syncFolder(const QString& folder, const QString& label) override
    {
        io::posixFileSystem().syncFolder(folder, label);
    }

private:
    struct Datei : io::File {
        Protokoll& p;
        QString name;
        std::unique_ptr<io::File> f;
        Datei(Protokoll& p, QString name, std::unique_ptr<io::File> f)
            : p(p)
            , name(std::move(name))
            , f(std::move(f))
        {
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override { return f->read(buf, n, off); }
        void write(const void* buf, std::size_t n, std::int64_t off) override
        {
            p.log.push_back({ name, false, off, n });
            f->write(buf, n, off);
        }
        std::int64_t size() override { return f->size(); }
        void truncate(std::int64_t size) override { f->truncate(size); }
        void sync() override
        {
            p.log.push_back({ name, true, 0, 0 });
            f->sync();
        }
        bool tryLock(std::int64_t off, io::LockType type) override { return f->tryLock(off, type); }
        void lock(std::int64_t off, io::LockType type) override { f->lock(off, type); }
        void unlock(std::int64_t off) override { f->unlock(off); }
        const QString& label() const override { return f->label(); }
        // No mapping: every write of the header goes through write(), where the log sees it.
    };
};

struct FileSystemInUse {
    explicit FileSystemInUse(io::FileSystem& fs) { io::setFileSystem(&fs); }
    ~FileSystemInUse() { io::setFileSystem(nullptr); }
};

FieldList felder(int breite)
{
    return { field("NR", 'N', 8), field("NAME", 'C', breite), field("TEXT", 'M', 10) };
}

std::vector<TagDef> tags()
{
    return { { "NR", "STR(NR,8)", "", false }, { "NAME", "UPPER(NAME)", "", false } };
}

QString name(int i)
{
    return QStringLiteral("Satz %1").arg(i, 6, 10, QLatin1Char('0'));
}
QString memo(int i)
{
    return QStringLiteral("Notiz zu Satz %1").arg(i).repeated(1 + i % 3);
}

void oeffne(Table& t, const QString& path, bool exklusiv)
{
    t.setTableName(path);
    t.setTagDefs(tags());
    t.setExclusive(exklusiv);
    t.open();
}

void anhaengen(Table& t, int von, int bis)
{
    for (int i = von; i <= bis; ++i) {
        t.append();
        t.setNumber("NR", i);
        t.setString("NAME", name(i));
        t.setMemoText("TEXT", memo(i));
        t.post();
    }
}

// Every record 1..n is there in order with its memo, and both tags find it.
void erwarteAlle(Table& t, int n)
{
    ASSERT_EQ(t.recordCount(), std::uint32_t(n));
    t.setTag(QString());
    int i = 0;
    for (t.first(); !t.eof(); t.next()) {
        ++i;
        ASSERT_EQ(t.asNumber("NR"), i);
        ASSERT_EQ(t.asString("NAME").trimmed(), name(i));
        ASSERT_EQ(t.memoText("TEXT"), memo(i));
    }
    EXPECT_EQ(i, n);
    for (int k : { 1, n / 2, n }) {
        t.setTag("NAME");
        ASSERT_TRUE(t.seek(name(k).toUpper())) << k;
        EXPECT_EQ(t.asNumber("NR"), k);
        t.setTag("NR");
        ASSERT_TRUE(t.seek(QStringLiteral("%1").arg(k, 8))) << k;
        EXPECT_EQ(t.asString("NAME").trimmed(), name(k));
    }
    EXPECT_TRUE(t.lostMemoBlocks().empty());
}

class BulkAppend : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    QString path = dir.file("BULK.DBF");
};

TEST_F(BulkAppend, GathersTheRecordsForTheCursorAndWritesThemOnceWithTheirMemosFirst)
{
    Table::createTable(path, felder(20), tags());
    Protokoll fs;
    {
        FileSystemInUse aktiv(fs);
        Table t;
        oeffne(t, path, true);
        anhaengen(t, 1, 2);
        t.commit();
        fs.log.clear();
        t.beginBulkAppend();
        anhaengen(t, 3, 2000);
        // The cursor, the tags and the memos see the gathered records, and an edit of one
        // of them goes with it to the disk.
        t.setTag("NAME");
        ASSERT_TRUE(t.seek(name(1500).toUpper()));
        EXPECT_EQ(t.memoText("TEXT"), memo(1500));
        t.edit();
        t.setString("NAME", name(1500));
        t.post();
        EXPECT_EQ(t.recordCount(), 2000u);
        for (const auto& e : fs.log)
            EXPECT_NE(e.datei, QStringLiteral("BULK.DBF"))
                << "a record was written before the end of the bulk";
        t.endBulkAppend();
        erwarteAlle(t, 2000);
    }
    // The table file: one write of the records and the end mark, then one of the header,
    // then its sync; the memo file synced after its last write and before the records.
    std::vector<const Protokoll::Eintrag*> tabelle;
    int letzterMemo = -1, memoSync = -1, ersterTabelle = -1;
    for (int i = 0; i < int(fs.log.size()); ++i) {
        const auto& e = fs.log[std::size_t(i)];
        if (e.datei == QLatin1String("BULK.SMT")) {
            if (ersterTabelle >= 0)
                continue; // the commit at the end
            if (e.sync)
                memoSync = i;
            else
                letzterMemo = i;
        } else if (e.datei == QLatin1String("BULK.DBF")) {
            tabelle.push_back(&e);
            if (ersterTabelle < 0)
                ersterTabelle = i;
        }
    }
    ASSERT_EQ(tabelle.size(), 3u);
    EXPECT_FALSE(tabelle[0]->sync);
    EXPECT_GT(tabelle[0]->off, 0);
    EXPECT_EQ(tabelle[0]->n, std::size_t(1998) * std::size_t(1 + 8 + 20 + 10) + 1);
    EXPECT_FALSE(tabelle[1]->sync);
    EXPECT_EQ(tabelle[1]->off, 0);
    EXPECT_TRUE(tabelle[2]->sync);
    EXPECT_GT(memoSync, letzterMemo);
    EXPECT_LT(memoSync, ersterTabelle);

    Table t;
    oeffne(t, path, false);
    erwarteAlle(t, 2000);
}

// Records of some megabytes go in runs: each run's records after a sync of the memo file,
// the header after them, so that the file holds whole counted runs at every write.
TEST_F(BulkAppend, WritesLongAppendsInRunsEachAfterTheMemosAndBeforeItsCount)
{
    Table::createTable(path, felder(250), tags());
    Protokoll fs;
    constexpr int kSaetze = 80000; // some 21 MB of records: three runs
    const std::int64_t satz = 1 + 8 + 250 + 10;
    {
        FileSystemInUse aktiv(fs);
        Table t;
        oeffne(t, path, true);
        t.beginBulkAppend();
        anhaengen(t, 1, kSaetze);
        t.endBulkAppend();
    }
    bool memoOffen = false; // a memo written and not yet synced
    std::int64_t ende = -1; // where the records written so far end
    std::int64_t kopf = 0;
    int laeufe = 0;
    for (const auto& e : fs.log) {
        if (e.datei == QLatin1String("BULK.SMT")) {
            memoOffen = !e.sync;
            continue;
        }
        if (e.datei != QLatin1String("BULK.DBF") || e.sync)
            continue;
        if (e.off == 0) {
            ++kopf;
            continue;
        }
        EXPECT_FALSE(memoOffen) << "records written before the memos they point at were synced";
        EXPECT_EQ(kopf, laeufe) << "run " << laeufe << " without its header";
        EXPECT_TRUE(ende < 0 || e.off == ende - 1) << "a run that does not follow the one before";
        EXPECT_EQ((std::int64_t(e.n) - 1) % satz, 0);
        ende = e.off + std::int64_t(e.n);
        ++laeufe;
    }
    EXPECT_EQ(laeufe, 3);
    EXPECT_EQ(kopf, laeufe);

    Table t;
    oeffne(t, path, false);
    erwarteAlle(t, kSaetze);
}

// A table left without ending the bulk is written at close; a table shared with others
// takes no bulk append.
TEST_F(BulkAppend, CloseWritesWhatIsGatheredAndSharedUseIsRefused)
{
    Table::createTable(path, felder(20), tags());
    {
        Table t;
        oeffne(t, path, true);
        t.beginBulkAppend();
        anhaengen(t, 1, 300);
    }
    Table t;
    oeffne(t, path, false);
    erwarteAlle(t, 300);
    try {
        t.beginBulkAppend();
        FAIL() << "no error";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
    }
}

TEST_F(BulkAppend, AddTagsBuildsSeveralTagsAtOnce)
{
    Table::createTable(path, felder(20), {});
    Table t;
    t.setTableName(path);
    t.setExclusive(true);
    t.open();
    anhaengen(t, 1, 50);
    t.addTags(tags());
    EXPECT_TRUE(t.hasTag("NR"));
    EXPECT_TRUE(t.hasTag("NAME"));
    erwarteAlle(t, 50);
    t.close();
    Table neu;
    oeffne(neu, path, false);
    erwarteAlle(neu, 50);
}

// The order a tag built in one pass gives: by key, records of one key by record number,
// whatever order the records came in (one run, runs one after another as from several merged
// tables, many short runs, one key for all).
struct Reihenfolge {
    const char* name;
    std::vector<int> (*werte)();
};

void PrintTo(const Reihenfolge& r, std::ostream* os)
{
    *os << r.name;
}

class AddTagsOrder : public ::testing::TestWithParam<Reihenfolge> {
protected:
    vdtest::TempDir dir;
};

TEST_P(AddTagsOrder, IsByKeyThenRecordNumber)
{
    const std::vector<int> werte = GetParam().werte();
    const QString path = dir.file("ORDER.DBF");
    Table::createTable(path, felder(20), {});
    Table t;
    t.setTableName(path);
    t.setExclusive(true);
    t.open();
    t.beginBulkAppend();
    for (int w : werte) {
        t.append();
        t.setNumber("NR", w);
        t.setString("NAME", name(w % 7));
        t.post();
    }
    t.endBulkAppend();
    t.addTags(tags());
    for (const char* tag : { "NR", "NAME" }) {
        std::vector<std::uint32_t> erwartet(werte.size());
        for (std::size_t i = 0; i < erwartet.size(); ++i)
            erwartet[i] = std::uint32_t(i + 1);
        const bool nachNr = QLatin1String(tag) == QLatin1String("NR");
        std::stable_sort(erwartet.begin(), erwartet.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int x = werte[a - 1], y = werte[b - 1];
            return nachNr ? x < y : name(x % 7) < name(y % 7);
        });
        t.setTag(tag);
        std::vector<std::uint32_t> folge;
        for (t.first(); !t.eof(); t.next())
            folge.push_back(t.recNo());
        EXPECT_EQ(folge, erwartet) << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(BulkAppend, AddTagsOrder,
    ::testing::Values(Reihenfolge { "Ascending",
                          [] {
                              std::vector<int> v;
                              for (int i = 1; i <= 3000; ++i)
                                  v.push_back(i);
                              return v;
                          } },
        Reihenfolge { "RunsOfMergedDays",
            [] {
                std::vector<int> v;
                for (int tag = 0; tag < 7; ++tag)
                    for (int i = 1; i <= 400 + tag; ++i)
                        v.push_back(i * 3 + tag % 2);
                return v;
            } },
        Reihenfolge { "Descending",
            [] {
                std::vector<int> v;
                for (int i = 2000; i >= 1; --i)
                    v.push_back(i);
                return v;
            } },
        Reihenfolge { "Mixed",
            [] {
                std::vector<int> v;
                unsigned x = 12345;
                for (int i = 0; i < 2500; ++i) {
                    x = x * 1103515245u + 12345u;
                    v.push_back(int((x >> 8) % 1000));
                }
                return v;
            } },
        Reihenfolge { "OneKey", [] { return std::vector<int>(1500, 42); } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
