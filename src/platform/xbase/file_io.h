// The file and lock seam of the table engine: every read, write, sync, rename and lock of
// table and memo files goes through FileSystem and File, so that tests can put a
// fault-injecting implementation in place of the real one.
//
// Locks are Linux open-file-description locks (F_OFD_SETLK/F_OFD_SETLKW) on single bytes:
// they belong to the File object, so they conflict between processes and between two File
// objects of one process alike, and are released when the File is destroyed.
//
// Errors are XBaseError with the label given at open (the table's file name).
// Thread safety: a File is used by one thread; the FileSystem in use is set before threads run.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace xb::io {

enum class LockType { Read, Write };

// What the file system says of a file: its size and the time of its last modification
// (nanoseconds since the epoch, 0 where unknown). Every write by any program changes one of
// them, with the resolution of the file system's clock.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes at off; returns the bytes read (fewer only at the end of the file).
    virtual std::size_t read(void* buf, std::size_t n, std::int64_t off) = 0;
    // Writes all n bytes at off in one call (a short write throws Io).
    virtual void write(const void* buf, std::size_t n, std::int64_t off) = 0;
    virtual std::int64_t size() = 0;
    virtual void truncate(std::int64_t size) = 0;
    virtual void sync() = 0; // fdatasync
    // Non-blocking: false when another holder's lock conflicts.
    virtual bool tryLock(std::int64_t off, LockType type) = 0;
    // Blocking until the lock is granted.
    virtual void lock(std::int64_t off, LockType type) = 0;
    virtual void unlock(std::int64_t off) = 0;
    // Releases this File's locks on first and last (first < last) together, in one call where
    // the file can: every lock of this File between them goes too, so the caller holds none
    // there that it means to keep. The default releases the two one after the other.
    virtual void unlockPair(std::int64_t first, std::int64_t last)
    {
        unlock(first);
        unlock(last);
    }
    virtual const QString& label() const = 0;
    // Whether the file's first n bytes (n at most 32) are bytes, as other processes' writes
    // leave them, judged without a system call where the file allows it. false when they
    // differ, when the file no longer holds them (another program shortened it) or when it
    // cannot tell: the caller then reads them. Never faults, however the file changed.
    virtual bool headIs(const char* bytes, std::size_t n)
    {
        (void)bytes;
        (void)n;
        return false;
    }
    // Copies the n bytes at off into buf, from a mapping of the file, without a system call
    // where the file allows it (the mapping is made, or made larger, with one fstat and one
    // mmap when off + n lies past it). false when it cannot: no mapping, the file does not
    // reach that far, or another program shortened it under the mapping; the caller then
    // reads them with read(). Bytes past the end of the file that share its last page with
    // it read as zeros here, so a caller that must not take them for data checks for them.
    // Never faults, however the file changed.
    virtual bool readMapped(void* buf, std::size_t n, std::int64_t off)
    {
        (void)buf;
        (void)n;
        (void)off;
        return false;
    }
    // Writes the file's first n bytes (n at most 32), as write(buf, n, 0) does, but into a
    // shared mapping of the file's first page where the file allows it (a local file
    // system), without a system call: other processes read them at once, and sync() flushes
    // them. Such a store moves the file's modification time only when it finds the page
    // clean, so the caller writes the file's data with write() right afterwards, which
    // moves it. Falls back to write() when there is no writable mapping or the page is no
    // longer backed by the file. Never faults, however the file changed.
    virtual void writeHead(const void* buf, std::size_t n) { write(buf, n, 0); }
    // Size and modification time as of now (one fstat).
    virtual FileStamp stamp() { return FileStamp { size(), 0 }; }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens path read-write; create: make it when missing; truncate: empty it. NotFound when
    // missing and !create, Io on other failures.
    virtual std::unique_ptr<File> open(const QString& path, const QString& label, bool create, bool truncate)
        = 0;
    virtual void rename(const QString& from, const QString& to, const QString& label) = 0;
    virtual void remove(const QString& path, const QString& label) = 0;
    // fsync of the folder, so that a rename survives a power loss.
    virtual void syncFolder(const QString& folder, const QString& label) = 0;
    // Whether a file (or folder) of that path exists now. The default asks the real file
    // system, which is right for every implementation that keeps files where they are.
    virtual bool exists(const QString& path);
    // Makes the folder and every missing folder above it (an existing one is fine); Io when it
    // cannot. The default makes them on the real file system, as exists() asks it.
    virtual void makeFolder(const QString& path, const QString& label);
};

// The file system in use (the real one unless a test set another).
FileSystem& fileSystem();
// Replaces the file system in use; null restores the real one. The caller keeps ownership.
void setFileSystem(FileSystem* fs);
// The real POSIX file system.
FileSystem& posixFileSystem();

// Writes data as the whole file path, durably, through fileSystem(): to "<path>.<pid>.neu"
// beside it (created or emptied; the process id keeps two writers of one file, such as two
// tills deciding the same thing, off each other's temporary file), flushed, renamed over path,
// then the folder flushed. Once it returns, path holds data and keeps it through a power cut;
// a crash or power cut before leaves path as it was (its former content, or no file) and at
// most a stale temporary file, which the next write of that name by the same process id
// replaces. label names the file in errors (empty: the file's name). Throws XBaseError:
// NotFound when the folder is missing, Io on other failures.
void writeFileDurably(const QString& path, const QByteArray& data, const QString& label = {});

// Reads the whole file path through fileSystem(), as writeFileDurably leaves it: nullopt when
// there is no such file, else its bytes (empty for an empty file). label names the file in
// errors (empty: the file's name). Throws XBaseError Io when the file cannot be opened or
// read, or when it holds fewer bytes than its size said (another writer shortened it while it
// was read). For small files: the content is read in one piece.
std::optional<QByteArray> readWholeFile(const QString& path, const QString& label = {});

// The name of the temporary file writeFileDurably writes first.
QString durableTemporaryName(const QString& path);

// fsync of folder through fileSystem() (its name as the label), so that a rename or removal in
// it survives a power loss; false when it fails.
bool trySyncFolder(const QString& folder) noexcept;

// The label of a file for errors: its name without the folder.
QString fileLabel(const QString& path);

// A file system that forwards to the real one and ends the process with _exit(exitCode)
// right after the Nth mutating call (write, truncate, sync, rename, remove) — a crash at a
// chosen point, for crash tests run in a child process.
class CrashingFileSystem : public FileSystem {
public:
    CrashingFileSystem(long crashAfterWrites, int exitCode);
    std::unique_ptr<File> open(
        const QString& path, const QString& label, bool create, bool truncate) override;
    void rename(const QString& from, const QString& to, const QString& label) override;
    void remove(const QString& path, const QString& label) override;
    void syncFolder(const QString& folder, const QString& label) override;
    // Counts one mutating call and ends the process when it was the Nth.
    void countWrite();
    long writes() const { return writes_; }

private:
    long crashAfter_;
    int exitCode_;
    long writes_ = 0;
};

// A file system that forwards to the real one and keeps, beside it, what a power cut would
// leave: per file the content as of its last sync() (fdatasync), per folder the names as of
// its last syncFolder(). A file's content and a name count as durable from the start when they
// existed before this file system first saw them (when they were opened, renamed or removed
// through it). powerCut() writes the durable state back over the files it saw — every write
// since the last sync of its file lost, every file created, renamed or removed since the last
// sync of its folder back as before — and ends the process, as a power loss would.
// Files written past the seam (QFile) are neither seen nor changed. Folders are not modelled:
// one made through the seam stays, and one removed (empty) past it stays removed.
//
// The model is the weakest POSIX promise (no ordering between files, no rename made durable
// by a file system journal); real file systems often keep more.
class PowerLossFileSystem : public FileSystem {
public:
    PowerLossFileSystem();
    ~PowerLossFileSystem() override;
    std::unique_ptr<File> open(
        const QString& path, const QString& label, bool create, bool truncate) override;
    void rename(const QString& from, const QString& to, const QString& label) override;
    void remove(const QString& path, const QString& label) override;
    void syncFolder(const QString& folder, const QString& label) override;
    bool exists(const QString& path) override;
    // Puts the durable state on the disk (the files as after a power loss) and forgets what
    // was written since; the process goes on. For tests of this class; a crash test calls
    // powerCut().
    void restoreDurableState();
    // restoreDurableState(), then _exit(exitCode).
    [[noreturn]] void powerCut(int exitCode);

    struct State;

private:
    std::unique_ptr<State> s_;
};

} // namespace xb::io
