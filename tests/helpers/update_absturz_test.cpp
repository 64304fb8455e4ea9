// Update's copy of a new version ended at each of its write points, once by SIGKILL and once
// as a power cut (every write not yet synced dropped), then Update run again: the local
// folder, the network folder and the folder above the local one end as after a copy without
// interruption (every file the package's, no file left beside), and the second run names no
// file it could not copy. The parent learns the points from a run without interruption and
// runs the points in child processes, several at a time (support/absturz_lauf.h).
#include "support/absturz_lauf.h"
#include "upfort.h"

#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QDir>
#include <QFile>

namespace {

using vdtest::Anhaengen;
using vdtest::Lesen;

const char* kOrdner = "VD_UPABS_ORDNER";
const char* kPunkt = "VD_UPABS_PUNKT"; // the write point to end at; -1: none
const char* kStrom = "VD_UPABS_STROM"; // "1": a power cut at the point

class UpdateAbsturzKind : public ::testing::Test {
public:
    void TestBody() override
    {
        const QString o = qEnvironmentVariable(kOrdner);
        vdtest::AbsturzUmgebung umgebung(
            o, qEnvironmentVariableIntValue(kPunkt), qEnvironmentVariable(kStrom) == "1");
        vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
        vdsys::ScriptedMessageService boxen;
        vdsys::ScopedMessageService boxenAktiv(boxen);
        boxen.setFailureHandler([](const QString&) {});
        QStringList fehler;
        {
            update::TFortschritt fort(o + "/paket", o + "/vendaro/lokal", o + "/vendaro/daten");
            umgebung.Los();
            fehler = fort.DateiStruUp();
            umgebung.Ende();
        }
        for (const QString& f : fehler)
            Anhaengen(o + "/boxen.txt", "nicht kopiert: " + f);
        for (const vdsys::ShownBox& b : boxen.shown())
            Anhaengen(o + "/boxen.txt", b.caption + ": " + b.text);
    }
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<UpdateAbsturzKind>(kOrdner, "UpdateAbsturzKind", __FILE__, __LINE__);

void Schreibe(const QString& pfad, const QByteArray& inhalt)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// The package (its program files larger than one copy block), and an installation of the
// version before.
QString Vorlage(const QString& w)
{
    const QString paket = w + "/paket";
    const QString lokal = w + "/vendaro/lokal";
    const QString netz = w + "/vendaro/daten";
    Schreibe(w + "/vendaro.ini", "[support]\ncommand=/opt/x/fernhilfe\n");
    Schreibe(paket + "/tellarix", QByteArray(150000, 'n'));
    Schreibe(paket + "/tellboot", QByteArray(70000, 'b'));
    for (const char* n : { "matrans.dbf", "matrans.nsx", "Benutzerhandbuch Vendaro.pdf", "fernhilfe" })
        Schreibe(paket + "/" + n, QByteArray("neu ") + n);
    Schreibe(lokal + "/tellarix", QByteArray(120000, 'a'));
    Schreibe(lokal + "/MATRANS.DBF", "alt");
    Schreibe(lokal + "/KVARDAT.DBF", "kasse");
    Schreibe(netz + "/tellarix", QByteArray(120000, 'a'));
    Schreibe(netz + "/tellboot", QByteArray(60000, 'a'));
    Schreibe(w + "/vendaro/tellboot", QByteArray(60000, 'a'));
    return w;
}

// Every file below the installation by name and content.
QStringList Stand(const QString& o)
{
    QStringList l;
    QDirIterator it(o + "/vendaro", QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        l << p.mid(o.size())
                + (QFileInfo(p).isFile() && f.open(QIODevice::ReadOnly)
                        ? " " + QString::number(qHash(f.readAll())) + " " + QString::number(f.size())
                        : QString());
    }
    l.sort();
    return l;
}

class UpdateAbsturz : public ::testing::TestWithParam<bool> { };

TEST_P(UpdateAbsturz, EndsAsWithoutInterruptionAtEveryWritePoint)
{
    vdtest::TempDir dir;
    const QString vorlage = Vorlage(dir.file("vorlage"));
    vdtest::AbsturzSweep sweep(
        "UpdateAbsturzKind", kOrdner, kPunkt, kStrom, GetParam(), dir.path(), vorlage, Stand);
    sweep.Laufen();
    // The reference has every file of the package in place.
    const QString soll = sweep.Soll().join('\n');
    EXPECT_TRUE(
        soll.contains(QStringLiteral("/vendaro/tellboot %1 70000").arg(qHash(QByteArray(70000, 'b')))))
        << soll.toStdString();
    EXPECT_TRUE(soll.contains("/vendaro/daten/fernhilfe")) << soll.toStdString();
    EXPECT_FALSE(soll.contains(".neu")) << soll.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Art, UpdateAbsturz, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Stromausfall" : "Abbruch"); });

} // namespace
