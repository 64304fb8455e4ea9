// A run ended at each of its write points and run again, compared with a run without
// interruption: the child's side (AbsturzUmgebung) and the parent's sweep (AbsturzSweep).
//
// The child installs, before any file is opened, the counting file system (schreib_punkte.h,
// every kind of change) over the real one or, for a power cut, over the file system that drops every write
// not yet synced (kind_prozess.h); the reference run of a power-cut sweep runs over the latter too. Between
// Los() and Ende() every change is a point: the child with point n ends with SIGKILL before its change n
// (after a power cut, the files as it leaves them); the child with point -1 writes the points into punkte.txt
// of its folder.
//
// The parent copies a prepared installation for the reference run and for each point, runs
// the point's child and then the same child again without a point (the program's own next
// start), and compares the state its function reads with the reference's. Points run several
// at a time. It prints the points tried and those that ended otherwise, and fails on each of
// the latter with the difference.
//
// Header only: the tests that include it link the program's libraries.
#pragma once

#include "support/kind_prozess.h"
#include "support/schreib_punkte.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <memory>

namespace vdtest {

class AbsturzUmgebung {
public:
    AbsturzUmgebung(const QString& ordner, int punkt, bool strom)
        : strom_(StromausfallAufsetzen(strom))
        , fs_(kJedeAenderung,
              strom_ ? static_cast<xb::io::FileSystem*>(strom_.get()) : &xb::io::posixFileSystem())
        , absturz_(ordner + QStringLiteral("/punkte.txt"), punkt, strom_.get())
    {
        fs_.vorher = [this](const Schreibvorgang& v) {
            if (!laeuft_)
                return;
            try {
                absturz_.Aufruf(nummer_++, v.Name());
            } catch (const std::exception& e) {
                // The power cut could not put the files back: the point cannot be tried.
                std::fprintf(stderr, "Stromausfall nicht nachgestellt: %s\n", e.what());
                std::fflush(stderr);
                ::_exit(3);
            }
        };
        fs_.Einsetzen();
    }
    ~AbsturzUmgebung() { xb::io::setFileSystem(nullptr); }
    AbsturzUmgebung(const AbsturzUmgebung&) = delete;
    AbsturzUmgebung& operator=(const AbsturzUmgebung&) = delete;

    // The changes from here on are the run's points.
    void Los() { laeuft_ = true; }
    void Ende() { laeuft_ = false; }

private:
    std::unique_ptr<xb::io::PowerLossFileSystem> strom_;
    SchreibPunkte fs_;
    AbsturzPunkt absturz_;
    bool laeuft_ = false;
    int nummer_ = 0;
};

// Copies every file below von to the same place below nach, with its modification time.
inline void KopiereMitZeit(const QString& von, const QString& nach)
{
    QDir().mkpath(nach);
    QDirIterator it(
        von, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString ziel = nach + p.mid(von.size());
        const QFileInfo fi(p);
        if (fi.isDir()) {
            QDir().mkpath(ziel);
            continue;
        }
        QDir().mkpath(QFileInfo(ziel).path());
        QFile::copy(p, ziel);
        QFile f(ziel);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(fi.lastModified(), QFileDevice::FileModificationTime);
    }
}

class AbsturzSweep {
public:
    using StandLesen = std::function<QStringList(const QString& ordner)>;

    AbsturzSweep(const char* suite, const char* varOrdner, const char* varPunkt, const char* varStrom,
        bool strom, QString arbeit, QString vorlage, StandLesen stand, int parallel = 4)
        : suite_(suite)
        , varOrdner_(varOrdner)
        , varPunkt_(varPunkt)
        , varStrom_(varStrom)
        , strom_(strom)
        , arbeit_(std::move(arbeit))
        , vorlage_(std::move(vorlage))
        , stand_(std::move(stand))
        , parallel_(parallel)
    {
    }

    // The reference run, then every point. Failures are reported through gtest.
    void Laufen()
    {
        const QString ref = arbeit_ + QStringLiteral("/referenz");
        KopiereMitZeit(vorlage_, ref);
        // Under the file system of the points' runs, so that the points are counted alike.
        std::unique_ptr<QProcess> r = Starten(ref, -1, strom_);
        ASSERT_TRUE(r->waitForFinished(120000));
        ASSERT_EQ(r->exitStatus(), QProcess::NormalExit) << r->readAll().toStdString();
        ASSERT_EQ(r->exitCode(), 0) << r->readAll().toStdString();
        ASSERT_EQ(Lesen(ref + QStringLiteral("/boxen.txt")), QString());
        soll_ = stand_(ref);
        const QStringList punkte = Lesen(ref + QStringLiteral("/punkte.txt")).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(punkte.isEmpty());
        int falsch = 0;
        for (int anfang = 0; anfang < punkte.size(); anfang += parallel_) {
            const int ende = std::min<int>(int(punkte.size()), anfang + parallel_);
            std::vector<std::unique_ptr<QProcess>> kinder;
            for (int i = anfang; i < ende; ++i) {
                const QString o = Lauf(i);
                QDir(o).removeRecursively();
                KopiereMitZeit(vorlage_, o);
                kinder.push_back(Starten(o, i, strom_));
            }
            for (auto& k : kinder)
                k->waitForFinished(120000);
            std::vector<bool> beendet;
            for (int i = anfang; i < ende; ++i) {
                QProcess& k = *kinder[std::size_t(i - anfang)];
                beendet.push_back(k.exitStatus() == QProcess::CrashExit);
                kinder[std::size_t(i - anfang)] = Starten(Lauf(i), -1, false);
            }
            for (auto& k : kinder)
                k->waitForFinished(120000);
            for (int i = anfang; i < ende; ++i) {
                QProcess& k = *kinder[std::size_t(i - anfang)];
                const QString o = Lauf(i);
                const QStringList ist = stand_(o);
                const QString boxen = Lesen(o + QStringLiteral("/boxen.txt"));
                const bool gut = beendet[std::size_t(i - anfang)] && k.exitStatus() == QProcess::NormalExit
                    && k.exitCode() == 0 && ist == soll_ && boxen.isEmpty();
                if (!gut) {
                    ++falsch;
                    ADD_FAILURE() << suite_ << (strom_ ? " Stromausfall" : " Abbruch") << " am Punkt "
                                  << punkte[i].toStdString()
                                  << (beendet[std::size_t(i - anfang)] ? "" : " (nicht beendet)") << "\n"
                                  << Unterschied(ist).toStdString() << (boxen.isEmpty() ? "" : "Boxen: ")
                                  << boxen.toStdString() << k.readAll().right(2000).toStdString();
                } else {
                    QDir(o).removeRecursively();
                }
            }
        }
        std::printf("%s %s: %d Punkte, %d falsch\n", suite_, strom_ ? "Stromausfall" : "Abbruch",
            int(punkte.size()), falsch);
    }

    const QStringList& Soll() const { return soll_; }

private:
    QString Lauf(int i) const { return arbeit_ + QStringLiteral("/lauf%1").arg(i); }

    std::unique_ptr<QProcess> Starten(const QString& o, int punkt, bool strom) const
    {
        return KindStarten(suite_,
            { { varOrdner_, o }, { varPunkt_, QString::number(punkt) }, { varStrom_, strom ? "1" : "0" } });
    }

    // The lines that differ from the reference (at most 20).
    QString Unterschied(const QStringList& ist) const
    {
        QString t;
        int n = 0;
        for (int i = 0; i < std::max(ist.size(), soll_.size()) && n < 20; ++i) {
            const QString a = i < soll_.size() ? soll_[i] : QStringLiteral("<nichts>");
            const QString b = i < ist.size() ? ist[i] : QStringLiteral("<nichts>");
            if (a != b) {
                t += QStringLiteral("  soll: %1\n  ist:  %2\n").arg(a, b);
                ++n;
            }
        }
        return t;
    }

    const char* suite_;
    const char* varOrdner_;
    const char* varPunkt_;
    const char* varStrom_;
    bool strom_;
    QString arbeit_;
    QString vorlage_;
    StandLesen stand_;
    int parallel_;
    QStringList soll_;
};

} // namespace vdtest
