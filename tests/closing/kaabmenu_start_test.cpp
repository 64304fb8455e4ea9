// The ways into the closing checklist, through the program as main() wires it on the demo
// installation (doubles of the TSE, the posting, the printing and the drawer): the till's menu
// entry "Kassenabschluß" and the main menu's "Abschließen".

#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/abschluss/kb_kaabmenu.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class Abschlusswege : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    // The service is held by pointer so that SetUp puts it in place only after its failure handler
    // is set, and the fixture's destruction removes it.
    std::unique_ptr<vdsys::ScopedMessageService> boxenAktiv;
    vdtest::KasProtokoll log;
    // The doubles report into log, and their calls land in log.zeilen. The sign-in test searches
    // that list for SendAuth.
    vdtest::KasDoubles doubles { log, 3, &log.zeilen };
    vdtest::Installation inst { dir.path() };
    // This is a reference to the installation's own pointer, so it follows the main window if the
    // installation replaces it.
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;

    void SetUp() override
    {
        // The program end is reset at both ends of a test, so an end flagged in one test does not
        // carry into the next.
        vdsys::resetProgramEnd();
        // Any box that a test neither expects nor handles fails the test instead of waiting for an
        // answer.
        boxen.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        boxenAktiv = std::make_unique<vdsys::ScopedMessageService>(boxen);
        // The demo installation must come up; otherwise the test stops here.
        ASSERT_TRUE(inst.Demo());
        // The drawer double is set before Einsetzen so that it goes in together with the other
        // doubles.
        doubles.dienste.lade = std::make_unique<vdtest::LadeDouble>(log);
        doubles.Einsetzen();
        // The till and the closing are wired as main() wires them, so the till screen is already
        // open when a test body starts.
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) {
            till::VerdrahteKasse(h);
            closing::VerdrahteAbschluss(h);
        });
    }
    void TearDown() override
    {
        // The program ends while the doubles are still in place; the doubles are removed last.
        inst.Beenden();
        closing::LoescheBerichtVerdrahtung(); // the program's reports, wired at its start
        doubles.Aufheben();
        vdsys::resetProgramEnd();
    }

    QPushButton* menueKnopf(const QString& text) const
    {
        // Only the menu's own buttons, with object name cgKnopf, count. The result is nullptr when
        // the menu has no entry with that caption.
        for (QPushButton* b : core::cgMenu(*hau)->findChildren<QPushButton*>())
            if (b->text() == text && b->objectName() == "cgKnopf")
                return b;
        return nullptr;
    }
    QStringList meldungen() const
    {
        // There is one entry per box shown, as "caption: text", in the order the boxes were shown.
        QStringList out;
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
};

TEST_F(Abschlusswege, TheTillsMenuEntryRunsTheChecklistThenClosesTheTill)
{
    ASSERT_NE(till::fokbkas(), nullptr);
    ASSERT_EQ(core::MenueZustand(), "Kasse");
    QPushButton* eintrag = menueKnopf("Kassenabschluß");
    ASSERT_NE(eintrag, nullptr);
    bool kasseOffen = false;
    // This runs when the checklist is shown. It records whether the till is still open at that
    // moment, and accepting the dialog stands for a completed checklist.
    boxen.handleDialog([&](QDialog& d) {
        kasseOffen = till::fokbkas() != nullptr;
        EXPECT_NE(qobject_cast<closing::TKaAbMenu*>(&d), nullptr);
        return int(QDialog::Accepted);
    });
    eintrag->click();
    // Lets the work queued by the click, such as closing the till, run before the checks.
    QApplication::processEvents();
    EXPECT_EQ(meldungen(), QStringList { "Kassenabschluß: Kassenabschluß" });
    EXPECT_TRUE(kasseOffen);
    // The till was open while the checklist ran and closes only afterwards. Output falls back to
    // the screen and the main menu returns.
    EXPECT_EQ(till::fokbkas(), nullptr);
    EXPECT_FALSE(hau->lKasseOpen);
    EXPECT_TRUE(hau->ausgabeziel.bildschirm);
    EXPECT_EQ(core::MenueZustand(), "Haupt");
}

TEST_F(Abschlusswege, TheTillsMenuEntryIsRefusedWhileAReceiptIsOpen)
{
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr);
    k->beleg.lKassKopf = false; // a line of the receipt has been printed
    // Allows the next box to be a warning without failing the test; each refusal below gets its
    // own.
    boxen.expectWarning();
    closing::Kassenabschlu1Click();
    EXPECT_EQ(meldungen(),
        QStringList {
            "Kassierfehler: Bevor Sie die Kasse schließen können müssen Sie den aktuellen Kassiervorgang "
            "beenden!" });
    EXPECT_EQ(till::fokbkas(), k);

    // An unfinished posting, too.
    k->beleg.lKassKopf = true;
    log.buchungOffen = true;
    boxen.expectWarning();
    closing::Kassenabschlu1Click();
    // The open posting is refused with a second warning, and the till is left as it was.
    EXPECT_EQ(meldungen().size(), 2);
    EXPECT_EQ(till::fokbkas(), k);

    // Without right 13 the checklist is refused, and the till stays open.
    log.buchungOffen = false;
    // In the rights string, right r sits at index r - 1, so right 13 is index 12. An 'N' refuses
    // that right; a space leaves it granted.
    hau->cZugriff = QString(70, ' ');
    hau->cZugriff[12] = 'N';
    boxen.expectWarning();
    closing::Kassenabschlu1Click();
    EXPECT_EQ(meldungen().last(), "Kassenabschluß: Sie haben keine Berechtigung für diese Funktion.");
    EXPECT_EQ(till::fokbkas(), k);
}

// A till taken up after an interruption holds its receipt: the main menu's closing refuses and
// the till comes back with its menu.
TEST_F(Abschlusswege, TheMainMenuGivesBackATillThatRefusesTheClosing)
{
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr);
    k->beleg.lKassKopf = false;
    boxen.expectWarning();
    // This is the main menu's closing, called with the till already open and its receipt begun.
    closing::AbMenu1Click();
    QApplication::processEvents();
    EXPECT_EQ(meldungen().size(), 1);
    ASSERT_EQ(till::fokbkas(), k);
    // The till's frame is shown normally again, not left minimized.
    auto* rahmen = qobject_cast<QMdiSubWindow*>(k->parentWidget());
    ASSERT_NE(rahmen, nullptr);
    EXPECT_FALSE(rahmen->isMinimized());
    // The menu returns to the till's state with an active receipt, and the closing flag is not
    // left set.
    EXPECT_EQ(core::MenueZustand(), "KasseAktiverBeleg");
    EXPECT_FALSE(hau->lKaAbAktiv);
}

TEST_F(Abschlusswege, TheMainMenuCreatesTheTillMinimizedAndSignsInFirst)
{
    // The till is closed first, so the main menu's closing has to create it anew.
    till::fokbkas()->btCloseClick();
    QApplication::processEvents();
    ASSERT_EQ(till::fokbkas(), nullptr);
    // The log is cleared so that a SendAuth found later comes from this closing, not from the
    // program's start.
    log.zeilen.clear();

    struct {
        bool kasse = false, minimiert = false, aktiv = false, menueLeer = false;
    } waehrend;
    // Captures the state while the checklist is shown: whether the new till exists, whether its
    // frame is minimized, whether the closing flag is set and whether the menu has no categories.
    // The checklist is then left.
    boxen.handleDialog([&](QDialog&) {
        till::Tfokbkas* k = till::fokbkas();
        waehrend.kasse = k != nullptr;
        auto* rahmen = k ? qobject_cast<QMdiSubWindow*>(k->parentWidget()) : nullptr;
        waehrend.minimiert = rahmen && rahmen->isMinimized();
        waehrend.aktiv = hau->lKaAbAktiv;
        waehrend.menueLeer = core::cgMenu(*hau)->Kategorien().isEmpty();
        return int(QDialog::Rejected);
    });
    closing::AbMenu1Click();
    QApplication::processEvents();

    EXPECT_TRUE(waehrend.kasse);
    EXPECT_TRUE(waehrend.minimiert);
    EXPECT_TRUE(waehrend.aktiv);
    EXPECT_TRUE(waehrend.menueLeer);
    // The till created for the closing signed in. On failure, the whole log is printed.
    EXPECT_TRUE(log.zeilen.contains("SendAuth")) << log.zeilen.join('\n').toStdString();
    // Once the checklist has been left, the flag, the created till and the emptied menu are all
    // undone.
    EXPECT_FALSE(hau->lKaAbAktiv);
    EXPECT_EQ(till::fokbkas(), nullptr);
    EXPECT_EQ(core::MenueZustand(), "Haupt");
    EXPECT_FALSE(core::cgMenu(*hau)->Kategorien().isEmpty());
}

} // namespace
