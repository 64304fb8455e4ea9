// The shared key handling through key events on small real forms, one bound to a table, and
// the Enter handling of a code-list grid.
#include "core/kb_ftasten.h"
#include "core/kb_hau.h"
#include "core/kb_tasten.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace core;

namespace {

// Sends a key press and release to the widget that has the focus (or to w), as the window
// system would deliver them.
void taste(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    // The target is looked up once for the press and again for the release, because the press
    // itself can move the focus (Enter, arrows, F8). The release then goes to the new focus
    // widget, as it would from a real keyboard. When no widget has the focus, for example because
    // the window is not active, w receives both events.
    QWidget* ziel = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QKeyEvent druck(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(ziel, &druck);
    QKeyEvent los(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &los);
}

// An edit that records the keys that reach it.
class Feld : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Holds the keys that reached keyPressEvent, in order. A key consumed by the installed key
    // handling never gets here, so an empty list shows that every key sent was taken before the
    // edit.
    QList<int> gesehen;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // The key is recorded before QLineEdit handles it, so a key the edit itself ignores is
        // still counted as having arrived.
        gesehen << e->key();
        QLineEdit::keyPressEvent(e);
    }
};

// Five Feld edits in one vertical layout, created in tab order feld0 to feld4. Tests address them
// by their index in felder, and fokus() reports the focus as that same index.
class Formular : public ::testing::Test {
protected:
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    std::unique_ptr<QWidget> form;
    QList<Feld*> felder;

    void SetUp() override
    {
        // Message boxes go to the scripted service for as long as scoped lives, so a box the key
        // handling shows is recorded and answered instead of blocking the test.
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        // The active flag and the return focus are shared between tests, and some tests change
        // them. Resetting both here keeps one test's setting out of the next.
        SetzTastenAktiv(true);
        SetzRueckkehrFokus(nullptr);
        form = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(form.get());
        for (int i = 0; i < 5; ++i) {
            auto* f = new Feld(form.get());
            f->setObjectName(QStringLiteral("feld%1").arg(i));
            l->addWidget(f);
            felder << f;
        }
    }
    // Focus changes only take effect in a shown, active window. processEvents lets the show and
    // the activation settle before a test sets or checks the focus.
    void zeige()
    {
        form->show();
        form->activateWindow();
        QApplication::processEvents();
    }
    // indexOf yields -1 when the focus is outside felder or there is none. With the focus on feld3
    // the result is 3.
    int fokus() const { return int(felder.indexOf(static_cast<Feld*>(QApplication::focusWidget()))); }
    // The assertion makes a focus that failed to land stop the test here, rather than show up
    // later as a wrong move.
    void fokusAuf(int i)
    {
        felder[i]->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(fokus(), i);
    }
};

// One case: the options pfeile and enterWeiter, the start edit, the key with its modifiers, an
// optional disabled edit, and the edit expected to hold the focus afterwards.
struct FokusFall {
    const char* name;
    bool pfeile;
    bool enterWeiter;
    int start;
    int key;
    Qt::KeyboardModifiers mods;
    int gesperrt; // index of a disabled edit, -1: none
    int erwartet;
};

// Makes gtest print the case name instead of a byte dump of the struct.
void PrintTo(const FokusFall& c, std::ostream* os)
{
    *os << c.name;
}

class FokusTasten : public Formular, public ::testing::WithParamInterface<FokusFall> { };

// Each case also checks that the key neither closed the window nor switched the key handling off.
TEST_P(FokusTasten, MoveTheFocusInTabOrder)
{
    const FokusFall& f = GetParam();
    TTastenFilter::Optionen o;
    o.pfeile = f.pfeile;
    o.enterWeiter = f.enterWeiter;
    InstalliereTastenSteuer(form.get(), o);
    if (f.gesperrt >= 0)
        felder[f.gesperrt]->setEnabled(false);
    zeige();
    fokusAuf(f.start);
    taste(form.get(), f.key, f.mods);
    EXPECT_EQ(fokus(), f.erwartet);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(TastenAktiv());
}

// With five edits the movement wraps both ways. Return on 4 goes to 0, Up on 0 goes to 4, and with
// enterWeiter Shift+Return on 0 goes back to 4. With both options off, Up and Return leave the
// focus where it is, while F8 on 4 still moves to 0. A disabled edit 2 is passed over, so Return
// on 1 lands on 3.
INSTANTIATE_TEST_SUITE_P(Faelle, FokusTasten,
    ::testing::Values(FokusFall { "EnterMovesForward", true, false, 1, Qt::Key_Return, {}, -1, 2 },
        FokusFall { "KeypadEnterMovesForward", true, false, 1, Qt::Key_Enter, Qt::KeypadModifier, -1, 2 },
        FokusFall { "EnterOnTheLastGoesToTheFirst", true, false, 4, Qt::Key_Return, {}, -1, 0 },
        FokusFall { "UpOnTheFirstGoesToTheLast", true, false, 0, Qt::Key_Up, {}, -1, 4 },
        FokusFall { "DownMovesForward", true, false, 2, Qt::Key_Down, {}, -1, 3 },
        FokusFall { "ShiftEnterMovesBack", true, false, 2, Qt::Key_Return, Qt::ShiftModifier, -1, 1 },
        FokusFall { "DisabledControlIsSkipped", true, false, 1, Qt::Key_Return, {}, 2, 3 },
        FokusFall { "WithoutArrowsUpStays", false, false, 2, Qt::Key_Up, {}, -1, 2 },
        FokusFall { "WithoutArrowsEnterStays", false, false, 2, Qt::Key_Return, {}, -1, 2 },
        FokusFall { "WithoutArrowsF8MovesForward", false, false, 4, Qt::Key_F8, {}, -1, 0 },
        FokusFall { "EnterMovesFlagMovesForward", false, true, 3, Qt::Key_Return, {}, -1, 4 },
        FokusFall {
            "EnterMovesFlagShiftEnterBack", false, true, 0, Qt::Key_Return, Qt::ShiftModifier, -1, 4 }),
    [](const auto& info) { return std::string(info.param.name); });

// F1, F3 and F5 neither reach the edit nor move the focus. Only the A typed afterwards arrives,
// and it is entered as text.
TEST_F(Formular, FKeysAreConsumedWithoutAction)
{
    InstalliereTastenSteuer(form.get(), {});
    zeige();
    fokusAuf(1);
    for (int k : { Qt::Key_F1, Qt::Key_F3, Qt::Key_F5 })
        taste(form.get(), k);
    taste(form.get(), Qt::Key_A, {}, "a");
    EXPECT_EQ(felder[1]->gesehen, QList<int>({ Qt::Key_A }));
    EXPECT_EQ(felder[1]->text(), "a");
    EXPECT_EQ(fokus(), 1);
}

// With a recorded return control, F8 jumps to it (3) instead of to the next edit (1). The reset
// afterwards leaves no return control behind.
TEST_F(Formular, F8ReturnsToTheRecordedControl)
{
    auto andere = std::make_unique<QLineEdit>();
    InstalliereTastenSteuer(form.get(), {});
    zeige();
    SetzRueckkehrFokus(felder[3]);
    fokusAuf(0);
    taste(form.get(), Qt::Key_F8);
    EXPECT_EQ(fokus(), 3);
    SetzRueckkehrFokus(nullptr);
}

// Escape closes the form itself and is not passed on to the focused edit.
TEST_F(Formular, EscapeClosesTheWindow)
{
    InstalliereTastenSteuer(form.get(), {});
    zeige();
    fokusAuf(2);
    taste(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(felder[2]->gesehen.isEmpty());
}

// While the handling is off, Escape and Down arrive at the edit as ordinary keys. The form stays
// open and the focus stays put. The handling is switched back on before the checks.
TEST_F(Formular, KeysPassWhileTheKeyHandlingIsOff)
{
    InstalliereTastenSteuer(form.get(), {});
    zeige();
    fokusAuf(2);
    SetzTastenAktiv(false);
    taste(form.get(), Qt::Key_Escape);
    taste(form.get(), Qt::Key_Down);
    SetzTastenAktiv(true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(fokus(), 2);
    EXPECT_EQ(felder[2]->gesehen, QList<int>({ Qt::Key_Escape, Qt::Key_Down }));
}

// A sixth edit added after installation takes part. It is last in tab order, so Return on it wraps
// to feld0.
TEST_F(Formular, ControlsAddedLaterTakePart)
{
    InstalliereTastenSteuer(form.get(), {});
    auto* spaet = new Feld(form.get());
    form->layout()->addWidget(spaet);
    zeige();
    spaet->setFocus();
    QApplication::processEvents();
    taste(form.get(), Qt::Key_Return);
    EXPECT_EQ(fokus(), 0);
}

// A dialog opened over the window, as its child (the denomination count over the closing
// checklist), with keys of its own: the window's key routine leaves them alone, and Escape
// closes the dialog alone; the window behind stays open.
TEST_F(Formular, EscapeInADialogOnTopClosesOnlyTheDialog)
{
    InstalliereTastenSteuer(form.get(), {});
    zeige();
    QDialog dialog(form.get());
    auto* feld = new Feld(&dialog);
    auto* l = new QVBoxLayout(&dialog);
    l->addWidget(feld);
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    feld->setFocus();
    QApplication::processEvents();
    // The focus is on the dialog's edit, so the key goes there rather than to the form behind it.
    taste(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(form->isVisible());
}

// ---------------------------------------------------------------- a form bound to a table

class TabellenFormular : public Formular {
protected:
    // Members are destroyed in reverse order, so tabelle is released before the temporary
    // directory that holds its file.
    vdtest::TempDir dir;
    xb::Table tabelle { "tabTest" };

    // Creates three records, "eins", "zwei" and "drei", and puts the table on the first.
    // Installing with the tabelle option and the table pointer lets the keys act on that table.
    // The test starts with the focus on feld0.
    void SetUp() override
    {
        Formular::SetUp();
        vdsys::resetProgramEnd();
        xb::Table::createTable(dir.file("TEST.DBF"), { xb::field("NAME", 'C', 10) });
        tabelle.setDatabaseName(dir.path() + "/");
        tabelle.setTableName("TEST.DBF");
        tabelle.open();
        for (const char* n : { "eins", "zwei", "drei" }) {
            tabelle.append();
            tabelle.setString("NAME", n);
            tabelle.post();
        }
        tabelle.first();
        TTastenFilter::Optionen o;
        o.tabelle = true;
        o.tabellenZeiger = &tabelle;
        InstalliereTastenSteuer(form.get(), o);
        zeige();
        fokusAuf(0);
    }
    void TearDown() override
    {
        tabelle.close();
        vdsys::resetProgramEnd();
    }
    // NAME has a fixed width of 10, so the stored value is padded and is trimmed before comparing.
    QString name() const { return tabelle.asString("NAME").trimmed(); }
};

// PageDown steps one record. On the last record, "drei", a further PageDown stays there, and
// PageUp goes back to "zwei". None of these keys reaches the edit.
TEST_F(TabellenFormular, PageDownAndUpMoveThroughTheTable)
{
    taste(form.get(), Qt::Key_PageDown);
    EXPECT_EQ(name(), "zwei");
    taste(form.get(), Qt::Key_PageDown);
    taste(form.get(), Qt::Key_PageDown);
    EXPECT_EQ(name(), "drei");
    taste(form.get(), Qt::Key_PageUp);
    EXPECT_EQ(name(), "zwei");
    EXPECT_TRUE(felder[0]->gesehen.isEmpty());
}

// Binding a table does not take over Enter or the arrows. Return moves 0 to 1, and Up twice moves
// 1 to 0 and then wraps to 4.
TEST_F(TabellenFormular, EnterAndArrowsMoveTheFocus)
{
    taste(form.get(), Qt::Key_Return);
    EXPECT_EQ(fokus(), 1);
    taste(form.get(), Qt::Key_Up);
    taste(form.get(), Qt::Key_Up);
    EXPECT_EQ(fokus(), 4);
}

// Escape while the table is in Edit state asks exactly once. Answering No keeps the edit and its
// value, leaves the form open and keeps the handling active.
TEST_F(TabellenFormular, EscapeWithAnEditAsksAndNoKeepsTheEdit)
{
    tabelle.edit();
    tabelle.setString("NAME", "geaendert");
    boxes.answer(vdsys::Answer::No);
    taste(form.get(), Qt::Key_Escape);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Abbrechen");
    EXPECT_EQ(boxes.shown()[0].text, "Abbrechen ohne die Änderungen zu speichern! Sind Sie sicher??");
    EXPECT_EQ(tabelle.state(), xb::Table::State::Edit);
    EXPECT_EQ(name(), "geaendert");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(TastenAktiv());
}

// Answering Yes cancels the edit, so the state is Browse and NAME is back to "eins", and the form
// closes.
TEST_F(TabellenFormular, EscapeWithAnEditAndYesCancelsAndCloses)
{
    tabelle.edit();
    tabelle.setString("NAME", "geaendert");
    boxes.answer(vdsys::Answer::Yes);
    taste(form.get(), Qt::Key_Escape);
    EXPECT_EQ(tabelle.state(), xb::Table::State::Browse);
    EXPECT_EQ(name(), "eins");
    EXPECT_FALSE(form->isVisible());
}

// In Browse state nothing is pending, so Escape closes without any box.
TEST_F(TabellenFormular, EscapeWithoutAnEditClosesWithoutAQuestion)
{
    taste(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TabellenFormular, FKeysOfTheBarPassWhileSwitchedOff)
{
    // Both start paths point at the temporary directory. Constructing the main window creates the
    // bar that FTastenKnopf looks into.
    Tfokbhau hau(StartParameters::fromArguments({ dir.path() + "/", dir.path() + "/" }));
    // The main window's bar starts with every key off.
    QAbstractButton* f2 = FTastenKnopf(2);
    ASSERT_NE(f2, nullptr);
    taste(form.get(), Qt::Key_F2);
    taste(form.get(), Qt::Key_F5);
    taste(form.get(), Qt::Key_F9); // always consumed
    // F2 and F5 pass through to the edit because their buttons are disabled. F9 is consumed
    // whatever its button's state.
    EXPECT_EQ(felder[0]->gesehen, QList<int>({ Qt::Key_F2, Qt::Key_F5 }));
    f2->setEnabled(true);
    felder[0]->gesehen.clear();
    taste(form.get(), Qt::Key_F2);
    // Once the F2 button is enabled, F2 is consumed and no longer reaches the edit.
    EXPECT_TRUE(felder[0]->gesehen.isEmpty());
}

// ---------------------------------------------------------------- code-list grid

class CodeListenGrid : public ::testing::Test {
protected:
    // A grid of three columns (KZC, BEZEICH, WERT1) over the records "a" and "b". It starts on
    // cell (0,0), and the typed state is cleared first.
    vdtest::TempDir dir;
    xb::Table tabelle { "tabGrid" };
    std::unique_ptr<xb::TableModel> modell;
    std::unique_ptr<QTableView> grid;

    void SetUp() override
    {
        SetzTastenAktiv(true);
        // GridEingabe is shared state that the grid handling sets and clears. Resetting it keeps
        // tests from seeing each other's value.
        SetzGridEingabe(false);
        xb::Table::createTable(dir.file("GRID.DBF"),
            { xb::field("KZC", 'C', 5), xb::field("BEZEICH", 'C', 20), xb::field("WERT1", 'C', 5) });
        tabelle.setDatabaseName(dir.path() + "/");
        tabelle.setTableName("GRID.DBF");
        tabelle.open();
        for (const char* n : { "a", "b" }) {
            tabelle.append();
            tabelle.setString("KZC", n);
            tabelle.post();
        }
        // The model reads tabelle, and the view reads the model. setEditable(true) allows both
        // editing cells and appending rows.
        modell = std::make_unique<xb::TableModel>(tabelle);
        modell->setEditable(true);
        grid = std::make_unique<QTableView>();
        grid->setModel(modell.get());
        // Typing into a cell starts editing it, as in the code-list window.
        grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
            | QAbstractItemView::EditKeyPressed);
        // The Enter handling is bound to this grid and its table.
        InstalliereGridSteuer(grid.get(), tabelle);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(modell->rowCount(), 2);
        grid->setCurrentIndex(modell->index(0, 0));
    }
    // The view goes first, then the model it shows, and the table is closed last.
    void TearDown() override
    {
        grid.reset();
        modell.reset();
        tabelle.close();
    }
    // Returns the current cell as (row, column).
    std::pair<int, int> zelle() const
    {
        return { grid->currentIndex().row(), grid->currentIndex().column() };
    }
};

// The first Enter on an untouched cell only sets the typed state and stays on (0,0). The second
// Enter moves to (0,1) and clears it.
TEST_F(CodeListenGrid, EnterOnAnUntouchedCellDoesNotMoveTheFirstTime)
{
    taste(grid.get(), Qt::Key_Return);
    EXPECT_EQ(zelle(), std::make_pair(0, 0));
    EXPECT_TRUE(GridEingabe());
    taste(grid.get(), Qt::Key_Return);
    EXPECT_EQ(zelle(), std::make_pair(0, 1));
    EXPECT_FALSE(GridEingabe());
}

// Typing "x" opens the editor through AnyKeyPressed and sets the typed state. Enter then commits
// the value and moves on, and processEvents lets the commit land. Rereading the first record shows
// "x" stored in KZC.
TEST_F(CodeListenGrid, TypingThenEnterMovesToTheNextColumnAndKeepsTheValue)
{
    taste(grid.get(), Qt::Key_X, {}, "x");
    EXPECT_TRUE(GridEingabe());
    taste(grid.get(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(zelle(), std::make_pair(0, 1));
    tabelle.first();
    EXPECT_EQ(tabelle.asString("KZC").trimmed(), "x");
}

// A Right arrow drops the typed state.
TEST_F(CodeListenGrid, LeftOrRightClearsTheTypedState)
{
    SetzGridEingabe(true);
    taste(grid.get(), Qt::Key_Right);
    EXPECT_FALSE(GridEingabe());
}

// With column 1 hidden, Enter from (0,0) lands on column 2.
TEST_F(CodeListenGrid, HiddenColumnsAreSkipped)
{
    grid->setColumnHidden(1, true);
    SetzGridEingabe(true);
    taste(grid.get(), Qt::Key_Return);
    EXPECT_EQ(zelle(), std::make_pair(0, 2));
}

// Enter in the last column moves to column 0 of the next row, and the table follows to record "b".
TEST_F(CodeListenGrid, LastColumnGoesToTheNextRecord)
{
    grid->setCurrentIndex(modell->index(0, 2));
    SetzGridEingabe(true);
    taste(grid.get(), Qt::Key_Return);
    EXPECT_EQ(zelle(), std::make_pair(1, 0));
    EXPECT_EQ(tabelle.asString("KZC").trimmed(), "b");
}

// Enter in the last column of the last row appends a row. Both the model and the table then hold
// three rows, and the cursor is on (2,0).
TEST_F(CodeListenGrid, LastColumnOfTheLastRowAppendsARow)
{
    grid->setCurrentIndex(modell->index(1, 2));
    SetzGridEingabe(true);
    taste(grid.get(), Qt::Key_Return);
    EXPECT_EQ(modell->rowCount(), 3);
    EXPECT_EQ(zelle(), std::make_pair(2, 0));
    EXPECT_EQ(tabelle.recordCount(), 3u);
}

// The same key with a read-only model appends nothing, and the cursor stays on (1,2).
TEST_F(CodeListenGrid, ReadOnlyGridDoesNotAppend)
{
    modell->setEditable(false);
    grid->setCurrentIndex(modell->index(1, 2));
    SetzGridEingabe(true);
    taste(grid.get(), Qt::Key_Return);
    EXPECT_EQ(modell->rowCount(), 2);
    EXPECT_EQ(tabelle.recordCount(), 2u);
    EXPECT_EQ(zelle(), std::make_pair(1, 2));
}

} // namespace
