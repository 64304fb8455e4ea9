#include "xbase/file_io.h"

#include "xbase/error.h"
#include "xbase/mapped_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace xb::io {

namespace {

// Mappings of files this process closed lately, kept for the next open of the same file.
// A page of a fresh mapping costs a fault, and on a virtual machine with shadow page
// tables a microsecond or more at its first touch even when the page is in memory; a table
// opened again (a lookup window, a report) finds its pages mapped. A kept mapping shows the
// file's pages as one held by an open table does: the same pages every process reads and
// writes, and pages past the file's end raise SIGBUS, which the guarded reads turn into
// false. A mapping holds its file, and a file removed or replaced would keep its space and
// its pages in memory while its mapping is kept: each kept mapping has a path descriptor
// (O_PATH, which can hold no lock) through which every take and give looks whether its
// file still has a name, and lets it go when not.
class MappingPool {
public:
    struct Mapping {
        dev_t dev = 0;
        ino_t ino = 0;
        void* addr = nullptr;
        std::uint64_t len = 0;
        std::uint64_t fileBytes = 0; // the file's size when the mapping was given back
        int pathFd = -1;
    };

    // The kept mapping of the file dev/ino, taken out of the pool; addr null when none.
    static Mapping take(dev_t dev, ino_t ino)
    {
        std::vector<Mapping> out;
        Mapping found;
        {
            std::lock_guard<std::mutex> l(mutex());
            auto& v = kept();
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it->dev == dev && it->ino == ino) {
                    found = *it;
                    held() -= found.fileBytes;
                    v.erase(it);
                    break;
                }
            }
            sweep(out);
        }
        letGo(out);
        if (found.pathFd >= 0)
            ::close(found.pathFd);
        found.pathFd = -1;
        return found;
    }
    // Keeps m, the mapping of the file open as fd (the newest last), letting go the oldest
    // past the bounds. Without a path descriptor, m is let go at once.
    static void give(Mapping m, int fd)
    {
        const QByteArray own = "/proc/self/fd/" + QByteArray::number(fd);
        m.pathFd = ::open(own.constData(), O_PATH | O_CLOEXEC);
        std::vector<Mapping> out;
        if (m.pathFd < 0) {
            out.push_back(m);
        } else {
            std::lock_guard<std::mutex> l(mutex());
            auto& v = kept();
            v.push_back(m);
            held() += m.fileBytes;
            sweep(out);
            while (!v.empty() && (v.size() > kMaxMappings || held() > kMaxFileBytes)) {
                held() -= v.front().fileBytes;
                out.push_back(v.front());
                v.erase(v.begin());
            }
        }
        letGo(out);
    }
    // Lets go the kept mapping of the file at path, before it is renamed over or removed.
    static void forget(const QByteArray& path)
    {
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            return;
        const Mapping m = take(st.st_dev, st.st_ino);
        if (m.addr != nullptr)
            ::munmap(m.addr, std::size_t(m.len));
    }

private:
    static constexpr std::size_t kMaxMappings = 16;
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(64) << 20;
    // Moves the mappings of files that lost their last name to out (the mutex held).
    static void sweep(std::vector<Mapping>& out)
    {
        auto& v = kept();
        for (auto it = v.begin(); it != v.end();) {
            struct stat st;
            if (::fstat(it->pathFd, &st) != 0 || st.st_nlink == 0) {
                held() -= it->fileBytes;
                out.push_back(*it);
                it = v.erase(it);
            } else {
                ++it;
            }
        }
    }
    static void letGo(const std::vector<Mapping>& out)
    {
        for (const Mapping& o : out) {
            ::munmap(o.addr, std::size_t(o.len));
            if (o.pathFd >= 0)
                ::close(o.pathFd);
        }
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Mapping>& kept()
    {
        static std::vector<Mapping> v;
        return v;
    }
    static std::uint64_t& held()
    {
        static std::uint64_t n = 0;
        return n;
    }
};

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
        if (whole_ != nullptr)
            giveBackMapping();
        ::close(fd_);
    }

    // Through a shared read-only mapping of the whole file, with room to twice its size when
    // mapped: pages the file gains later (appends of any process) are reached through it
    // without mapping again. A page that the file lost raises SIGBUS when touched, which the
    // guarded copy turns into false.
    //
    // Only on a local file system, where the mapping shows the very pages every process
    // reads and writes. A network file system keeps mapped pages by rules of its own (a
    // client may go on showing pages another client has since written), so there the caller
    // reads through the file, as before.
    //
    // The pages that reads touched stay in this process's memory while the mapping holds
    // them (a fault maps a whole neighbourhood of pages): a file larger than
    // kMappedFileBytes when it would be mapped is not mapped, so a mapping holds at most
    // twice that. At close the mapping goes to the pool of kept mappings (MappingPool).
    bool readMapped(void* buf, std::size_t n, std::int64_t off) override
    {
        if (off < 0)
            return false;
        const std::uint64_t end = std::uint64_t(off) + n;
        if (end > wholeLen_ && !mapWhole(end))
            return false;
        return copyMapped(buf, static_cast<const char*>(whole_) + off, n);
    }

    // Through a shared read-only mapping of the first page, which follows every process's
    // writes at once. A file shortened to nothing by another program leaves the page
    // unbacked: touching it raises SIGBUS, which the guarded compare turns into false.
    bool headIs(const char* bytes, std::size_t n) override
    {
        if (n > kHeadBytes)
            return false;
        mapHead();
        int r = 1;
        return head_ != nullptr && compareMapped(head_, bytes, n, &r) && r == 0;
    }

    // Through the same mapping of the first page, writable on a local file system (see
    // readMapped for why not on a network one). A page the file lost raises SIGBUS, which
    // the guarded store turns into a write() of the bytes, as without a mapping.
    void writeHead(const void* buf, std::size_t n) override
    {
        if (n <= kHeadBytes) {
            mapHead();
            if (headWritable_ && storeMapped(head_, buf, n))
                return;
        }
        write(buf, n, 0);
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
        return FileStamp { st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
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

    void unlock(std::int64_t off) override { unlockRange(off, 1); }
    void unlockPair(std::int64_t first, std::int64_t last) override { unlockRange(first, last - first + 1); }

    const QString& label() const override { return label_; }

private:
    void unlockRange(std::int64_t off, std::int64_t len)
    {
        struct flock fl { };
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off;
        fl.l_len = len;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0)
            throw XBaseError(ErrorKind::Io, label_, sysError("unlock", errno));
    }

    static constexpr std::size_t kHeadBytes = 4096;
    void* head_ = nullptr;
    bool headFailed_ = false;
    bool headWritable_ = false;
    void mapHead()
    {
        if (head_ != nullptr || headFailed_)
            return;
        if (localFileSystem(fd_)) {
            void* m = ::mmap(nullptr, kHeadBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (m != MAP_FAILED) {
                head_ = m;
                headWritable_ = true;
                return;
            }
        }
        void* m = ::mmap(nullptr, kHeadBytes, PROT_READ, MAP_SHARED, fd_, 0);
        if (m == MAP_FAILED)
            headFailed_ = true;
        else
            head_ = m;
    }
    static constexpr std::uint64_t kMappedFileBytes = std::uint64_t(32) << 20;
    void* whole_ = nullptr;
    std::uint64_t wholeLen_ = 0;
    bool wholeFailed_ = false;
    dev_t wholeDev_ = 0;
    ino_t wholeIno_ = 0;
    bool wholeOwnDescription_ = false;
    // At close: the mapping goes to the pool, unless the file is gone (its space would stay
    // held) or larger than a mapping is made for.
    void giveBackMapping()
    {
        struct stat st;
        if (wholeOwnDescription_ && ::fstat(fd_, &st) == 0 && st.st_nlink > 0 && st.st_dev == wholeDev_
            && st.st_ino == wholeIno_ && std::uint64_t(st.st_size) <= kMappedFileBytes) {
            MappingPool::give({ wholeDev_, wholeIno_, whole_, wholeLen_, std::uint64_t(st.st_size) }, fd_);
            return;
        }
        ::munmap(whole_, std::size_t(wholeLen_));
    }
    static bool localFileSystem(int fd)
    {
        struct statfs fs;
        if (::fstatfs(fd, &fs) != 0)
            return false;
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53: // ext2, ext3, ext4
        case 0x58465342: // xfs
        case 0x9123683E: // btrfs
        case 0x01021994: // tmpfs
        case 0xF2F52010: // f2fs
        case 0x2FC12FC1: // zfs
        case 0x794C7630: // overlayfs
            return true;
        default:
            return false;
        }
    }
    bool mapWhole(std::uint64_t need)
    {
        if (wholeFailed_)
            return false;
        if (whole_ == nullptr && !localFileSystem(fd_)) {
            wholeFailed_ = true;
            return false;
        }
        struct stat st;
        if (::fstat(fd_, &st) != 0 || std::uint64_t(st.st_size) < need)
            return false; // the caller's read meets the short file itself
        if (whole_ == nullptr) {
            const MappingPool::Mapping kept = MappingPool::take(st.st_dev, st.st_ino);
            wholeDev_ = st.st_dev;
            wholeIno_ = st.st_ino;
            if (kept.addr != nullptr) {
                if (kept.len >= need) {
                    whole_ = kept.addr;
                    wholeLen_ = kept.len;
                    wholeOwnDescription_ = true;
                    return true;
                }
                ::munmap(kept.addr, std::size_t(kept.len));
            }
        }
        if (std::uint64_t(st.st_size) > kMappedFileBytes) {
            wholeFailed_ = true; // what is mapped stays; the rest is read through the file
            return false;
        }
        const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
        std::uint64_t len = std::max<std::uint64_t>(std::uint64_t(st.st_size) * 2, std::uint64_t(1) << 20);
        len = (len + page - 1) / page * page;
        if (len > std::uint64_t(SIZE_MAX)) {
            wholeFailed_ = true;
            return false;
        }
        // Mapped through an open file description of its own, which holds no lock: a mapping
        // holds the description it was made from, and with it the description's locks, after
        // the file is closed. Without one (no /proc), the mapping is made from ours and is not
        // kept past the close.
        const QByteArray own = "/proc/self/fd/" + QByteArray::number(fd_);
        const int mfd = ::open(own.constData(), O_RDONLY | O_CLOEXEC);
        wholeOwnDescription_ = mfd >= 0;
        void* m = ::mmap(nullptr, std::size_t(len), PROT_READ, MAP_SHARED, mfd >= 0 ? mfd : fd_, 0);
        if (mfd >= 0)
            ::close(mfd);
        if (m == MAP_FAILED) {
            wholeFailed_ = true;
            return false;
        }
        if (whole_ != nullptr)
            ::munmap(whole_, std::size_t(wholeLen_));
        whole_ = m;
        wholeLen_ = len;
        return true;
    }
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
        MappingPool::forget(QFile::encodeName(to));
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw XBaseError(ErrorKind::Io, label, sysError("rename", errno));
    }

    void remove(const QString& path, const QString& label) override
    {
        MappingPool::forget(QFile::encodeName(path));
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
    void writeHead(const void* buf, std::size_t n) override
    {
        inner_->writeHead(buf, n);
        fs_->countWrite();
    }
    std::int64_t size() override { return inner_->size(); }
    FileStamp stamp() override { return inner_->stamp(); }
    bool headIs(const char* bytes, std::size_t n) override { return inner_->headIs(bytes, n); }
    bool readMapped(void* buf, std::size_t n, std::int64_t off) override
    {
        return inner_->readMapped(buf, n, off);
    }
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
    void unlockPair(std::int64_t first, std::int64_t last) override { inner_->unlockPair(first, last); }
    const QString& label() const override { return inner_->label(); }

private:
    std::unique_ptr<File> inner_;
    CrashingFileSystem* fs_;
};

} // namespace

bool FileSystem::exists(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

void FileSystem::makeFolder(const QString& path, const QString& label)
{
    if (!QDir().mkpath(path))
        throw XBaseError(ErrorKind::Io, label, QStringLiteral("cannot make folder %1").arg(path));
}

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

// ---------------------------------------------------------------- power loss

// A node stands for one file's content (an inode): it keeps its name-independent durable
// content. Names map to nodes, once as they are now and once as the folder was last synced.
struct PowerLossFileSystem::State {
    struct Node {
        bool known = false; // durable holds the durable content; else the disk still does
        QByteArray durable;
    };
    std::map<int, Node> nodes;
    int nextNode = 1;
    // Every name seen, by clean absolute path: the node it names now and the node it names
    // durably (nullopt: no such file).
    std::map<QString, std::optional<int>> current;
    std::map<QString, std::optional<int>> durable;

    static QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

    static QByteArray readAll(File& f)
    {
        QByteArray b;
        b.resize(qsizetype(f.size()));
        b.resize(qsizetype(f.read(b.data(), std::size_t(b.size()), 0)));
        return b;
    }
    static QByteArray readPath(const QString& path)
    {
        auto f = posixFileSystem().open(path, path, false, false);
        return readAll(*f);
    }

    // The name as the disk holds it, seen from now on; the node it names now.
    std::optional<int> see(const QString& p)
    {
        auto it = current.find(p);
        if (it != current.end())
            return it->second;
        std::optional<int> n;
        struct stat st;
        if (::stat(QFile::encodeName(p).constData(), &st) == 0) {
            n = nextNode++;
            nodes[*n];
        }
        current[p] = n;
        durable[p] = n;
        return n;
    }
    // Before the node's content changes or its last name goes: keeps its content when it is
    // still the durable one.
    void keep(int node, const QString& path)
    {
        Node& n = nodes[node];
        if (!n.known) {
            n.durable = readPath(path);
            n.known = true;
        }
    }
    void keep(int node, File& f)
    {
        Node& n = nodes[node];
        if (!n.known) {
            n.durable = readAll(f);
            n.known = true;
        }
    }
};

namespace {

class PowerLossFile : public File {
public:
    PowerLossFile(std::unique_ptr<File> inner, PowerLossFileSystem::State* s, int node)
        : inner_(std::move(inner))
        , s_(s)
        , node_(node)
    {
    }
    std::size_t read(void* buf, std::size_t n, std::int64_t off) override
    {
        return inner_->read(buf, n, off);
    }
    void write(const void* buf, std::size_t n, std::int64_t off) override
    {
        s_->keep(node_, *inner_);
        inner_->write(buf, n, off);
    }
    void writeHead(const void* buf, std::size_t n) override
    {
        s_->keep(node_, *inner_);
        inner_->writeHead(buf, n);
    }
    std::int64_t size() override { return inner_->size(); }
    FileStamp stamp() override { return inner_->stamp(); }
    bool headIs(const char* bytes, std::size_t n) override { return inner_->headIs(bytes, n); }
    bool readMapped(void* buf, std::size_t n, std::int64_t off) override
    {
        return inner_->readMapped(buf, n, off);
    }
    void truncate(std::int64_t size) override
    {
        s_->keep(node_, *inner_);
        inner_->truncate(size);
    }
    void sync() override
    {
        inner_->sync();
        PowerLossFileSystem::State::Node& n = s_->nodes[node_];
        n.durable = PowerLossFileSystem::State::readAll(*inner_);
        n.known = true;
    }
    bool tryLock(std::int64_t off, LockType type) override { return inner_->tryLock(off, type); }
    void lock(std::int64_t off, LockType type) override { inner_->lock(off, type); }
    void unlock(std::int64_t off) override { inner_->unlock(off); }
    void unlockPair(std::int64_t first, std::int64_t last) override { inner_->unlockPair(first, last); }
    const QString& label() const override { return inner_->label(); }

private:
    std::unique_ptr<File> inner_;
    PowerLossFileSystem::State* s_;
    int node_;
};

} // namespace

PowerLossFileSystem::PowerLossFileSystem()
    : s_(std::make_unique<State>())
{
}

PowerLossFileSystem::~PowerLossFileSystem() = default;

std::unique_ptr<File> PowerLossFileSystem::open(
    const QString& path, const QString& label, bool create, bool truncate)
{
    const QString p = State::clean(path);
    std::optional<int> node = s_->see(p);
    if (node && truncate)
        s_->keep(*node, p);
    auto inner = posixFileSystem().open(path, label, create, truncate);
    if (!node) {
        // Created now: its content is durably empty, its name not durable yet.
        node = s_->nextNode++;
        State::Node& n = s_->nodes[*node];
        n.known = true;
        s_->current[p] = node;
    }
    return std::make_unique<PowerLossFile>(std::move(inner), s_.get(), *node);
}

void PowerLossFileSystem::rename(const QString& from, const QString& to, const QString& label)
{
    const QString a = State::clean(from);
    const QString b = State::clean(to);
    const std::optional<int> na = s_->see(a);
    const std::optional<int> nb = s_->see(b);
    if (nb && nb != na)
        s_->keep(*nb, b);
    posixFileSystem().rename(from, to, label);
    s_->current[b] = na;
    if (a != b)
        s_->current[a] = std::nullopt;
}

void PowerLossFileSystem::remove(const QString& path, const QString& label)
{
    const QString p = State::clean(path);
    if (const std::optional<int> n = s_->see(p))
        s_->keep(*n, p);
    posixFileSystem().remove(path, label);
    s_->current[p] = std::nullopt;
}

void PowerLossFileSystem::syncFolder(const QString& folder, const QString& label)
{
    posixFileSystem().syncFolder(folder, label);
    const QString f = State::clean(folder);
    for (auto& [p, n] : s_->current)
        if (QFileInfo(p).path() == f)
            s_->durable[p] = n;
}

bool PowerLossFileSystem::exists(const QString& path)
{
    return posixFileSystem().exists(path);
}

void PowerLossFileSystem::restoreDurableState()
{
    State& s = *s_;
    // The durable content of every node a durable name keeps, read before any file changes.
    std::map<int, QByteArray> inhalt;
    for (const auto& [p, n] : s.durable) {
        if (!n || inhalt.count(*n))
            continue;
        const State::Node& node = s.nodes[*n];
        if (node.known) {
            inhalt[*n] = node.durable;
            continue;
        }
        // Never changed: the disk holds it under a name that names it now.
        for (const auto& [q, m] : s.current)
            if (m == n) {
                inhalt[*n] = State::readPath(q);
                break;
            }
    }
    for (const auto& [p, n] : s.durable) {
        const std::optional<int> jetzt = s.current[p];
        if (n && jetzt == n && !s.nodes[*n].known)
            continue; // untouched
        const QByteArray native = QFile::encodeName(p);
        if (!n) {
            if (jetzt)
                ::unlink(native.constData());
            continue;
        }
        // A new file, not a rewrite of an open one: other names of the node keep theirs.
        ::unlink(native.constData());
        auto f = posixFileSystem().open(p, p, true, true);
        const QByteArray& b = inhalt[*n];
        if (!b.isEmpty())
            f->write(b.constData(), std::size_t(b.size()), 0);
        f->sync();
    }
    std::map<QString, bool> ordner;
    for (const auto& [p, n] : s.durable)
        ordner[QFileInfo(p).path()] = true;
    for (const auto& [o, _] : ordner)
        if (QFileInfo(o).isDir()) // folders are not modelled: one removed since stays removed
            posixFileSystem().syncFolder(o, o);
    s.current = s.durable;
    for (auto& [id, node] : s.nodes) {
        auto it = inhalt.find(id);
        if (it != inhalt.end()) {
            node.known = true;
            node.durable = it->second;
        }
    }
}

void PowerLossFileSystem::powerCut(int exitCode)
{
    restoreDurableState();
    ::_exit(exitCode);
}

QString fileLabel(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString durableTemporaryName(const QString& path)
{
    return path + QStringLiteral(".%1.neu").arg(qint64(::getpid()));
}

void writeFileDurably(const QString& path, const QByteArray& data, const QString& label)
{
    FileSystem& fs = fileSystem();
    const QString name = label.isEmpty() ? fileLabel(path) : label;
    const QString neu = durableTemporaryName(path);
    {
        std::unique_ptr<File> f = fs.open(neu, name, true, true);
        f->write(data.constData(), std::size_t(data.size()), 0);
        f->sync();
    }
    fs.rename(neu, path, name);
    fs.syncFolder(QFileInfo(path).absolutePath(), name);
}

std::optional<QByteArray> readWholeFile(const QString& path, const QString& label)
{
    FileSystem& fs = fileSystem();
    if (!fs.exists(path))
        return std::nullopt;
    const QString name = label.isEmpty() ? fileLabel(path) : label;
    std::unique_ptr<File> f;
    try {
        f = fs.open(path, name, false, false);
    } catch (const XBaseError& e) {
        if (e.kind() == ErrorKind::NotFound)
            return std::nullopt; // removed since it was looked for
        throw;
    }
    QByteArray data;
    data.resize(qsizetype(f->size()));
    if (!data.isEmpty() && f->read(data.data(), std::size_t(data.size()), 0) != std::size_t(data.size()))
        throw XBaseError(ErrorKind::Io, name, QStringLiteral("read: the file got shorter while it was read"));
    return data;
}

bool trySyncFolder(const QString& folder) noexcept
{
    try {
        fileSystem().syncFolder(folder, fileLabel(folder));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace xb::io
