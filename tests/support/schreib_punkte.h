// A file system over another one (the real one, or the power-cut one of kind_prozess.h) that
// names every change made through the engine's file seam to a hook, before it makes it and
// after: the write points of the crash sweeps (a child that ends at hook call n ends between
// two file changes, not only between the steps of a posting), the file changes a test expects
// of a routine, and the flushes a benchmark counts.
//
// The changes are writes (the header's too), truncations, flushes of a file, opens that make a
// missing file or empty one, renames, removals, flushes of a folder and folders made that were
// missing. Each user names the kinds it counts, so a sweep keeps its points when another one
// counts more. Reads, locks and existence checks pass unseen, as do calls made past the seam
// (QFile).
//
// Header only and free of the test framework (the benchmarks use it too). Install it
// (Einsetzen) before the first table opens, so that it sees every file.
#pragma once

#include "xbase/file_io.h"

#include <QFileInfo>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace vdtest {

// The kinds of change, as bits of a set.
enum Aenderung : unsigned {
    kSchreiben = 1u << 0, // a write into a file, its header's too
    kKuerzen = 1u << 1, // a truncation
    kSichern = 1u << 2, // a file's flush to the disk
    kAnlegen = 1u << 3, // an open that makes a missing file
    kLeeren = 1u << 4, // an open that empties the file
    kUmbenennen = 1u << 5,
    kEntfernen = 1u << 6,
    kOrdnerSichern = 1u << 7, // a folder's flush (a rename made durable)
    kOrdnerAnlegen = 1u << 8, // a folder made that was missing
};
constexpr unsigned kJedeAenderung = (1u << 9) - 1;

// One change: its kind, the path (a rename's old one) and the label the engine gave the file
// (its name), and a rename's new path.
struct Schreibvorgang {
    Aenderung art;
    QString pfad;
    QString label;
    QString ziel;

    // What it is: "schreiben", "kuerzen", "sichern", "anlegen", "leeren", "umbenennen",
    // "entfernen", "ordner sichern" or "ordner anlegen".
    QString Was() const
    {
        switch (art) {
        case kSchreiben:
            return QStringLiteral("schreiben");
        case kKuerzen:
            return QStringLiteral("kuerzen");
        case kSichern:
            return QStringLiteral("sichern");
        case kAnlegen:
            return QStringLiteral("anlegen");
        case kLeeren:
            return QStringLiteral("leeren");
        case kUmbenennen:
            return QStringLiteral("umbenennen");
        case kEntfernen:
            return QStringLiteral("entfernen");
        case kOrdnerSichern:
            return QStringLiteral("ordner sichern");
        case kOrdnerAnlegen:
            return QStringLiteral("ordner anlegen");
        }
        return QString();
    }
    // The point's name in a sweep: "<was> <file name>", a rename as "umbenennen <old name> ->
    // <new name>" (a sweep finds its steps by these names, "umbenennen buchung.lauf.neu" say).
    QString Name() const
    {
        QString datei = QFileInfo(pfad).fileName();
        if (art == kUmbenennen)
            datei += QStringLiteral(" -> ") + QFileInfo(ziel).fileName();
        return Was() + QLatin1Char(' ') + datei;
    }
};

class SchreibPunkte : public xb::io::FileSystem {
public:
    using Haken = std::function<void(const Schreibvorgang&)>;

    // Called, while scharf, before each change of the kinds counted, and after it.
    Haken vorher;
    Haken nachher;
    bool scharf = true;

    // arten: the kinds counted (a set of Aenderung bits). innen: the file system the calls go
    // to, kept by the caller; null: the one in use now.
    explicit SchreibPunkte(unsigned arten = kJedeAenderung, xb::io::FileSystem* innen = nullptr)
        : innen_(innen ? *innen : xb::io::fileSystem())
        , arten_(arten)
    {
    }
    // Puts back the file system in use before Einsetzen, unless another one took its place
    // since.
    ~SchreibPunkte() override
    {
        if (davor_ && &xb::io::fileSystem() == this)
            xb::io::setFileSystem(davor_);
    }
    SchreibPunkte(const SchreibPunkte&) = delete;
    SchreibPunkte& operator=(const SchreibPunkte&) = delete;

    // This file system in use from now on.
    void Einsetzen()
    {
        davor_ = &xb::io::fileSystem();
        xb::io::setFileSystem(this);
    }

    std::unique_ptr<xb::io::File> open(
        const QString& path, const QString& label, bool create, bool truncate) override
    {
        const Aenderung art = truncate ? kLeeren : kAnlegen;
        const bool zaehlt = Zaehlt(art) && (truncate || (create && !innen_.exists(path)));
        if (zaehlt)
            Vorher({ art, path, label, {} });
        auto datei = std::make_unique<Datei>(*this, innen_.open(path, label, create, truncate), path);
        if (zaehlt)
            Nachher({ art, path, label, {} });
        return datei;
    }
    void rename(const QString& from, const QString& to, const QString& label) override
    {
        Aendern({ kUmbenennen, from, label, to }, [&] { innen_.rename(from, to, label); });
    }
    void remove(const QString& path, const QString& label) override
    {
        Aendern({ kEntfernen, path, label, {} }, [&] { innen_.remove(path, label); });
    }
    void syncFolder(const QString& folder, const QString& label) override
    {
        Aendern({ kOrdnerSichern, folder, label, {} }, [&] { innen_.syncFolder(folder, label); });
    }
    bool exists(const QString& path) override { return innen_.exists(path); }
    void makeFolder(const QString& path, const QString& label) override
    {
        if (Zaehlt(kOrdnerAnlegen) && !innen_.exists(path))
            Aendern({ kOrdnerAnlegen, path, label, {} }, [&] { innen_.makeFolder(path, label); });
        else
            innen_.makeFolder(path, label);
    }

private:
    bool Zaehlt(Aenderung art) const { return (arten_ & art) != 0; }
    void Vorher(const Schreibvorgang& v) const
    {
        if (scharf && vorher)
            vorher(v);
    }
    void Nachher(const Schreibvorgang& v) const
    {
        if (scharf && nachher)
            nachher(v);
    }
    template <typename F> void Aendern(const Schreibvorgang& v, F&& tun)
    {
        if (!Zaehlt(v.art)) {
            tun();
            return;
        }
        Vorher(v);
        tun();
        Nachher(v);
    }

    class Datei : public xb::io::File {
    public:
        Datei(SchreibPunkte& fs, std::unique_ptr<xb::io::File> innen, QString pfad)
            : fs_(fs)
            , innen_(std::move(innen))
            , pfad_(std::move(pfad))
        {
        }
        std::size_t read(void* buf, std::size_t n, std::int64_t off) override
        {
            return innen_->read(buf, n, off);
        }
        void write(const void* buf, std::size_t n, std::int64_t off) override
        {
            Aendern(kSchreiben, [&] { innen_->write(buf, n, off); });
        }
        void writeHead(const void* buf, std::size_t n) override
        {
            Aendern(kSchreiben, [&] { innen_->writeHead(buf, n); });
        }
        std::int64_t size() override { return innen_->size(); }
        void truncate(std::int64_t size) override
        {
            Aendern(kKuerzen, [&] { innen_->truncate(size); });
        }
        void sync() override
        {
            Aendern(kSichern, [&] { innen_->sync(); });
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
        template <typename F> void Aendern(Aenderung art, F&& tun)
        {
            if (fs_.Zaehlt(art))
                fs_.Aendern({ art, pfad_, innen_->label(), {} }, tun);
            else
                tun();
        }

        SchreibPunkte& fs_;
        std::unique_ptr<xb::io::File> innen_;
        QString pfad_;
    };

    xb::io::FileSystem& innen_;
    unsigned arten_;
    xb::io::FileSystem* davor_ = nullptr;
};

} // namespace vdtest
