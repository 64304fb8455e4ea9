// Writing a small file durably: a crash or power cut at any of its writes leaves the file whole,
// old or new, and once the write returns the new content survives a power cut.
#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/file_io.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using xb::io::File;
using xb::io::PowerLossFileSystem;

// An empty exception type that ends a run at the chosen call. Because it is not an XBaseError, the
// test can tell a simulated cut from a real failure.
struct Schnitt { };

// Forwards to a power-loss file system and cuts the power right after its Nth mutating call
// (write, truncate, sync, rename, remove, folder sync): the durable state goes on the disk and
// the run ends with Schnitt.
class SchnittNachAufruf : public xb::io::FileSystem {
public:
    // nach is the 1-based count of mutating calls after which the power is cut. Opens and exists
    // are not counted.
    SchnittNachAufruf(PowerLossFileSystem& unter, int nach)
        : unter_(unter)
        , nach_(nach)
    {
    }
    std::unique_ptr<File> open(const QString& path, const QString& label, bool create, bool truncate) override
    {
        // Each opened file is wrapped in Datei so that its writes, truncates and syncs are counted
        // too.
        return std::make_unique<Datei>(*this, unter_.open(path, label, create, truncate));
    }
    void rename(const QString& from, const QString& to, const QString& label) override
    {
        // The call runs in full before it is counted, so the cut comes after the Nth call has
        // taken effect.
        unter_.rename(from, to, label);
        zaehle();
    }
    void remove(const QString& path, const QString& label) override
    {
        unter_.remove(path, label);
        zaehle();
    }
    void syncFolder(const QString& folder, const QString& label) override
    {
        unter_.syncFolder(folder, label);
        zaehle();
    }
    // exists passes through and is not counted.
    bool exists(const QString& path) override { return unter_.exists(path); }
    int aufrufe() const { return aufrufe_; }

private:
    void zaehle()
    {
        // The disk is reset to the durable state of unter_ before the throw. Everything not yet
        // durable at the Nth call is lost.
        if (++aufrufe_ == nach_) {
            unter_.restoreDurableState();
            throw Schnitt {};
        }
    }
    // Datei keeps a reference to its SchnittNachAufruf, so it must not outlive it. Reads, size and
    // locks pass through uncounted.
    struct Datei : File {
        SchnittNachAufruf& fs;
        std::unique_ptr<File> f;
        Datei(SchnittNachAufruf& s, std::unique_ptr<File> d)
            : fs(s)
            , f(std::move(d))
        {
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override { return f->read(buf, n, off); }
        void write(const void* buf, std::size_t n, std::int64_t off) override
        {
            f->write(buf, n, off);
            fs.zaehle();
        }
        std::int64_t size() override { return f->size(); }
        void truncate(std::int64_t size) override
        {
            f->truncate(size);
            fs.zaehle();
        }
        void sync() override
        {
            f->sync();
            fs.zaehle();
        }
        bool tryLock(std::int64_t off, xb::io::LockType type) override { return f->tryLock(off, type); }
        void lock(std::int64_t off, xb::io::LockType type) override { f->lock(off, type); }
        void unlock(std::int64_t off) override { f->unlock(off); }
        const QString& label() const override { return f->label(); }
    };
    PowerLossFileSystem& unter_;
    int nach_;
    int aufrufe_ = 0;
};

// When the file cannot be opened, this returns the same marker that alt takes when no file
// existed. A missing file therefore counts as the old state in the "new" case.
QByteArray inhalt(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
}

TEST(DateiDauerhaft, APowerCutAtAnyWriteLeavesTheFileOldOrNewAndAfterTheReturnNew)
{
    // neu is 3004 bytes, longer than the old content.
    const QByteArray neu = QByteArray(3000, 'n') + "ende";
    struct Fall {
        const char* name;
        const char* vorher; // nullptr: no file before
    };
    for (const Fall& fall : { Fall { "replaced", "der alte Stand" }, Fall { "new", nullptr } }) {
        SCOPED_TRACE(fall.name);
        bool geschnitten = true;
        // Each run cuts one call later than the one before. The loop ends at the first run whose
        // write returns before call nach. If the write makes K mutating calls, runs 1 to K are cut
        // and run K+1 completes.
        for (int nach = 1; geschnitten; ++nach) {
            SCOPED_TRACE(nach);
            vdtest::TempDir dir;
            const QString pfad = dir.file("lauf.json");
            if (fall.vorher) {
                QFile f(pfad);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(fall.vorher);
            }
            const QByteArray alt = fall.vorher ? QByteArray(fall.vorher) : QByteArray("fehlt");
            // Each run gets a fresh power-loss file system and folder, so no durable state carries
            // over from a cut run.
            PowerLossFileSystem strom;
            SchnittNachAufruf schnitt(strom, nach);
            // Installed as the engine's file system for this write only. It is cleared again
            // before the result is read.
            xb::io::setFileSystem(&schnitt);
            geschnitten = false;
            try {
                xb::io::writeFileDurably(pfad, neu);
            } catch (const Schnitt&) {
                geschnitten = true;
            }
            if (!geschnitten)
                strom.restoreDurableState(); // a power cut right after the return
            xb::io::setFileSystem(nullptr);
            // The result is read through QFile directly, not through the seam, so it shows what is
            // on the disk.
            const QByteArray danach = inhalt(pfad);
            if (geschnitten) {
                // After a cut the file must equal the old or the new content, never a mix or a
                // shortened copy.
                EXPECT_TRUE(danach == alt || danach == neu) << danach.left(40).toStdString();
            } else {
                EXPECT_EQ(danach, neu) << "the write returned: its content is durable";
            }
            // Nothing but the file and at most the stale temporary file of this process.
            for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                EXPECT_TRUE(
                    n == QLatin1String("lauf.json") || dir.file(n) == xb::io::durableTemporaryName(pfad))
                    << n.toStdString();
            // A completed write leaves no temporary file behind.
            if (!geschnitten) {
                EXPECT_FALSE(QFile::exists(xb::io::durableTemporaryName(pfad)));
            }
        }
    }
}

TEST(DateiDauerhaft, TheTemporaryNameHoldsTheProcessIdAndAStaleOneIsReplaced)
{
    vdtest::TempDir dir;
    const QString pfad = dir.file("marke.json");
    const QString tmp = xb::io::durableTemporaryName(pfad);
    // The expected temporary name is the path, a dot, the process id, then ".neu".
    EXPECT_EQ(tmp, pfad + QStringLiteral(".%1.neu").arg(qint64(::getpid())));
    {
        QFile f(tmp); // left by a crash of an earlier write, longer than the new content
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(500, 'x'));
    }
    // The stale temporary file is 500 bytes and the new content 4. The exact comparison below
    // shows that no old bytes trail the new content.
    xb::io::writeFileDurably(pfad, "kurz");
    EXPECT_EQ(inhalt(pfad), QByteArray("kurz"));
    EXPECT_FALSE(QFile::exists(tmp));
}

TEST(DateiDauerhaft, AFolderThatIsNotThereIsNotFoundNamingTheFile)
{
    vdtest::TempDir dir;
    try {
        // The third argument is the label. The message must name this label, not merely the path.
        xb::io::writeFileDurably(dir.file("fehlt/lauf.json"), "x", QStringLiteral("fibu.lauf"));
        FAIL() << "written into a missing folder";
    } catch (const xb::XBaseError& e) {
        EXPECT_EQ(e.kind(), xb::ErrorKind::NotFound);
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QLatin1String("fibu.lauf")), -1) << e.what();
    }
}

// Reading a whole small file through the seam, as the progress records and markers are read.
TEST(DateiLesen, TheWholeFileOrNoneAndAShortReadIsAnError)
{
    vdtest::TempDir dir;
    // The explicit length 9 keeps the zero byte inside the array; a plain literal would end at it.
    const QByteArray gross = QByteArray(5000, 'g') + QByteArray("\0mit Null", 9) + "ende";
    const struct {
        const char* name;
        const char* datei;
        std::optional<QByteArray> inhalt; // nullopt: no file is made
    } faelle[] = {
        { "no file", "fehlt.json", std::nullopt },
        { "no folder", "ordner/fehlt.json", std::nullopt },
        { "an empty file", "leer.json", QByteArray() },
        { "a small file", "klein.json", QByteArray("{\"a\":1}") },
        { "a larger one with a zero byte", "gross.json", gross },
    };
    // Both a missing file and a missing folder must give nullopt. An empty file gives an empty but
    // present value.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString pfad = dir.file(QString::fromLatin1(f.datei));
        if (f.inhalt)
            xb::io::writeFileDurably(pfad, *f.inhalt);
        const std::optional<QByteArray> gelesen = xb::io::readWholeFile(pfad);
        // ASSERT on presence first, so *f.inhalt is dereferenced only when a file was written.
        ASSERT_EQ(gelesen.has_value(), f.inhalt.has_value());
        if (gelesen) {
            EXPECT_EQ(*gelesen, *f.inhalt);
        }
    }
}

// A file system whose files say they are longer than they are, as a file another writer
// shortens between the size and the read.
class KuerzerAlsGesagt : public xb::io::FileSystem {
public:
    // Files opened here report a size 10 bytes larger than they are, so a read of the reported
    // size returns fewer bytes than asked.
    std::unique_ptr<File> open(const QString& path, const QString& label, bool create, bool truncate) override
    {
        return std::make_unique<Datei>(xb::io::posixFileSystem().open(path, label, create, truncate));
    }
    void rename(const QString& from, const QString& to, const QString& label) override
    {
        xb::io::posixFileSystem().rename(from, to, label);
    }
    void remove(const QString& path, const QString& label) override
    {
        xb::io::posixFileSystem().remove(path, label);
    }
    void syncFolder(const QString& folder, const QString& label) override
    {
        xb::io::posixFileSystem().syncFolder(folder, label);
    }

private:
    struct Datei : File {
        std::unique_ptr<File> f;
        explicit Datei(std::unique_ptr<File> d)
            : f(std::move(d))
        {
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override { return f->read(buf, n, off); }
        void write(const void* buf, std::size_t n, std::int64_t off) override { f->write(buf, n, off); }
        std::int64_t size() override { return f->size() + 10; }
        void truncate(std::int64_t size) override { f->truncate(size); }
        void sync() override { f->sync(); }
        bool tryLock(std::int64_t off, xb::io::LockType type) override { return f->tryLock(off, type); }
        void lock(std::int64_t off, xb::io::LockType type) override { f->lock(off, type); }
        void unlock(std::int64_t off) override { f->unlock(off); }
        const QString& label() const override { return f->label(); }
    };
};

TEST(DateiLesen, AFileShorterThanItsSizeSaidIsAnIoErrorNamingTheFile)
{
    vdtest::TempDir dir;
    const QString pfad = dir.file("lauf.json");
    xb::io::writeFileDurably(pfad, "{}");
    KuerzerAlsGesagt fs;
    xb::io::setFileSystem(&fs);
    try {
        xb::io::readWholeFile(pfad, QStringLiteral("fibu.lauf"));
        // The file system is cleared before FAIL, because FAIL returns from the test and fs is a
        // local that must not stay installed.
        xb::io::setFileSystem(nullptr);
        FAIL() << "a short read was taken for the file";
    } catch (const xb::XBaseError& e) {
        // Cleared first in this path too, before the checks can return.
        xb::io::setFileSystem(nullptr);
        EXPECT_EQ(e.kind(), xb::ErrorKind::Io);
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QLatin1String("fibu.lauf")), -1) << e.what();
    }
}

} // namespace
