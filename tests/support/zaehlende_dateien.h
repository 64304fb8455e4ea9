// A file system for crash sweeps: it forwards every call to another one (the real one, or the
// power-loss file system of kind_prozess.h) and hands each change — write, truncate, sync,
// rename, removal, folder sync, folder creation — to a hook *before* it is made, so that a
// child ended in the hook ends right before that change. The hook gets a short text naming
// the change and its file.
//
// Header only; one thread.
#pragma once

#include "xbase/file_io.h"

#include <functional>
#include <memory>
#include <utility>

namespace vdtest {

class ZaehlendeDateien : public xb::io::FileSystem {
public:
    // innen: the file system the calls go to (the real one when null); kept by the caller.
    explicit ZaehlendeDateien(xb::io::FileSystem* innen = nullptr)
        : innen_(innen ? innen : &xb::io::posixFileSystem())
    {
    }

    // Called before every change; may end the process.
    std::function<void(const QString& was)> vorAenderung;

    std::unique_ptr<xb::io::File> open(const QString& p, const QString& l, bool c, bool t) override
    {
        if (t || (c && !innen_->exists(p)))
            Aenderung(QStringLiteral("anlegen ") + l);
        return std::make_unique<Datei>(innen_->open(p, l, c, t), *this);
    }
    void rename(const QString& a, const QString& b, const QString& l) override
    {
        Aenderung(QStringLiteral("umbenennen ") + l);
        innen_->rename(a, b, l);
    }
    void remove(const QString& p, const QString& l) override
    {
        Aenderung(QStringLiteral("entfernen ") + l);
        innen_->remove(p, l);
    }
    void syncFolder(const QString& f, const QString& l) override
    {
        Aenderung(QStringLiteral("ordner syncen ") + l);
        innen_->syncFolder(f, l);
    }
    bool exists(const QString& p) override { return innen_->exists(p); }
    void makeFolder(const QString& p, const QString& l) override
    {
        if (!innen_->exists(p))
            Aenderung(QStringLiteral("ordner anlegen ") + l);
        innen_->makeFolder(p, l);
    }

private:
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
            fs_.Aenderung(QStringLiteral("syncen ") + f_->label());
            f_->sync();
        }
        bool tryLock(std::int64_t o, xb::io::LockType t) override { return f_->tryLock(o, t); }
        void lock(std::int64_t o, xb::io::LockType t) override { f_->lock(o, t); }
        void unlock(std::int64_t o) override { f_->unlock(o); }
        void unlockPair(std::int64_t a, std::int64_t b) override { f_->unlockPair(a, b); }
        const QString& label() const override { return f_->label(); }
        bool headIs(const char* b, std::size_t n) override { return f_->headIs(b, n); }
        bool readMapped(void* b, std::size_t n, std::int64_t o) override { return f_->readMapped(b, n, o); }
        xb::io::FileStamp stamp() override { return f_->stamp(); }

    private:
        std::unique_ptr<xb::io::File> f_;
        ZaehlendeDateien& fs_;
    };

    void Aenderung(const QString& was)
    {
        if (vorAenderung)
            vorAenderung(was);
    }

    xb::io::FileSystem* innen_;
};

} // namespace vdtest
