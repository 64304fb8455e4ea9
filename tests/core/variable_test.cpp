// The window "Variable Daten" through its widgets, on the demo installation (local mode).
#include "core/kb_ftasten.h"
#include "core/kb_struktur.h"
#include "core/kb_tasten.h"
#include "core/kb_vardaten.h"
#include "core/kb_vareingabe.h"
#include "core/kb_variable.h"
#include "support/tasten.h"
#include "vardaten_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

using namespace core;

namespace {

// Fixture for the "Variable Daten" window. mitFKonten decides whether the payout account table
// exists before start-up.
class VariableDaten : public vdtest::DemoKasse {
protected:
    bool mitFKonten = true;
    // Runs between Demo and Starten in DemoKasse::SetUp, so the table is already there when the
    // main window starts.
    void VorDemStart() override
    {
        // Outside network mode the payout accounts lie in the local folder.
        if (mitFKonten)
            xb::Table::createTable(lokal + kFkontenDatei, FkontenFelder(), FkontenTags());
    }
    // Shows the window and calls FormActivate as activation would. It returns nullptr when showing
    // is refused.
    Tfokbdie* Oeffnen()
    {
        Tfokbdie* w = VariableDatenZeigen();
        if (w)
            w->FormActivate();
        return w;
    }
    // Closes the MDI sub-window and then delivers deferred deletes, so the window is gone before
    // the test inspects the tables.
    void Schliessen(Tfokbdie* w)
    {
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_TRUE(sub);
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString Kvardat(const char* feld)
    {
        // refresh re-reads the record, so writes made through other cursors become visible.
        dm->tabVardat.refresh();
        return dm->tabVardat.asString(feld).trimmed();
    }
    // Writes a field of KVARDAT as another window (or till) would, through its own cursor.
    void FremdSchreiben(const char* feld, const QString& wert)
    {
        // Its own table object on KVARDAT, so the write goes through none of the data module's
        // cursors.
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName(kKvardatDatei);
        t.open();
        t.edit();
        t.setString(feld, wert);
        t.post();
    }
    // Writes through the data module's own cursor. Tests use it before opening the window.
    void SetzKvardat(const char* feld, const QString& wert)
    {
        dm->tabVardat.edit();
        dm->tabVardat.setString(feld, wert);
        dm->tabVardat.post();
    }
};

TEST_F(VariableDaten, OpensAsChildWithItsPages)
{
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    EXPECT_EQ(hau->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(w->windowTitle(), "Variable Daten");
    EXPECT_EQ(w->pcSeiten->count(), 3);
    EXPECT_EQ(w->pcSeiten->tabText(0), "EURO");
    EXPECT_EQ(w->pcSeiten->tabText(1), "Geldsorten");
    EXPECT_EQ(w->pcSeiten->tabText(2), "Fibukonten zuordnen");
    EXPECT_EQ(w->pcSeiten->currentIndex(), 0);
    // Lined up with the F-key checks below, index 1 of MFSPB and MHint belongs to F2, index 2 to
    // F3 and index 7 to F8.
    EXPECT_EQ(w->MFAct, "Dienste1");
    EXPECT_EQ(hau->cFormActive, "Dienste1");
    EXPECT_EQ(w->MFSPB[1], "f2_neu");
    EXPECT_EQ(w->MHint[1], "Vereinfachte Erfassung der Tabellendaten");
    EXPECT_EQ(w->MFSPB[2], "f3_del");
    EXPECT_EQ(w->MHint[7], "Fenster schließen");
    // The main window's F-key bar shows the window's set: F2, F3 and F8 on, the others off.
    for (int n = 2; n <= 10; ++n)
        EXPECT_EQ(FTasteAn(n), n == 2 || n == 3 || n == 8) << n;
    EXPECT_EQ(FTastenKnopf(3)->toolTip(), "Tabellenzeile löschen");
    EXPECT_EQ(w->cEdMask, "aaa;0; ");
    EXPECT_EQ(w->edWKZ1->text(), "EUR");
    // A second opening activates the window that is open.
    EXPECT_EQ(VariableDatenZeigen(), w);
    EXPECT_EQ(hau->mdiArea()->subWindowList().size(), 1);
    Schliessen(w);
    EXPECT_TRUE(hau->mdiArea()->subWindowList().isEmpty());
    // After closing, the mask of VariTable.KZC is expected with the leading '>', unlike the
    // window's cEdMask above.
    EXPECT_EQ(FeldMaske("VariTable", "KZC"), ">aaa;0; ");
    // Closing clears the bar.
    for (int n = 2; n <= 10; ++n)
        EXPECT_FALSE(FTasteAn(n)) << n;
}

TEST_F(VariableDaten, RefusedWhileTheTillIsOpen)
{
    // With the till flagged open, the window is refused with one box titled "Kasse noch offen" and
    // no sub-window.
    hau->lKasseOpen = true;
    boxes.expectWarning();
    EXPECT_EQ(VariableDatenZeigen(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Kasse noch offen");
    EXPECT_TRUE(hau->mdiArea()->subWindowList().isEmpty());
}

TEST_F(VariableDaten, WritesOnlyTheCurrencyFieldsItEdits)
{
    // The bytes of VardatTable's file are saved here. The window's edits are read back through
    // tabVardat, but this file must end byte for byte as it began.
    QFile vardat(dm->VardatTable.filePath());
    ASSERT_TRUE(vardat.open(QIODevice::ReadOnly));
    const QByteArray vardatVorher = vardat.readAll();
    vardat.close();

    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    EXPECT_EQ(dm->VardatTable.state(), xb::Table::State::Browse);
    // Another user changes a setting the window does not edit while it is open.
    FremdSchreiben("KASSNR", "7");
    w->edWKZ2->setText("chf");
    // setText does not emit editingFinished, so the signal is raised by hand, as when leaving the
    // field.
    emit w->edWKZ2->editingFinished();
    // The entry is expected to be upper-cased in the edit and stored at once.
    EXPECT_EQ(w->edWKZ2->text(), "CHF");
    EXPECT_EQ(Kvardat("WKZ2"), "CHF");
    EXPECT_EQ(Kvardat("KASSNR"), "7");
    // buttons()[1] is the second button of each group. The letters expected for it are B for EUST
    // and E for EUBUCHART.
    w->rgEUST->buttons()[1]->click();
    EXPECT_EQ(Kvardat("EUST"), "B");
    w->rgEUBUCHART->buttons()[1]->click();
    EXPECT_EQ(Kvardat("EUBUCHART"), "E");
    EXPECT_EQ(dm->tabVardat.state(), xb::Table::State::Browse);
    // A second foreign write after the window's edits. Closing must not overwrite it.
    FremdSchreiben("FILIALE", "9");
    Schliessen(w);
    EXPECT_EQ(Kvardat("FILIALE"), "9");
    EXPECT_EQ(Kvardat("KASSNR"), "7");
    EXPECT_EQ(dm->VardatTable.state(), xb::Table::State::Browse);
    ASSERT_TRUE(vardat.open(QIODevice::ReadOnly));
    EXPECT_EQ(vardat.readAll(), vardatVorher);
}

// kurs is the WKURS value expected after each entry. Cases run in order, so an invalid entry must
// keep the 1.5 stored by the first case and show one warning, while an empty field is stored as 0.
TEST_F(VariableDaten, ExchangeRateIsCheckedBeforeItIsWritten)
{
    struct Fall {
        const char* name;
        const char* eingabe;
        bool gueltig;
        double kurs;
    };
    const Fall faelle[] = {
        { "decimal comma", "1,5", true, 1.5 },
        { "no number", "abc", false, 1.5 },
        { "negative", "-2", false, 1.5 },
        { "too large for the field", "123456", false, 1.5 },
        { "empty as zero", "", true, 0 },
    };
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        if (!f.gueltig)
            boxes.expectWarning();
        w->edWKURS->setText(f.eingabe);
        emit w->edWKURS->editingFinished();
        dm->tabVardat.refresh();
        EXPECT_DOUBLE_EQ(dm->tabVardat.asNumber("WKURS"), f.kurs);
        if (!f.gueltig) {
            EXPECT_EQ(boxes.shown().last().text, "Ungültige Eingabe");
        }
        // Every expected warning must have been used, so a missing box fails here.
        EXPECT_EQ(boxes.pendingAnswers(), 0);
    }
    Schliessen(w);
}

TEST_F(VariableDaten, DenominationsPageShowsTypeHundred)
{
    // With WKZ2 set to CHF, the currency choices are expected to be the main currency EUR followed
    // by CHF.
    SetzKvardat("WKZ2", "CHF");
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    w->pcSeiten->setCurrentIndex(1);
    // Switching to page 1 is expected to set type 100 both in the window and in the main window.
    EXPECT_EQ(w->MAct, 100);
    EXPECT_EQ(hau->VARI_ACT, 100);
    EXPECT_EQ(w->WaehrungsAuswahl(), QStringList({ "EUR", "CHF" }));
    auto* m = w->grdSorten->model();
    EXPECT_EQ(m->rowCount(), 15);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Währung");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Einheit");
    // The UserRole of a column header carries the field name of that column.
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::UserRole).toString(), "WERT1");
    // Entering the grid switches the menu off and the mask to upper case. Leaving the grid
    // restores both.
    w->SortenGridEnter();
    EXPECT_FALSE(hau->lMenuActive);
    EXPECT_EQ(w->cEdMask, ">aaa;0; ");
    EXPECT_EQ(w->VarGrid, w->grdSorten);
    w->SortenGridExit();
    EXPECT_TRUE(hau->lMenuActive);
    EXPECT_EQ(w->cEdMask, "aaa;0; ");
    // A value typed in German form is stored as a number.
    EXPECT_TRUE(m->setData(m->index(0, 1), "0,25"));
    EXPECT_FALSE(m->setData(m->index(0, 1), "x"));
    EXPECT_EQ(m->index(0, 1).data().toString(), "0,25");
    Schliessen(w);
}

TEST_F(VariableDaten, StandardSettingRewritesTheMainCurrency)
{
    struct Fall {
        const char* name;
        const char* wkz1;
        bool meldung;
    };
    // With EUR as main currency the button silently replaces the 15 euro rows. With CHF it warns,
    // naming the currency, and adds 15 CHF rows beside the 15 euro rows, 30 rows in all.
    const Fall faelle[] = { { "EUR", "EUR", false }, { "other currency", "CHF", true } };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        DemoSorten();
        SetzKvardat("WKZ1", f.wkz1);
        Tfokbdie* w = Oeffnen();
        ASSERT_TRUE(w);
        w->pcSeiten->setCurrentIndex(1);
        const int vorher = int(boxes.shown().size());
        if (f.meldung)
            boxes.expectWarning();
        w->btStandard->click();
        ASSERT_EQ(int(boxes.shown().size()) - vorher, f.meldung ? 1 : 0);
        if (f.meldung) {
            EXPECT_TRUE(boxes.shown().last().text.contains(f.wkz1));
        }
        int anzahl = 0;
        for (const auto& [wkz, n] : Sorten())
            anzahl += wkz == f.wkz1;
        EXPECT_EQ(anzahl, 15);
        EXPECT_EQ(
            Sorten().size(), f.meldung ? 30u : 15u); // the euro rows stay when EUR is not the main currency
        // The grid is expected to show the rewritten rows at once.
        EXPECT_EQ(w->grdSorten->model()->rowCount(), int(Sorten().size()));
        Schliessen(w);
    }
}

TEST_F(VariableDaten, StandardSettingNeedsAMainCurrency)
{
    // With an empty WKZ1 the button shows a box titled "Standardeinstellung" and writes nothing.
    SetzKvardat("WKZ1", "");
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    const auto vorher = Sorten();
    boxes.expectWarning();
    w->btStandard->click();
    EXPECT_EQ(boxes.shown().last().caption, "Standardeinstellung");
    EXPECT_EQ(Sorten(), vorher);
    Schliessen(w);
}

TEST_F(VariableDaten, EntryMaskKeepsOrRemovesTheAppendedRow)
{
    struct Fall {
        const char* name;
        Qt::Key taste;
        size_t zeilenDanach;
    };
    // F2 on the grid opens the entry mask, which the dialog handler drives. F8 keeps the appended
    // row (16 rows), Escape removes it (15 rows).
    const Fall faelle[]
        = { { "F8 keeps the row", Qt::Key_F8, 16 }, { "Escape removes it", Qt::Key_Escape, 15 } };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        DemoSorten();
        Tfokbdie* w = Oeffnen();
        ASSERT_TRUE(w);
        w->pcSeiten->setCurrentIndex(1);
        w->SortenGridEnter();
        boxes.handleDialog([&](QDialog& d) {
            auto& maske = dynamic_cast<TVarEingabe&>(d);
            EXPECT_EQ(maske.windowTitle(), "Eingabe-Maske Variable Daten");
            EXPECT_EQ(maske.Sichtbar().size(), 2u);
            EXPECT_EQ(maske.Label("KZC")->text(), "Währung:");
            EXPECT_EQ(maske.Label("WERT1")->text(), "Einheit:");
            // Label area: ("Währung" + ":") * 7 + 6 = 62; edits at 62 + 15, rows 30 apart.
            EXPECT_EQ(maske.Edit("KZC")->geometry().topLeft(), QPoint(77, 10));
            EXPECT_EQ(maske.Edit("WERT1")->geometry().topLeft(), QPoint(77, 40));
            EXPECT_EQ(maske.Label("WERT1")->geometry().topLeft(), QPoint(10, 44));
            // Height for two visible rows: 35 per row plus 40.
            EXPECT_EQ(maske.height(), 35 * 2 + 40);
            EXPECT_TRUE(maske.Edit("BEZEICH")->isHidden());
            EXPECT_EQ(maske.Edit("KZC")->inputMask(), ">nnn");
            maske.show();
            vdtest::SendeText(maske.Edit("KZC"), "usd");
            // The typed text is expected to arrive in upper case.
            EXPECT_EQ(maske.Edit("KZC")->text(), "USD");
            maske.Edit("WERT1")->setText("2,5");
            vdtest::SendeTaste(maske.Edit("WERT1"), f.taste);
            return maske.result();
        });
        // F2 on the grid is what opens the mask, so the handler set up above runs inside this
        // call.
        vdtest::SendeTaste(w->grdSorten, Qt::Key_F2);
        const auto s = Sorten();
        EXPECT_EQ(s.size(), f.zeilenDanach);
        const bool usd = std::any_of(
            s.begin(), s.end(), [](const auto& p) { return p.first == "USD" && p.second == 2.5; });
        // USD with 2.5 must exist only when F8 kept the row.
        EXPECT_EQ(usd, f.taste == Qt::Key_F8);
        EXPECT_EQ(boxes.pendingAnswers(), 0);
        Schliessen(w);
    }
}

TEST_F(VariableDaten, EnterInTheLastFieldOfTheMaskAppendsAFurtherRow)
{
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    w->pcSeiten->setCurrentIndex(1);
    boxes.handleDialog([&](QDialog& d) {
        auto& maske = dynamic_cast<TVarEingabe&>(d);
        maske.Edit("KZC")->setText("GBP");
        maske.Edit("WERT1")->setText("5");
        // Return in the last field stores GBP with 5 and starts an empty row. Escape then drops
        // only that empty row, which leaves 16 rows with exactly one GBP.
        vdtest::SendeTaste(maske.Edit("WERT1"), Qt::Key_Return); // appends a further row
        EXPECT_TRUE(maske.Edit("KZC")->text().isEmpty());
        vdtest::SendeTaste(maske.Edit("KZC"), Qt::Key_Escape); // removes only that one
        return maske.result();
    });
    vdtest::SendeTaste(w->grdSorten, Qt::Key_F2);
    const auto s = Sorten();
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(std::count(s.begin(), s.end(), std::make_pair(QString("GBP"), 5.0)), 1);
    Schliessen(w);
}

TEST_F(VariableDaten, DeleteAsksFirst)
{
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    w->pcSeiten->setCurrentIndex(1);
    for (const auto& [antwort, danach] :
        { std::pair { vdsys::Answer::No, 15u }, std::pair { vdsys::Answer::Yes, 14u } }) {
        boxes.answer(antwort);
        vdtest::SendeTaste(w->grdSorten, Qt::Key_F3);
        EXPECT_EQ(boxes.shown().last().caption, "Löschen");
        EXPECT_EQ(boxes.shown().last().text, "Möchten Sie wirklich löschen");
        EXPECT_EQ(Sorten().size(), danach);
    }
    Schliessen(w);
}

TEST_F(VariableDaten, GridEnterMovesOnlyAfterTyping)
{
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    w->pcSeiten->setCurrentIndex(1);
    QTableView* g = w->grdSorten;
    g->setCurrentIndex(g->model()->index(0, 0));
    w->SortenGridEnter();
    // On a cell that was not edited, the first Return only arms Enter, and the second one moves to
    // column 1.
    vdtest::SendeTaste(g, Qt::Key_Return);
    EXPECT_EQ(g->currentIndex().column(), 0); // untouched cell: Enter only arms
    vdtest::SendeTaste(g, Qt::Key_Return);
    EXPECT_EQ(g->currentIndex().column(), 1);
    // Enter in the last column of the last row appends a row.
    g->setCurrentIndex(g->model()->index(g->model()->rowCount() - 1, 1));
    // lGridEnter is set by hand so that Return on the last cell appends a row at once and goes
    // back to column 0.
    w->lGridEnter = true;
    vdtest::SendeTaste(g, Qt::Key_Return);
    EXPECT_EQ(Sorten().size(), 16u);
    EXPECT_EQ(g->currentIndex().column(), 0);
    Schliessen(w);
}

TEST_F(VariableDaten, PayoutAccountsAddedAndRemoved)
{
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    w->pcSeiten->setCurrentIndex(2);
    xb::Table& fk = dm->FKontTable;
    // The table starts empty, so the first F2 must give exactly one row.
    ASSERT_TRUE(fk.active());
    QTableView* g = w->grdFKonten;
    auto* m = g->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Erlösart/Grund");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Skz-Rhv");
    vdtest::SendeTaste(g, Qt::Key_F2);
    ASSERT_EQ(m->rowCount(), 1);
    // Columns 0 to 2 take reason, text and account. "4910" is later read back as the number 4910.
    EXPECT_TRUE(m->setData(m->index(0, 0), "BARAUSGABE"));
    EXPECT_TRUE(m->setData(m->index(0, 1), "Porto"));
    EXPECT_TRUE(m->setData(m->index(0, 2), "4910"));
    vdtest::SendeTaste(g, Qt::Key_F2); // a second row, left empty
    vdtest::SendeTaste(g, Qt::Key_F2); // and a third, removed on request
    ASSERT_EQ(m->rowCount(), 3);
    // Yes answers the delete question, so the third row goes and two remain.
    boxes.answer(vdsys::Answer::Yes);
    vdtest::SendeTaste(g, Qt::Key_Delete);
    EXPECT_EQ(m->rowCount(), 2);
    Schliessen(w);
    // The empty row goes when the window closes; the table is closed again outside network mode.
    EXPECT_FALSE(fk.active());
    fk.open();
    fk.first();
    ASSERT_FALSE(fk.isEmpty());
    EXPECT_EQ(fk.asString("TEXT").trimmed(), "Porto");
    EXPECT_EQ(fk.asNumber("KONTO"), 4910);
    fk.next();
    EXPECT_TRUE(fk.eof());
}

TEST_F(VariableDaten, PayoutReasonChoicesFallBackToTheTenderNames)
{
    struct Fall {
        const char* name;
        const char* bartext;
        const char* erste;
    };
    const Fall faelle[] = { { "empty tender texts", "", "Bar" }, { "own text", "Barzahlung", "Barzahlung" } };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // SCHECKTEXT and KARTETEXT are emptied, so their choices are expected to fall back to
        // "Scheck" and "Karte". An empty BARTEXT falls back to "Bar".
        SetzKvardat("BARTEXT", f.bartext);
        SetzKvardat("SCHECKTEXT", "");
        SetzKvardat("KARTETEXT", "");
        Tfokbdie* w = Oeffnen();
        ASSERT_TRUE(w);
        w->pcSeiten->setCurrentIndex(2);
        w->FKontenGridEnter();
        EXPECT_EQ(w->OTextAuswahl(),
            QStringList(
                { f.erste, "Scheck", "Karte", "Rabatt", "RECHNUNG", "KASSENDIFFERENZ", "BARAUSGABE" }));
        EXPECT_FALSE(hau->lMenuActive);
        w->FKontenGridExit();
        EXPECT_TRUE(hau->lMenuActive);
        Schliessen(w);
    }
}

// Variant without the payout account file in the local folder.
class VariableDatenOhneFKonten : public VariableDaten {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, because that is where VorDemStart reads it.
        mitFKonten = false;
        VariableDaten::SetUp();
    }
};

TEST_F(VariableDatenOhneFKonten, MissingPayoutTableIsNoError)
{
    Tfokbdie* w = Oeffnen();
    ASSERT_TRUE(w);
    // Expected without the file: no box, no program end, a disabled grid, and FKontenNeu leaving
    // the table closed.
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(vdsys::programEndRequested());
    EXPECT_FALSE(w->grdFKonten->isEnabled());
    w->FKontenNeu();
    EXPECT_FALSE(dm->FKontTable.active());
    Schliessen(w);
}

} // namespace
