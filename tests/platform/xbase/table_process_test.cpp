// Several processes on one table: every tag stays right, and a writer killed in the middle
// of its work leaves a table whose index is brought right on the next open.
#include "dbf_test_helpers.h"
#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QSet>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace xb;

namespace {

const std::vector<TagDef> kTags
    = { { "NR", "STR(NR,8)", "", false }, { "NAME", "UPPER(NAME)+STR(NR,8)", "", false },
          { "GERADE", "NR", "RIGHT(STR(NR,8),1) $ '02468'", true } };

FieldList fields()
{
    return { field("NR", 'N', 8), field("NAME", 'C', 12) };
}

std::unique_ptr<Table> openAt(const QString& folder)
{
    auto t = std::make_unique<Table>();
    t->setDatabaseName(folder);
    t->setTableName("LISTE.DBF");
    t->setTagDefs(kTags);
    t->setIndexName("NR");
    t->open();
    return t;
}

void appendRow(Table& t, int nr)
{
    t.append();
    t.setNumber("NR", nr);
    t.setString("NAME", QStringLiteral("N%1").arg(nr % 97));
    t.post();
}

// Checks every tag against the records: each visible record once, in key order.
void expectTagsMatchRecords(Table& t, int expectedRows)
{
    QSet<int> rows;
    t.setTag(QString());
    for (t.first(); !t.eof(); t.next())
        rows.insert(int(t.asNumber("NR")));
    ASSERT_EQ(rows.size(), expectedRows);

    t.setTag("NR");
    int prev = -1, n = 0;
    for (t.first(); !t.eof(); t.next(), ++n) {
        const int nr = int(t.asNumber("NR"));
        EXPECT_LT(prev, nr);
        prev = nr;
    }
    EXPECT_EQ(n, expectedRows);

    t.setTag("NAME");
    QString prevKey;
    n = 0;
    for (t.first(); !t.eof(); t.next(), ++n) {
        const QString key = t.asString("NAME").toUpper() + QStringLiteral("%1").arg(int(t.asNumber("NR")), 8);
        EXPECT_LE(prevKey, key);
        prevKey = key;
    }
    EXPECT_EQ(n, expectedRows);

    t.setTag("GERADE");
    int even = 0;
    double prevNr = 1e9;
    for (t.first(); !t.eof(); t.next(), ++even) {
        EXPECT_EQ(int(t.asNumber("NR")) % 2, 0);
        EXPECT_GT(prevNr, t.asNumber("NR")); // descending
        prevNr = t.asNumber("NR");
    }
    int expectedEven = 0;
    for (int r : rows)
        expectedEven += r % 2 == 0;
    EXPECT_EQ(even, expectedEven);
}

TEST(TableProcesses, TwoWritersKeepEveryTagRight)
{
    vdtest::TempDir dir;
    Table::createTable(dir.file("LISTE.DBF"), fields(), kTags);
    constexpr int kPerChild = 300;
    std::vector<pid_t> kids;
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                auto t = openAt(dir.path());
                for (int i = 0; i < kPerChild; ++i) {
                    appendRow(*t, c * 100000 + i);
                    if (i % 7 == 0) { // edit a record of its own, moving it in every tag
                        if (!t->seek(QStringLiteral("%1").arg(c * 100000 + i, 8))) {
                            code = 4;
                            break;
                        }
                        t->edit();
                        t->setNumber("NR", c * 100000 + 50000 + i);
                        t->post();
                    }
                }
            } catch (...) {
                code = 3;
            }
            _exit(code);
        }
        kids.push_back(pid);
    }
    // The parent reads while the children write.
    auto reader = openAt(dir.path());
    for (int i = 0; i < 50; ++i) {
        reader->refresh();
        reader->first();
    }
    for (pid_t k : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(k, &st, 0), k);
        ASSERT_TRUE(WIFEXITED(st));
        ASSERT_EQ(WEXITSTATUS(st), 0);
    }
    reader->refresh();
    expectTagsMatchRecords(*reader, 2 * kPerChild);
    reader.reset();
    auto fresh = openAt(dir.path());
    expectTagsMatchRecords(*fresh, 2 * kPerChild);
}

// Three processes open the table at once and append, each its own rows: every append takes
// the record number after the one the file counts under the header lock, so none is lost.
TEST(TableProcesses, ThreeProcessesAppendingAtOnceLoseNoRecord)
{
    constexpr int kRunden = 150, kKinder = 3, kJe = 20;
    for (int runde = 0; runde < kRunden; ++runde) {
        vdtest::TempDir dir;
        Table::createTable(dir.file("LISTE.DBF"), fields(), kTags);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> kids;
        for (int c = 0; c < kKinder; ++c) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(gate[1]);
                char go = 0;
                if (read(gate[0], &go, 1) != 0)
                    _exit(5);
                int code = 0;
                try {
                    auto t = openAt(dir.path());
                    for (int i = 0; i < kJe; ++i)
                        appendRow(*t, c * 1000 + i);
                } catch (...) {
                    code = 3;
                }
                _exit(code);
            }
            kids.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t k : kids) {
            int st = 0;
            ASSERT_EQ(waitpid(k, &st, 0), k);
            ASSERT_TRUE(WIFEXITED(st));
            ASSERT_EQ(WEXITSTATUS(st), 0);
        }
        auto t = openAt(dir.path());
        SCOPED_TRACE(runde);
        ASSERT_EQ(t->recordCount(), std::uint32_t(kKinder * kJe));
        expectTagsMatchRecords(*t, kKinder * kJe);
    }
}

// The real file system, but the first size() asked of a file opened while armed runs
// between() after taking the size: another user's append lands between that look at the
// file's size and the header's read, as the scheduler may place it.
class AppendBetweenSizeAndHeader : public io::FileSystem {
public:
    std::function<void()> between;

    std::unique_ptr<io::File> open(
        const QString& path, const QString& label, bool create, bool truncate) override
    {
        return std::make_unique<File>(io::posixFileSystem().open(path, label, create, truncate), between);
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
    class File : public io::File {
    public:
        File(std::unique_ptr<io::File> inner, std::function<void()> between)
            : inner_(std::move(inner))
            , between_(std::move(between))
        {
        }
        std::int64_t size() override
        {
            const std::int64_t n = inner_->size();
            if (auto b = std::exchange(between_, {}))
                b();
            return n;
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override
        {
            return inner_->read(buf, n, off);
        }
        void write(const void* buf, std::size_t n, std::int64_t off) override { inner_->write(buf, n, off); }
        void writeHead(const void* buf, std::size_t n) override { inner_->writeHead(buf, n); }
        io::FileStamp stamp() override { return inner_->stamp(); }
        bool headIs(const char* bytes, std::size_t n) override { return inner_->headIs(bytes, n); }
        bool readMapped(void* buf, std::size_t n, std::int64_t off) override
        {
            return inner_->readMapped(buf, n, off);
        }
        void truncate(std::int64_t size) override { inner_->truncate(size); }
        void sync() override { inner_->sync(); }
        bool tryLock(std::int64_t off, io::LockType type) override { return inner_->tryLock(off, type); }
        void lock(std::int64_t off, io::LockType type) override { inner_->lock(off, type); }
        void unlock(std::int64_t off) override { inner_->unlock(off); }
        void unlockPair(std::int64_t first, std::int64_t last) override { inner_->unlockPair(first, last); }
        const QString& label() const override { return inner_->label(); }

    private:
        std::unique_ptr<io::File> inner_;
        std::function<void()> between_;
    };
};

// A till opens the table while another appends: its first append goes after the other's
// record, not onto it. (Opening took the file's size before the header; the other's append
// between the two made the count read look beyond the file, it was cut back by one, and the
// header lock's look found the header bytes unchanged and kept the cut count.)
TEST(TableProcesses, ATableOpenedWhileAnotherUserAppendsAppendsAfterTheirRecord)
{
    vdtest::TempDir dir;
    Table::createTable(dir.file("LISTE.DBF"), fields(), kTags);
    auto other = openAt(dir.path());
    for (int i = 1; i <= 3; ++i)
        appendRow(*other, i);
    AppendBetweenSizeAndHeader fs;
    fs.between = [&] { appendRow(*other, 4); };
    io::setFileSystem(&fs);
    std::unique_ptr<Table> opened;
    try {
        opened = openAt(dir.path());
    } catch (...) {
        io::setFileSystem(nullptr);
        throw;
    }
    io::setFileSystem(nullptr);
    EXPECT_EQ(opened->recordCount(), 4u);
    appendRow(*opened, 5);
    EXPECT_EQ(opened->recNo(), 5u);
    opened.reset();
    other.reset();
    auto t = openAt(dir.path());
    EXPECT_EQ(t->recordCount(), 5u);
    expectTagsMatchRecords(*t, 5);
}

// Two and three processes append the same keys, each only when it finds the key absent: with
// the append lock held from the seek to the post, every key is in the table once.
class AppendOnce : public ::testing::TestWithParam<int> { };

TEST_P(AppendOnce, EveryKeySoughtAbsentUnderTheAppendLockIsAppendedOnce)
{
    vdtest::TempDir dir;
    Table::createTable(dir.file("LISTE.DBF"), fields(), kTags);
    constexpr int kKeys = 150;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> kids;
    for (int c = 0; c < GetParam(); ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            int code = 0;
            try {
                auto t = openAt(dir.path());
                char go = 0;
                if (read(gate[0], &go, 1) != 0) // all begin when the parent closes the gate
                    _exit(5);
                for (int i = 0; i < kKeys; ++i) {
                    const int nr = (i * (c + 1) * 7) % kKeys; // each child in its own order
                    t->lockAppends();
                    t->refresh();
                    if (!t->seek(QStringLiteral("%1").arg(nr, 8)))
                        appendRow(*t, nr);
                    t->unlockAppends();
                }
            } catch (...) {
                code = 3;
            }
            _exit(code);
        }
        kids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t k : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(k, &st, 0), k);
        ASSERT_TRUE(WIFEXITED(st));
        ASSERT_EQ(WEXITSTATUS(st), 0);
    }
    auto t = openAt(dir.path());
    std::map<int, int> seen;
    t->setTag(QString());
    for (t->first(); !t->eof(); t->next())
        ++seen[int(t->asNumber("NR"))];
    EXPECT_EQ(int(seen.size()), kKeys);
    for (const auto& [nr, n] : seen)
        EXPECT_EQ(n, 1) << "key " << nr;
    expectTagsMatchRecords(*t, kKeys);
}

INSTANTIATE_TEST_SUITE_P(Processes, AppendOnce, ::testing::Values(2, 3),
    [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "Processes"; });

TEST(TableProcesses, WriterKilledAtAnyPointLeavesAConsistentTable)
{
    vdtest::TempDir dir;
    Table::createTable(dir.file("LISTE.DBF"), fields(), kTags);
    int expected = 0;
    for (int round = 0; round < 12; ++round) {
        dbftest::Pipe ready;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ready.closeRead();
            try {
                auto t = openAt(dir.path());
                ready.send('r');
                for (int i = 0;; ++i) {
                    appendRow(*t, round * 100000 + i);
                    ready.send('w');
                    if (i % 5 == 0) {
                        t->edit();
                        t->setString("NAME", QStringLiteral("E%1").arg(i));
                        t->post();
                    }
                }
            } catch (...) {
            }
            _exit(3);
        }
        ready.closeWrite();
        ASSERT_EQ(ready.receive(), 'r');
        // Let it write a varying number of records, then kill it without warning while it
        // goes on writing.
        for (int seen = 0; seen < 1 + round * 13; ++seen)
            ASSERT_EQ(ready.receive(), 'w');
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        auto t = openAt(dir.path());
        expected = int(t->recordCount());
        expectTagsMatchRecords(*t, expected);
    }
    EXPECT_GT(expected, 0);
}

} // namespace
