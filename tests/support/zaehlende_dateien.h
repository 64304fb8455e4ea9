// A file system that hands every change to a hook before it forwards it to another file system
// (the real one, or the power-cut one over it): the write points of a run for the tests that
// end a child at each of them. Changes are writes, truncations, syncs of a file or a folder,
// renames, removals, made folders and files opened to be created or emptied.
//
// Header only; a child installs it with xb::io::setFileSystem before the run.
#pragma once

#include "xbase/file_io.h"

#include <functional>
#include <memory>
#include <utility>

namespace vdtest {

class ZaehlendeDateien : public xb::io::FileSystem {
public:
    // Called before each change with what it is and the file's label.
    std::function<void(const QString& was)> vorAenderung;

    // innen: the file system the calls go to; kept by the caller.
    explicit ZaehlendeDateien(xb::io::FileSystem& innen)
        : innen_(innen)
    {
    }
    // The same over innen, or over the real file system when innen is null.
    explicit ZaehlendeDateien(xb::io::FileSystem* innen = nullptr)
        : innen_(innen ? *innen : xb::io::posixFileSystem())
    {
    }

    class Datei : public xb::io::File {
    public:
        Datei(std::unique_ptr<xb::io::File> f, ZaehlendeDateien& fs)
            : f_(std::move(f))
            , fs_(fs)
        {
        }
        std::size_t read(void* b, std::size_t n, std::int64_t o) override { return f_->read(b, n, o); }
        void write(const void* b, std::size_t n, std::int64_t o) override
        {
            fs_.Aenderung(QStringLiteral("schreiben ") + f_->label());
            f_->write(b, n, o);
        }
        std::int64_t size() override { return f_->size(); }
        void truncate(std::int64_t n) override
        {
            fs_.Aenderung(QStringLiteral("kürzen ") + f_->label());
            f_->truncate(n);
        }
        void sync() override
        {
            fs_.Aenderung(QStringLiteral("sync ") + f_->label());
            f_->sync();
        }
        bool tryLock(std::int64_t o, xb::io::LockType t) override { return f_->tryLock(o, t); }
        void lock(std::int64_t o, xb::io::LockType t) override { f_->lock(o, t); }
        void unlock(std::int64_t o) override { f_->unlock(o); }
        void unlockPair(std::int64_t a, std::int64_t b) override { f_->unlockPair(a, b); }
        const QString& label() const override { return f_->label(); }
        bool headIs(const char* b, std::size_t n) override { return f_->headIs(b, n); }
        bool readMapped(void* b, std::size_t n, std::int64_t o) override { return f_->readMapped(b, n, o); }
        void writeHead(const void* b, std::size_t n) override
        {
            fs_.Aenderung(QStringLiteral("schreiben ") + f_->label());
            f_->writeHead(b, n);
        }
        xb::io::FileStamp stamp() override { return f_->stamp(); }

    private:
        std::unique_ptr<xb::io::File> f_;
        ZaehlendeDateien& fs_;
    };

    std::unique_ptr<xb::io::File> open(const QString& p, const QString& l, bool c, bool t) override
    {
        if (t || (c && !innen_.exists(p)))
            Aenderung(QStringLiteral("anlegen ") + l);
        return std::make_unique<Datei>(innen_.open(p, l, c, t), *this);
    }
    void rename(const QString& a, const QString& b, const QString& l) override
    {
        Aenderung(QStringLiteral("umbenennen ") + l);
        innen_.rename(a, b, l);
    }
    void remove(const QString& p, const QString& l) override
    {
        Aenderung(QStringLiteral("entfernen ") + l);
        innen_.remove(p, l);
    }
    void syncFolder(const QString& f, const QString& l) override
    {
        Aenderung(QStringLiteral("ordnersync ") + l);
        innen_.syncFolder(f, l);
    }
    bool exists(const QString& p) override { return innen_.exists(p); }
    void makeFolder(const QString& p, const QString& l) override
    {
        if (!innen_.exists(p))
            Aenderung(QStringLiteral("ordner ") + l);
        innen_.makeFolder(p, l);
    }

private:
    void Aenderung(const QString& was)
    {
        if (vorAenderung)
            vorAenderung(was);
    }
    xb::io::FileSystem& innen_;
};

} // namespace vdtest
