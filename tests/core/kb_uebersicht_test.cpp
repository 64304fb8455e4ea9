// The lookup windows, driven through their real widgets and keys on the demo installation.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "support/installation.h"
#include "support/tasten.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using core::TUebersicht;

// Builds the demo installation in a temporary directory, starts it, and opens three tables the
// lookups read. A box that appears without being expected is reported as a test failure.
class Nachschlagen : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };
    // Refers to inst.dm, so tests see the data module that Starten fills.
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;

    // Runs after the demo data is written and before the start, so a subclass can change settings
    // that take effect at start-up.
    virtual void VorDemStart() { }

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        ASSERT_TRUE(inst.Demo());
        VorDemStart();
        ASSERT_TRUE(inst.Starten(false));
        // The archived-invoice, open-invoice and delivery-note tables are opened here, ready for
        // the lookups over them.
        ASSERT_TRUE(core::OeffneTabellen({ &dm->Abl1Table, &dm->RBTable, &dm->LS1Table }, true));
    }
    void TearDown() override
    {
        inst.Beenden();
        vdsys::resetProgramEnd();
    }

    // Shows the window modally; in it, tun runs with the window shown and active. The result
    // is lGewaehlt.
    bool Zeige(TUebersicht* f, const std::function<void(TUebersicht&)>& tun)
    {
        // Runs when UebersichtZeigen shows its dialog. It shows and activates the dialog so keys
        // are routed into it, then runs tun. A dialog that tun left open counts as Rejected;
        // otherwise the dialog's own result is returned.
        boxes.handleDialog([&](QDialog& d) {
            auto* u = qobject_cast<TUebersicht*>(&d);
            EXPECT_NE(u, nullptr);
            d.show();
            d.activateWindow();
            // Setting the active window explicitly makes focusWidget and the key helpers act on
            // this dialog.
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            if (u)
                tun(*u);
            QApplication::processEvents();
            const int r = d.isVisible() ? int(QDialog::Rejected) : d.result();
            d.hide();
            return r;
        });
        return core::UebersichtZeigen(f);
    }
    static QString Feld(const xb::Table& t, const char* f)
    {
        // Field values are fixed width and padded, so they are trimmed.
        return t.asString(QString::fromLatin1(f)).trimmed();
    }
    // The record numbers of the rows the grid shows.
    static std::vector<std::uint32_t> Zeilen(const TUebersicht& f)
    {
        std::vector<std::uint32_t> out;
        for (int r = 0; r < f.Modell()->rowCount(); ++r)
            out.push_back(f.Modell()->recnoAt(r));
        return out;
    }
    static std::uint32_t GridSatz(const TUebersicht& f)
    {
        // The record number of the grid's current row. Tests compare it with the table's recNo to
        // check that the grid follows the table.
        return f.Modell()->recnoAt(f.Grid->selectionModel()->currentIndex().row());
    }
};

// Escape returns false. In the second run the focus starts in edArnr, typing "10007" and pressing
// Return choose the article, and afterwards the table stays on it under the ARNR order.
TEST_F(Nachschlagen, EscapeChoosesNothingAndEnterInASearchFieldChoosesTheCurrentRecord)
{
    core::TArtUeb* f = core::ArtUeb();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(Zeige(f, [](TUebersicht&) { vdtest::Taste(Qt::Key_Escape); }));
    EXPECT_TRUE(Zeige(f, [](TUebersicht& u) {
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edArnr"));
        vdtest::Tippe("10007");
        vdtest::Taste(Qt::Key_Return);
    }));
    EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10007");
    EXPECT_EQ(dm->tabArtikel.tag(), "ARNR");
}

// Each character seeks anew. "1002" lands on 10020, the first article at or after it, and typing
// "10021" lands on 10021. Down steps to 10022, and PageDown moves on to 10032 in the demo data.
// After each step the grid is checked to be on the same record.
TEST_F(Nachschlagen, TheGridFollowsEachTypedCharacterAndShowsTheCurrentRecord)
{
    core::TArtUeb* f = core::ArtUeb();
    Zeige(f, [&](TUebersicht& u) {
        vdtest::Tippe("1002");
        EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10020");
        EXPECT_EQ(GridSatz(u), dm->tabArtikel.recNo());
        vdtest::Tippe("10021");
        EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10021");
        EXPECT_EQ(GridSatz(u), dm->tabArtikel.recNo());
        // Down and Page Down move the table; the grid goes with it.
        vdtest::Taste(Qt::Key_Down);
        EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10022");
        vdtest::Taste(Qt::Key_PageDown);
        EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10032");
        EXPECT_EQ(GridSatz(u), dm->tabArtikel.recNo());
        vdtest::Taste(Qt::Key_Escape);
    });
}

// The lookup by description orders umlauts behind their base letter (Äpfel among the A, not
// behind Zitronen), finds them as typed, and shows the articles' prices.
TEST_F(Nachschlagen, UmlautsStandBehindTheirBaseLetterAndThePriceIsShown)
{
    core::TArtUeb* f = core::ArtUeb();
    Zeige(f, [&](TUebersicht& u) {
        auto* bez = u.findChild<QLineEdit*>("edBez");
        ASSERT_NE(bez, nullptr);
        bez->setFocus();
        QApplication::processEvents();
        // Typing into edBez switches the order to ARBEZ and finds "Äpfel Elstar".
        vdtest::Tippe("Äp");
        EXPECT_EQ(dm->tabArtikel.tag(), "ARBEZ");
        EXPECT_EQ(Feld(dm->tabArtikel, "BEZ"), "Äpfel Elstar");
        // Behind the last article of A and before the first of B.
        xb::Table& t = dm->tabArtikel;
        // The record before it still begins with A. Stepping back onto it and twelve records
        // further reaches the first B in the demo data.
        t.prior();
        EXPECT_TRUE(Feld(t, "BEZ").startsWith("A")) << Feld(t, "BEZ").toStdString();
        t.next();
        for (int i = 0; i < 12; ++i)
            t.next();
        EXPECT_EQ(Feld(t, "BEZ").left(1), "B") << Feld(t, "BEZ").toStdString();
        // A walk over the whole order confirms where the umlauts stand and that "Zwiebeln" comes
        // last.
        QStringList alle;
        for (t.first(); !t.eof(); t.next())
            alle << Feld(t, "BEZ");
        EXPECT_LT(alle.indexOf("Äpfel Elstar"), alle.indexOf("Baguette"));
        EXPECT_LT(alle.indexOf("Möhren"), alle.indexOf("Müllbeutel 35 l"));
        EXPECT_TRUE(alle.last().startsWith("Zwiebeln")) << alle.last().toStdString();
        // "VK-Preis" shows the article's price, not 0,00.
        int spalte = -1;
        for (int c = 0; c < u.Modell()->columnCount(); ++c)
            if (u.Modell()->headerData(c, Qt::Horizontal).toString() == "VK-Preis")
                spalte = c;
        ASSERT_GE(spalte, 0);
        const QString preis = u.Modell()->data(u.Modell()->index(0, spalte)).toString();
        EXPECT_FALSE(preis.isEmpty());
        EXPECT_NE(preis, "0,00") << preis.toStdString();
        vdtest::Taste(Qt::Key_Escape);
    });
}

// After typing "10013", Right moves to edBez, whose order is ARBEZ, and Right again to the goods
// group, ARGRU. The record number stays the same at each step, and so does the grid row. The
// number field is emptied when left.
TEST_F(Nachschlagen, EnteringAnotherFieldKeepsTheCurrentArticleUnderTheNewOrder)
{
    core::TArtUeb* f = core::ArtUeb();
    std::uint32_t satz = 0;
    Zeige(f, [&](TUebersicht& u) {
        vdtest::Tippe("10013");
        satz = dm->tabArtikel.recNo();
        // Right moves to the description field: its order, the same article.
        vdtest::Taste(Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edBez"));
        EXPECT_EQ(dm->tabArtikel.tag(), "ARBEZ");
        EXPECT_EQ(dm->tabArtikel.recNo(), satz);
        // The goods group is shared by many articles: the current one stays current.
        vdtest::Taste(Qt::Key_Right);
        EXPECT_EQ(dm->tabArtikel.tag(), "ARGRU");
        EXPECT_EQ(dm->tabArtikel.recNo(), satz);
        EXPECT_EQ(GridSatz(u), satz);
        // Leaving a field emptied it, without a seek.
        EXPECT_TRUE(u.Suchfeld("edArnr")->text().isEmpty());
        vdtest::Taste(Qt::Key_Escape);
    });
    // Closing the window does not move the table either.
    EXPECT_EQ(dm->tabArtikel.recNo(), satz);
}

// After "10040", PageDown moves the table on. Moving the focus to edSort must not seek the "10040"
// still in the number field. Return then chooses the paged-to article, 10050.
TEST_F(Nachschlagen, LeavingASearchFieldNeverMovesTheTable)
{
    core::TArtUeb* f = core::ArtUeb();
    Zeige(f, [&](TUebersicht& u) {
        vdtest::Tippe("10040");
        const std::uint32_t satz = dm->tabArtikel.recNo();
        vdtest::Taste(Qt::Key_PageDown);
        const std::uint32_t weiter = dm->tabArtikel.recNo();
        EXPECT_NE(weiter, satz);
        // The number field still holds "10040": leaving it must not seek it again.
        u.Suchfeld("edSort")->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dm->tabArtikel.recNo(), weiter);
        vdtest::Taste(Qt::Key_Return);
    });
    EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10050");
}

TEST_F(Nachschlagen, TheOpenInvoiceNumberIsSoughtRightAlignedInTen)
{
    // Nummer right-aligns to width 10, so "12" gets eight leading spaces. Text upper-cases,
    // umlauts included. Datum turns "20.02.2024" into "20240220", and an incomplete date gives an
    // empty key.
    EXPECT_EQ(core::UebersichtSuchSchluessel(core::SuchArt::Nummer, "12"), "        12");
    EXPECT_EQ(core::UebersichtSuchSchluessel(core::SuchArt::Text, "müller"), "MÜLLER");
    EXPECT_EQ(core::UebersichtSuchSchluessel(core::SuchArt::Datum, "20.02.2024"), "20240220");
    EXPECT_EQ(core::UebersichtSuchSchluessel(core::SuchArt::Datum, "20.02."), "");
    // The invoice lookup opens on 24002. Typing "24001" seeks it, and Return keeps it after the
    // window closes.
    core::TRBUeber* f = core::RBUeber();
    EXPECT_TRUE(Zeige(f, [&](TUebersicht& u) {
        // Opened on the newest invoice of the number order.
        EXPECT_EQ(dm->RBTable.asNumber("RNR"), 24002);
        EXPECT_EQ(GridSatz(u), dm->RBTable.recNo());
        vdtest::Tippe("24001");
        EXPECT_EQ(dm->RBTable.asNumber("RNR"), 24001);
        vdtest::Taste(Qt::Key_Return);
    }));
    EXPECT_EQ(dm->RBTable.asNumber("RNR"), 24001);
}

// The archive lookup opens on 24002. In edSort, "m" finds 24001. In the next field a full date
// switches the order to FD1DAT and lands on 20.02.2024.
TEST_F(Nachschlagen, TheArchivedInvoicesOpenOnTheNewestAndAreSoughtByNameAndDate)
{
    core::TAblUeb* f = core::AblUeb();
    Zeige(f, [&](TUebersicht& u) {
        EXPECT_EQ(dm->Abl1Table.asNumber("RNR"), 24002);
        vdtest::Taste(Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edSort"));
        vdtest::Tippe("m");
        EXPECT_EQ(dm->Abl1Table.asNumber("RNR"), 24001);
        vdtest::Taste(Qt::Key_Right);
        vdtest::Tippe("20.02.2024");
        EXPECT_EQ(dm->Abl1Table.tag(), "FD1DAT");
        EXPECT_EQ(dm->Abl1Table.asDate("DAT"), QDate(2024, 2, 20));
        vdtest::Taste(Qt::Key_Escape);
    });
}

TEST_F(Nachschlagen, TheDeliveryNoteLookupShowsOnlyTheNotesThatMayBePaid)
{
    // Note 31001 is sought with a number right-aligned to width 10 and its ZAB is set to "B"
    // before the window opens. After that the lookup shows a single row, 31002, with edArt hidden.
    xb::Table& ls = dm->LS1Table;
    ls.setTag("FD1RNR");
    ASSERT_TRUE(ls.seek("     31001"));
    ls.edit();
    ls.setString("ZAB", "B");
    ls.post();
    core::TLifUeb* f = core::LifUeb();
    EXPECT_TRUE(Zeige(f, [&](TUebersicht& u) {
        EXPECT_EQ(u.Modell()->rowCount(), 1);
        EXPECT_EQ(ls.asNumber("RNR"), 31002);
        EXPECT_FALSE(u.Suchfeld("edArt")->isVisible());
        vdtest::Taste(Qt::Key_Return);
    }));
    EXPECT_EQ(ls.asNumber("RNR"), 31002);
}

// The customer lookup starts in edSortnr, and "103" finds customer 103. Right moves to the name
// field, and edSortnr keeps its text. "WEI" then finds customer 104, which Return chooses.
TEST_F(Nachschlagen, ACustomerIsChosenByNameAndTheNumberFieldKeepsItsText)
{
    core::TKundUeb* f = core::KundUeb();
    EXPECT_TRUE(Zeige(f, [&](TUebersicht& u) {
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edSortnr"));
        vdtest::Tippe("103");
        EXPECT_EQ(Feld(dm->KundTable, "SORTNR"), "103");
        vdtest::Taste(Qt::Key_Right);
        // The customer-number field keeps its text when it is left; the others are emptied.
        EXPECT_EQ(u.Suchfeld("edSortnr")->text(), "103");
        vdtest::Tippe("WEI");
        EXPECT_EQ(Feld(dm->KundTable, "SORTNR"), "104");
        vdtest::Taste(Qt::Key_Return);
    }));
    EXPECT_EQ(Feld(dm->KundTable, "SORTNR"), "104");
}

// The FILIALE setting is written before the start, which makes the customer lookup open in the
// name field.
class NachschlagenKorvellan : public Nachschlagen {
    void VorDemStart() override { inst.Einstellungen({ { "FILIALE", "KORVELLAN" } }); }
};

TEST_F(NachschlagenKorvellan, TheCustomerLookupStartsInTheNameField)
{
    Zeige(core::KundUeb(), [&](TUebersicht& u) {
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edSort"));
        vdtest::Taste(Qt::Key_Escape);
    });
}

// Without NUMEINGABE, the article and customer lookups build their keyboard but keep it hidden.
TEST_F(Nachschlagen, WithoutTheOnScreenKeyboardSettingNoLookupShowsAKeyboard)
{
    for (TUebersicht* f : std::initializer_list<TUebersicht*> { core::ArtUeb(), core::KundUeb() })
        Zeige(f, [&](TUebersicht& u) {
            ASSERT_NE(u.tkEingabe, nullptr);
            EXPECT_FALSE(u.tkEingabe->isVisible());
            vdtest::Taste(Qt::Key_Escape);
        });
    // The invoice and delivery-note lookups have none.
    for (TUebersicht* f :
        std::initializer_list<TUebersicht*> { core::AblUeb(), core::RBUeber(), core::LifUeb() })
        EXPECT_EQ(f->tkEingabe, nullptr) << f->objectName().toStdString();
}

// NUMEINGABE is set before the start, so the lookups show their on-screen keyboard.
class NachschlagenMitTastatur : public Nachschlagen {
    void VorDemStart() override { inst.Einstellungen({ { "NUMEINGABE", true } }); }

protected:
    static void Druecke(TUebersicht& u, const QString& tasten)
    {
        // Each character presses one keyboard button. '<' maps to tkZurueck, and any other
        // character to "tkTaste" followed by that character. processEvents after each click lets
        // the lookup seek.
        for (const QChar c : tasten) {
            auto* b = u.tkEingabe->findChild<QPushButton*>(
                c == QLatin1Char('<') ? QStringLiteral("tkZurueck") : QStringLiteral("tkTaste") + c);
            ASSERT_NE(b, nullptr) << QString(c).toStdString();
            b->click();
            QApplication::processEvents();
        }
    }
};

// The keys type into the search field that has the focus, which keeps it; the table follows
// each key as it follows typing.
TEST_F(NachschlagenMitTastatur, TheKeysTypeIntoTheSearchFieldAndTheLookupFollows)
{
    // "1002" finds 10020. "<3" removes the 2 and types 3, giving "1003" and the article 10030. The
    // focus stays in edArnr throughout.
    EXPECT_TRUE(Zeige(core::ArtUeb(), [&](TUebersicht& u) {
        ASSERT_TRUE(u.tkEingabe->isVisible());
        Druecke(u, "1002");
        EXPECT_EQ(u.Suchfeld("edArnr")->text(), "1002");
        EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10020");
        Druecke(u, "<3");
        EXPECT_EQ(u.Suchfeld("edArnr")->text(), "1003");
        EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10030");
        EXPECT_EQ(GridSatz(u), dm->tabArtikel.recNo());
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edArnr"));
        vdtest::Taste(Qt::Key_Return);
    }));
    EXPECT_EQ(Feld(dm->tabArtikel, "ARNR"), "10030");

    // In the customer lookup, "WEI" typed in edSort finds 104. After a click into the grid, "<<"
    // still edits edSort, and the focus is back there. tkLeeren empties the field, and "SCH" then
    // finds 102.
    EXPECT_TRUE(Zeige(core::KundUeb(), [&](TUebersicht& u) {
        ASSERT_TRUE(u.tkEingabe->isVisible());
        // After a move to the name field the keys type there.
        vdtest::Taste(Qt::Key_Right);
        Druecke(u, "WEI");
        EXPECT_EQ(u.Suchfeld("edSort")->text(), "WEI");
        EXPECT_EQ(Feld(dm->KundTable, "SORTNR"), "104");
        // A click into the grid takes the focus from the field; the keys still type into it.
        QTest::mouseClick(
            u.Grid->viewport(), Qt::LeftButton, {}, u.Grid->visualRect(u.Modell()->index(0, 0)).center());
        QApplication::processEvents();
        Druecke(u, "<<");
        EXPECT_EQ(QApplication::focusWidget(), u.Suchfeld("edSort"));
        u.tkEingabe->findChild<QPushButton*>("tkLeeren")->click();
        Druecke(u, "SCH");
        EXPECT_EQ(u.Suchfeld("edSort")->text(), "SCH");
        EXPECT_EQ(Feld(dm->KundTable, "SORTNR"), "102");
        vdtest::Taste(Qt::Key_Return);
    }));
    EXPECT_EQ(Feld(dm->KundTable, "SORTNR"), "102");
}

// Each window's model keeps the model contract while it loads around a record and pages both
// ways.
TEST_F(Nachschlagen, EveryModelPassesTheModelTester)
{
    // For every window a fatal model tester watches each change. The order is set to the first
    // search field's tag. The model is loaded around the last record with 12 rows and fetched
    // backwards to the start. It is then loaded around the first record, where the result is
    // expected to be 0, and fetched forward to the end. The first header must match the first
    // column's title, and a final reload is checked too.
    const std::vector<TUebersicht*> fenster
        = { core::ArtUeb(), core::KundUeb(), core::AblUeb(), core::RBUeber(), core::LifUeb() };
    for (TUebersicht* f : fenster) {
        SCOPED_TRACE(f->objectName().toStdString());
        xb::TableModel& m = *f->Modell();
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        xb::Table& t = f->Tabelle();
        ASSERT_TRUE(t.active());
        t.setTag(f->Aufbau().suchfelder.front().tag);
        t.last();
        EXPECT_GE(m.reloadAround(t.recNo(), 12), 0);
        while (m.canFetchEarlier())
            m.fetchEarlier();
        t.first();
        EXPECT_EQ(m.reloadAround(t.recNo(), 12), 0);
        while (m.canFetchMore({}))
            m.fetchMore({});
        EXPECT_GT(m.rowCount(), 0);
        EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), f->Aufbau().spalten.front().titel);
        m.reload();
    }
}

} // namespace
