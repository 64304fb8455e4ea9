// The closing checklist through its real window over the real posting engine (TSE, printing
// and drawer doubles): which buttons it offers and how it lays them out, the windows and
// reports its buttons run and the marks they tick, the printing state after a report, the
// closing that keeps the window open while it runs, the marks at opening and activation, and
// the central till's exclusive journal.

#include "closing/abschluss/kb_kaabmenu.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_tabellen.h"
#include "devices/memory_port.h"
#include "support/buchung_fixture.h"
#include "till/bildschirm/kb_kas.h"
#include "till/druck/kas_druck.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>

namespace {

using buchtest::BuchungsUmgebung;

// This is the posting environment for the checklist window. The drawer double writes into the
// print log druck, and any unexpected box is both collected in unerwartet and reported as a
// failure.
struct Liste : BuchungsUmgebung {
    Liste()
    {
        dienste.lade = std::make_unique<vdtest::LadeDouble>(druck);
        boxen.setFailureHandler([this](const QString& m) {
            unerwartet << m;
            ADD_FAILURE() << m.toStdString();
        });
    }
    // Writes the given fields into the Vardat table. The tests do this before the window is built.
    void Kv(std::initializer_list<std::pair<const char*, QVariant>> werte)
    {
        vdtest::SetzeFelder(dm->tabVardat, werte);
    }
    // The main window again, started with parameter 8 as given (its state kept).
    void Parameter8(const QString& p)
    {
        auto neu = std::make_unique<core::Tfokbhau>(core::StartParameters::fromArguments(
            { inst.lokal, inst.netz, inst.ordavia, "1", "", "", "", p }));
        static_cast<core::Laufzeitzustand&>(*neu) = *hau;
        hau = std::move(neu);
    }
    // Produces a rights string of 70 spaces with 'N' at index r - 1 for each refused right; for
    // example, Rechte({ 49 }) sets index 48.
    void Rechte(std::initializer_list<int> verweigert)
    {
        hau->cZugriff = QString(70, ' ');
        for (int r : verweigert)
            hau->cZugriff[r - 1] = 'N';
    }
    QStringList meldungen() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
    // The dialogs shown, by name.
    QStringList dialoge() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            if (b.kind == vdsys::BoxKind::Dialog)
                out << b.caption;
        return out;
    }
};

// Asserts that the button is visible and enabled before clicking, so a hidden or disabled button
// fails the test rather than the click doing nothing.
void Klick(QPushButton* b)
{
    ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Returns the object names of the ticked marks in this fixed order, which the expected lists
// follow.
QStringList Marken(const closing::TKaAbMenu& w)
{
    QStringList out;
    for (const QCheckBox* c : { w.cbSoZaehl, w.cbBAus, w.cbBarKorr, w.cbScheckKorr, w.cbKartenKorr,
             w.cbFiBericht, w.cbWgBericht, w.cbFUeb, w.cbAb })
        if (c->isChecked())
            out << c->objectName();
    return out;
}

// Ticks all nine marks, so a test can see which ones opening or activation clears.
void AllesAbhaken(closing::TKaAbMenu& w)
{
    for (QCheckBox* c : { w.cbSoZaehl, w.cbBAus, w.cbBarKorr, w.cbScheckKorr, w.cbKartenKorr, w.cbFiBericht,
             w.cbWgBericht, w.cbFUeb, w.cbAb })
        c->setChecked(true);
}

// ---------------------------------------------------------------- the transfer button

struct UebergabeFall {
    const char* name;
    bool recht;
    const char* fibupfad; // "" none, "*" the test's accounting folder
    const char* datei; // a file put into that folder
    bool sichtbar;
};
void PrintTo(const UebergabeFall& f, std::ostream* o)
{
    *o << f.name;
}

class Uebergabe : public ::testing::TestWithParam<UebergabeFall> { };

// The button and its mark appear only with right 49, an accounting folder and no fakdatfi.dbf in
// it in either case. When they are hidden, the closing button moves up into the freed space.
TEST_P(Uebergabe, ShownOnlyWithItsConditionsElseTheClosingMovesUp)
{
    const UebergabeFall& f = GetParam();
    Liste u;
    const QString ordner = u.dir.path() + "/fibu";
    QDir().mkpath(ordner);
    // Puts an empty file with the case's name into the folder.
    if (*f.datei) {
        QFile d(ordner + "/" + f.datei);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    }
    // An empty FIBUPFAD stands for no accounting folder.
    u.Kv({ { "FIBUPFAD", QString(*f.fibupfad ? ordner : QString()) } });
    u.Rechte(f.recht ? std::initializer_list<int> {} : std::initializer_list<int> { 49 });
    closing::TKaAbMenu w;
    w.show();
    EXPECT_EQ(w.btFUeb->isVisible(), f.sichtbar);
    EXPECT_EQ(w.cbFUeb->isVisible(), f.sichtbar);
    if (f.sichtbar) {
        EXPECT_TRUE(w.btFUeb->isEnabled());
        EXPECT_GT(w.btAb->y(), w.btFUeb->geometry().bottom());
    } else {
        // "Abschließen" directly below "Warengruppen drucken", as the other buttons follow
        // each other; its mark beside it.
        const int abstand = w.btBarKorr->y() - w.btBAus->geometry().bottom();
        EXPECT_EQ(w.btAb->y() - w.btWgBericht->geometry().bottom(), abstand);
        // Checks that cbAb lies within btAb's height.
        EXPECT_GE(w.cbAb->y(), w.btAb->y());
        EXPECT_LE(w.cbAb->geometry().bottom(), w.btAb->geometry().bottom());
    }
}

// The two fakdatfi cases show that the file is found in lower and upper case, while another dbf
// file leaves the button shown.
INSTANTIATE_TEST_SUITE_P(Faelle, Uebergabe,
    ::testing::Values(UebergabeFall { "AllesDa", true, "*", "", true },
        UebergabeFall { "OhneRecht49", false, "*", "", false },
        UebergabeFall { "OhneBuchhaltungsordner", true, "", "", false },
        UebergabeFall { "MitFakdatfi", true, "*", "fakdatfi.dbf", false },
        UebergabeFall { "MitFakdatfiGross", true, "*", "FAKDATFI.DBF", false },
        UebergabeFall { "AndereDateiStoertNicht", true, "*", "kb2024.dbf", true }),
    [](const auto& info) { return std::string(info.param.name); });

// When parameter 8 names a folder, whether a network share or an absolute path, the transfer
// button is shown but disabled. Enabling the buttons leaves it disabled while Abschließen is
// enabled. With N or an empty parameter, the button stays usable.
TEST(KassenabschlussListe, CopyFolderModeDisablesTheTransfer)
{
    for (const char* p : { "\\\\server\\kopie", "/srv/kopie" }) {
        // A fresh environment is built for each parameter, so each window reads its own start
        // parameters.
        Liste u;
        u.Kv({ { "FIBUPFAD", u.dir.path() } });
        u.Parameter8(p);
        closing::TKaAbMenu w;
        w.show();
        EXPECT_TRUE(w.btFUeb->isVisible()) << p;
        EXPECT_FALSE(w.btFUeb->isEnabled()) << p;
        w.ButtonsFreigeben(true); // stays disabled
        EXPECT_FALSE(w.btFUeb->isEnabled()) << p;
        EXPECT_TRUE(w.btAb->isEnabled()) << p;
    }
    for (const char* p : { "N", "" }) {
        Liste u;
        u.Kv({ { "FIBUPFAD", u.dir.path() } });
        u.Parameter8(p);
        closing::TKaAbMenu w;
        w.show();
        EXPECT_TRUE(w.btFUeb->isEnabled()) << p;
    }
}

// ---------------------------------------------------------------- captions and rights

TEST(KassenabschlussListe, CorrectionCaptionsAreTheTenderTexts)
{
    // Each correction button is captioned with its tender text followed by -Korrektur. An empty
    // text falls back to Bar, Scheck or Karte.
    const struct {
        QString bar, scheck, karte;
        QStringList erwartet;
    } faelle[] = {
        { "Barzahlung", "EC", "Visa", { "Barzahlung-Korrektur", "EC-Korrektur", "Visa-Korrektur" } },
        { "", "", "", { "Bar-Korrektur", "Scheck-Korrektur", "Karte-Korrektur" } },
    };
    for (const auto& f : faelle) {
        Liste u;
        u.Kv({ { "BARTEXT", f.bar }, { "SCHECKTEXT", f.scheck }, { "KARTETEXT", f.karte } });
        closing::TKaAbMenu w;
        w.show();
        EXPECT_EQ((QStringList { w.btBarKorr->text(), w.btScheckKorr->text(), w.btKartenKorr->text() }),
            f.erwartet);
    }
}

TEST(KassenabschlussListe, ButtonsFollowTheRightsOfTheMenus)
{
    Liste u;
    // Refusing these rights disables every step except the count. ButtonsFreigeben(false) disables
    // the count as well, and ButtonsFreigeben(true) brings back the state the rights give; two
    // rounds check that this holds.
    u.Rechte({ 9, 10, 33, 34, 13 });
    closing::TKaAbMenu w;
    w.show();
    for (int runde = 0; runde < 2; ++runde) {
        EXPECT_TRUE(w.btSoZaehl->isEnabled());
        for (QPushButton* b : { w.btBAus, w.btBarKorr, w.btScheckKorr, w.btKartenKorr, w.btFiBericht,
                 w.btFiDinA4, w.btWgBericht, w.btAb })
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        w.ButtonsFreigeben(false);
        EXPECT_FALSE(w.btSoZaehl->isEnabled());
        w.ButtonsFreigeben(true);
    }
    // Called without the button, a step refuses too.
    u.boxen.expectWarning();
    // btAbClick checks the right itself: called directly, it warns and the window stays open.
    w.btAbClick();
    EXPECT_EQ(
        u.meldungen(), QStringList { "Kassenabschluß: Sie haben keine Berechtigung für diese Funktion." });
    EXPECT_TRUE(w.isVisible());
}

// ---------------------------------------------------------------- the steps and their marks

struct SchrittFall {
    const char* name;
    QPushButton* closing::TKaAbMenu::*knopf;
    QCheckBox* closing::TKaAbMenu::*marke;
    const char* dialog;
    QString korrZArt; // cKorrZArt while the dialog runs ("" not looked at)
};
void PrintTo(const SchrittFall& f, std::ostream* o)
{
    *o << f.name;
}

class Schritt : public ::testing::TestWithParam<SchrittFall> { };

// Each step opens its window. Leaving that window without doing anything still ticks the step's
// mark, and the checklist stays open.
TEST_P(Schritt, RunsItsWindowAndTicksItsMarkWhateverItsOutcome)
{
    const SchrittFall& f = GetParam();
    Liste u;
    closing::TKaAbMenu w;
    w.show();
    QString korrZArt;
    QStringList vorher;
    // Records the correction kind and the print log at the moment the step's window is shown, then
    // leaves that window.
    u.boxen.handleDialog([&](QDialog&) {
        korrZArt = u.hau->cKorrZArt;
        vorher = u.druck.zeilen;
        return int(QDialog::Rejected); // left without doing anything
    });
    Klick(w.*f.knopf);
    EXPECT_EQ(u.dialoge(), QStringList { f.dialog });
    // Only that step's mark is ticked.
    EXPECT_EQ(Marken(w), QStringList { (w.*f.marke)->objectName() });
    if (!f.korrZArt.isEmpty()) {
        EXPECT_EQ(korrZArt, f.korrZArt);
    }
    // The count opens drawer 1 first.
    EXPECT_EQ(vorher.contains("OpenLade 1 0"), QString(f.name) == "Sortenzaehlung");
    EXPECT_TRUE(w.isVisible());
}

// The cheque and card corrections share the Korrektur window and differ only in cKorrZArt.
INSTANTIATE_TEST_SUITE_P(Faelle, Schritt,
    ::testing::Values(SchrittFall { "Sortenzaehlung", &closing::TKaAbMenu::btSoZaehl,
                          &closing::TKaAbMenu::cbSoZaehl, "Sortenzählung", {} },
        SchrittFall {
            "BarAusgabe", &closing::TKaAbMenu::btBAus, &closing::TKaAbMenu::cbBAus, "Barausgabe", {} },
        SchrittFall { "BargeldKorrektur", &closing::TKaAbMenu::btBarKorr, &closing::TKaAbMenu::cbBarKorr,
            "Kassenkorrektur", {} },
        SchrittFall { "ScheckKorrektur", &closing::TKaAbMenu::btScheckKorr, &closing::TKaAbMenu::cbScheckKorr,
            "Korrektur", "Scheck" },
        SchrittFall { "KartenKorrektur", &closing::TKaAbMenu::btKartenKorr, &closing::TKaAbMenu::cbKartenKorr,
            "Korrektur", "Karte" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- reports

// A till screen with its receipt printer on an in-memory port.
struct MitKasse : Liste {
    int geoeffnet = 0;
    std::unique_ptr<till::Tfokbkas> kasse;
    MitKasse()
    {
        till::SetzDruckerPortFabrik([this](int, qint32) {
            ++geoeffnet;
            return std::make_unique<dev::MemoryPort>();
        });
        Kv({ { "COMDRUCKER", 2 } });
        kasse = std::make_unique<till::Tfokbkas>();
        till::OeffneDruckerPort(*kasse);
        geoeffnet = 0;
        hau->ausgabeziel.bildschirm = false;
        hau->ausgabeziel.drucker = true;
    }
    ~MitKasse()
    {
        // The till is destroyed first, while the factory it used is still set, and the factory is
        // cleared afterwards.
        kasse.reset();
        till::SetzDruckerPortFabrik({});
    }
};

// Describes one report button: the mark it ticks, the selection it passes, the printing state
// expected while it runs, and whether the report throws.
struct BerichtFall {
    const char* name;
    QPushButton* closing::TKaAbMenu::*knopf;
    QCheckBox* closing::TKaAbMenu::*marke;
    const char* auswahl;
    bool belegdrucker; // lForceBelegDruck during the report
    bool normal; // the output target's normal during the report
    bool wirft; // the report fails with an error
};
void PrintTo(const BerichtFall& f, std::ostream* o)
{
    *o << f.name;
}

class Bericht : public ::testing::TestWithParam<BerichtFall> { };

// Reports run through BerichtStarten with the till's printer port closed and lKasseOpen cleared.
// Afterwards the routing, the flags, the port and the day's journal are put back, also when the
// report throws.
TEST_P(Bericht, RunsWithThePrinterPortClosedAndRestoresThePrintingAfterwards)
{
    const BerichtFall& f = GetParam();
    MitKasse u;
    closing::TKaAbMenu w;
    w.show();
    struct {
        QString auswahl, selektor;
        bool force = false, normal = true, kasseOffen = true, port = true;
    } waehrend;
    // Stands in for the report. It records the selection, cBerichtAktiv and the flags at call
    // time, then changes the routing and closes tabTag so the test can show that they are restored
    // afterwards.
    w.BerichtStarten = [&](const QString& auswahl) {
        waehrend = { auswahl, u.hau->cBerichtAktiv, u.hau->lForceBelegDruck, u.hau->ausgabeziel.normal,
            u.hau->lKasseOpen, u.kasse->PrintPort != nullptr };
        // The report changes the routing as it prints and closes the journal it read.
        u.hau->ausgabeziel.bildschirm = true;
        u.hau->ausgabeziel.drucker = false;
        u.dm->tabTag.close();
        if (f.wirft)
            throw std::runtime_error("Finanzbericht.rtm fehlt");
        return true;
    };
    if (f.wirft)
        u.boxen.expectWarning();
    Klick(w.*f.knopf);

    EXPECT_EQ(waehrend.auswahl, f.auswahl);
    // cBerichtAktiv holds the same selection as the argument.
    EXPECT_EQ(waehrend.selektor, f.auswahl);
    EXPECT_EQ(waehrend.force, f.belegdrucker);
    EXPECT_EQ(waehrend.normal, f.normal);
    EXPECT_FALSE(waehrend.kasseOffen);
    EXPECT_FALSE(waehrend.port);
    // Afterwards, also after a failure.
    EXPECT_FALSE(u.hau->lForceBelegDruck);
    EXPECT_TRUE(u.hau->ausgabeziel.normal);
    EXPECT_TRUE(u.hau->lKasseOpen);
    EXPECT_FALSE(u.hau->ausgabeziel.bildschirm);
    EXPECT_TRUE(u.hau->ausgabeziel.drucker);
    ASSERT_NE(u.kasse->PrintPort, nullptr);
    EXPECT_TRUE(u.kasse->PrintPort->isOpen());
    // The port that was closed for the report is reopened exactly once.
    EXPECT_EQ(u.geoeffnet, 1);
    // The journal that the report closed is open again.
    EXPECT_TRUE(u.dm->tabTag.active());
    // A failed report is not marked as done.
    EXPECT_EQ(Marken(w), f.wirft ? QStringList {} : QStringList { (w.*f.marke)->objectName() });
    if (f.wirft) {
        // The exception's text is shown as a warning under the checklist's caption.
        EXPECT_EQ(u.meldungen(), QStringList { "Kassenabschluß: Finanzbericht.rtm fehlt" });
    }
}

// The Finanz report on the receipt printer forces receipt printing and keeps the normal target.
// DIN A4 does neither. Warengruppen keeps the normal target without forcing receipt printing.
INSTANTIATE_TEST_SUITE_P(Faelle, Bericht,
    ::testing::Values(BerichtFall { "FinanzBelegdrucker", &closing::TKaAbMenu::btFiBericht,
                          &closing::TKaAbMenu::cbFiBericht, "AktuellFinanz", true, true, false },
        // A4 ticks the same mark.
        BerichtFall { "FinanzDinA4", &closing::TKaAbMenu::btFiDinA4, &closing::TKaAbMenu::cbFiBericht,
            "AktuellFinanz", false, false, false },
        BerichtFall { "Warengruppen", &closing::TKaAbMenu::btWgBericht, &closing::TKaAbMenu::cbWgBericht,
            "AktuellWGUms", false, true, false },
        BerichtFall { "FinanzDinA4Fehlgeschlagen", &closing::TKaAbMenu::btFiDinA4,
            &closing::TKaAbMenu::cbFiBericht, "AktuellFinanz", false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- transfer and closing

TEST(KassenabschlussListe, ClosingKeepsTheWindowOpenWhileItRunsThenClosesIt)
{
    Liste u;
    closing::TKaAbMenu w;
    w.show();
    bool gesperrt = false, offenGeblieben = false;
    // Stands in for the comparison window; calling nachAbschluss stands for a completed closing.
    w.SollIstZeigen = [&](std::function<void()> nachAbschluss) {
        gesperrt = !w.btSoZaehl->isEnabled() && !w.btAb->isEnabled() && !w.btFiDinA4->isEnabled();
        w.close(); // the close box
        QTest::keyClick(&w, Qt::Key_Escape);
        w.reject();
        offenGeblieben = w.isVisible() && w.Laeuft();
        nachAbschluss();
        return true;
    };
    Klick(w.btAb);
    EXPECT_TRUE(gesperrt);
    EXPECT_TRUE(offenGeblieben);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Marken(w), QStringList { "cbAb" });
    // The buttons are released again once the closing has run.
    EXPECT_TRUE(w.btSoZaehl->isEnabled());
}

// "Abschließen" opens the closing dialog; left without a closing, the mark stays clear and
// the checklist closes.
TEST(KassenabschlussListe, ClosingOpensTheClosingDialog)
{
    Liste u;
    closing::TKaAbMenu w;
    w.show();
    bool gesperrt = false;
    // The real comparison window, SollIst(), is shown while the buttons are locked. Rejecting it
    // closes the checklist without ticking the mark.
    u.boxen.handleDialog([&](QDialog& d) {
        gesperrt = !w.btSoZaehl->isEnabled() && w.Laeuft();
        EXPECT_EQ(&d, closing::SollIst());
        return int(QDialog::Rejected);
    });
    Klick(w.btAb);
    EXPECT_EQ(u.dialoge(), QStringList { "Vergleich zwischen Soll- und Istbestand" });
    EXPECT_TRUE(gesperrt);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(Marken(w).isEmpty());
}

TEST(KassenabschlussListe, ADeclinedClosingLeavesItsMarkButClosesTheWindow)
{
    Liste u;
    closing::TKaAbMenu w;
    w.show();
    // Declines to show the comparison window and never calls the continuation.
    w.SollIstZeigen = [](std::function<void()>) { return false; };
    Klick(w.btAb);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(Marken(w).isEmpty());
}

// The real transfer behind the button: asked first; a cash book that is not there is named,
// nothing is transferred and the mark stays clear.
TEST(KassenabschlussListe, TheTransferWithoutACashBookSaysSoAndTicksNothing)
{
    Liste u;
    u.Kv({ { "FIBUPFAD", u.dir.path() } });
    closing::TKaAbMenu w;
    w.show();
    // The first question, which warns to transfer only shortly before the closing, is answered
    // Yes. The missing kb2024.dbf then follows as a warning.
    u.boxen.answer(vdsys::Answer::Yes);
    u.boxen.expectWarning();
    Klick(w.btFUeb);
    ASSERT_EQ(u.meldungen().size(), 2) << buchtest::T(u.meldungen());
    EXPECT_TRUE(u.meldungen()[0].startsWith("Fibuübergabe: Die Fibuübergabe sollte erst kurz vor"));
    EXPECT_TRUE(u.meldungen()[1].startsWith("Fibuübergabe: Das Kassenbuch "))
        << u.meldungen()[1].toStdString();
    EXPECT_TRUE(u.meldungen()[1].contains("kb2024.dbf fehlt")) << u.meldungen()[1].toStdString();
    EXPECT_TRUE(Marken(w).isEmpty());
    // The report window is there: it is asked for (and here left at once).
    u.boxen.handleDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Bericht drucken");
        return int(QDialog::Rejected);
    });
    Klick(w.btFiBericht);
    EXPECT_EQ(u.meldungen().last(), "Bericht drucken: Bericht drucken");
    EXPECT_TRUE(Marken(w).isEmpty()); // a report left without printing is not done
    // Without Ordavia's accounting file in the folder the closing's transfer has nothing to do.
    EXPECT_TRUE(w.Akt2FDFI(false));
}

TEST(KassenabschlussListe, TheTransferTicksItsMarkWhenTheCashBookWasWritten)
{
    Liste u;
    u.Kv({ { "FIBUPFAD", u.dir.path() } });
    closing::TKaAbMenu w;
    w.show();
    bool gesperrt = false;
    bool geschrieben = false;
    // Stands in for writing the cash book. lFilAb arrives false, the buttons are locked while it
    // runs and close() is ignored. The return value decides whether the mark is ticked.
    w.Kassenbuch = [&](bool lFilAb, const QString&) {
        EXPECT_FALSE(lFilAb);
        gesperrt = !w.btAb->isEnabled() && w.Laeuft();
        w.close();
        return geschrieben;
    };
    Klick(w.btFUeb); // declined or failed: no mark
    EXPECT_TRUE(gesperrt);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Marken(w).isEmpty());
    // A written cash book ticks cbFUeb and releases the buttons again.
    geschrieben = true;
    Klick(w.btFUeb);
    EXPECT_EQ(Marken(w), QStringList { "cbFUeb" });
    EXPECT_TRUE(w.btAb->isEnabled());
}

// ---------------------------------------------------------------- marks and activation

TEST(KassenabschlussListe, MarksAreClearedWhenOpenedNotAtEveryActivation)
{
    // Opening clears every mark except cbWgBericht and cbFUeb. FormActivate keeps the marks, and
    // hiding and showing the window clears them again.
    Liste u;
    closing::TKaAbMenu w;
    AllesAbhaken(w);
    w.show();
    EXPECT_EQ(Marken(w), (QStringList { "cbWgBericht", "cbFUeb" }));
    w.cbSoZaehl->setChecked(true);
    w.FormActivate(); // back from a step's window
    EXPECT_EQ(Marken(w), (QStringList { "cbSoZaehl", "cbWgBericht", "cbFUeb" }));
    // Opened again: cleared again.
    w.hide();
    w.show();
    EXPECT_EQ(Marken(w), (QStringList { "cbWgBericht", "cbFUeb" }));
}

TEST(KassenabschlussListe, CentralTillWithTheJournalHeldElsewhereKeepsTheMarks)
{
    Liste u;
    // VERSION 4 is the variant whose opening tries to take the day's journal exclusively; the
    // following test covers the other variants.
    vdtest::SetzeFelder(u.dm->VardatTable, { { "VERSION", 4 } });
    // Opens the journal without exclusive access, so a second handle can hold it too.
    ASSERT_TRUE(core::TabelleExklusiv(u.dm->tabTag, false));
    // Another till still has the day's POS_ open.
    xb::Table anderer;
    anderer.setDatabaseName(QFileInfo(u.dm->tabTag.filePath()).absolutePath());
    anderer.setTableName(QFileInfo(u.dm->tabTag.filePath()).fileName());
    anderer.open();

    closing::TKaAbMenu w;
    AllesAbhaken(w);
    u.boxen.expectWarning();
    // Opening while the journal is held elsewhere warns once, keeps all nine marks and leaves the
    // journal shared.
    w.show();
    EXPECT_EQ(u.meldungen(),
        QStringList {
            "Zentralkasse: Bitte beenden Sie auf allen anderen Rechnern das Kassenprogramm bevor Sie die "
            "diese Meldung bestätigen! Versuchen Sie es dann erneut." });
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Marken(w).size(), 9);
    EXPECT_FALSE(u.dm->tabTag.exclusive());

    // Activated again once the other till has ended: the journal is taken, the marks cleared.
    anderer.close();
    // Once the other handle is closed, activation takes tabTag, tabGeld and tabBestand exclusively
    // without a further warning, and clears the marks as opening does.
    w.FormActivate();
    EXPECT_EQ(u.meldungen().size(), 1);
    EXPECT_TRUE(u.dm->tabTag.exclusive());
    EXPECT_TRUE(u.dm->tabGeld.exclusive());
    EXPECT_TRUE(u.dm->tabBestand.exclusive());
    EXPECT_EQ(Marken(w), (QStringList { "cbWgBericht", "cbFUeb" }));
    // Later activations neither ask nor clear.
    w.cbBAus->setChecked(true);
    w.FormActivate();
    EXPECT_EQ(u.meldungen().size(), 1);
    EXPECT_TRUE(w.cbBAus->isChecked());
}

TEST(KassenabschlussListe, OtherVariantsDoNotTakeTheJournal)
{
    // Without VERSION 4, the window opens without any box and leaves the held journal shared.
    Liste u;
    ASSERT_TRUE(core::TabelleExklusiv(u.dm->tabTag, false));
    xb::Table anderer;
    anderer.setDatabaseName(QFileInfo(u.dm->tabTag.filePath()).absolutePath());
    anderer.setTableName(QFileInfo(u.dm->tabTag.filePath()).fileName());
    anderer.open();
    closing::TKaAbMenu w;
    w.show();
    EXPECT_TRUE(u.boxen.shown().isEmpty());
    EXPECT_FALSE(u.dm->tabTag.exclusive());
}

} // namespace
