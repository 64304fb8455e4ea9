/*
 * Tests the dialog and window helpers of the core library under an offscreen QApplication. It
 * covers the warning box, the builders that place forms, labels, edits and buttons, the column
 * lookup by field name and the MDI child lookup. It also covers the key handling of lookup windows
 * over a real ARTIKEL.DBF, and form translation through a MATRANS.DBF language table. Boxes and
 * modal runs go through a ScriptedMessageService, so a dialog is run by a handler that edits and
 * clicks instead of waiting for a user. Widget tests call ensureApp first, or hold an AppDa member
 * declared before their widgets.
 */
#include "routinen_helpers.h"

#include "core/kb_dialogbau.h"
#include "core/kb_fenster.h"
#include "core/lib2.h"
#include "support/temp_dir.h"
#include "system/message_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace core;

// ---------------------------------------------------------------- Warnung and builders

TEST(Warnung, ShowsTextsUntranslated)
{
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    boxen.expectWarning();
    // The box text is passed through as given; the umlaut shows it is neither translated nor
    // re-encoded.
    Warnung("Fehler", "Ungültige Eingabe");
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].kind, vdsys::BoxKind::Warning);
    EXPECT_EQ(boxen.shown()[0].caption, "Fehler");
    EXPECT_EQ(boxen.shown()[0].text, QString::fromUtf8("Ungültige Eingabe"));
}

TEST(Erzeuge, SmallDialogBuiltAndRunThroughTheService)
{
    routinentest::ensureApp();
    // Built without a parent widget, so the unique_ptr owns the form and deletes it at the end;
    // its child widgets go with it.
    QDialog* form = ErzeugeFormular(30, 40, 300, 120, "Menge eingeben", nullptr);
    std::unique_ptr<QDialog> besitz(form);
    // The last argument true asks for auto-size: the given 5 by 5 is dropped and the label takes
    // its size hint. The label fest below, built with false, keeps its geometry.
    QLabel* label = ErzeugeLabel(10, 10, 5, 5, "Menge:", form, nullptr, true);
    QLineEdit* edit = ErzeugeEdit(80, 10, 100, 24, "1", form, form);
    QPushButton* ok = ErzeugeKnopf(80, 50, 75, 25, "OK", form, form);
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);

    EXPECT_EQ(form->windowTitle(), "Menge eingeben");
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    EXPECT_EQ(form->size(), QSize(300, 120));
    EXPECT_EQ(label->parentWidget(), form);
    EXPECT_EQ(label->pos(), QPoint(10, 10));
    EXPECT_EQ(label->size(), label->sizeHint()) << "auto-size follows the text";
    EXPECT_EQ(edit->geometry(), QRect(80, 10, 100, 24));
    EXPECT_EQ(edit->font().pointSize(), 10);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(80, 50, 75, 25));

    QLabel* fest = ErzeugeLabel(10, 80, 50, 20, "fest", form, form, false);
    EXPECT_EQ(fest->geometry(), QRect(10, 80, 50, 20));

    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv(boxen);
    // The handler stands in for the user. It types 3 and clicks OK, whose clicked signal accepts
    // the form, then returns the form's result as the dialog's result.
    boxen.handleDialog([&](QDialog&) {
        edit->setText("3");
        ok->click();
        return int(form->result());
    });
    EXPECT_EQ(vdsys::messages().runDialog(*form, "Menge"), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "3");
}

// ---------------------------------------------------------------- GibSpaltenIndex

TEST(SpaltenIndex, ByFieldNameWithoutCase)
{
    routinentest::ensureApp();
    // Field names sit in the header's UserRole and display titles in DisplayRole, and the lookup
    // must use only the field names. BEZ appears twice to show that the first match wins.
    QStandardItemModel model(0, 4);
    const char* felder[] = { "KZN", "ARNR", "BEZ", "BEZ" };
    for (int c = 0; c < 4; ++c) {
        model.setHeaderData(c, Qt::Horizontal, QString::fromLatin1(felder[c]), Qt::UserRole);
        model.setHeaderData(c, Qt::Horizontal, QStringLiteral("Titel %1").arg(c), Qt::DisplayRole);
    }
    QTableView grid;
    grid.setModel(&model);
    EXPECT_EQ(GibSpaltenIndex(&grid, "arnr"), 1);
    EXPECT_EQ(GibSpaltenIndex(&grid, "BEZ"), 2) << "the first of two";
    EXPECT_EQ(GibSpaltenIndex(&grid, "Titel 1"), -1) << "titles are not field names";
    EXPECT_EQ(GibSpaltenIndex(&grid, "VK"), -1);
    EXPECT_EQ(GibSpaltenIndex(&grid, ""), -1);
    QTableView ohneModell;
    EXPECT_EQ(GibSpaltenIndex(&ohneModell, "ARNR"), -1);
    // A view without a model and a null view both give -1.
    EXPECT_EQ(GibSpaltenIndex(nullptr, "ARNR"), -1);
}

// ---------------------------------------------------------------- MdiKindOffen

TEST(MdiKind, ByComponentNameWithoutCase)
{
    routinentest::ensureApp();
    QMdiArea mdi;
    auto* kasse = new QWidget;
    // The object name of the wrapped widget is what MdiKindOffen matches, without case.
    kasse->setObjectName("fokbkas");
    mdi.addSubWindow(kasse);
    EXPECT_TRUE(MdiKindOffen(&mdi, "FOKBKAS"));
    EXPECT_TRUE(MdiKindOffen(&mdi, "fokbkas"));
    EXPECT_FALSE(MdiKindOffen(&mdi, "fokbdie"));
    EXPECT_FALSE(MdiKindOffen(&mdi, ""));
    // A null area gives false.
    EXPECT_FALSE(MdiKindOffen(static_cast<const QMdiArea*>(nullptr), "fokbkas"));
}

// ---------------------------------------------------------------- UebersichtTasten

// A lookup window with three edits over ARTIKEL.DBF with ARNR 01 to 25 on tag ARNR.
struct Uebersicht {
    // Declared first, because members are built in declaration order, so the QApplication exists
    // before form is constructed.
    routinentest::AppDa app;
    vdtest::TempDir dir;
    xb::Table t;
    QWidget form;
    // Three edits owned by form; Left and Right cycle the focus over them.
    QLineEdit* e[3];

    Uebersicht()
    {
        routinentest::ensureApp();
        const std::vector<xb::TagDef> tags { { "ARNR", "ARNR", "", false } };
        routinentest::erzeuge(dir.file("ARTIKEL.DBF"), { xb::field("ARNR", 'C', 4) }, tags);
        routinentest::binde(t, dir.path(), "ARTIKEL.DBF", tags);
        t.setIndexName("ARNR");
        t.open();
        for (int i = 1; i <= 25; ++i)
            routinentest::satz(t, { { "ARNR", QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) } });
        for (int i = 0; i < 3; ++i)
            e[i] = new QLineEdit(&form);
        // Shown so that focus can be set and read back, and so that closing can be seen through
        // isVisible.
        form.show();
    }
};

// One key press: start is the ARNR seeked to first, the two fokus fields index into e, and
// geschlossen means the form was hidden.
struct TastenFall {
    const char* name;
    int key;
    bool f2An;
    int start; // record position (ARNR) before the key
    int fokusVorher; // edit with the focus before
    bool behandelt;
    const char* arnr; // ARNR afterwards
    bool geschlossen;
    int fokusNachher; // edit with the focus afterwards
};
NAMED_CASE(TastenFall)

class Tasten : public testing::TestWithParam<TastenFall> { };

TEST_P(Tasten, OfTheLookupWindows)
{
    const TastenFall& c = GetParam();
    Uebersicht u;
    ASSERT_TRUE(u.t.seek(QStringLiteral("%1").arg(c.start, 2, 10, QLatin1Char('0'))));
    u.e[c.fokusVorher]->setFocus();
    EXPECT_EQ(UebersichtTasten(u.e[c.fokusVorher], &u.form, u.t, c.key, c.f2An), c.behandelt);
    EXPECT_EQ(u.t.asString("ARNR").trimmed(), QString::fromLatin1(c.arnr));
    EXPECT_EQ(!u.form.isVisible(), c.geschlossen);
    if (!c.geschlossen) {
        EXPECT_EQ(u.form.focusWidget(), u.e[c.fokusNachher]);
    }
}

// Worked numbers: PageDown moves ten records, 05 to 15, and stops at the last, 20 to 25; PageUp
// moves ten back. Left and Right move the focus through the three edits, wrap at both ends and
// leave the record where it is. Return, keypad Enter, Escape, and F2 with f2An all close the form.
// F2 without f2An, and any other key, stay unhandled.
INSTANTIATE_TEST_SUITE_P(Faelle, Tasten,
    testing::Values(TastenFall { "page_down", Qt::Key_PageDown, false, 5, 0, true, "15", false, 0 },
        TastenFall { "page_down_near_end", Qt::Key_PageDown, false, 20, 0, true, "25", false, 0 },
        TastenFall { "page_up", Qt::Key_PageUp, false, 15, 0, true, "05", false, 0 },
        TastenFall { "down", Qt::Key_Down, false, 5, 0, true, "06", false, 0 },
        TastenFall { "up", Qt::Key_Up, false, 5, 0, true, "04", false, 0 },
        TastenFall { "home", Qt::Key_Home, false, 5, 0, true, "01", false, 0 },
        TastenFall { "end", Qt::Key_End, false, 5, 0, true, "25", false, 0 },
        TastenFall { "right_next_control", Qt::Key_Right, false, 5, 0, true, "05", false, 1 },
        TastenFall { "right_wraps", Qt::Key_Right, false, 5, 2, true, "05", false, 0 },
        TastenFall { "left_previous_control", Qt::Key_Left, false, 5, 1, true, "05", false, 0 },
        TastenFall { "left_wraps", Qt::Key_Left, false, 5, 0, true, "05", false, 2 },
        TastenFall { "enter_closes", Qt::Key_Return, false, 5, 0, true, "05", true, 0 },
        TastenFall { "keypad_enter_closes", Qt::Key_Enter, false, 5, 0, true, "05", true, 0 },
        TastenFall { "escape_closes", Qt::Key_Escape, false, 5, 0, true, "05", true, 0 },
        TastenFall { "f2_on_closes", Qt::Key_F2, true, 5, 0, true, "05", true, 0 },
        TastenFall { "f2_off_passes", Qt::Key_F2, false, 5, 0, false, "05", false, 0 },
        TastenFall { "other_key_passes", Qt::Key_A, false, 5, 0, false, "05", false, 0 }),
    [](const testing::TestParamInfo<TastenFall>& i) { return std::string(i.param.name); });

// Movement keys on a closed table are still reported as handled, but the table is neither moved
// nor opened.
TEST(Tasten, ClosedTableIsNotMoved)
{
    Uebersicht u;
    u.t.close();
    EXPECT_TRUE(UebersichtTasten(u.e[0], &u.form, u.t, Qt::Key_End, false));
    EXPECT_TRUE(UebersichtTasten(u.e[0], &u.form, u.t, Qt::Key_PageDown, false));
    EXPECT_FALSE(u.t.active());
}

// ---------------------------------------------------------------- FormUebersetzen

// The language table MATRANS.DBF (DEUTSCH, ENGLISCH; tag IDXDE) with a few translations.
struct Sprachtabelle {
    vdtest::TempDir dir;
    xb::Table t { "LangTable" };
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService aktiv { boxen };

    Sprachtabelle()
    {
        routinentest::ensureApp();
        SetzProgrammArt(ProgrammArt::Hauptprogramm); // the helper programs never translate
        // Lookups go through tag IDXDE on UPPER(DEUTSCH), so the German text is the key and the
        // ENGLISCH column is the result.
        const std::vector<xb::TagDef> tags { { "IDXDE", "UPPER(DEUTSCH)", "", false } };
        routinentest::erzeuge(dir.file("MATRANS.DBF"),
            { xb::field("DEUTSCH", 'C', 100), xb::field("ENGLISCH", 'C', 100) }, tags);
        routinentest::binde(t, dir.path(), "MATRANS.DBF", tags);
        t.setIndexName("IDXDE");
        t.open();
        const char* paare[][2] = { { "Speichern", "Save" }, { "Kunde", "Customer" }, { "Menge", "Quantity" },
            { "Bar", "Cash" }, { "Abbrechen", "Cancel" }, { "Titel", "Title" }, { "Spalte", "Column" },
            { "Liste", "List" } };
        for (const auto& p : paare)
            routinentest::satz(t, { { "DEUTSCH", p[0] }, { "ENGLISCH", p[1] } });
    }
    // The destructor body runs before the members are destroyed, so the language is reset and the
    // pointer to t is dropped while t still exists.
    ~Sprachtabelle() { SetzSprache(QString(), nullptr); }
};

TEST(FormUebersetzen, TranslatesExactlyTheNamedClasses)
{
    Sprachtabelle s;
    ASSERT_TRUE(SetzSprache("Englisch", &s.t));
    QWidget form;
    form.setWindowTitle("Titel");
    auto* label = new QLabel("Kunde", &form);
    // The mnemonic ampersand does not stop the lookup: &Speichern is found as Speichern and comes
    // back as Save.
    auto* knopf = new QPushButton("&Speichern", &form);
    // QCommandLinkButton derives from QPushButton yet keeps its text, so the match is on the exact
    // class and not on inheritance.
    auto* abgeleitet = new QCommandLinkButton("Kunde", &form);
    auto* edit = new QLineEdit("Kunde", &form);
    auto* werkzeug = new QToolButton(&form);
    werkzeug->setText("Kunde");
    auto* gruppe = new QGroupBox("Menge", &form);
    auto* radio = new QRadioButton("Bar", gruppe);
    auto* check = new QCheckBox("Abbrechen", &form);
    auto* liste = new QListWidget(&form);
    // The checkable flag decides whether an item counts as a check list entry.
    auto* ankreuzbar = new QListWidgetItem("Kunde", liste);
    ankreuzbar->setFlags(ankreuzbar->flags() | Qt::ItemIsUserCheckable);
    auto* einfach = new QListWidgetItem("Liste", liste);
    einfach->setFlags(einfach->flags() & ~Qt::ItemIsUserCheckable);
    auto* menue = new QMenu(&form);
    // Menu actions and the grid's horizontal header titles are translated as well.
    QAction* eintrag = menue->addAction("Abbrechen");
    auto* grid = new QTableView(&form);
    QStandardItemModel model(0, 1);
    model.setHeaderData(0, Qt::Horizontal, "Spalte");
    grid->setModel(&model);

    FormUebersetzen(&form);

    EXPECT_EQ(form.windowTitle(), "Title");
    EXPECT_EQ(label->text(), "Customer");
    EXPECT_EQ(knopf->text(), "Save");
    EXPECT_EQ(abgeleitet->text(), "Kunde") << "a derived class keeps its text";
    EXPECT_EQ(edit->text(), "Kunde");
    EXPECT_EQ(werkzeug->text(), "Kunde");
    EXPECT_EQ(gruppe->title(), "Quantity");
    EXPECT_EQ(radio->text(), "Cash");
    EXPECT_EQ(check->text(), "Cancel");
    EXPECT_EQ(ankreuzbar->text(), "Customer");
    EXPECT_EQ(einfach->text(), "Liste") << "only a check list's items";
    EXPECT_EQ(eintrag->text(), "Cancel");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Column");
}

TEST(FormUebersetzen, GermanChangesNothing)
{
    Sprachtabelle s;
    // With German selected, nothing is looked up and the texts stay as they are.
    ASSERT_TRUE(SetzSprache("Deutsch", &s.t));
    QWidget form;
    form.setWindowTitle("Titel");
    auto* label = new QLabel("Kunde", &form);
    FormUebersetzen(&form);
    EXPECT_EQ(form.windowTitle(), "Titel");
    EXPECT_EQ(label->text(), "Kunde");
    // A null form is accepted and does nothing.
    FormUebersetzen(nullptr);
}

} // namespace
