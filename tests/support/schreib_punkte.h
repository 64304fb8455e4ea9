// A file system over another one (the real one, or the power-cut one of kind_prozess.h) that
// calls a hook before every mutating call while it is armed: a write, a truncation, a sync, a
// rename, a removal, a folder sync and an open that empties a file. Each call is named
// "<label> <what>" (the label the engine gave the file: its name). With AbsturzPunkt as the
// hook a child process ends before each file write of what it does while armed, so a crash
// test reaches every point between two writes, not only the steps of a posting.
//
// Header only. Install it (xb::io::setFileSystem) before the first table opens.
#pragma once

#include "xbase/file_io.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace vdtest {

class SchreibHaken : public xb::io::FileSystem {
public:
    using Haken = std::function<void(const QString& was)>;

    SchreibHaken(xb::io::FileSystem& innen, Haken haken)
        : innen_(innen)
        , haken_(std::move(haken))
    {
    }

    // While set, every mutating call first calls the hook.
    bool scharf = false;

    std::unique_ptr<xb::io::File> open(
        const QString& path, const QString& label, bool create, bool truncate) override
    {
        if (truncate)
            punkt(label, "leeren");
        return std::make_unique<Datei>(innen_.open(path, label, create, truncate), *this);
    }
    void rename(const QString& from, const QString& to, const QString& label) override
    {
        punkt(label, "umbenennen");
        innen_.rename(from, to, label);
    }
    void remove(const QString& path, const QString& label) override
    {
        punkt(label, "loeschen");
        innen_.remove(path, label);
    }
    void syncFolder(const QString& folder, const QString& label) override
    {
        punkt(label, "ordner-sync");
        innen_.syncFolder(folder, label);
    }
    bool exists(const QString& path) override { return innen_.exists(path); }
    void makeFolder(const QString& path, const QString& label) override { innen_.makeFolder(path, label); }

private:
    void punkt(const QString& label, const char* was)
    {
        if (scharf && haken_)
            haken_(label + QLatin1Char(' ') + QString::fromLatin1(was));
    }

    class Datei : public xb::io::File {
    public:
        Datei(std::unique_ptr<xb::io::File> innen, SchreibHaken& fs)
            : innen_(std::move(innen))
            , fs_(fs)
        {
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override
        {
            return innen_->read(buf, n, off);
        }
        void write(const void* buf, std::size_t n, std::int64_t off) override
        {
            fs_.punkt(label(), "schreiben");
            innen_->write(buf, n, off);
        }
        void writeHead(const void* buf, std::size_t n) override
        {
            fs_.punkt(label(), "kopf");
            innen_->writeHead(buf, n);
        }
        std::int64_t size() override { return innen_->size(); }
        void truncate(std::int64_t size) override
        {
            fs_.punkt(label(), "kuerzen");
            innen_->truncate(size);
        }
        void sync() override
        {
            fs_.punkt(label(), "sync");
            innen_->sync();
        }
        bool tryLock(std::int64_t off, xb::io::LockType type) override { return innen_->tryLock(off, type); }
        void lock(std::int64_t off, xb::io::LockType type) override { innen_->lock(off, type); }
        void unlock(std::int64_t off) override { innen_->unlock(off); }
        void unlockPair(std::int64_t first, std::int64_t last) override { innen_->unlockPair(first, last); }
        const QString& label() const override { return innen_->label(); }
        bool headIs(const char* bytes, std::size_t n) override { return innen_->headIs(bytes, n); }
        bool readMapped(void* buf, std::size_t n, std::int64_t off) override
        {
            return innen_->readMapped(buf, n, off);
        }
        xb::io::FileStamp stamp() override { return innen_->stamp(); }

    private:
        std::unique_ptr<xb::io::File> innen_;
        SchreibHaken& fs_;
    };

    xb::io::FileSystem& innen_;
    Haken haken_;
};

} // namespace vdtest
