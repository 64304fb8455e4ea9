// The main menu through its real widgets, per state and rights string, and the access test.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_start.h"
#include "core/kb_steuer.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace core;

namespace {

// ---------------------------------------------------------------- HatZugriff

struct ZugriffFall {
    const char* name;
    QString zugriff;
    int recht;
    bool erwartet;
};

void PrintTo(const ZugriffFall& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a rights string of laenge blanks with an 'N' at each 1-based position. For example,
// mitN({ 32 }) gives 70 characters with 'N' at index 31.
QString mitN(std::initializer_list<int> positionen, int laenge = 70)
{
    QString s(laenge, QLatin1Char(' '));
    for (int p : positionen)
        s[p - 1] = QLatin1Char('N');
    return s;
}

class HatZugriffTest : public ::testing::TestWithParam<ZugriffFall> { };

// A right is denied only by an upper-case 'N' at its 1-based position. Blanks, a lower-case 'n',
// other characters, positions past the string's end and an empty string all grant it. kRechtImmer
// always grants, and kRechtNie never does.
TEST_P(HatZugriffTest, DecidesByThePositionOfTheRight)
{
    const ZugriffFall& f = GetParam();
    EXPECT_EQ(HatZugriff(f.zugriff, f.recht), f.erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, HatZugriffTest,
    ::testing::Values(ZugriffFall { "BlanksGrantEveryRight", QString(70, ' '), 51, true },
        ZugriffFall { "NDeniesItsPosition", mitN({ 32 }), 32, false },
        ZugriffFall { "NLeavesTheNeighboursGranted", mitN({ 32 }), 33, true },
        ZugriffFall { "FirstPosition", mitN({ 1 }), 1, false },
        ZugriffFall { "LastPosition", mitN({ 70 }), 70, false },
        ZugriffFall { "LowerCaseNGrants", QString(69, ' ') + "n", 70, true },
        ZugriffFall { "OtherCharactersGrant", QString(70, 'X'), 5, true },
        ZugriffFall { "BeyondAShortStringIsGranted", mitN({ 1, 20 }, 20), 21, true },
        ZugriffFall { "InsideAShortString", mitN({ 1, 20 }, 20), 20, false },
        ZugriffFall { "EmptyStringGrants", QString(), 13, true },
        ZugriffFall { "AlwaysShownRight", mitN({ 1 }), kRechtImmer, true },
        ZugriffFall { "NeverGrantedRight", QString(70, ' '), kRechtNie, false },
        ZugriffFall { "NeverGrantedEvenWithoutString", QString(), kRechtNie, false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the menu

class Menue : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    // The main window and data module as the program builds them, on empty folders.
    vdtest::Installation inst { dir.path() };
    // A shorthand for the installation's main window, which every menu call below takes.
    std::unique_ptr<Tfokbhau>& hau = inst.hau;
    QStringList geklickt;

    // The menu handlers and the tender-text provider are global registries. They are cleared both
    // here and in TearDown so that one test's handlers cannot show buttons in the next.
    void SetUp() override
    {
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        LoescheMenueHandler();
        SetzZahlArtTextGeber({});
        for (const QString& o : { inst.lokal, inst.netz })
            ASSERT_TRUE(QDir().mkpath(o));
        inst.Hauptfenster();
        // The menu needs no data module: none is in force (the main window's first showing
        // opens no tables) until a test binds it.
        SetzDmKasse(nullptr);
        // Seventy blanks grant every right, so each test denies only what its own case sets.
        hau->cZugriff = QString(70, ' ');
    }
    void TearDown() override
    {
        inst.Beenden();
        vdsys::resetProgramEnd();
        LoescheMenueHandler();
        SetzZahlArtTextGeber({});
    }
    // Attaches a recording handler to every entry of the list.
    void alleHandler()
    {
        // Registers every handler name from the entry list with a lambda that appends the name to
        // geklickt, so any click can be checked by name.
        for (const MenueEintrag& e : MenueEintraege()) {
            const QString name = QString::fromLatin1(e.handler);
            SetzMenueHandler(name, [this, name] { geklickt << name; });
        }
    }
    // "Kategorie: Knopf, Knopf" per category, in order.
    QStringList bild()
    {
        // Reads the categories and their buttons from the widgets in order. A category with no
        // buttons left still shows as "Caption: " with nothing after it.
        QStringList out;
        for (TMenueKategorie* k : cgMenu(*hau)->Kategorien()) {
            QStringList knoepfe;
            for (QPushButton* b : k->Knoepfe())
                knoepfe << b->text();
            out << k->Caption() + ": " + knoepfe.join(", ");
        }
        return out;
    }
    // Gives the first button with this text in the first category whose caption matches, or
    // nullptr when none does.
    QPushButton* knopf(const QString& kategorie, const QString& text)
    {
        for (TMenueKategorie* k : cgMenu(*hau)->Kategorien())
            if (k->Caption() == kategorie)
                for (QPushButton* b : k->Knoepfe())
                    if (b->text() == text)
                        return b;
        return nullptr;
    }
};

// The main menu with every right and every handler but no network. Captions "..." mark the unnamed
// first and last groups.
const QStringList kHauptVoll = {
    "...: Kasse",
    "Stammdaten: Benutzer",
    "Berichte: Finanz, Warengruppen, Zeit, Journal, Abverkauf, Schublade",
    "Berichte-Ablage: Finanz, Warengruppen, Zeit, Journal, Abverkauf, Schubladen",
    "Optionen: Einstellungen, Variable Daten, Fernsteuerung starten, Update einspielen, DSFinV-K Export, "
    "Formulare/Berichte, Info",
    "...: Anleitung, Beenden",
};

struct MenueFall {
    const char* name;
    const char* zustand;
    QString zugriff;
    bool netz;
    QStringList erwartet;
};

void PrintTo(const MenueFall& c, std::ostream* os)
{
    *os << c.name;
}

class MenueNachRechten : public Menue, public ::testing::WithParamInterface<MenueFall> { };

// Every entry has a handler, so only the rights string and the network flag decide what shows. The
// state the menu was built for must be the one reported back.
TEST_P(MenueNachRechten, ShowsTheEntriesTheRightsAllow)
{
    const MenueFall& f = GetParam();
    alleHandler();
    hau->cZugriff = f.zugriff;
    hau->VAR_NETZ = f.netz;
    MenueAufbauen(*hau, QString::fromLatin1(f.zustand));
    EXPECT_EQ(bild(), f.erwartet);
    EXPECT_EQ(MenueZustand(), QString::fromLatin1(f.zustand));
}

// The network adds the closing category just before the last group, at index 5.
QStringList hauptMitNetz()
{
    QStringList l = kHauptVoll;
    l.insert(5, "Kassenabschluß: Abschließen");
    return l;
}

// Right 32 removes three whole categories and right 47 removes three option buttons. Right 13
// removes the export button and the network's closing category. Right 25 removes the master-data
// category. Denying 33 to 38 leaves the two report categories empty but present.
INSTANTIATE_TEST_SUITE_P(Faelle, MenueNachRechten,
    ::testing::Values(
        MenueFall { "HauptAllRightsWithoutNetwork", "Haupt", QString(70, ' '), false, kHauptVoll },
        MenueFall {
            "HauptAllRightsWithNetworkHasTheClosing", "Haupt", QString(70, ' '), true, hauptMitNetz() },
        MenueFall { "RightThirtyTwoRemovesReportsArchiveAndOptions", "Haupt", mitN({ 32 }), false,
            { "...: Kasse", "Stammdaten: Benutzer", "...: Anleitung, Beenden" } },
        MenueFall { "RightFortySevenRemovesThreeOptions", "Haupt", mitN({ 47 }), false,
            { kHauptVoll[0], kHauptVoll[1], kHauptVoll[2], kHauptVoll[3],
                "Optionen: Einstellungen, DSFinV-K Export, Formulare/Berichte, Info", kHauptVoll[5] } },
        MenueFall { "RightThirteenRemovesExportAndClosing", "Haupt", mitN({ 13 }), true,
            { kHauptVoll[0], kHauptVoll[1], kHauptVoll[2], kHauptVoll[3],
                "Optionen: Einstellungen, Variable Daten, Fernsteuerung starten, Update einspielen, "
                "Formulare/Berichte, Info",
                kHauptVoll[5] } },
        MenueFall { "DeniedCategoryRemovesItsButtons", "Haupt", mitN({ 25 }), false,
            { kHauptVoll[0], kHauptVoll[2], kHauptVoll[3], kHauptVoll[4], kHauptVoll[5] } },
        MenueFall { "DeniedButtonsLeaveTheirCategory", "Haupt", mitN({ 33, 34, 35, 36, 37, 38 }), false,
            { kHauptVoll[0], kHauptVoll[1], "Berichte: ", "Berichte-Ablage: ", kHauptVoll[4],
                kHauptVoll[5] } },
        MenueFall {
            "AShortRightsStringGrantsTheRest", "Haupt", QString(20, QLatin1Char(' ')), false, kHauptVoll },
        MenueFall { "KasseWithoutNetworkOffersOnlyBon", "Kasse", QString(70, ' '), false,
            { "Kassierart: Bon",
                "...: Retour-Taste, Bon Nachdruck, Kassenbestand, Bar-Ausgabe, Bon Storno, Schublade öffnen, "
                "Kundenauswahl, Benutzerwechsel",
                "Korrektur: Bar, Scheck, Karte", "...: Kassenabschluß, Beenden" } },
        MenueFall { "KasseWithNetwork", "Kasse", QString(70, ' '), true,
            { "Kassierart: Bon, Rechnung Bezahlen, Lieferschein bezahlen",
                "...: Retour-Taste, Bon Nachdruck, Kassenbestand, Bar-Ausgabe, Bon Storno, Schublade öffnen, "
                "Kundenauswahl, Benutzerwechsel",
                "Korrektur: Bar, Scheck, Karte", "...: Kassenabschluß, Beenden" } },
        MenueFall { "KasseWithTillRightsDenied", "Kasse", mitN({ 7, 8, 9, 10, 11, 15 }), true,
            { "Kassierart: Bon, Lieferschein bezahlen",
                "...: Retour-Taste, Bon Nachdruck, Kundenauswahl, Benutzerwechsel",
                "...: Kassenabschluß, Beenden" } },
        MenueFall { "KasseWithoutRightThirteenHasNoClosing", "Kasse", mitN({ 13 }), false,
            { "Kassierart: Bon",
                "...: Retour-Taste, Bon Nachdruck, Kassenbestand, Bar-Ausgabe, Bon Storno, Schublade öffnen, "
                "Kundenauswahl, Benutzerwechsel",
                "Korrektur: Bar, Scheck, Karte", "...: Beenden" } },
        MenueFall { "ActiveReceipt", "KasseAktiverBeleg", QString(70, ' '), false,
            { "...: Retour-Taste, Gesamtrabatt, Total Storno, Storno" } },
        MenueFall { "ActiveReceiptWithoutDiscountRight", "KasseAktiverBeleg", mitN({ 5, 7 }), false,
            { "...: Retour-Taste, Total Storno" } }),
    [](const auto& info) { return std::string(info.param.name); });

// An entry shows only while a handler is registered under its name. Registering an empty function
// removes it again, and a category left without buttons is not shown at all.
TEST_F(Menue, EntriesWithoutHandlerAreNotShown)
{
    SetzMenueHandler("Ende1Click", [] {});
    MenueAufbauen(*hau, "Haupt");
    EXPECT_EQ(bild(), QStringList({ "...: Beenden" }));
    SetzMenueHandler("Benutzer1Click", [] {});
    MenueAufbauen(*hau, "Haupt");
    EXPECT_EQ(bild(), QStringList({ "Stammdaten: Benutzer", "...: Beenden" }));
    SetzMenueHandler("Benutzer1Click", {});
    MenueAufbauen(*hau, "Haupt");
    EXPECT_EQ(bild(), QStringList({ "...: Beenden" }));
}

// The wiring registers only the handlers whose buttons appear here, and the column holds a single
// category menu. Clicking three of them with the till open must give three "Kasse noch offen"
// warnings.
TEST_F(Menue, StartUpWiringMakesTheBuilderTheMenuStep)
{
    TdmKasse& dm = *inst.dm;
    VerdrahteHauptfenster(*hau, dm);
    ASSERT_TRUE(bool(hau->schritte.menueAufbauen));
    hau->schritte.menueAufbauen("Haupt");
    EXPECT_EQ(bild(),
        QStringList({ "Stammdaten: Benutzer",
            "Optionen: Einstellungen, Variable Daten, Update einspielen, Formulare/Berichte, Info",
            "...: Beenden" }));
    EXPECT_EQ(hau->menueSpalte()->findChildren<TKategorieMenue*>().size(), 1);
    // The attached entries open the real windows, which refuse while the till is open.
    SetzDmKasse(&dm);
    hau->lKasseOpen = true;
    for (int i = 0; i < 3; ++i)
        boxes.expectWarning();
    knopf("Stammdaten", "Benutzer")->click();
    knopf("Optionen", "Einstellungen")->click();
    knopf("Optionen", "Variable Daten")->click();
    ASSERT_EQ(boxes.shown().size(), 3);
    for (const auto& b : boxes.shown())
        EXPECT_EQ(b.caption, "Kasse noch offen");
    hau->lKasseOpen = false;
}

struct UpdateFall {
    const char* name;
    const char* adresse;
    vdsys::Answer antwort;
    // Each entry is "caption | text" of one message box, in the order shown.
    QStringList boxen; // caption | text
    QStringList geoeffnet;
    bool ende;
};
void PrintTo(const UpdateFall& f, std::ostream* os)
{
    *os << f.name;
}

class UpdateEinspielen : public Menue, public ::testing::WithParamInterface<UpdateFall> { };

// The download address comes from a temporary ini file. Opened addresses are recorded rather than
// launched. The first box is the question and takes the scripted answer, and each box after it is
// expected as a warning.
TEST_P(UpdateEinspielen, OpensTheDownloadAddressAndEndsTheProgramOnlyOnYes)
{
    const UpdateFall& f = GetParam();
    QFile ini(dir.file("vendaro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QByteArray("[update]\ndownload_address=") + f.adresse + "\n");
    ini.close();
    vdsys::ScopedConfig cfg(vdsys::Config::load(dir.file("vendaro.ini")));
    vdsys::RecordingLauncher starts;
    vdsys::ScopedLauncher startsAktiv(starts);
    VerdrahteHauptfenster(*hau, *inst.dm);
    hau->schritte.menueAufbauen("Haupt");
    boxes.answer(f.antwort);
    for (int i = 1; i < f.boxen.size(); ++i)
        boxes.expectWarning();
    knopf("Optionen", "Update einspielen")->click();
    QStringList gezeigt;
    for (const auto& b : boxes.shown())
        gezeigt << b.caption + " | " + b.text;
    EXPECT_EQ(gezeigt, f.boxen);
    QStringList geoeffnet;
    for (const auto& r : starts.requests()) {
        EXPECT_EQ(r.kind, vdsys::RecordingLauncher::Kind::Address);
        geoeffnet << r.target;
    }
    EXPECT_EQ(geoeffnet, f.geoeffnet);
    EXPECT_EQ(vdsys::programEndRequested(), f.ende);
}

// The question every case shows first, whatever the answer.
const char* kUpdateFrage = "Vendaro | Wollen Sie jetzt das Update aus dem Internet einspielen?";

// Only Yes with an address opens it and requests the program's end. Yes without an address warns
// about the missing setting, and No shows nothing more.
INSTANTIATE_TEST_SUITE_P(Faelle, UpdateEinspielen,
    ::testing::Values(UpdateFall { "Yes", "https://vendaro.example/update", vdsys::Answer::Yes,
                          { kUpdateFrage,
                              "Vendaro | Das Programm wird jetzt beendet und Ihr Browser geöffnet. Bitte "
                              "starten Sie die Kasse "
                              "erst nach Abschluß des Updates wieder" },
                          { "https://vendaro.example/update" }, true },
        UpdateFall { "No", "https://vendaro.example/update", vdsys::Answer::No, { kUpdateFrage }, {}, false },
        UpdateFall { "NoAddress", "", vdsys::Answer::Yes,
            { kUpdateFrage,
                "Vendaro | Die Download-Adresse des Updates ist nicht eingestellt (Einstellung "
                "update/download_address)." },
            {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

// A handler tied to an owner object disappears when that owner is destroyed, so no button can call
// into a deleted object.
TEST_F(Menue, HandlerOfADestroyedOwnerIsDropped)
{
    auto owner = std::make_unique<QObject>();
    SetzMenueHandler(
        "Info1Click", [] {}, owner.get());
    EXPECT_TRUE(HatMenueHandler("Info1Click"));
    owner.reset();
    EXPECT_FALSE(HatMenueHandler("Info1Click"));
    MenueAufbauen(*hau, "Haupt");
    EXPECT_TRUE(bild().isEmpty());
}

// The six main categories start collapsed, except the "..." groups. A click on a header toggles
// its category, and the third header carries the colour #87CEEB.
TEST_F(Menue, CategoriesStartCollapsedExceptTheDotsAndToggleOnTheirHeader)
{
    alleHandler();
    MenueAufbauen(*hau, "Haupt");
    const auto kategorien = cgMenu(*hau)->Kategorien();
    ASSERT_EQ(kategorien.size(), 6);
    for (TMenueKategorie* k : kategorien)
        EXPECT_EQ(k->Zugeklappt(), k->Caption() != "...") << k->Caption().toStdString();
    EXPECT_TRUE(kategorien[2]->Kopf()->styleSheet().contains("#87CEEB"));
    kategorien[2]->Kopf()->click();
    EXPECT_FALSE(kategorien[2]->Zugeklappt());
    kategorien[2]->Kopf()->click();
    EXPECT_TRUE(kategorien[2]->Zugeklappt());
}

// The button "Zeit" under "Berichte-Ablage" runs the handler Ablage3Click, so a caption does not
// have to equal its handler's name.
TEST_F(Menue, ButtonRunsItsHandler)
{
    alleHandler();
    MenueAufbauen(*hau, "Haupt");
    QPushButton* b = knopf("Berichte-Ablage", "Zeit");
    ASSERT_NE(b, nullptr);
    b->click();
    EXPECT_EQ(geklickt, QStringList({ "Ablage3Click" }));
}

// A click into the column leaves the keyboard focus where it was (the till's quantity field
// had lost it to the menu button, and after the dialog the typed keys went to the button).
TEST_F(Menue, AClickLeavesTheKeyboardFocusWhereItWas)
{
    // Expands each category through its header and clicks every visible button in turn. After all
    // of that the line edit must still hold the focus.
    alleHandler();
    MenueAufbauen(*hau, "Haupt");
    hau->show();
    QApplication::setActiveWindow(hau.get());
    auto* feld = new QLineEdit(hau.get());
    feld->show();
    feld->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(feld->hasFocus());
    for (TMenueKategorie* k : cgMenu(*hau)->Kategorien()) {
        QTest::mouseClick(k->findChild<QPushButton*>(QStringLiteral("cgKopf")), Qt::LeftButton);
        for (QPushButton* b : k->Knoepfe())
            if (b->isVisible())
                QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_FALSE(geklickt.isEmpty());
    EXPECT_TRUE(feld->hasFocus()) << (QApplication::focusWidget()
            ? QApplication::focusWidget()->objectName().toStdString()
            : "");
}

// The handler rebuilds the menu while the clicked button is still inside its own click. Flushing
// the deferred deletions afterwards must leave only the rebuilt "Kasse" menu.
TEST_F(Menue, RebuildFromInsideAClickIsSafe)
{
    alleHandler();
    SetzMenueHandler("KasseClick", [this] { MenueAufbauen(*hau, "Kasse"); });
    MenueAufbauen(*hau, "Haupt");
    knopf("...", "Kasse")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bild().first(), "Kassierart: Bon");
    EXPECT_EQ(MenueZustand(), "Kasse");
}

// States are matched exactly, so "haupt" and an empty name change neither the buttons nor the
// stored state.
TEST_F(Menue, UnknownStateLeavesTheMenu)
{
    alleHandler();
    MenueAufbauen(*hau, "KasseAktiverBeleg");
    const QStringList vorher = bild();
    MenueAufbauen(*hau, "haupt");
    MenueAufbauen(*hau, "");
    EXPECT_EQ(bild(), vorher);
    EXPECT_EQ(MenueZustand(), "KasseAktiverBeleg");
}

// The rebuild reuses the stored state but reads cZugriff afresh, so denying right 6 removes Total
// Storno.
TEST_F(Menue, ChangeOfOperatorRebuildsTheCurrentStateWithTheNewRights)
{
    alleHandler();
    MenueAufbauen(*hau, "KasseAktiverBeleg");
    hau->cZugriff = mitN({ 6 });
    MenueNeuAufbauen(*hau);
    EXPECT_EQ(bild(), QStringList({ "...: Retour-Taste, Gesamtrabatt, Storno" }));
}

// Correction captions are asked from the tender-text provider per tender. Here "Bar" maps to
// "Bargeld" and the others get " (Korr.)" appended.
TEST_F(Menue, CorrectionCaptionsComeFromTheTenderTexts)
{
    alleHandler();
    SetzZahlArtTextGeber(
        [](const QString& art) { return art == "Bar" ? QString("Bargeld") : art + " (Korr.)"; });
    MenueAufbauen(*hau, "Kasse");
    EXPECT_EQ(bild()[2], "Korrektur: Bargeld, Scheck (Korr.), Karte (Korr.)");
}

// With the till open, Beenden only warns and the window stays visible. Once the till is closed,
// the same button closes the main window.
TEST_F(Menue, BeendenClosesTheMainWindowUnlessTheTillIsOpen)
{
    VerdrahteMenue(*hau);
    hau->schritte.menueAufbauen("Haupt");
    hau->show();
    hau->lKasseOpen = true;
    boxes.expectWarning();
    knopf("...", "Beenden")->click();
    EXPECT_TRUE(hau->isVisible());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Kasse noch offen");
    hau->lKasseOpen = false;
    knopf("...", "Beenden")->click();
    EXPECT_FALSE(hau->isVisible());
}

} // namespace
