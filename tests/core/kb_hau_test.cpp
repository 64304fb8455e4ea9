// The start-up of the main window on a demo installation, and its refusals.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Each test starts with the program-end flag cleared and a fresh demo installation; lokal, netz
// and ordavia are short names for the installation's folder strings.
class Hauptfenster : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };
    const QString &lokal = inst.lokal, &netz = inst.netz, &ordavia = inst.ordavia;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        ASSERT_TRUE(inst.Demo());
    }
    void TearDown() override
    {
        inst.Beenden();
        vdsys::resetProgramEnd();
        // TearDown restores the program type and clears the language, since a test such as
        // LanguageParameter switches it.
        SetzProgrammArt(ProgrammArt::Hauptprogramm);
        SetzSprache(QString(), nullptr);
    }

    // The main window and data module of one start (the installation's; a further start ends
    // them first).
    struct Lauf {
        Tfokbhau* hau = nullptr;
        TdmKasse* dm = nullptr;
        bool ok = false;
    };
    // Builds the main window through the installation, lets the test replace start-up steps in
    // vorher before Starten runs, and returns the installation's current window and data module
    // together with Starten's result.
    Lauf starte(QStringList parameter, const std::function<void(Tfokbhau&)>& vorher = {})
    {
        Tfokbhau& h = inst.Hauptfenster(parameter);
        if (vorher)
            vorher(h);
        const bool ok = h.Starten();
        return Lauf { inst.hau.get(), inst.dm.get(), ok };
    }
    // Caption and text of each box shown, used in failure output and in contains checks.
    QStringList texte() const
    {
        QStringList out;
        for (const auto& b : boxes.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
};

TEST_F(Hauptfenster, StartsOnTheDemoInstallation)
{
    QStringList menue;
    bool angemeldet = false;
    // Start parameters in order: local folder, network folder, third folder, till number.
    auto l = starte({ lokal, netz, ordavia, "1" }, [&](Tfokbhau& h) {
        h.schritte.anmelden = [&] {
            angemeldet = true;
            return true;
        };
        h.schritte.menueAufbauen = [&](const QString& zustand) { menue << zustand; };
    });
    ASSERT_TRUE(l.ok) << texte().join('\n').toStdString();
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(angemeldet);
    EXPECT_EQ(menue, QStringList({ "Haupt" }));
    EXPECT_EQ(l.hau->VAR_KASSNR, "1");
    EXPECT_EQ(l.hau->cZugriff, QString(70, ' '));
    // Without network mode every folder is the local one.
    EXPECT_EQ(l.hau->VAR_NETZPFAD, lokal);
    EXPECT_EQ(l.hau->VAR_AUFPFAD, lokal);
    // The filing folder is the till number below the local folder, followed by ablage/.
    EXPECT_EQ(l.hau->VAR_ABLPFAD, lokal + "1/ablage/");
    EXPECT_EQ(xb::Databases::folder("DSFINVK"), lokal + "1/ablage/DSFV_AB/");
    EXPECT_TRUE(l.dm->tabArtikel.active());
    EXPECT_GT(l.dm->tabArtikel.recordCount(), 100u);
    // The article table is open with the ARNR tag selected.
    EXPECT_EQ(l.dm->tabArtikel.tag(), "ARNR");
    EXPECT_TRUE(l.dm->LangTable.active());
    EXPECT_FALSE(l.dm->tabAb.active()); // opened and closed again
    EXPECT_FALSE(vdsys::programEndRequested());
}

TEST_F(Hauptfenster, MissingTableShowsItsBoxesAndEndsTheProgram)
{
    // Removing ARTPREIS.DBF makes start-up fail; three warnings are announced because three boxes
    // follow.
    ASSERT_TRUE(QFile::remove(lokal + "ARTPREIS.DBF"));
    boxes.expectWarning(); // moving it to its folder fails
    boxes.expectWarning(); // the opener's box for the table
    boxes.expectWarning(); // and for its search cursor: every failing table has its box
    auto l = starte({ lokal, netz, ordavia, "1" });
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(vdsys::programEndRequested());
    ASSERT_EQ(boxes.shown().size(), 3);
    EXPECT_EQ(boxes.shown()[0].text, QString("Fehler beim öffnen von: tabArtVK (%1)").arg(lokal));
    EXPECT_EQ(boxes.shown()[1].caption, "Softwareentwicklung Lemberan");
    EXPECT_EQ(boxes.shown()[1].text,
        "Fehler beim öffnen der Datei Lokal\\ARTPREIS.DBF (NOAC-Err). Rufen Sie die "
        "Hotline an. Das Programm wird beendet!");
}

TEST_F(Hauptfenster, TableWithoutABoundFieldFailsToOpen)
{
    // ARTKALK.DBF is replaced by a table with only an ARNR field, and opening it is expected to
    // fail with NOAC-Err.
    xb::Table::createTable(lokal + "ARTKALK.DBF", { xb::field("ARNR", 'C', 20) });
    boxes.expectWarning();
    boxes.expectWarning();
    auto l = starte({ lokal, netz, ordavia, "1" });
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(texte().last().contains("ARTKALK.DBF (NOAC-Err)"));
}

TEST_F(Hauptfenster, EscapeInTheLoginEndsTheProgram)
{
    auto l = starte(
        { lokal, netz, ordavia, "1" }, [](Tfokbhau& h) { h.schritte.anmelden = [] { return false; }; });
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.hau->lAnmeldESC);
    EXPECT_TRUE(vdsys::programEndRequested());
    EXPECT_FALSE(l.dm->tabArtikel.active());
}

TEST_F(Hauptfenster, SecondInstanceIsToldAfterTheLogin)
{
    bool angemeldet = false;
    boxes.expectWarning();
    auto l = starte({ lokal, netz, ordavia, "1" }, [&](Tfokbhau& h) {
        // The flag is set before Starten; the login still runs, and only then is the box about the
        // running instance shown.
        h.lAppAlreadyStarted = true;
        h.schritte.anmelden = [&] { return angemeldet = true; };
    });
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(angemeldet);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Tessavo");
    EXPECT_EQ(boxes.shown()[0].text,
        "Diese Kasse ist bereits in einem anderen Task geöffnet! Das Programm befindet sich unten auf der "
        "Taskleiste");
}

TEST_F(Hauptfenster, BranchClosingModeSkipsTheLoginAndEnds)
{
    bool angemeldet = false, filab = false;
    // With FILAB as till number the login is skipped, the branch closing step runs, the temporary
    // folder ends in tempfilab/ and the program ends.
    auto l = starte({ lokal, netz, ordavia, "FILAB" }, [&](Tfokbhau& h) {
        h.schritte.anmelden = [&] { return angemeldet = true; };
        h.schritte.filialAbschluss = [&] { filab = true; };
    });
    EXPECT_FALSE(l.ok);
    EXPECT_FALSE(angemeldet);
    EXPECT_TRUE(filab);
    EXPECT_EQ(l.hau->VAR_KASSNR, "FILAB");
    EXPECT_TRUE(l.hau->VAR_TEMPPFAD.endsWith("/tempfilab/"));
    EXPECT_TRUE(vdsys::programEndRequested());
}

TEST_F(Hauptfenster, TillNumberFromTheSettingsRecordAndRefusedWhenUnsafe)
{
    // An empty till number is taken from the settings record, which holds 1 in the demo.
    auto l = starte({ lokal, netz, ordavia, "" });
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.hau->VAR_KASSNR, "1");
    // The first run is dropped because the next start ends its window and data module.
    l = Lauf {};
    vdsys::resetProgramEnd();
    boxes.expectWarning();
    // A till number containing ../ is refused with a box that mentions Kassennummer.
    auto m = starte({ lokal, netz, ordavia, "../1" });
    EXPECT_FALSE(m.ok);
    EXPECT_TRUE(texte().last().contains("Kassennummer"));
}

TEST_F(Hauptfenster, LanguageParameter)
{
    // The language is the tenth start parameter; Deutsch in any of these spellings leaves
    // VAR_SPRACHE empty.
    for (const char* deutsch : { "Deutsch", "DEUTSCH", "deutsch" }) {
        auto l = starte({ lokal, netz, ordavia, "1", "", "", "", "", "", deutsch });
        ASSERT_TRUE(l.ok);
        EXPECT_TRUE(l.hau->VAR_SPRACHE.isEmpty()) << deutsch;
    }
    auto l = starte({ lokal, netz, ordavia, "1", "", "", "", "", "", "Englisch" });
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.hau->VAR_SPRACHE, "Englisch");
    // With Englisch the translation is loaded, so &Beenden becomes Quit.
    EXPECT_EQ(Uebersetze("&Beenden"), "Quit");
}

struct AblCase {
    const char* name;
    // p11 is passed as the eleventh start parameter.
    const char* p11;
    const char* expected; // relative to the network folder, or absolute
};

// Lets gtest print the case by its name.
void PrintTo(const AblCase& c, std::ostream* os)
{
    *os << c.name;
}

class Ablage : public ::testing::TestWithParam<AblCase> { };

TEST_P(Ablage, GibAblPfad)
{
    // Empty or N uses the network folder; any other value is taken as the folder, with or without
    // a trailing slash. Example: /arch with till 7 gives /arch/7/ablage/.
    Tfokbhau h(
        StartParameters::fromArguments({ "/l/", "/n/", "/o/", "7", "", "", "", "", "", "", GetParam().p11 }));
    // No start runs here, so the network folder and till number are set by hand.
    h.VAR_NETZPFAD = "/n/";
    h.VAR_KASSNR = "7";
    EXPECT_EQ(h.GibAblPfad(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Faelle, Ablage,
    ::testing::Values(AblCase { "empty", "", "/n/7/ablage/" }, AblCase { "N", "N", "/n/7/ablage/" },
        AblCase { "folder", "/arch", "/arch/7/ablage/" },
        AblCase { "folder_with_slash", "/arch/", "/arch/7/ablage/" }),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Hauptfenster, ClosingIsRefusedWhileTheTillIsOpen)
{
    auto l = starte({ lokal, netz, ordavia, "1" });
    ASSERT_TRUE(l.ok);
    // lKasseOpen is set directly; while it is true, closing shows a box and returns false.
    l.hau->lKasseOpen = true;
    boxes.expectWarning();
    EXPECT_FALSE(l.hau->close());
    EXPECT_EQ(boxes.shown().last().caption, "Kasse noch offen");
    EXPECT_EQ(boxes.shown().last().text, "Sie müssen den Kassenbildschirm vorher schließen!");
    l.hau->lKasseOpen = false;
    EXPECT_TRUE(l.hau->close());
}

TEST_F(Hauptfenster, FirstAndLastReceiptOfTheDay)
{
    auto l = starte({ lokal, netz, ordavia, "1" });
    ASSERT_TRUE(l.ok);
    const xb::FieldList felder { xb::field("DAT", 'D', 8), xb::field("ZEIT", 'C', 8),
        xb::field("BELEGNR", 'N', 10) };
    // Both journal tables get date, time and receipt number, indexed on date followed by time.
    const std::vector<xb::TagDef> tags { { "DATZEIT", "DTOS(DAT)+ZEIT", "", false } };
    // Creates the table file, binds the data module's table to it and appends one record per
    // number n from von to bis, at time 10:nn:00.
    auto fill = [&](xb::Table& t, const QString& datei, int von, int bis) {
        xb::Table::createTable(lokal + datei, felder, tags);
        t.setDatabaseName(lokal);
        t.setTableName(datei);
        t.setTagDefs(tags);
        t.open();
        for (int n = von; n <= bis; ++n) {
            t.append();
            t.setDate("DAT", QDate(2024, 5, 6));
            t.setString("ZEIT", QString("10:%1:00").arg(n, 2, 10, QChar('0')));
            t.setNumber("BELEGNR", n);
            t.post();
        }
    };
    QString start, ende;
    double erste = -1, letzte = -1;
    // With no journal table bound, the start text stays empty and the first number is 0.
    l.hau->GibTagStartEnde(start, ende, erste, letzte); // no journal bound
    EXPECT_TRUE(start.isEmpty());
    EXPECT_EQ(erste, 0);
    fill(l.dm->tabTag, "POS_T.DBF", 5, 9);
    fill(l.dm->tabGeld, "GELDEA_T.DBF", 4, 9);
    // POS_T holds 5 to 9 and GELDEA_T 4 to 9, so the first receipt is 4 at 10:04:00 and the last
    // is 9 at 10:09:00; each text ends with an underscore after the time.
    l.hau->GibTagStartEnde(start, ende, erste, letzte);
    EXPECT_EQ(erste, 4);
    EXPECT_EQ(letzte, 9);
    EXPECT_EQ(start, "06.05.2024_10:04:00_");
    EXPECT_EQ(ende, "06.05.2024_10:09:00_");
}

} // namespace

namespace {

TEST_F(Hauptfenster, OneRunningProgramPerDataFolder)
{
    // Two windows on the same local folder: the second one is flagged as already started, while a
    // window whose first folder is netz is not.
    Tfokbhau erste(StartParameters::fromArguments({ lokal, netz, ordavia, "1" }));
    Tfokbhau zweite(StartParameters::fromArguments({ lokal, netz, ordavia, "1" }));
    Tfokbhau andere(StartParameters::fromArguments({ netz, netz, ordavia, "2" }));
    EXPECT_FALSE(erste.lAppAlreadyStarted);
    EXPECT_TRUE(zweite.lAppAlreadyStarted);
    EXPECT_FALSE(andere.lAppAlreadyStarted);
}

struct OrdaviaCase {
    const char* name;
    const char* setting;
    const char* expected;
};

void PrintTo(const OrdaviaCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrdaviaOrdner : public ::testing::TestWithParam<OrdaviaCase> { };

TEST_P(OrdaviaOrdner, OnlyALastDatenFolderIsTakenOff)
{
    // The setting is written to a config file; only a trailing daten segment is removed and the
    // result gets a trailing slash. Example: /srv/ordavia/daten gives /srv/ordavia/,
    // /srv/daten/ordavia keeps its inner daten, and an empty value stays empty.
    vdtest::TempDir dir;
    QFile ini(dir.file("v.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QByteArray("[ordavia]\ndata_folder=") + GetParam().setting + "\n");
    ini.close();
    vdsys::ScopedConfig cfg(vdsys::Config::load(dir.file("v.ini")));
    // Only three parameters are given; the third is empty, so the config's data_folder is expected
    // to be used.
    Tfokbhau h(StartParameters::fromArguments({ dir.path(), "", "" }));
    EXPECT_EQ(h.VAR_AUFPFAD, QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Faelle, OrdaviaOrdner,
    ::testing::Values(OrdaviaCase { "last_daten", "/srv/ordavia/daten", "/srv/ordavia/" },
        OrdaviaCase { "last_daten_slash", "/srv/ordavia/daten/", "/srv/ordavia/" },
        OrdaviaCase { "inner_daten_kept", "/srv/daten/ordavia", "/srv/daten/ordavia/" },
        OrdaviaCase { "no_daten", "/srv/ordavia", "/srv/ordavia/" }, OrdaviaCase { "empty", "", "" }),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Hauptfenster, CardTerminalAddressFromIniEcp)
{
    QFile f(lokal + "ini.ecp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the first line is used, with surrounding blanks and the CR removed; the second line is
    // ignored.
    f.write("  192.0.2.7:20007 \r\nzweite Zeile\r\n");
    f.close();
    bool kasse = false;
    auto l = starte(
        { lokal, netz, ordavia, "1" }, [&](Tfokbhau& h) { h.schritte.kasseOeffnen = [&] { kasse = true; }; });
    ASSERT_TRUE(l.ok);
    // After a completed start, showing only activates: the till-opening step ran, lCreate is false
    // and no box appears.
    l.hau->show(); // the start-up has run: showing only activates
    EXPECT_EQ(l.hau->VAR_ECIP, "192.0.2.7:20007");
    EXPECT_TRUE(kasse);
    EXPECT_FALSE(l.hau->lCreate);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(Hauptfenster, UnreadableIniEcpLeavesTheAddressEmptyWithAMessage)
{
    // A folder named ini.ecp exists but cannot be read as the file.
    ASSERT_TRUE(QDir().mkpath(lokal + "ini.ecp")); // a folder cannot be read as the file
    auto l = starte({ lokal, netz, ordavia, "1" });
    ASSERT_TRUE(l.ok);
    boxes.expectWarning();
    // FormActivate is called directly to read ini.ecp again; the failed read leaves VAR_ECIP empty
    // and shows a box naming the file.
    l.hau->FormActivate();
    EXPECT_TRUE(l.hau->VAR_ECIP.isEmpty());
    EXPECT_TRUE(texte().last().contains("ini.ecp"));
}

TEST_F(Hauptfenster, InformationPanelShowsAndHides)
{
    Tfokbhau h(StartParameters::fromArguments({ lokal, netz, ordavia, "1" }));
    // The pnInfo label shows a given text and is hidden again when the text is empty.
    auto* panel = h.findChild<QLabel*>("pnInfo");
    ASSERT_NE(panel, nullptr);
    h.ZeigeInfo("Anmeldung an die TSE. Bitte warten...");
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->text(), "Anmeldung an die TSE. Bitte warten...");
    h.ZeigeInfo(QString());
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(Hauptfenster, OrderLinkWithoutOrdaviaFolderStops)
{
    vdtest::TempDir cfgDir;
    QFile ini(cfgDir.file("v.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Network mode with the order link on, but the third start parameter is empty: the start stops
    // with a box and the article table stays closed.
    ini.write("[features]\nnetwork=true\norder_link=true\n");
    ini.close();
    vdsys::ScopedConfig cfg(vdsys::Config::load(cfgDir.file("v.ini")));
    boxes.expectWarning();
    auto l = starte({ lokal, netz, "", "1" });
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(texte().last().contains("Datenordner von Ordavia"));
    EXPECT_FALSE(l.dm->tabArtikel.active());
}

// Installation variant 64 takes the receipt header from Ordavia's firm lines at every start.
TEST_F(Hauptfenster, Variant64FillsTheHeaderLinesFromTheFirmLines)
{
    {
        // VERSION 64 with four firm lines, the second empty and the fourth with leading blanks,
        // while KOZ1 to KOZ7 hold old text.
        xb::Table v;
        v.setDatabaseName(lokal);
        v.setTableName("VARDAT.DBF");
        v.open();
        v.first();
        v.edit();
        v.setNumber("VERSION", 64);
        v.setString("FIRMA1", "Laden am Markt");
        v.setString("FIRMA2", "");
        v.setString("FIRMA3", "Marktplatz 3");
        v.setString("FIRMA4", "  12345 Musterstadt");
        v.post();
        xb::Table k;
        k.setDatabaseName(lokal);
        k.setTableName("KVARDAT.DBF");
        k.open();
        k.first();
        k.edit();
        for (int i = 1; i <= 7; ++i)
            k.setString(QStringLiteral("KOZ%1").arg(i), QStringLiteral("alt %1").arg(i));
        k.post();
    }
    auto l = starte({ lokal, netz, ordavia, "1" });
    ASSERT_TRUE(l.ok) << texte().join('\n').toStdString();
    xb::Table& k = l.dm->tabVardat;
    k.refresh();
    k.first();
    QStringList koz;
    for (int i = 1; i <= 7; ++i)
        koz << k.asString(QStringLiteral("KOZ%1").arg(i)).trimmed();
    // The empty second firm line is skipped, so the later lines move up, and KOZ4 to KOZ7 lose
    // their old text.
    EXPECT_EQ(koz, QStringList({ "Laden am Markt", "Marktplatz 3", "12345 Musterstadt", "", "", "", "" }));
}

TEST_F(Hauptfenster, OtherVariantsKeepTheHeaderLines)
{
    auto l = starte({ lokal, netz, ordavia, "1" });
    ASSERT_TRUE(l.ok);
    l.dm->tabVardat.first();
    // Without variant 64 the demo's own header lines stay.
    EXPECT_EQ(l.dm->tabVardat.asString("KOZ1").trimmed(), "Demo-Laden Vendaro");
    EXPECT_EQ(l.dm->tabVardat.asString("KOZ4").trimmed(), "");
}

// Every till of the network reads the vouchers in Ordavia's folder, also without the order link.
TEST_F(Hauptfenster, NetworkTillsShareTheVouchersWithoutTheOrderLink)
{
    vdtest::TempDir cfgDir;
    QFile ini(cfgDir.file("v.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[features]\nnetwork=true\nvouchers=true\n");
    ini.close();
    vdsys::ScopedConfig cfg(vdsys::Config::load(cfgDir.file("v.ini")));
    // The filing folder is derived from the network folder, so the demo's DSFV_AB files are copied
    // there first.
    QDir().mkpath(netz + "1/ablage/DSFV_AB");
    for (const QString& e : QDir(lokal + "1/ablage/DSFV_AB/").entryList(QDir::Files))
        QFile::copy(lokal + "1/ablage/DSFV_AB/" + e, netz + "1/ablage/DSFV_AB/" + e);
    auto l = starte({ lokal, netz, ordavia, "1" });
    ASSERT_TRUE(l.ok) << texte().join('\n').toStdString();
    ASSERT_TRUE(l.dm->GSTable.active());
    // The voucher table is opened from the daten folder below the third start parameter's folder.
    EXPECT_EQ(
        QFileInfo(l.dm->GSTable.filePath()).absolutePath(), QFileInfo(ordavia + "daten/").absolutePath());
    // The articles are still the till's own copies.
    EXPECT_EQ(QFileInfo(l.dm->tabArtikel.filePath()).absolutePath(), QFileInfo(lokal).absolutePath());
}

TEST_F(Hauptfenster, NetworkVouchersWithoutOrdaviaFolderStop)
{
    vdtest::TempDir cfgDir;
    QFile ini(cfgDir.file("v.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[features]\nnetwork=true\nvouchers=true\n");
    ini.close();
    vdsys::ScopedConfig cfg(vdsys::Config::load(cfgDir.file("v.ini")));
    boxes.expectWarning();
    // With vouchers on in network mode and an empty third parameter, the start stops with a box.
    auto l = starte({ lokal, netz, "", "1" });
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(texte().last().contains("Datenordner von Ordavia"));
}

} // namespace
