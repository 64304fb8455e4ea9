// The printing built from its parts alone: a data module that is not the program's, a
// run-time state of the test's own, the services and a manual clock. No main window, no till
// screen window (one test hands in a till screen that is a plain double), and no data module
// installed for the program.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "devices/memory_port.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/kas_schirm.h"
#include "till/kas_umfeld.h"
#include "till/regeln/kas_belegzustand.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

class DruckOhneHauptfenster : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    std::unique_ptr<vdsys::ScopedMessageService> boxenAktiv;
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) };
    till::KasDienste dienste;
    core::Laufzeitzustand zustand;
    std::unique_ptr<core::TdmKasse> dm;
    dev::MemoryPort port;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        boxenAktiv = std::make_unique<vdsys::ScopedMessageService>(boxen);
        boxen.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        QString fehler;
        ASSERT_TRUE(demo::SchreibeDemo(dir.path(), true, &fehler)) << fehler.toStdString();
        const QString lokal = dir.path() + "/local/";
        for (const char* a : { "Lokal", "Netz", "Auftrag" })
            core::TdmKasse::SetzDatenbankOrdner(QString::fromLatin1(a), lokal);
        dm = std::make_unique<core::TdmKasse>();
        ASSERT_TRUE(core::OeffneTabellen({ &dm->tabVardat }, true));
        core::Kvardat kv(dm->tabVardat);
        kv.SatzSichern();
        dm->tabVardat.edit();
        kv.setzDRUCKONCL("C");
        kv.setzDRUTYP("2");
        kv.setzDRUSPALTEN(40);
        kv.setzFILIALE("");
        kv.setzBELEGNR(17);
        dm->tabVardat.post();
        zustand.VAR_KASSNR = "1";
        zustand.VAR_BEDNUMMER = "1";
        zustand.VAR_PERSNAM = "Anna";
        zustand.ausgabeziel.bildschirm = true;
        zustand.ausgabeziel.drucker = true;
        ASSERT_TRUE(port.open());
    }
    void TearDown() override
    {
        for (xb::Table* t : dm->Tabellen())
            t->close();
        dm.reset();
        EXPECT_FALSE(vdsys::programEndRequested());
        vdsys::resetProgramEnd();
    }
};

TEST_F(DruckOhneHauptfenster, ADrawerOpeningIsPrintedFromTheGivenParts)
{
    ASSERT_EQ(core::fokbhau(), nullptr);
    ASSERT_EQ(core::dmKasse(), nullptr);
    ASSERT_EQ(till::fokbkas(), nullptr);
    till::FestesUmfeld umfeld(*dm, zustand, dienste, uhr);
    till::BonDruck druck(umfeld);
    druck.SetzBerichtPort(&port);

    till::DruckArgs args;
    args.cLiText = "Wechselgeld";
    ASSERT_TRUE(druck.MantelDruck("LADE", args));
    QStringList zeilen;
    for (const QString& z : druck.Vorschau())
        zeilen << z.trimmed();
    EXPECT_TRUE(zeilen.contains("SCHUBLADE MANUELL GEÖFFNET")) << zeilen.join('|').toStdString();
    EXPECT_TRUE(zeilen.contains("1 Bon 17   Bed.:Anna")) << zeilen.join('|').toStdString();
    EXPECT_TRUE(zeilen.contains("GRUND: Wechselgeld")) << zeilen.join('|').toStdString();
    // Date and time from the clock handed in.
    EXPECT_TRUE(zeilen.contains("Datum 05.03.2024 14:07")) << zeilen.join('|').toStdString();
    EXPECT_TRUE(port.bytes().contains("1 Bon 17   Bed.:Anna\r\n"));
    EXPECT_TRUE(boxen.shown().empty());
}

TEST_F(DruckOhneHauptfenster, TheOutputTargetOfTheGivenStateDecidesWhereLinesGo)
{
    till::FestesUmfeld umfeld(*dm, zustand, dienste, uhr);
    till::BonDruck druck(umfeld);
    druck.SetzBerichtPort(&port);
    zustand.ausgabeziel.drucker = false;
    druck.PrintData("nur Vorschau", true);
    EXPECT_EQ(druck.Vorschau(), QStringList({ "nur Vorschau" }));
    EXPECT_TRUE(port.bytes().isEmpty());
    zustand.ausgabeziel.drucker = true;
    druck.PrintData("auch Drucker", true);
    EXPECT_EQ(druck.Vorschau(), QStringList({ "nur Vorschau", "auch Drucker" }));
    EXPECT_EQ(port.bytes(), QByteArray("auch Drucker\r\n"));
}

// Each output target through the real line writer, on a receipt printer on a port ("C") and on a
// printer with driver ("L"): the preview, the template's line table and the port get the line
// exactly where the target's table says, and the control bytes only a port printer.
TEST_F(DruckOhneHauptfenster, EachOutputTargetSendsTheLineToItsPlaces)
{
    const struct {
        const char* name;
        const char* druckoncl;
        core::Ausgabeziel ziel; // normal, bildschirm, drucker
        bool vorschau, tabelle, port, steuerzeichen;
    } faelle[] = {
        { "till screen on a port printer", "C", { true, true, true }, true, false, true, true },
        { "port printer without preview", "C", { true, false, true }, false, false, true, true },
        { "preview only", "C", { true, true, false }, true, false, false, false },
        { "printer with driver outside a document", "L", { true, true, true }, true, false, false, false },
        { "template document with preview", "L", { false, true, true }, true, true, false, false },
        { "template document without preview", "L", { false, false, true }, false, true, false, false },
        { "note on the preview of an A4 report", "L", { false, true, false }, true, false, false, false },
        { "A4 report on a port printer", "C", { false, false, true }, false, true, false, true },
    };
    int n = 0;
    for (const auto& f : faelle) {
        dm->tabVardat.edit();
        core::Kvardat(dm->tabVardat).setzDRUCKONCL(f.druckoncl);
        dm->tabVardat.post();
        zustand.VAR_TEMPPFAD = dir.path() + QStringLiteral("/temp%1/").arg(++n);
        ASSERT_TRUE(QDir().mkpath(zustand.VAR_TEMPPFAD));
        zustand.ausgabeziel = f.ziel;
        port.clear();
        till::FestesUmfeld umfeld(*dm, zustand, dienste, uhr);
        till::BonDruck druck(umfeld);
        druck.SetzBerichtPort(&port);

        druck.PrintData("Zeile", true);
        EXPECT_EQ(druck.Vorschau().contains("Zeile"), f.vorschau) << f.name;
        EXPECT_EQ(port.bytes(), f.port ? QByteArray("Zeile\r\n") : QByteArray()) << f.name;
        const bool tabelle = QFile::exists(zustand.VAR_TEMPPFAD + "_finanz.dbf");
        EXPECT_EQ(tabelle, f.tabelle) << f.name;
        if (tabelle && dm->Temp2Table.active()) {
            dm->Temp2Table.first();
            EXPECT_EQ(dm->Temp2Table.asString("TEXT").trimmed(), "Zeile") << f.name;
        }
        dm->Temp2Table.close();

        port.clear();
        druck.DruckeSteuerzeichen(QByteArray("\x1b@"));
        EXPECT_EQ(port.bytes() == QByteArray("\x1b@"), f.steuerzeichen) << f.name;
    }
}

// A print run handed its own output target prints to it and leaves the run-time state's as it
// was; a run without one prints to the state's.
TEST_F(DruckOhneHauptfenster, APrintRunHandedItsOutputTargetPrintsToItAndLeavesTheStatesAlone)
{
    const struct {
        const char* name;
        std::optional<core::Ausgabeziel> ziel;
        bool port; // the receipt reached the printer port
    } faelle[] = {
        { "the run-time state's target", std::nullopt, true },
        { "preview only, handed to the run", core::Ausgabeziel { true, true, false }, false },
        { "printer without preview, handed to the run", core::Ausgabeziel { true, false, true }, true },
    };
    for (const auto& f : faelle) {
        zustand.ausgabeziel = core::Ausgabeziel { true, true, true };
        port.clear();
        till::FestesUmfeld umfeld(*dm, zustand, dienste, uhr);
        till::BonDruck druck(umfeld);
        druck.SetzBerichtPort(&port);

        till::DruckArgs args;
        args.cLiText = "Wechselgeld";
        args.ziel = f.ziel;
        ASSERT_TRUE(druck.MantelDruck("LADE", args)) << f.name;
        const bool vorschau = druck.Vorschau().join('|').contains("GRUND: Wechselgeld");
        EXPECT_EQ(vorschau, !f.ziel || f.ziel->bildschirm) << f.name;
        EXPECT_EQ(port.bytes().contains("GRUND: Wechselgeld\r\n"), f.port) << f.name;
        if (f.ziel) {
            EXPECT_EQ(zustand.ausgabeziel, (core::Ausgabeziel { true, true, true })) << f.name;
        }
    }
}

// A till screen as the printing sees it, without a window: the receipt, the preview list and
// the printer's port are the double's own.
class SchirmDouble final : public till::KasSchirm {
public:
    till::BelegZustand beleg;
    QStringList zeilen;
    bool zeileOffen = false;
    mutable dev::MemoryPort drucker;

    till::BelegZustand& Beleg() override { return beleg; }
    void VorschauZeile(const QString& zeile, bool lLF, bool) override
    {
        if (zeileOffen && !zeilen.isEmpty())
            zeilen.last() = zeile;
        else
            zeilen << zeile;
        zeileOffen = !lLF;
    }
    void VorschauNachziehen() override { }
    void VorschauLeeren() override { zeilen.clear(); }
    QStringList VorschauZeilen() const override { return zeilen; }
    dev::BytePort* DruckerPort() const override { return &drucker; }
    dev::BytePort* LadePort() const override { return nullptr; }
    bool KundenDisplay(int, const QString&) override { return false; }
    till::ECTerminal* Terminal() const override { return nullptr; }
    void ECAngemeldet() override { }
    void ECSchliessenErlaubt(bool) override { }
    void ECSchliessen() override { }
};

// With a till screen handed in and open, the printing takes the receipt, the preview list and
// the port from it: the reprinted receipt's number names the receipt, the lines reach the
// screen's list and its port, not the printing's own.
TEST_F(DruckOhneHauptfenster, WithATillScreenHandedInThePrintingUsesItsReceiptListAndPort)
{
    SchirmDouble schirm;
    ASSERT_TRUE(schirm.drucker.open());
    schirm.beleg.cNDBon = "55";
    zustand.lKasseOpen = true;
    till::FestesUmfeld umfeld(*dm, zustand, dienste, uhr, &schirm);
    ASSERT_EQ(umfeld.Beleg(), &schirm.beleg);
    till::BonDruck druck(umfeld);
    druck.SetzBerichtPort(&port);

    till::DruckArgs args;
    args.cLiText = "Wechselgeld";
    ASSERT_TRUE(druck.MantelDruck("LADE", args));
    QStringList zeilen;
    for (const QString& z : schirm.zeilen)
        zeilen << z.trimmed();
    EXPECT_TRUE(zeilen.contains("1 Bon 55   Bed.:Anna")) << zeilen.join('|').toStdString();
    EXPECT_TRUE(druck.Vorschau().isEmpty());
    EXPECT_TRUE(schirm.drucker.bytes().contains("1 Bon 55   Bed.:Anna\r\n"));
    EXPECT_TRUE(port.bytes().isEmpty());

    // Closed (lKasseOpen false), the printing's own list and port serve again.
    zustand.lKasseOpen = false;
    druck.PrintData("ohne Kasse", true);
    EXPECT_EQ(druck.Vorschau(), QStringList({ "ohne Kasse" }));
    EXPECT_EQ(port.bytes(), QByteArray("ohne Kasse\r\n"));
}

} // namespace
