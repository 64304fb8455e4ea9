// The power-loss file system: after the simulated power cut the files look as the weakest
// POSIX promise leaves them — only what was synced (file content by sync(), names by
// syncFolder()) is there.
#include "support/temp_dir.h"
#include "xbase/dbf_file.h"
#include "xbase/file_io.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using xb::io::File;
using xb::io::PowerLossFileSystem;

// "alt" exists before the file system is used (durable); the case works on it and on "neu".
struct Ordner {
    vdtest::TempDir dir;
    QString alt = dir.file("alt");
    QString neu = dir.file("neu");
    Ordner()
    {
        QFile f(alt);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    void schreib(PowerLossFileSystem& fs, const QString& p, const QByteArray& text, bool sync, bool create = true)
    {
        auto f = fs.open(p, p, create, true);
        f->write(text.constData(), std::size_t(text.size()), 0);
        if (sync)
            f->sync();
    }
    // The content, or "fehlt" when the file is missing.
    static QByteArray inhalt(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
    }
};

struct Fall {
    const char* name;
    std::function<void(Ordner&, PowerLossFileSystem&)> tun;
    const char* alt; // "alt" afterwards
    const char* neu; // "neu" afterwards
};

class PowerLoss : public ::testing::TestWithParam<Fall> { };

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
    { "WriteWithoutSyncIsLost", [](Ordner& o, PowerLossFileSystem& fs) { o.schreib(fs, o.alt, "xyz", false); },
        "alt", "fehlt" },
    { "WriteWithSyncStays", [](Ordner& o, PowerLossFileSystem& fs) { o.schreib(fs, o.alt, "xyz", true); }, "xyz",
        "fehlt" },
    { "WritesAfterTheSyncAreLost",
        [](Ordner& o, PowerLossFileSystem& fs) {
            auto f = fs.open(o.alt, "alt", false, false);
            f->write("A", 1, 0);
            f->sync();
            f->write("BCDE", 4, 1);
        },
        "Alt", "fehlt" },
    { "TruncateWithoutSyncIsLost",
        [](Ordner& o, PowerLossFileSystem& fs) { fs.open(o.alt, "alt", false, false)->truncate(1); }, "alt",
        "fehlt" },
    { "NewFileWithoutFolderSyncIsGone", [](Ordner& o, PowerLossFileSystem& fs) { o.schreib(fs, o.neu, "n", true); },
        "alt", "fehlt" },
    { "NewFileWithFolderSyncStays",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
            fs.syncFolder(o.dir.path(), "neu");
        },
        "alt", "n" },
    { "NewNameSyncedButNotItsContentIsEmpty",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", false);
            fs.syncFolder(o.dir.path(), "neu");
        },
        "alt", "" },
    { "RenameOverWithoutFolderSyncKeepsTheOldFile",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
            fs.rename(o.neu, o.alt, "alt");
        },
        "alt", "fehlt" },
    { "RenameOverWithFolderSyncHasTheNewFile",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
            fs.rename(o.neu, o.alt, "alt");
            fs.syncFolder(o.dir.path(), "alt");
        },
        "n", "fehlt" },
    { "RenameAfterAFolderSyncOfTheTemporaryKeepsBoth",
        [](Ordner& o, PowerLossFileSystem& fs) {
            o.schreib(fs, o.neu, "n", true);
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
            o.schreib(fs, o.alt, "xyz", false, false);
            fs.remove(o.alt, "alt");
        },
        "alt", "fehlt" },
};

INSTANTIATE_TEST_SUITE_P(Faelle, PowerLoss, ::testing::ValuesIn(kFaelle),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

TEST(PowerLossCut, EndsTheProcessWithTheDurableStateOnTheDisk)
{
    Ordner o;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PowerLossFileSystem fs;
        o.schreib(fs, o.alt, "verloren", false);
        o.schreib(fs, o.neu, "n", true);
        fs.syncFolder(o.dir.path(), "neu");
        fs.powerCut(42);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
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
    a->write("Y", 1, 1);
    fs.restoreDurableState();
    EXPECT_EQ(Ordner::inhalt(o.alt), "Xlt");
}

// A table created just before the power cut is still there, with its memo file, and opens.
TEST(PowerLossCut, ANewTableSurvivesIt)
{
    vdtest::TempDir dir;
    PowerLossFileSystem fs;
    xb::io::setFileSystem(&fs);
    const QString p = dir.file("neu.dbf");
    xb::DbfFile::create(p, { xb::field("NAME", 'C', 10), xb::field("TEXT", 'M', 10) }, QString());
    fs.restoreDurableState();
    xb::io::setFileSystem(nullptr);
    auto t = xb::DbfFile::open(p, xb::OpenMode::Shared, QString());
    EXPECT_EQ(t->recordCount(), 0u);
}

} // namespace
