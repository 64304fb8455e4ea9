// tellboot: the folders from its command line and the settings, the copies of program files
// and of Ordavia's tables into the local folder, the structure update of the till's own
// tables, and the command line of tellarix, in-process and as the program itself starting a
// stand-in tellarix that writes down what it was given.
#include "StartUnit.h"

#include "core/kb_struktur.h"
#include "demo_installation.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using starter::Ttellbootunit;

// Parent folders are created first, so a file can be written into a folder the demo installation
// lacks. An existing file is truncated. A failed open ends only this helper through the ASSERT:
// the test is marked failed, but the caller goes on.
void Schreibe(const QString& pfad, const QByteArray& inhalt)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// A missing or unreadable file gives an empty array, so a missing file and an empty one compare
// the same. A comparison against expected content then fails instead of the test stopping.
QByteArray Lies(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the modification time changes; the content stays as it is. Tests use this to make a local
// file's date differ from its source in either direction.
void SetzZeit(const QString& pfad, const QDateTime& zeit)
{
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(zeit, QFileDevice::FileModificationTime));
}

// The ini text is written as vendaro.ini into the given folder and loaded from there. An empty
// text gives settings with no entries.
vdsys::Config Einstellungen(const QString& ordner, const QString& ini)
{
    const QString pfad = ordner + "/vendaro.ini";
    Schreibe(pfad, ini.toUtf8());
    return vdsys::Config::load(pfad);
}

// Each test gets a fresh temporary folder holding the demo installation, and its own captured
// boxes and launch requests. The members are declared so that each scoped activation is built
// after the service it refers to and destroyed before it.
struct StarterLauf : ::testing::Test {
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::RecordingLauncher starts;
    vdsys::ScopedLauncher startsAktiv { starts };
    QString w, lokal, netz, ordavia, prog;

    void SetUp() override
    {
        // A handler that does nothing; tests look at the shown boxes themselves through Boxen().
        boxen.setFailureHandler([](const QString&) {});
        // Reset both before and after each test, so a program end recorded by one test does not
        // reach the next.
        vdsys::resetProgramEnd();
        w = dir.path();
        lokal = w + "/local";
        netz = w + "/netz";
        ordavia = w + "/ordavia";
        prog = w + "/prog";
        QDir().mkpath(prog);
        QString fehler;
        // An ASSERT in SetUp skips the test body when the demo cannot be written.
        ASSERT_TRUE(demo::SchreibeDemo(w, true, &fehler)) << fehler.toStdString();
    }
    void TearDown() override { vdsys::resetProgramEnd(); }

    // Caption and text are joined with " | ", so one contains() call searches both.
    QStringList Boxen() const
    {
        QStringList l;
        for (const auto& b : boxen.shown())
            l << b.caption + " | " + b.text;
        return l;
    }
};

// ---- folders and the command line of tellarix

struct OrdnerFall {
    // Also used as the gtest case name, so it may hold only letters, digits and underscores.
    const char* name;
    QStringList argumente;
    const char* ini;
    QString lokal, netz, auftrag; // "~" stands for the test's root
};
// gtest then prints just the case name for a failing case, not the struct's raw bytes.
void PrintTo(const OrdnerFall& f, std::ostream* os)
{
    *os << f.name;
}

class StarterOrdner : public ::testing::TestWithParam<OrdnerFall> {
protected:
    vdtest::TempDir dir;
};

TEST_P(StarterOrdner, TakesTheFoldersFromTheCommandLineElseFromTheSettings)
{
    const OrdnerFall& f = GetParam();
    const QString w = dir.path();
    // The string is taken by value, so the case's own strings keep their "~".
    const auto ersetze = [&](QString s) { return s.replace("~", w); };
    QStringList args;
    for (const QString& a : f.argumente)
        args << ersetze(a);
    vdsys::ScopedConfig cfg(Einstellungen(w, ersetze(QString::fromUtf8(f.ini))));
    // The temporary root stands as the program folder; only the folders are worked out here.
    Ttellbootunit t(args, w);
    t.OrdnerBestimmen();
    EXPECT_EQ(t.cLokal, ersetze(f.lokal));
    EXPECT_EQ(t.cNetz, ersetze(f.netz));
    EXPECT_EQ(t.cAuftrag, ersetze(f.auftrag));
    // The backup folder follows from the local folder: "/alt" under it, or empty when there is no
    // local folder.
    EXPECT_EQ(t.cOldPath, t.cLokal.isEmpty() ? QString() : t.cLokal + "/alt");
}

// Trailing slashes are trimmed. Ordavia's data_folder wins over the ordavdat alias and yields its
// parent: "~/ord/daten/" becomes "~/ord". Empty arguments fall back to the settings one by one: {
// "", "~/n", "" } with kaslokal=~/al and data_folder=~/ord gives ~/al, ~/n, ~/ord.
INSTANTIATE_TEST_SUITE_P(Faelle, StarterOrdner,
    ::testing::Values(
        OrdnerFall { "ArgumenteMitSchraegstrich", { "~/l/", "~/n/", "~/o/" }, "", "~/l", "~/n", "~/o" },
        OrdnerFall { "AusDenEinstellungen", {}, "[aliases]\nkaslokal=~/al\nkasnetz=~/an\nordavdat=~/ao\n",
            "~/al", "~/an", "~/ao" },
        OrdnerFall { "OrdaviaOrdnerOhneDaten", { "~/l", "~/n" },
            "[ordavia]\ndata_folder=~/ord/daten/\n[aliases]\nordavdat=~/ao\n", "~/l", "~/n", "~/ord" },
        OrdnerFall { "OhneOrdaviaEinstellungDerAlias", { "~/l", "~/n" }, "[aliases]\nordavdat=~/ao/\n", "~/l",
            "~/n", "~/ao" },
        OrdnerFall { "LeereArgumenteNehmenDieEinstellung", { "", "~/n", "" },
            "[aliases]\nkaslokal=~/al\n[ordavia]\ndata_folder=~/ord\n", "~/al", "~/n", "~/ord" }),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgumentFall {
    const char* name;
    QStringList argumente;
    QStringList erwartet;
};
void PrintTo(const ArgumentFall& f, std::ostream* os)
{
    *os << f.name;
}
class StarterArgumente : public ::testing::TestWithParam<ArgumentFall> { };

TEST_P(StarterArgumente, TellarixGetsTheFoldersThenParameters4To12EachInItsPlace)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    // The program folder "/p" is never touched, because only the argument list is built.
    Ttellbootunit t(GetParam().argumente, "/p");
    t.OrdnerBestimmen();
    EXPECT_EQ(t.TellarixArgumente(), GetParam().erwartet);
}

// The list is always twelve long: four arguments are padded with empty strings, empty values keep
// their place, and a thirteenth is dropped. Only the first three folders lose their trailing
// slash; "/k/" in place 8 passes unchanged.
INSTANTIATE_TEST_SUITE_P(Faelle, StarterArgumente,
    ::testing::Values(ArgumentFall { "NurKasse", { "/l/", "/n/", "/o/", "1" },
                          { "/l", "/n", "/o", "1", "", "", "", "", "", "", "", "" } },
        ArgumentFall { "LeererParameterBehaeltSeinenPlatz",
            { "/l", "/n", "/o", "ZENTRAL", "", "UMSAB", "", "N" },
            { "/l", "/n", "/o", "ZENTRAL", "", "UMSAB", "", "N", "", "", "", "" } },
        ArgumentFall { "AlleZwoelf",
            { "/l", "/n", "/o", "2", "3", "UMSAB", "OP", "/k/", "ML", "Englisch", "N", "L" },
            { "/l", "/n", "/o", "2", "3", "UMSAB", "OP", "/k/", "ML", "Englisch", "N", "L" } },
        ArgumentFall { "MehrAlsZwoelfWerdenNichtWeitergegeben",
            { "/l", "/n", "/o", "1", "", "", "", "", "", "", "", "", "zu viel" },
            { "/l", "/n", "/o", "1", "", "", "", "", "", "", "", "" } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the preparation

TEST_F(StarterLauf, StartsTellarixFromItsOwnFolderWithTheArgumentList)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    // The folders carry trailing slashes and six values are given; the launch must get them
    // trimmed and padded to twelve.
    Ttellbootunit t({ lokal + "/", netz + "/", ordavia + "/", "1", "", "UMSAB" }, prog);
    t.DateiStruUp();
    ASSERT_TRUE(t.TellarixStarten());
    ASSERT_EQ(starts.requests().size(), 1);
    EXPECT_EQ(starts.requests()[0].target, prog + "/tellarix");
    EXPECT_EQ(starts.requests()[0].arguments,
        QStringList({ lokal, netz, ordavia, "1", "", "UMSAB", "", "", "", "", "", "" }));
    EXPECT_TRUE(Boxen().isEmpty()) << Boxen().join("\n").toStdString();
    // After a full preparation the overall progress bar stands at its maximum.
    EXPECT_EQ(t.GesPBar->value(), t.GesPBar->maximum());
}

TEST_F(StarterLauf, AFailedStartIsSaid)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    // The next launch fails with this message, which must reach the single box.
    starts.failNext("keine Datei");
    Ttellbootunit t({ lokal, netz, ordavia, "1" }, prog);
    EXPECT_FALSE(t.TellarixStarten());
    ASSERT_EQ(Boxen().size(), 1);
    EXPECT_TRUE(Boxen()[0].contains("keine Datei"));
}

TEST_F(StarterLauf, AnOldSettingsTableIsRebuiltWithEveryValueKept)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    // KVARDAT as an older version wrote it: KDZEILE1 80 wide.
    xb::FieldList alt = core::KvardatFelder();
    for (auto& f : alt) {
        f.offset = 0;
        if (QString(f.name) == "KDZEILE1")
            f.width = 80;
    }
    // The demo's current table is removed first, so the older structure is created in its place.
    QFile::remove(lokal + "/KVARDAT.DBF");
    xb::Table::createTable(lokal + "/KVARDAT.DBF", alt, {});
    {
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName("KVARDAT.DBF");
        t.open();
        t.append();
        t.setString("KASSNR", "7");
        t.setNumber("BELEGNR", 4711);
        t.setString("KDZEILE1", "Danke für Ihren Einkauf");
        t.post();
        t.close();
    }
    Ttellbootunit t({ lokal, netz, ordavia, "7" }, prog);
    t.DateiStruUp();
    EXPECT_TRUE(Boxen().isEmpty()) << Boxen().join("\n").toStdString();
    xb::Table kv;
    kv.setDatabaseName(lokal);
    kv.setTableName("KVARDAT.DBF");
    kv.open();
    kv.first();
    EXPECT_EQ(kv.recordCount(), 1u);
    // The field count and the width of 120 show the table was rebuilt to the current structure,
    // not just reopened.
    EXPECT_EQ(kv.fieldCount(), int(core::KvardatFelder().size()));
    for (const auto& f : kv.fields()) {
        if (QString(f.name) == "KDZEILE1") {
            EXPECT_EQ(f.width, 120);
        }
    }
    EXPECT_EQ(kv.asString("KASSNR").trimmed(), "7");
    EXPECT_EQ(kv.asNumber("BELEGNR"), 4711);
    EXPECT_EQ(kv.asString("KDZEILE1").trimmed(), "Danke für Ihren Einkauf");
    // The backup of the old table stays in "alt".
    EXPECT_TRUE(QFile::exists(lokal + "/alt/KVARDAT.DBF"));
    // The credentials, the code list and the closings table are current: untouched, and the
    // closings table of till 7 created where tellarix keeps it without the network.
    EXPECT_TRUE(QFile::exists(lokal + "/7/ablage/DSFV_AB/DSFV_AB.DBF"));
}

TEST_F(StarterLauf, OrdaviasTablesAreCopiedWhenTheirDateDiffersButNeverOverTheTillsOwn)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    const QString daten = ordavia + "/daten";
    // Two days back and one day ahead: both dates differ from the source, so the test covers a
    // local copy that is older and one that is newer.
    const QDateTime frueher = QDateTime::currentDateTime().addDays(-2);
    const QDateTime spaeter = QDateTime::currentDateTime().addDays(1);
    // ARTIKEL: the local copy is newer than Ordavia's, and still replaced (any difference).
    SetzZeit(lokal + "/ARTIKEL.DBF", spaeter);
    const QByteArray artikel = Lies(daten + "/ARTIKEL.DBF");
    // KUNDEN: missing locally.
    QFile::remove(lokal + "/KUNDEN.DBF");
    QFile::remove(lokal + "/KUNDEN.NSX");
    // A settings table in Ordavia's folder never replaces the till's own (its receipt counter).
    QFile::copy(lokal + "/KVARDAT.DBF", daten + "/KVARDAT.DBF");
    SetzZeit(daten + "/KVARDAT.DBF", frueher);
    const QByteArray kvardat = Lies(lokal + "/KVARDAT.DBF");
    {
        xb::Table t;
        t.setDatabaseName(daten);
        t.setTableName("KVARDAT.DBF");
        t.open();
        t.first();
        t.edit();
        t.setNumber("BELEGNR", 1);
        t.post();
    }
    Ttellbootunit t({ lokal, netz, ordavia, "1" }, prog);
    t.DateiStruUp();
    EXPECT_EQ(Lies(lokal + "/ARTIKEL.DBF"), artikel);
    // The copy takes the source's modification time, so the next run finds equal dates and copies
    // nothing.
    EXPECT_EQ(
        QFileInfo(lokal + "/ARTIKEL.DBF").lastModified(), QFileInfo(daten + "/ARTIKEL.DBF").lastModified());
    EXPECT_TRUE(QFile::exists(lokal + "/KUNDEN.DBF"));
    EXPECT_TRUE(QFile::exists(lokal + "/KUNDEN.NSX"));
    EXPECT_EQ(Lies(lokal + "/KVARDAT.DBF"), kvardat);
    // No copy is left half-written beside a target.
    EXPECT_TRUE(QDir(lokal).entryList({ ".*.neu" }, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(StarterLauf, ProgramAndHelpFilesComeFromTheNetworkFolder)
{
    // The support command's program is /opt/fern/fernhilfe; the test expects the file of that name
    // to come from the network folder into the local folder.
    vdsys::ScopedConfig cfg(Einstellungen(w, "[support]\ncommand=/opt/fern/fernhilfe --kasse\n"));
    Schreibe(netz + "/tellarix", "#!/bin/sh\necho neu\n");
    // The executable bit is set on the source, so the check below shows that it carries over to
    // the copy in the program folder.
    QFile::setPermissions(netz + "/tellarix", QFile::permissions(netz + "/tellarix") | QFileDevice::ExeOwner);
    Schreibe(prog + "/tellarix", "#!/bin/sh\necho alt\n");
    // HILFE differs by one byte and the local copy is made newer; it is still replaced, because
    // any difference counts.
    Schreibe(netz + "/HILFE.DBF", Lies(lokal + "/HILFE.DBF") + "x");
    Schreibe(netz + "/fernhilfe", "fern");
    SetzZeit(lokal + "/HILFE.DBF", QDateTime::currentDateTime().addDays(1));
    Ttellbootunit t({ lokal, netz, ordavia, "1" }, prog);
    t.DateiStruUp();
    // The new tellarix lands both in the local folder and in the program folder.
    EXPECT_EQ(Lies(lokal + "/tellarix"), "#!/bin/sh\necho neu\n");
    EXPECT_EQ(Lies(prog + "/tellarix"), "#!/bin/sh\necho neu\n");
    EXPECT_TRUE(QFileInfo(prog + "/tellarix").isExecutable());
    EXPECT_EQ(Lies(lokal + "/HILFE.DBF"), Lies(netz + "/HILFE.DBF"));
    EXPECT_EQ(Lies(lokal + "/fernhilfe"), "fern");
}

// Without Ordavia's VARDAT table nothing at all is copied, the program files from the network
// folder included, and no "alt" folder appears; the start happens once all the same.
TEST_F(StarterLauf, WithoutOrdaviasSettingsTableNothingIsCopiedAndTellarixStillStarts)
{
    vdsys::ScopedConfig cfg { vdsys::Config() };
    QFile::remove(ordavia + "/daten/VARDAT.DBF");
    Schreibe(netz + "/tellarix", "neu");
    QFile::remove(lokal + "/KUNDEN.DBF");
    Ttellbootunit t({ lokal, netz, ordavia, "1" }, prog);
    t.DateiStruUp();
    ASSERT_TRUE(t.TellarixStarten());
    EXPECT_FALSE(QFile::exists(lokal + "/tellarix"));
    EXPECT_FALSE(QFile::exists(lokal + "/KUNDEN.DBF"));
    EXPECT_FALSE(QFile::exists(lokal + "/alt"));
    EXPECT_EQ(starts.requests().size(), 1);
}

TEST_F(StarterLauf, NetworkModeKeepsTheClosingsTableBelowTheNetworkFolderOrTheArchiveBase)
{
    vdsys::ScopedConfig cfg(Einstellungen(w, "[features]\nnetwork=true\n"));
    {
        Ttellbootunit t({ lokal, netz, ordavia, "3" }, prog);
        t.DateiStruUp();
    }
    EXPECT_TRUE(QFile::exists(netz + "/3/ablage/DSFV_AB/DSFV_AB.DBF"));
    {
        // The archive base is the eleventh argument. It replaces the network folder as the parent
        // of the till's folder.
        Ttellbootunit t({ lokal, netz, ordavia, "3", "", "", "", "", "", "", w + "/archiv/" }, prog);
        t.DateiStruUp();
    }
    EXPECT_TRUE(QFile::exists(w + "/archiv/3/ablage/DSFV_AB/DSFV_AB.DBF"));
    // A till number that is no plain name gets no folder.
    {
        // This till number would point outside the folder, so neither the spot beside the network
        // folder nor the one in the root may appear.
        Ttellbootunit t({ lokal, netz, ordavia, "../x" }, prog);
        t.DateiStruUp();
    }
    EXPECT_FALSE(QFileInfo::exists(netz + "/../x"));
    EXPECT_FALSE(QFileInfo::exists(w + "/x"));
}

// ---- tellboot itself

TEST_F(StarterLauf, TheProgramStartsTheStandInWithItsArgumentsAndEnds)
{
    // tellboot in a program folder of its own, with a stand-in tellarix that writes down its
    // arguments; the network folder brings a newer one, which is the one started.
    const QString tellboot = prog + "/tellboot";
    // tellboot is copied into prog so that its own folder is the program folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VD_TELLBOOT), tellboot));
    const QString aufruf = w + "/aufruf.txt";
    const QByteArray stellvertreter
        = "#!/bin/sh\n{ echo \"$0\"; echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > "
        + aufruf.toUtf8() + "\n";
    // If the old tellarix in prog were started instead, the file would read "alt" and the line
    // count below would fail.
    Schreibe(prog + "/tellarix", "#!/bin/sh\necho alt > " + aufruf.toUtf8() + "\n");
    Schreibe(netz + "/tellarix", stellvertreter);
    for (const QString& p : { prog + "/tellarix", netz + "/tellarix" })
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::ExeOwner);
    // An empty settings file is passed through VENDARO_CONFIG, so no settings from the machine
    // take part.
    Schreibe(w + "/vendaro.ini", "");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets tellboot build its window without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VENDARO_CONFIG", w + "/vendaro.ini");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tellboot, { lokal + "/", netz + "/", ordavia + "/", "1", "", "UMSAB" });
    ASSERT_TRUE(p.waitForFinished(30000)) << p.readAll().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    for (int i = 0; i < 100 && !Lies(aufruf).contains("[]\n[]\n[]\n[]\n[]\n[]\n"); ++i)
        QThread::msleep(50); // the stand-in runs detached: its file is polled for
    const QStringList zeilen = QString::fromUtf8(Lies(aufruf)).split('\n', Qt::SkipEmptyParts);
    // 14 lines: $0, the count and twelve arguments.
    ASSERT_EQ(zeilen.size(), 14) << zeilen.join("\n").toStdString();
    // $0 is the program folder's tellarix, which the newer file from the network folder has
    // replaced.
    EXPECT_EQ(zeilen[0], prog + "/tellarix");
    EXPECT_EQ(zeilen[1], "12");
    EXPECT_EQ(zeilen.mid(2).join(","),
        QStringList({ "[" + lokal + "]", "[" + netz + "]", "[" + ordavia + "]", "[1]", "[]", "[UMSAB]", "[]",
                        "[]", "[]", "[]", "[]", "[]" })
            .join(","));
    EXPECT_TRUE(QFile::exists(lokal + "/alt"));
}

} // namespace
