/*
 * Wraps a File so that sync() reaches the wrapped file only after this wrapper has passed on a
 * write, writeHead or truncate since the last sync. Every other call is forwarded unchanged. The
 * only state is the written_ flag: it is set before each changing call is forwarded and cleared
 * once a forwarded sync returns.
 */
#include "xbase/sync_when_written.h"

#include <utility>

namespace xb::io {
namespace {

class SyncWhenWritten : public File {
public:
    explicit SyncWhenWritten(std::unique_ptr<File> f)
        : f_(std::move(f))
    {
    }
    std::size_t read(void* buf, std::size_t n, std::int64_t off) override { return f_->read(buf, n, off); }
    void write(const void* buf, std::size_t n, std::int64_t off) override
    {
        // The flag is set before the call, so a write that throws still counts as made and the
        // next sync() is passed on.
        written_ = true;
        f_->write(buf, n, off);
    }
    std::int64_t size() override { return f_->size(); }
    void truncate(std::int64_t size) override
    {
        written_ = true;
        f_->truncate(size);
    }
    void sync() override
    {
        if (!written_)
            return;
        f_->sync();
        // The flag is cleared only after the flush returns, so if sync throws it stays set and the
        // next sync() flushes again.
        written_ = false;
    }
    bool tryLock(std::int64_t off, LockType type) override { return f_->tryLock(off, type); }
    void lock(std::int64_t off, LockType type) override { f_->lock(off, type); }
    void unlock(std::int64_t off) override { f_->unlock(off); }
    void unlockPair(std::int64_t first, std::int64_t last) override { f_->unlockPair(first, last); }
    const QString& label() const override { return f_->label(); }
    bool headIs(const char* bytes, std::size_t n) override { return f_->headIs(bytes, n); }
    bool readMapped(void* buf, std::size_t n, std::int64_t off) override
    {
        return f_->readMapped(buf, n, off);
    }
    void writeHead(const void* buf, std::size_t n) override
    {
        written_ = true;
        f_->writeHead(buf, n);
    }
    FileStamp stamp() override { return f_->stamp(); }

private:
    std::unique_ptr<File> f_;
    bool written_ = true; // what was written before this object was made is not known
};

} // namespace

std::unique_ptr<File> syncWhenWritten(std::unique_ptr<File> f)
{
    return std::make_unique<SyncWhenWritten>(std::move(f));
}

} // namespace xb::io
