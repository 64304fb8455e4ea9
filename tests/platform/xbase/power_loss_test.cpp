// The power-loss file system: after the simulated power cut the files look as the weakest
// POSIX promise leaves them — only what was synced (file content by sync(), names by
// syncFolder()) is there.
#include "support/schreib_punkte.h"
#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/field_codec.h"
#include "xbase/file_io.h"
#include "xbase/memo_file.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using xb::io::File;
using xb::io::PowerLossFileSystem;

// "alt" exists before the file system is used (durable); the case works on it and on "neu".
struct Ordner {
    // The TempDir is declared before alt and neu because their initializers call dir.file(), and
    // members are built in the order they are declared.
    vdtest::TempDir dir;
    QString alt = dir.file("alt");
    QString neu = dir.file("neu");
    // The constructor writes "alt" with a plain QFile, outside any PowerLossFileSystem. The QFile
    // is closed at the end of its scope, so the three bytes are on the disk before a case starts,
    // and they are the durable state that restoreDurableState() goes back to.
    Ordner()
    {
        QFile f(alt);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    void schreib(
        PowerLossFileSystem& fs, const QString& p, const QByteArray& text, bool sync, bool create = true)
    {
        // Opens with truncate set and uses the path as the label, so an existing file is emptied
        // before the write at offset 0. For example, in WriteWithoutSyncIsLost "alt" is truncated
        // and then gets "xyz" without a sync, and after the restore it reads "alt" again, with the
        // truncation undone as well.
        auto f = fs.open(p, p, create, true);
        f->write(text.constData(), std::size_t(text.size()), 0);
        if (sync)
            f->sync();
    }
    // The content, or "fehlt" when the file is missing.
    static QByteArray inhalt(const QString& p)
    {
        QFile f(p);
        // A file that exists but is empty gives "" rather than "fehlt", which is what separates
        // NewNameSyncedButNotItsContentIsEmpty from the cases where the file is gone.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
    }
};

// name becomes the gtest case name, tun runs the case against the folder and the file system, and
// alt and neu are the contents that inhalt() must report after the restore.
struct Fall {
    const char* name;
    std::function<void(Ordner&, PowerLossFileSystem&)> tun;
    const char* alt; // "alt" afterwards
    const char* neu; // "neu" afterwards
};

class PowerLoss : public ::testing::TestWithParam<Fall> { };

// Each case runs its steps, then cuts the power in-process with restoreDurableState(), then reads
// both paths straight from the disk.
TEST_P(PowerLoss, LeavesOnlyWhatWasSynced)
{
    Ordner o;
    PowerLossFileSystem fs;
    GetParam().tun(o, fs);
    fs.restoreDurableState();
    EXPECT_EQ(Ordner::inhalt(o.alt), QByteArray(GetParam().alt));
    EXPECT_EQ(Ordner::inhalt(o.neu), QByteArray(GetParam().neu));
}

const Fall kFaelle[] = {
    { "WriteWithoutSyncIsLost",
        [](Ordner& o, PowerLossFileSystem& fs) { o.schreib(fs, o.alt, "xyz", false); }, "alt", "fehlt" },
    { "WriteWithSyncStays", [](Ordner& o, PowerLossFileSystem& fs) { o.schreib(fs, o.alt, "xyz", true); },
        "xyz", "fehlt" },
    { "WritesAfterTheSyncAreLost",
        [](Ordner& o, PowerLossFileSystem& fs) {
            // Opens without create or truncate, so the old bytes stay. The write and sync make
            // "Alt" durable; the later "BCDE" at offset 1 would give "ABCDE" but is not synced, so
            // the file falls back to "Alt".
            auto f = fs.open(o.alt, "alt", false, false);
            f->write("A", 1, 0);
            f->sync();
            f->write("BCDE", 4, 1);
        },
        "Alt", "fehlt" },
    { "TruncateWithoutSyncIsLost",
        [](Ordner& o, PowerLossFileSystem& fs) { fs.open(o.alt, "alt", false, false)->truncate(1); }, "alt",
        "fehlt" },
    { "NewFileWithoutFolderSyncIsGone",
        [](Ordner& o, PowerLossFileSystem& fs) { o.schreib(fs, o.neu, "n", true); }, "alt", "fehlt" },
    { "NewFileWithFolderSyncStays",
        [](Ordner& o, PowerLossFileSystem& fs) {
            // The content of "neu" is synced, but its new name only becomes durable through the
            // syncFolder() on the next line.
            o.schreib(fs, o.neu, "n", true);
            fs.syncFolder(o.dir.path(), "neu");
        },
        "alt", "n" },
    { "NewNameSyncedButNotItsContentIsEmpty",
        [](Ordner& o, PowerLossFileSystem& fs) {
            // Here the name is made durable but the content never was, so "neu" exists and is
            // empty.
            o.schreib(fs, o.neu, "n", false);
            fs.syncFolder(o.dir.path(), "neu");
        },
        "alt", "" },
    { "RenameOverWithoutFolderSyncKeepsTheOldFile",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
            // The rename over "alt" is not folder-synced, so both names go back: "alt" holds its
            // old bytes and "neu", whose name was never synced, is gone.
            fs.rename(o.neu, o.alt, "alt");
        },
        "alt", "fehlt" },
    { "RenameOverWithFolderSyncHasTheNewFile",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
            fs.rename(o.neu, o.alt, "alt");
            // The folder sync under the label "alt" makes the rename durable, so "alt" holds "n"
            // and "neu" no longer exists.
            fs.syncFolder(o.dir.path(), "alt");
        },
        "n", "fehlt" },
    { "RenameAfterAFolderSyncOfTheTemporaryKeepsBoth",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
            // "neu" is made durable before the rename. The unsynced rename is then undone, which
            // leaves both files.
            fs.syncFolder(o.dir.path(), "neu");
            fs.rename(o.neu, o.alt, "alt");
        },
        "alt", "n" },
    { "RenameOfAnUntouchedFileWithoutFolderSyncIsUndone",
        [](Ordner& o, PowerLossFileSystem& fs) { fs.rename(o.alt, o.neu, "neu"); }, "alt", "fehlt" },
    { "RemoveWithoutFolderSyncBringsTheFileBack",
        [](Ordner& o, PowerLossFileSystem& fs) { fs.remove(o.alt, "alt"); }, "alt", "fehlt" },
    { "RemoveWithFolderSyncStays",
        [](Ordner& o, PowerLossFileSystem& fs) {
            fs.remove(o.alt, "alt");
            fs.syncFolder(o.dir.path(), "alt");
        },
        "fehlt", "fehlt" },
    { "UnsyncedWritesToARemovedFileAreLostToo",
        [](Ordner& o, PowerLossFileSystem& fs) {
            // create is false, so the existing "alt" is truncated and rewritten unsynced before
            // the remove. The restore undoes the remove and the write alike.
            o.schreib(fs, o.alt, "xyz", false, false);
            fs.remove(o.alt, "alt");
        },
        "alt", "fehlt" },
};

// The case names come from Fall::name, so each must be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Faelle, PowerLoss, ::testing::ValuesIn(kFaelle),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

TEST(PowerLossCut, EndsTheProcessWithTheDurableStateOnTheDisk)
{
    Ordner o;
    // Only the child process uses the PowerLossFileSystem. The parent then checks the disk the
    // child left behind after powerCut() ended it.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PowerLossFileSystem fs;
        o.schreib(fs, o.alt, "verloren", false);
        o.schreib(fs, o.neu, "n", true);
        fs.syncFolder(o.dir.path(), "neu");
        // The parent expects powerCut(42) to end the child with exit status 42. The unsynced
        // "verloren" must not reach the disk, while "neu", with both its content and its name
        // synced, must stay.
        fs.powerCut(42);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    // These reads happen in the parent, after the child has exited, so they see only what is on
    // the disk.
    EXPECT_EQ(Ordner::inhalt(o.alt), "alt");
    EXPECT_EQ(Ordner::inhalt(o.neu), "n");
}

TEST(PowerLossCut, AFileOpenedTwiceSharesItsDurableContent)
{
    Ordner o;
    PowerLossFileSystem fs;
    auto a = fs.open(o.alt, "alt", false, false);
    auto b = fs.open(o.alt, "alt", false, false);
    a->write("X", 1, 0);
    b->sync(); // a sync through any descriptor flushes the file
    // This write comes after the sync made through b, so it is lost: the file reads "Xlt", not
    // "XYt".
    a->write("Y", 1, 1);
    fs.restoreDurableState();
    EXPECT_EQ(Ordner::inhalt(o.alt), "Xlt");
}

// A table created just before the power cut is still there, with its memo file, and opens.
TEST(PowerLossCut, ANewTableSurvivesIt)
{
    vdtest::TempDir dir;
    PowerLossFileSystem fs;
    // Every file the table opens from here on goes through fs, so the sync and folder-sync steps
    // of create() decide what survives the restore.
    xb::io::setFileSystem(&fs);
    const QString p = dir.file("neu.dbf");
    xb::DbfFile::create(p, { xb::field("NAME", 'C', 10), xb::field("TEXT", 'M', 10) }, QString());
    fs.restoreDurableState();
    // The file system is cleared before the open, so that the table is read back outside fs.
    xb::io::setFileSystem(nullptr);
    auto t = xb::DbfFile::open(p, xb::OpenMode::Shared, QString());
    EXPECT_EQ(t->recordCount(), 0u);
}

// Forwards to a power-loss file system and cuts the power right after the Nth sync of a file
// (the durable state put on the disk, the run ended by Schnitt).
struct Schnitt { };
// syncs_ is one counter shared by all files opened through this object, so the Nth sync is counted
// across the table and memo files together.
class SchnittNachSync : public xb::io::FileSystem {
public:
    SchnittNachSync(PowerLossFileSystem& unter, int nach)
        : unter_(unter)
        , nach_(nach)
    {
    }
    std::unique_ptr<File> open(const QString& path, const QString& label, bool create, bool truncate) override
    {
        // Each file is wrapped in a Datei so its sync() is counted; every other call goes
        // unchanged to unter_.
        return std::make_unique<Datei>(*this, unter_.open(path, label, create, truncate));
    }
    void rename(const QString& from, const QString& to, const QString& label) override
    {
        unter_.rename(from, to, label);
    }
    void remove(const QString& path, const QString& label) override { unter_.remove(path, label); }
    void syncFolder(const QString& folder, const QString& label) override
    {
        unter_.syncFolder(folder, label);
    }
    bool exists(const QString& path) override { return unter_.exists(path); }

private:
    struct Datei : File {
        // The reference back to the file system means the SchnittNachSync must outlive every Datei
        // it hands out.
        SchnittNachSync& fs;
        std::unique_ptr<File> f;
        Datei(SchnittNachSync& s, std::unique_ptr<File> d)
            : fs(s)
            , f(std::move(d))
        {
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override { return f->read(buf, n, off); }
        void write(const void* buf, std::size_t n, std::int64_t off) override { f->write(buf, n, off); }
        std::int64_t size() override { return f->size(); }
        void truncate(std::int64_t size) override { f->truncate(size); }
        void sync() override
        {
            // The underlying sync runs before the count, so the data of the Nth sync is durable
            // when the cut follows. For example, with nach_ 2 the first sync passes, and the
            // second is flushed, restored to and then thrown out of the caller.
            f->sync();
            if (++fs.syncs_ == fs.nach_) {
                // The disk is set to the durable state before the throw, so the Schnitt unwinds
                // the table code over files that already look as they would after the power loss.
                fs.unter_.restoreDurableState();
                throw Schnitt {};
            }
        }
        bool tryLock(std::int64_t off, xb::io::LockType type) override { return f->tryLock(off, type); }
        void lock(std::int64_t off, xb::io::LockType type) override { f->lock(off, type); }
        void unlock(std::int64_t off) override { f->unlock(off); }
        const QString& label() const override { return f->label(); }
    };
    PowerLossFileSystem& unter_;
    int nach_;
    int syncs_ = 0;
};

// A commit of records with memos cut after each of its flushes: every record on the disk has
// its memo (the memo file is flushed before the table that points into it).
TEST(PowerLossCut, ACommitCutAfterAnyFlushLeavesNoRecordWithoutItsMemo)
{
    // geschnitten starts true so that the loop runs at least once. The loop ends with the first
    // nach whose run completes without a cut, which happens once nach exceeds the number of syncs
    // in the whole run.
    bool geschnitten = true;
    for (int nach = 1; geschnitten; ++nach) {
        SCOPED_TRACE(nach);
        vdtest::TempDir dir;
        const QString p = dir.file("PROT.DBF");
        PowerLossFileSystem strom;
        xb::io::setFileSystem(&strom);
        // The table is created through strom directly, so the syncs of create() are not counted;
        // only those of the open and the commits after the switch to schnitt are counted.
        xb::DbfFile::create(p, { xb::field("NAME", 'C', 10), xb::field("TEXT", 'M', 10) }, QString());
        SchnittNachSync schnitt(strom, nach);
        xb::io::setFileSystem(&schnitt);
        geschnitten = false;
        try {
            auto t = xb::DbfFile::open(p, xb::OpenMode::Exclusive, QString());
            for (int i = 1; i <= 2; ++i) {
                std::string rec(std::size_t(t->recordLength()), ' ');
                xb::encodeText(rec.data(), t->fields()[0], "R" + QByteArray::number(i));
                xb::encodeMemoBlock(
                    rec.data(), t->fields()[1], t->memo()->write(QByteArray(100, char('a' + i))));
                t->appendRecord(rec.data());
                t->commit();
            }
        } catch (const Schnitt&) {
            geschnitten = true;
        }
        xb::io::setFileSystem(nullptr);
        auto t = xb::DbfFile::open(p, xb::OpenMode::Shared, QString());
        for (std::uint32_t r = 1; r <= t->recordCount(); ++r) {
            std::string rec(std::size_t(t->recordLength()), ' ');
            t->readRecord(r, rec.data());
            // Offset 11 skips the one-byte flag in front of the fields and the 10-byte NAME field,
            // which is where the 10-byte memo field begins. Record r must point at 100 copies of
            // 'a' + r.
            EXPECT_EQ(t->memo()->read(xb::decodeMemoBlock(rec.data() + 11, 10)),
                QByteArray(100, char('a' + int(r))))
                << "record " << r;
        }
        EXPECT_EQ(t->memo()->lostBlocks(), std::vector<std::uint32_t> {});
        // Only a run that was never cut must hold both records; a cut run may have kept none or
        // one of them.
        if (!geschnitten)
            EXPECT_EQ(t->recordCount(), 2u);
    }
}

// A commit flushes the table and memo files that this table object wrote into since its last
// flush, and those only: a commit after a commit flushes nothing, a record without a memo
// flushes the table alone, and what it flushed survives the power cut all the same.
TEST(PowerLossCut, ACommitFlushesOnlyTheFilesWrittenSinceTheLastOne)
{
    vdtest::TempDir dir;
    const QString p = dir.file("PROT.DBF");
    PowerLossFileSystem strom;
    xb::io::setFileSystem(&strom);
    xb::DbfFile::create(p, { xb::field("NAME", 'C', 10), xb::field("TEXT", 'M', 10) }, QString());
    QStringList gesichert;
    vdtest::SchreibPunkte zaehler(vdtest::kSichern, &strom);
    // For each Schreibvorgang that zaehler reports with kSichern on strom, the file name without
    // its folder is appended, so gesichert lists the files in the order they were flushed.
    zaehler.vorher = [&](const vdtest::Schreibvorgang& w) { gesichert << QFileInfo(w.pfad).fileName(); };
    zaehler.Einsetzen();
    {
        auto t = xb::DbfFile::open(p, xb::OpenMode::Shared, QString());
        const auto satz = [&](const char* name, bool memo) {
            std::string rec(std::size_t(t->recordLength()), ' ');
            xb::encodeText(rec.data(), t->fields()[0], name);
            // The table is open shared, so the memo write and the append are done while the header
            // lock is held.
            t->lockHeader();
            if (memo)
                xb::encodeMemoBlock(rec.data(), t->fields()[1], t->memo()->write(QByteArray(50, 'm')));
            t->appendRecord(rec.data());
            t->unlockHeader();
        };
        // The steps depend on the ones before them: each commit only flushes what was written
        // since the previous one. The expected lists are compared in order, so the memo file must
        // come before the table.
        const struct {
            const char* schritt;
            std::function<void()> vorher;
            QStringList soll;
        } faelle[] = {
            { "first commit after the open", [] {}, { "PROT.SMT", "PROT.DBF" } },
            { "nothing written since", [] {}, {} },
            { "a record with its memo", [&] { satz("R1", true); }, { "PROT.SMT", "PROT.DBF" } },
            { "a record without a memo", [&] { satz("R2", false); }, { "PROT.DBF" } },
            { "again nothing written", [] {}, {} },
        };
        for (const auto& f : faelle) {
            SCOPED_TRACE(f.schritt);
            f.vorher();
            // The list is cleared after vorher() runs, so it holds only the flushes of this
            // commit.
            gesichert.clear();
            t->commit();
            EXPECT_EQ(gesichert, f.soll);
        }
    }
    xb::io::setFileSystem(&strom);
    // Every commit flushed what it wrote, so the durable state holds both R1 and R2 and the table
    // opened afterwards counts 2 records.
    strom.restoreDurableState();
    xb::io::setFileSystem(nullptr);
    auto t = xb::DbfFile::open(p, xb::OpenMode::Shared, QString());
    EXPECT_EQ(t->recordCount(), 2u);
}

} // namespace
