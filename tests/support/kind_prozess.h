// What the tests that run tills as processes of their own share: the child's test registered
// only in a child, this test program started again as that child, an installation copied for
// each run, and the end of a child at a chosen call of a test hook (killed, or after a power
// cut that drops every write not yet on the disk).
//
// A child is this very test program, started with a variable of the test's own set and the
// filter on the child's test "<suite>.Lauf". The child's test is registered only when that
// variable is set, so a test listing, and with it ctest, never shows it.
//
// Header only: the tests that include it link the program's libraries.
#pragma once

#include "support/kas_doubles.h"
#include "support/schreib_punkte.h"
#include "xbase/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vdtest {

// Registers the child's test <suite>.Lauf (a test of type T) when the variable is set; true
// then. Called once, at the start of the program (a namespace-scope constant).
template <typename T> bool KindAnmelden(const char* variable, const char* suite, const char* datei, int zeile)
{
    if (qEnvironmentVariableIsEmpty(variable))
        return false;
    ::testing::RegisterTest(
        suite, "Lauf", nullptr, nullptr, datei, zeile, []() -> ::testing::Test* { return new T; });
    return true;
}

using KindVariablen = std::vector<std::pair<const char*, QString>>;

// This test program started as the child <suite>.Lauf, offscreen, with the variables set
// (over the environment of this process). Output and errors come on one channel unless
// getrennt.
inline std::unique_ptr<QProcess> KindStarten(
    const char* suite, const KindVariablen& variablen, bool getrennt = false)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, wert] : variablen)
        env.insert(QString::fromLatin1(name), wert);
    p->setProcessEnvironment(env);
    if (!getrennt)
        p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=%1.Lauf").arg(suite) });
    return p;
}

// Runs the child to its end (two minutes at most) and gives its exit status. A child that
// ended by itself with a code other than 0 fails the test with was, its output and the text
// of the file anhang (the boxes it was shown, say). code: its exit code, when wanted.
inline QProcess::ExitStatus KindLaufen(const char* suite, const KindVariablen& variablen, const QString& was,
    const QString& anhang = {}, int* code = nullptr)
{
    std::unique_ptr<QProcess> p = KindStarten(suite, variablen);
    EXPECT_TRUE(p->waitForFinished(120000)) << was.toStdString();
    const QByteArray ausgabe = p->readAll();
    if (code)
        *code = p->exitCode();
    if (p->exitStatus() == QProcess::NormalExit && p->exitCode() != 0)
        ADD_FAILURE() << was.toStdString() << ":\n"
                      << ausgabe.toStdString()
                      << (anhang.isEmpty() ? std::string() : Lesen(anhang).toStdString());
    return p->exitStatus();
}

// Copies every file below von to the same place below nach, making the folders.
inline void KopiereAlles(const QString& von, const QString& nach)
{
    QDirIterator it(von, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString ziel = nach + p.mid(von.size());
        QDir().mkpath(QFileInfo(ziel).path());
        QFile::copy(p, ziel);
    }
}

// In the child, with an: the file system that loses every write not yet made durable at a
// power cut, installed (before the first table opens, so that it sees every file). It stays
// installed to the end of the child.
inline std::unique_ptr<xb::io::PowerLossFileSystem> StromausfallAufsetzen(bool an)
{
    if (!an)
        return nullptr;
    auto strom = std::make_unique<xb::io::PowerLossFileSystem>();
    xb::io::setFileSystem(strom.get());
    return strom;
}

// The child's end at a call of a test hook. Calls are counted from 0; the call numbered punkt
// ends the process with SIGKILL, after the power-cut file system (when given) has put the
// files as a power cut leaves them. With punkt < 0 nothing ends, and every call is written
// into the file punkte as "<nummer>|<name>", so that the parent learns the points there are.
class AbsturzPunkt {
public:
    AbsturzPunkt(QString punkte, int punkt, xb::io::PowerLossFileSystem* strom)
        : punkte_(std::move(punkte))
        , punkt_(punkt)
        , strom_(strom)
    {
    }
    // nummer: what the points file names the call by.
    void Aufruf(int nummer, const QString& name)
    {
        if (punkt_ < 0)
            Anhaengen(punkte_, QStringLiteral("%1|%2").arg(nummer).arg(name));
        if (aufruf_++ == punkt_) {
            if (strom_)
                strom_->restoreDurableState();
            ::kill(::getpid(), SIGKILL);
        }
    }
    // The calls so far.
    int Aufrufe() const { return aufruf_; }

private:
    QString punkte_;
    int punkt_;
    xb::io::PowerLossFileSystem* strom_;
    int aufruf_ = 0;
};

// A crash sweep's hook over SchreibPunkte (schreib_punkte.h): each change is the next call of
// absturz, named as Schreibvorgang::Name() names it, so that a child ends right before it (and,
// with the power-cut file system below, with only what was flushed before it on the disk).
inline SchreibPunkte::Haken AmPunkt(AbsturzPunkt& absturz)
{
    return [&absturz](const Schreibvorgang& v) { absturz.Aufruf(absturz.Aufrufe(), v.Name()); };
}

// The changes the posting's and the closings' sweeps end at: every change to a file (the
// folders a run makes are not points of theirs).
constexpr unsigned kDateiAenderungen = kJedeAenderung & ~kOrdnerAnlegen;

// Runs lauf(i, w) for every i in [0, anzahl) on arbeiter threads at once: the thread w takes
// the points i with i % arbeiter == w, in order, so that each may use a service of its own
// (its own fake cloud, say). lauf starts its children and waits for them; failures it records
// are the test's.
inline void PunkteParallel(int anzahl, int arbeiter, const std::function<void(int i, int w)>& lauf)
{
    std::vector<std::unique_ptr<QThread>> t;
    for (int w = 0; w < arbeiter; ++w) {
        t.emplace_back(QThread::create([&, w] {
            for (int i = w; i < anzahl; i += arbeiter)
                lauf(i, w);
        }));
        t.back()->start();
    }
    for (auto& x : t)
        x->wait();
}

// The figures of a sweep, one line in the test's output ("Schreibpunkte <lauf> <Abbruch or
// Stromausfall>: <n> Punkte, <m> falsch") and as properties of the test (punkte, falsch) in its
// XML report.
inline void PunkteBericht(const char* lauf, bool strom, int punkte, int falsch)
{
    std::printf("Schreibpunkte %s %s: %d Punkte, %d falsch\n", lauf, strom ? "Stromausfall" : "Abbruch",
        punkte, falsch);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("punkte", punkte);
    ::testing::Test::RecordProperty("falsch", falsch);
}

// How many children a sweep runs at once: VD_PUNKTE_PARALLEL when set, else vorgabe (a sweep
// that ctest runs alone takes one a processor).
inline int PunkteArbeiter(int vorgabe = 4)
{
    const int n = qEnvironmentVariableIntValue("VD_PUNKTE_PARALLEL");
    return n > 0 ? n : std::max(1, vorgabe);
}

// Where a sweep puts its installations (a TempDir below it): VD_PUNKTE_ORDNER when set, else
// the machine's memory file system /dev/shm when it is there with 1 GiB free (a container's is
// often far smaller), else the temporary folder. Every point flushes its files many times, and
// the power cut is modelled above the disk (PowerLossFileSystem), so a disk's flushes only cost
// time here.
inline QString PunkteBasis()
{
    const QString gesetzt = qEnvironmentVariable("VD_PUNKTE_ORDNER");
    if (!gesetzt.isEmpty())
        return gesetzt;
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const bool frei = shm.isDir() && shm.isWritable()
        && QStorageInfo(shm.filePath()).bytesAvailable() >= (std::int64_t(1) << 30);
    return frei ? shm.filePath() : QDir::tempPath();
}

} // namespace vdtest
