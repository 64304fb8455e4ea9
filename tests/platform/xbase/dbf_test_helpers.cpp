/*
 * Helpers of the table tests. Raw file access goes through QFile with gtest checks, so a failed
 * open is recorded as a test failure rather than thrown. Records are built and read with the
 * engine's field encoders, and append brackets appendRecord with the header lock.
 * UnmappedFileSystem installs itself for its lifetime and wraps each posix file. inChild and Pipe
 * let a test fork a child and steer it one byte at a time.
 */
#include "dbf_test_helpers.h"

#include "xbase/error.h"
#include "xbase/field_codec.h"

#include <QFile>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dbftest {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A failed open is recorded as a failure, and whatever readAll yields on the unopened file is
    // returned.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT in a void helper returns from this helper only; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

void patchFile(const QString& path, qint64 off, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.seek(off));
    f.write(bytes);
}

void truncateFile(const QString& path, qint64 size)
{
    ASSERT_TRUE(QFile::resize(path, size));
}

std::uint32_t u32At(const QByteArray& b, int off)
{
    // The value is read little-endian: byte off+3 is shifted in first and byte off last. For
    // example, bytes 01 02 00 00 give 0x0201, which is 513.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b.at(off + i));
    return v;
}

std::uint16_t u16At(const QByteArray& b, int off)
{
    return std::uint16_t(std::uint8_t(b.at(off)) | (std::uint8_t(b.at(off + 1)) << 8));
}

xb::FieldList sampleFields()
{
    // sampleRecord and nameOf reach these fields by position 0 to 3, so their order must stay.
    return { xb::field("NAME", 'C', 20), xb::field("BETRAG", 'N', 10, 2), xb::field("DATUM", 'D', 8),
        xb::field("AKTIV", 'L', 1) };
}

std::string sampleRecord(
    const xb::DbfFile& f, const QString& name, double amount, const QDate& date, bool active, bool deleted)
{
    std::string rec(std::size_t(f.recordLength()), ' ');
    const auto& fl = f.fields();
    xb::blankRecord(rec.data(), f.recordLength());
    xb::encodeText(rec.data(), fl[0], name.toLatin1());
    xb::encodeNumber(rec.data(), fl[1], amount);
    xb::encodeDate(rec.data(), fl[2], date);
    xb::encodeLogical(rec.data(), fl[3], active);
    // Byte 0 of a record holds the deletion mark.
    if (deleted)
        rec[0] = '*';
    return rec;
}

QString nameOf(const xb::DbfFile& f, const std::string& rec)
{
    const auto& nf = f.fields()[0];
    return QString::fromLatin1(rec.data() + nf.offset, nf.width).trimmed();
}

std::string readRec(xb::DbfFile& f, std::uint32_t recno)
{
    std::string rec(std::size_t(f.recordLength()), '\0');
    f.readRecord(recno, rec.data());
    return rec;
}

std::uint32_t append(xb::DbfFile& f, const std::string& rec)
{
    // The header lock is held only around appendRecord. This is what lets appends from several
    // processes take turns.
    f.lockHeader();
    const std::uint32_t n = f.appendRecord(rec.data());
    f.unlockHeader();
    return n;
}

namespace {
class UnmappedFile : public xb::io::File {
public:
    // Each listed call is forwarded unchanged to the wrapped posix file.
    explicit UnmappedFile(std::unique_ptr<xb::io::File> inner)
        : inner_(std::move(inner))
    {
    }
    std::size_t read(void* buf, std::size_t n, std::int64_t off) override
    {
        return inner_->read(buf, n, off);
    }
    void write(const void* buf, std::size_t n, std::int64_t off) override { inner_->write(buf, n, off); }
    std::int64_t size() override { return inner_->size(); }
    void truncate(std::int64_t size) override { inner_->truncate(size); }
    void sync() override { inner_->sync(); }
    bool tryLock(std::int64_t off, xb::io::LockType type) override { return inner_->tryLock(off, type); }
    void lock(std::int64_t off, xb::io::LockType type) override { inner_->lock(off, type); }
    void unlock(std::int64_t off) override { inner_->unlock(off); }
    void unlockPair(std::int64_t first, std::int64_t last) override { inner_->unlockPair(first, last); }
    const QString& label() const override { return inner_->label(); }
    bool headIs(const char* bytes, std::size_t n) override { return inner_->headIs(bytes, n); }
    xb::io::FileStamp stamp() override { return inner_->stamp(); }

private:
    std::unique_ptr<xb::io::File> inner_;
};
} // namespace

UnmappedFileSystem::UnmappedFileSystem()
{
    // Construction installs this object as the engine's file system and destruction clears it, so
    // its scope bounds the installation.
    xb::io::setFileSystem(this);
}
UnmappedFileSystem::~UnmappedFileSystem()
{
    xb::io::setFileSystem(nullptr);
}
std::unique_ptr<xb::io::File> UnmappedFileSystem::open(
    const QString& path, const QString& label, bool create, bool truncate)
{
    return std::make_unique<UnmappedFile>(xb::io::posixFileSystem().open(path, label, create, truncate));
}
void UnmappedFileSystem::rename(const QString& from, const QString& to, const QString& label)
{
    xb::io::posixFileSystem().rename(from, to, label);
}
void UnmappedFileSystem::remove(const QString& path, const QString& label)
{
    xb::io::posixFileSystem().remove(path, label);
}
void UnmappedFileSystem::syncFolder(const QString& folder, const QString& label)
{
    xb::io::posixFileSystem().syncFolder(folder, label);
}

void waitForNextStampTick()
{
    timespec start {}, now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &start);
    // Busy-waits until either field of the coarse clock differs from its value at the start.
    do
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

int inChild(const std::function<int()>& body)
{
    // Flushes stdio before the fork, so output still buffered is not written a second time by the
    // child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // rc stays 101 when body throws a std::exception, whose what() goes to stderr. _exit skips
        // the child's exit handlers and gtest's teardown.
        int rc = 101;
        try {
            rc = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus the signal number, for example 137 for signal 9.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

Pipe::Pipe()
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    rd = fds[0];
    wr = fds[1];
}

Pipe::~Pipe()
{
    closeRead();
    closeWrite();
}

void Pipe::send(char c)
{
    if (::write(wr, &c, 1) != 1)
        std::perror("pipe write");
}

char Pipe::receive()
{
    char c = 0;
    // A zero byte sent on purpose cannot be told apart from end of file or a failed read.
    return ::read(rd, &c, 1) == 1 ? c : '\0';
}

void Pipe::closeRead()
{
    // Setting the descriptor to -1 makes a second close do nothing, so the destructor may run
    // after ends were already closed by hand.
    if (rd >= 0)
        ::close(rd);
    rd = -1;
}

void Pipe::closeWrite()
{
    if (wr >= 0)
        ::close(wr);
    wr = -1;
}

} // namespace dbftest
