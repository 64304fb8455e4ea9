#include "xbase/file_io.h"

#include "xbase/error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

namespace xb::io {

namespace {

QString sysError(const char* what, int err)
{
    return QStringLiteral("%1: %2").arg(
        QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(err)));
}

class PosixFile : public File {
public:
    PosixFile(int fd, QString label)
        : fd_(fd)
        , label_(std::move(label))
    {
    }
    ~PosixFile() override
    {
        if (head_ != nullptr)
            ::munmap(head_, kHeadBytes);
        ::close(fd_);
    }

    const char* mappedHead() override
    {
        if (head_ == nullptr && !headFailed_) {
            void* m = ::mmap(nullptr, kHeadBytes, PROT_READ, MAP_SHARED, fd_, 0);
            if (m == MAP_FAILED)
                headFailed_ = true;
            else
                head_ = m;
        }
        return static_cast<const char*>(head_);
    }

    std::size_t read(void* buf, std::size_t n, std::int64_t off) override
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r
                = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off + std::int64_t(done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                throw XBaseError(ErrorKind::Io, label_, sysError("read", errno));
            }
            if (r == 0)
                break;
            done += std::size_t(r);
        }
        return done;
    }

    void write(const void* buf, std::size_t n, std::int64_t off) override
    {
        for (;;) {
            const ssize_t r = ::pwrite(fd_, buf, n, off);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                throw XBaseError(ErrorKind::Io, label_, sysError("write", errno));
            if (std::size_t(r) != n)
                throw XBaseError(ErrorKind::Io, label_, QStringLiteral("write: short write (disk full?)"));
            return;
        }
    }

    std::int64_t size() override
    {
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            throw XBaseError(ErrorKind::Io, label_, sysError("stat", errno));
        return st.st_size;
    }

    FileStamp stamp() override
    {
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            throw XBaseError(ErrorKind::Io, label_, sysError("stat", errno));
        return FileStamp{st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }

    void truncate(std::int64_t size) override
    {
        if (::ftruncate(fd_, size) != 0)
            throw XBaseError(ErrorKind::Io, label_, sysError("truncate", errno));
    }

    void sync() override
    {
        if (::fdatasync(fd_) != 0)
            throw XBaseError(ErrorKind::Io, label_, sysError("sync", errno));
    }

    bool tryLock(std::int64_t off, LockType type) override { return setLock(off, type, false); }
    void lock(std::int64_t off, LockType type) override { setLock(off, type, true); }

    void unlock(std::int64_t off) override
    {
        struct flock fl { };
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off;
        fl.l_len = 1;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0)
            throw XBaseError(ErrorKind::Io, label_, sysError("unlock", errno));
    }

    const QString& label() const override { return label_; }

private:
    static constexpr std::size_t kHeadBytes = 4096;
    void* head_ = nullptr;
    bool headFailed_ = false;
    bool setLock(std::int64_t off, LockType type, bool wait)
    {
        struct flock fl { };
        fl.l_type = type == LockType::Read ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off;
        fl.l_len = 1;
        for (;;) {
            if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (!wait && (errno == EAGAIN || errno == EACCES))
                return false;
            throw XBaseError(ErrorKind::Io, label_, sysError("lock", errno));
        }
    }

    int fd_;
    QString label_;
};

class PosixFileSystem : public FileSystem {
public:
    std::unique_ptr<File> open(const QString& path, const QString& label, bool create, bool truncate) override
    {
        int flags = O_RDWR | O_CLOEXEC;
        if (create)
            flags |= O_CREAT;
        if (truncate)
            flags |= O_TRUNC;
        const QByteArray native = QFile::encodeName(path);
        int fd;
        do {
            fd = ::open(native.constData(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == ENOENT)
                throw XBaseError(ErrorKind::NotFound, label, QStringLiteral("file not found: %1").arg(path));
            throw XBaseError(ErrorKind::Io, label, sysError("open", errno));
        }
        return std::make_unique<PosixFile>(fd, label);
    }

    void rename(const QString& from, const QString& to, const QString& label) override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw XBaseError(ErrorKind::Io, label, sysError("rename", errno));
    }

    void remove(const QString& path, const QString& label) override
    {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throw XBaseError(ErrorKind::Io, label, sysError("remove", errno));
    }

    void syncFolder(const QString& folder, const QString& label) override
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw XBaseError(ErrorKind::Io, label, sysError("open folder", errno));
        const int rc = ::fsync(fd);
        const int err = errno;
        ::close(fd);
        if (rc != 0)
            throw XBaseError(ErrorKind::Io, label, sysError("sync folder", err));
    }
};

FileSystem* g_fileSystem = nullptr;

class CrashingFile : public File {
public:
    CrashingFile(std::unique_ptr<File> inner, CrashingFileSystem* fs)
        : inner_(std::move(inner))
        , fs_(fs)
    {
    }
    std::size_t read(void* buf, std::size_t n, std::int64_t off) override
    {
        return inner_->read(buf, n, off);
    }
    void write(const void* buf, std::size_t n, std::int64_t off) override
    {
        inner_->write(buf, n, off);
        fs_->countWrite();
    }
    std::int64_t size() override { return inner_->size(); }
    FileStamp stamp() override { return inner_->stamp(); }
    const char* mappedHead() override { return inner_->mappedHead(); }
    void truncate(std::int64_t size) override
    {
        inner_->truncate(size);
        fs_->countWrite();
    }
    void sync() override
    {
        inner_->sync();
        fs_->countWrite();
    }
    bool tryLock(std::int64_t off, LockType type) override { return inner_->tryLock(off, type); }
    void lock(std::int64_t off, LockType type) override { inner_->lock(off, type); }
    void unlock(std::int64_t off) override { inner_->unlock(off); }
    const QString& label() const override { return inner_->label(); }

private:
    std::unique_ptr<File> inner_;
    CrashingFileSystem* fs_;
};

} // namespace

FileSystem& posixFileSystem()
{
    static PosixFileSystem fs;
    return fs;
}

FileSystem& fileSystem()
{
    return g_fileSystem ? *g_fileSystem : posixFileSystem();
}

void setFileSystem(FileSystem* fs)
{
    g_fileSystem = fs;
}

CrashingFileSystem::CrashingFileSystem(long crashAfterWrites, int exitCode)
    : crashAfter_(crashAfterWrites)
    , exitCode_(exitCode)
{
}

void CrashingFileSystem::countWrite()
{
    if (++writes_ == crashAfter_)
        ::_exit(exitCode_);
}

std::unique_ptr<File> CrashingFileSystem::open(
    const QString& path, const QString& label, bool create, bool truncate)
{
    auto inner = posixFileSystem().open(path, label, create, truncate);
    if (truncate)
        countWrite();
    return std::make_unique<CrashingFile>(std::move(inner), this);
}

void CrashingFileSystem::rename(const QString& from, const QString& to, const QString& label)
{
    posixFileSystem().rename(from, to, label);
    countWrite();
}

void CrashingFileSystem::remove(const QString& path, const QString& label)
{
    posixFileSystem().remove(path, label);
    countWrite();
}

void CrashingFileSystem::syncFolder(const QString& folder, const QString& label)
{
    posixFileSystem().syncFolder(folder, label);
    countWrite();
}

} // namespace xb::io
