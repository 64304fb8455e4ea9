/*
 * The "Variable Daten" window has three tab pages: currency settings written straight into the
 * tabVardat record, a grid of money sorts (VariTable narrowed to type 100), and a grid that
 * assigns payout accounts in FKontTable. The edits and radio buttons save through
 * WaehrungSpeichern, SchreibeKvardat and SchreibeKurs. The grids use GridDelegate and the window's
 * event filter, and Enter steps through the visible columns, appending a row past the last one.
 * Application-wide focus changes switch the KZC edit mask and the main window's lMenuActive.
 * Schliessen runs once, from closeEvent or the destructor, and VariableDatenZeigen opens the
 * window or reuses an existing MDI instance.
 */
#include "core/kb_variable.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_spaltentitel.h"
#include "core/kb_tabellen.h"
#include "core/kb_text.h"
#include "core/kb_vardaten.h"
#include "core/kb_vareingabe.h"
#include "core/lib2.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace core {
namespace {

// The wide mask is set while the Sorten grid has focus and when this window is deactivated; the
// narrow one is set everywhere else in this window.
const QString kMaskeGross = QStringLiteral(">aaa;0; ");
const QString kMaskeKlein = QStringLiteral("aaa;0; ");

// Every caller reaches this after the data module exists; Schliessen checks dmKasse() itself
// before calling it, because at destruction the module may be gone.
TdmKasse& dm()
{
    Q_ASSERT(dmKasse());
    return *dmKasse();
}

// The field name comes from the header's UserRole and is upper-cased, so the comparisons with
// "KZC" and "OTEXT" do not depend on how the header spells it.
QString feldDerSpalte(const QModelIndex& index)
{
    return index.model()->headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString().toUpper();
}

// Editor of the grids' cells: a line edit, or an editable list of choices; the KZC field
// takes the table's edit mask. Enter commits and moves on as the grid's own Enter does.
class GridDelegate : public QStyledItemDelegate {
public:
    // The grid is the parent, so the grid owns the delegate. auswahl maps a field name to its
    // choices, and an empty list means a plain line edit.
    GridDelegate(Tfokbdie* fenster, QTableView* grid, std::function<QStringList(const QString&)> auswahl)
        : QStyledItemDelegate(grid)
        , fenster_(fenster)
        , grid_(grid)
        , auswahl_(std::move(auswahl))
    {
    }

    // For example, in the Sorten grid the KZC column gets an editable combo box filled with
    // waehrungen_ when that list is non-empty. The mask below is then set on the combo's own line
    // edit, so it applies in both cases.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QString feld = feldDerSpalte(index);
        const QStringList wahl = auswahl_ ? auswahl_(feld) : QStringList();
        QLineEdit* zeile = nullptr;
        QWidget* editor = nullptr;
        if (!wahl.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(wahl);
            zeile = box->lineEdit();
            editor = box;
        } else {
            zeile = new QLineEdit(parent);
            editor = zeile;
        }
        if (feld == QLatin1String("KZC")) {
            // The mask is looked up by the source table's component name and is set only when the
            // model is a SpaltenTitel.
            const auto* p = qobject_cast<const SpaltenTitel*>(index.model());
            if (p)
                zeile->setInputMask(QtEingabeMaske(FeldMaske(p->quelle()->table().componentName(), feld)));
        }
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The display text is trimmed, so the editor does not open with surrounding blanks.
        const QString text = index.data(Qt::DisplayRole).toString().trimmed();
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setEditText(text);
        else if (auto* zeile = qobject_cast<QLineEdit*>(editor))
            zeile->setText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor))
            text = box->currentText();
        else if (auto* zeile = qobject_cast<QLineEdit*>(editor))
            text = zeile->text();
        // If the model rejects the value, the user sees the warning box.
        if (!model->setData(index, text.trimmed(), Qt::EditRole))
            Warnung(QStringLiteral("Fehler"), QStringLiteral("Ungültige Eingabe"));
    }

protected:
    // Enter commits and closes the editor, then sets lGridEnter before calling GridEnter.
    // GridEnter would otherwise only arm the flag, so this makes the Enter that ends an edit move
    // the cursor at once. Returning true keeps the key from the editor.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                fenster_->lGridEnter = true;
                fenster_->GridEnter(grid_);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    Tfokbdie* fenster_;
    QTableView* grid_;
    std::function<QStringList(const QString&)> auswahl_;
};

// This is true for the grid itself or any of its children, such as an open cell editor. It is
// false for null pointers.
bool imGrid(QWidget* w, QTableView* grid)
{
    return w && grid && (w == grid || grid->isAncestorOf(w));
}

// Only one cell can be selected. Editing starts on any key press or on a double-click.
QTableView* baueGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    return g;
}

} // namespace

// ---------------------------------------------------------------- building

Tfokbdie::Tfokbdie(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fokbdie"));
    setWindowTitle(QStringLiteral("Variable Daten"));
    Tfokbhau* h = fokbhau();
    Q_ASSERT(h);

    // The names and hints for f2_neu, f3_del and f8_save sit at the second, third and eighth
    // positions. Empty braces leave those positions without an entry.
    SetzFTasten({ { { "NIL", "" }, { "f2_neu", "Vereinfachte Erfassung der Tabellendaten" },
                    { "f3_del", "Tabellenzeile löschen" }, {}, {}, {}, {}, { "f8_save", "Fenster schließen" },
                    {}, {} } },
        MFSPB, MHint);
    MAct = 0;
    MFAct = QStringLiteral("Dienste1");
    // cEdMask remembers which mask this window last set, so FormActivate can apply it again.
    cEdMask = SetKZCEdMask(kMaskeKlein);

    // The payout accounts: in network mode they stay open with the program; otherwise the
    // window opens them for its own use and closes them again.
    xb::Table& fk = dm().FKontTable;
    // Outside network mode a missing file is no error: the page then stays empty.
    if (!fk.active() && (h->VAR_NETZ || QFile::exists(fk.filePath()))) {
        // Example: outside network mode, with the file present, the table is opened here and the
        // flag is true, so Schliessen closes it again. In network mode the flag is false and
        // Schliessen only refreshes the table.
        fkontSelbstGeoeffnet_ = !h->VAR_NETZ;
        OeffneTabellen({ &fk }, true);
    }

    pcSeiten = new QTabWidget(this);
    pcSeiten->setObjectName(QStringLiteral("pcSeiten"));
    pcSeiten->setStyleSheet(QStringLiteral("QTabBar::tab { height: 30px; }"));
    pcSeiten->addTab(BaueEuroSeite(), QStringLiteral("EURO"));
    pcSeiten->addTab(BaueSortenSeite(), QStringLiteral("Geldsorten"));
    pcSeiten->addTab(BaueFKontenSeite(), QStringLiteral("Fibukonten zuordnen"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(pcSeiten);

    // Scaled by the screen height against the main window's design height.
    int prozent = 100;
    // Example: a screen 1080 high with VAR_SCALE 768 gives 1080*100/768 = 140 (integer division),
    // so the window is 896x588. With no screen or VAR_SCALE 0 it stays at 640x420.
    if (const QScreen* s = QGuiApplication::primaryScreen(); s && h->VAR_SCALE > 0)
        prozent = s->geometry().height() * 100 / h->VAR_SCALE;
    resize(640 * prozent / 100, 420 * prozent / 100);

    // This must come after the pages are built, because it fills the edits and radio groups they
    // create.
    LiesWaehrung();
    connect(pcSeiten, &QTabWidget::currentChanged, this, &Tfokbdie::SeiteGewechselt);
    // Focus changes anywhere in the application drive the grids' enter and exit handling.
    // Schliessen disconnects this first thing.
    connect(qApp, &QApplication::focusChanged, this, &Tfokbdie::FokusGeaendert);
}

Tfokbdie::~Tfokbdie()
{
    Schliessen();
}

QWidget* Tfokbdie::BaueEuroSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsEuro"));
    auto* lay = new QVBoxLayout(seite);

    auto* gruppe = new QGroupBox(QStringLiteral("Währungs -  Systemeinstellungen"), seite);
    gruppe->setObjectName(QStringLiteral("gbWaehrung"));
    auto* form = new QFormLayout(gruppe);
    // Each edit passes its keys through this window's filter, which makes Enter and the arrows
    // move the focus. On editingFinished it saves all three currency edits, not just itself.
    const auto edit = [&](const char* name, const char* label, int laenge) {
        auto* e = new QLineEdit(gruppe);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(laenge);
        e->installEventFilter(this);
        auto* l = new QLabel(QString::fromUtf8(label), gruppe);
        l->setBuddy(e);
        form->addRow(l, e);
        connect(e, &QLineEdit::editingFinished, this, &Tfokbdie::WaehrungSpeichern);
        return e;
    };
    edWKZ1 = edit("edWKZ1", "Haupt-Währungs-Kz:", 3);
    edWKZ2 = edit("edWKZ2", "Neben-Währungs-KZ:", 3);
    edWKURS = edit("edWKURS", "Kurs:", 12);
    lay->addWidget(gruppe);

    // Each button carries its stored value in the "wert" property, and a click writes that value
    // into the given tabVardat field. Example: "Beides" in rgEUBUCHART writes "B" to EUBUCHART.
    const auto radios
        = [&](const char* name, const char* titel,
              std::initializer_list<std::pair<const char*, const char*>> knoepfe, const char* feld) {
              auto* box = new QGroupBox(QString::fromUtf8(titel), seite);
              box->setObjectName(QString::fromLatin1(name));
              auto* bl = new QVBoxLayout(box);
              auto* g = new QButtonGroup(box);
              g->setObjectName(QString::fromLatin1(name) + QStringLiteral("Gruppe"));
              for (const auto& [text, wert] : knoepfe) {
                  auto* r = new QRadioButton(QString::fromUtf8(text), box);
                  r->setObjectName(QString::fromLatin1(name) + QString::fromLatin1(wert));
                  r->setProperty("wert", QString::fromLatin1(wert));
                  r->installEventFilter(this);
                  g->addButton(r);
                  bl->addWidget(r);
              }
              const QString f = QString::fromLatin1(feld);
              connect(g, &QButtonGroup::buttonClicked, this,
                  [this, f](QAbstractButton* b) { SchreibeKvardat(f, b->property("wert").toString()); });
              lay->addWidget(box);
              return g;
          };
    rgEUST = radios("rgEUST", "Währungs-Grundeinstellung",
        { { "Hauptwährung", "1" }, { "Haupt - und Nebenwährung", "B" } }, "EUST");
    rgEUBUCHART = radios("rgEUBUCHART", "Fibu buchen in?",
        { { "nur Hauptwährung", "D" }, { "nur Nebenwährung", "E" }, { "Beides", "B" } }, "EUBUCHART");
    lay->addStretch(1);
    return seite;
}

QWidget* Tfokbdie::BaueSortenSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsSorten"));
    auto* lay = new QVBoxLayout(seite);
    grdSorten = baueGrid(seite, "grdSorten");
    sortenQuelle_ = new xb::TableModel(dm().VariTable, { "KZC", "WERT1" }, this);
    sortenQuelle_->setEditable(true);
    sortenTitel_
        = new SpaltenTitel(sortenQuelle_, { QStringLiteral("Währung"), QStringLiteral("Einheit") }, this);
    grdSorten->setModel(sortenTitel_);
    grdSorten->setItemDelegate(new GridDelegate(this, grdSorten,
        [this](const QString& feld) { return feld == QLatin1String("KZC") ? waehrungen_ : QStringList(); }));
    grdSorten->installEventFilter(this);
    lay->addWidget(grdSorten, 1);
    btStandard = new QPushButton(QStringLiteral("Standardeinstellung"), seite);
    btStandard->setObjectName(QStringLiteral("btStandard"));
    connect(btStandard, &QPushButton::clicked, this, &Tfokbdie::btStandardClick);
    lay->addWidget(btStandard, 0, Qt::AlignLeft);
    return seite;
}

QWidget* Tfokbdie::BaueFKontenSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("tsFKonten"));
    auto* lay = new QVBoxLayout(seite);
    grdFKonten = baueGrid(seite, "grdFKonten");
    fkontQuelle_ = new xb::TableModel(dm().FKontTable, { "OTEXT", "TEXT", "KONTO", "SKZRHV" }, this);
    fkontQuelle_->setEditable(true);
    fkontTitel_ = new SpaltenTitel(fkontQuelle_,
        { QStringLiteral("Erlösart/Grund"), QStringLiteral("Buchungstext"), QStringLiteral("Konto"),
            QStringLiteral("Skz-Rhv") },
        this);
    grdFKonten->setModel(fkontTitel_);
    grdFKonten->setItemDelegate(new GridDelegate(this, grdFKonten,
        [this](const QString& feld) { return feld == QLatin1String("OTEXT") ? otexte_ : QStringList(); }));
    grdFKonten->installEventFilter(this);
    grdFKonten->setEnabled(dm().FKontTable.active());
    lay->addWidget(grdFKonten, 1);
    return seite;
}

// ---------------------------------------------------------------- currency settings

void Tfokbdie::LiesWaehrung()
{
    xb::Table& t = dm().tabVardat;
    // The edits are enabled whenever the table is open. They are filled only when it also holds a
    // record; otherwise they keep their text.
    const bool da = t.active() && !t.isEmpty();
    for (QWidget* w :
        { static_cast<QWidget*>(edWKZ1), static_cast<QWidget*>(edWKZ2), static_cast<QWidget*>(edWKURS) })
        w->setEnabled(t.active());
    if (!da)
        return;
    static const QLocale german(QLocale::German, QLocale::Germany);
    edWKZ1->setText(t.asString(QStringLiteral("WKZ1")).trimmed());
    edWKZ2->setText(t.asString(QStringLiteral("WKZ2")).trimmed());
    const int f = t.fieldIndex(QStringLiteral("WKURS"));
    // The rate is shown in German notation with the field's own decimals. For example, 1.5 in a
    // field with 4 decimals shows as "1,5000".
    edWKURS->setText(german.toString(t.asNumber(f), 'f', t.fields()[std::size_t(f)].decimals));
    // The button whose value matches the stored, upper-cased text is checked. With no match, the
    // group is left as it is.
    const auto waehle = [&](QButtonGroup* g, const QString& feld) {
        const QString wert = t.asString(feld).trimmed().toUpper();
        for (QAbstractButton* b : g->buttons())
            if (b->property("wert").toString() == wert)
                b->setChecked(true);
    };
    waehle(rgEUST, QStringLiteral("EUST"));
    waehle(rgEUBUCHART, QStringLiteral("EUBUCHART"));
}

// Nothing is written when the value is unchanged. An empty table gets its first record appended;
// otherwise the current record is edited.
void Tfokbdie::SchreibeKvardat(const QString& feld, const QString& wert)
{
    xb::Table& t = dm().tabVardat;
    if (!t.active())
        return;
    try {
        const bool leer = t.isEmpty();
        if (!leer && t.asString(feld).trimmed() == wert)
            return;
        xb::EditGuard g(t, leer ? xb::EditGuard::Mode::Append : xb::EditGuard::Mode::Edit);
        t.setString(feld, wert);
        // This is reached only if setString did not throw. Errors from any step are reported
        // through Meldung.
        g.fertig();
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
    }
}

bool Tfokbdie::SchreibeKurs()
{
    xb::Table& t = dm().tabVardat;
    if (!t.active())
        return false;
    bool ok = false;
    // The edit is parsed as a German number, so "1,5" gives 1.5.
    const double kurs = DeutscheZahl(edWKURS->text(), &ok);
    const int f = t.fieldIndex(QStringLiteral("WKURS"));
    try {
        // Unreadable or negative input goes through the same catch as table errors. The user sees
        // the warning, and LiesWaehrung puts the stored rate back into the edit, dropping the
        // typed text.
        if (!ok || kurs < 0)
            throw xb::XBaseError(xb::ErrorKind::InvalidArgument, t.componentName(), QStringLiteral("WKURS"));
        const bool leer = t.isEmpty();
        // An equal stored value counts as success without a write. The comparison is on exact
        // double equality.
        if (!leer && t.asNumber(f) == kurs)
            return true;
        xb::EditGuard g(t, leer ? xb::EditGuard::Mode::Append : xb::EditGuard::Mode::Edit);
        t.setNumber(f, kurs);
        g.fertig();
        return true;
    } catch (const xb::XBaseError&) {
        Warnung(QStringLiteral("Fehler"), QStringLiteral("Ungültige Eingabe"));
        LiesWaehrung();
        return false;
    }
}

void Tfokbdie::WaehrungSpeichern()
{
    if (!dm().tabVardat.active())
        return;
    // Both codes are trimmed and upper-cased. The edit's text is replaced only when it differs,
    // and the table write itself is skipped by SchreibeKvardat when the value is unchanged.
    // Because of that, calling this again on focus loss or at close costs nothing.
    for (QLineEdit* e : { edWKZ1, edWKZ2 }) {
        const QString wert = e->text().trimmed().toUpper();
        if (e->text() != wert)
            e->setText(wert);
        SchreibeKvardat(e == edWKZ1 ? QStringLiteral("WKZ1") : QStringLiteral("WKZ2"), wert);
    }
    SchreibeKurs();
}

// ---------------------------------------------------------------- code list and grids

QString Tfokbdie::SetKZCEdMask(const QString& mask)
{
    // The same KZC mask is registered under both table names. The mask is returned so callers can
    // keep it in cEdMask.
    SetzFeldMaske(QStringLiteral("VariTable"), QStringLiteral("KZC"), mask);
    SetzFeldMaske(QStringLiteral("tabVariable"), QStringLiteral("KZC"), mask);
    return mask;
}

void Tfokbdie::SetMActAsFilter()
{
    xb::Table& t = dm().VariTable;
    if (t.active()) {
        SetzIndex(t, QStringLiteral("TYPKZNC"));
        // MAct is right-aligned to width 3 and used as both ends of the scope on index TYPKZNC.
        // For example, 100 gives "100" and 0 gives "  0". last() then makes the last record of
        // that type current.
        const QString typ = RechtsBuendig(QString::number(MAct), 3, QLatin1Char(' '));
        t.setScope(typ, typ);
        t.last();
    }
    // The grid is reloaded even when VariTable is closed, so it then shows what the model holds
    // after reload.
    LadeGrid(grdSorten);
}

void Tfokbdie::LadeGrid(QTableView* grid)
{
    // Both grids are built with a SpaltenTitel over an xb::TableModel, which this cast relies on.
    auto* p = static_cast<SpaltenTitel*>(grid->model());
    xb::TableModel* m = p->quelle();
    xb::Table& t = m->table();
    m->reload();
    // All rows are fetched so that rowOf can find the current record anywhere in the table.
    while (m->canFetchMore({}))
        m->fetchMore({});
    if (!t.active() || t.isEmpty() || m->rowCount() == 0)
        return;
    // The grid follows the table's current record. If that record is not in the model, the last
    // row is chosen. The current column is kept.
    int zeile = m->rowOf(t.recNo());
    if (zeile < 0)
        zeile = m->rowCount() - 1;
    const int spalte = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
    grid->setCurrentIndex(p->index(zeile, spalte));
}

void Tfokbdie::SeiteGewechselt(int seite)
{
    // Each page change starts with the narrow mask. The Sorten grid's enter handler widens it
    // again once focus lands in that grid.
    cEdMask = SetKZCEdMask(kMaskeKlein);
    if (seite == 1) {
        MAct = 100;
        SetzVariAkt(MAct);
        SetMActAsFilter();
        // The KZC choices are rebuilt from WKZ1 and WKZ2, skipping blanks. So if only WKZ1 is set,
        // the list has one entry.
        waehrungen_.clear();
        const xb::Table& t = dm().tabVardat;
        if (t.active() && !t.isEmpty())
            for (const char* f : { "WKZ1", "WKZ2" })
                if (const QString w = t.asString(QString::fromLatin1(f)).trimmed(); !w.isEmpty())
                    waehrungen_ << w;
    } else if (seite == 2) {
        LadeGrid(grdFKonten);
    }
    if (QWidget* w = pcSeiten->widget(seite))
        w->setFocus();
}

void Tfokbdie::SortenGridEnter()
{
    MAct = 100;
    SetzVariAkt(MAct);
    // Setting lGridEnter false here means the first Enter in a freshly entered grid only arms it.
    // The cursor also moves to column 0 of the current row.
    cEdMask = SetKZCEdMask(kMaskeGross);
    fokbhau()->lMenuActive = false;
    lGridEnter = false;
    if (grdSorten->currentIndex().isValid())
        grdSorten->setCurrentIndex(grdSorten->model()->index(grdSorten->currentIndex().row(), 0));
    VarGrid = grdSorten;
}

void Tfokbdie::SortenGridExit()
{
    cEdMask = SetKZCEdMask(kMaskeKlein);
    fokbhau()->lMenuActive = true;
    lGridEnter = false;
}

void Tfokbdie::FKontenGridEnter()
{
    const xb::Table& k = dm().tabVardat;
    const auto text = [&](const char* feld, const char* vorgabe) {
        const QString t
            = k.active() && !k.isEmpty() ? k.asString(QString::fromLatin1(feld)).trimmed() : QString();
        return t.isEmpty() ? QString::fromLatin1(vorgabe) : t;
    };
    // The first three choices come from tabVardat's texts, falling back to "Bar", "Scheck" or
    // "Karte" when blank. The last four are fixed.
    otexte_ = { text("BARTEXT", "Bar"), text("SCHECKTEXT", "Scheck"), text("KARTETEXT", "Karte"),
        QStringLiteral("Rabatt"), QStringLiteral("RECHNUNG"), QStringLiteral("KASSENDIFFERENZ"),
        QStringLiteral("BARAUSGABE") };
    fokbhau()->lMenuActive = false;
    lGridEnter = false;
    if (grdFKonten->currentIndex().isValid())
        grdFKonten->setCurrentIndex(grdFKonten->model()->index(grdFKonten->currentIndex().row(), 0));
    VarGrid = grdFKonten;
}

void Tfokbdie::FKontenGridExit()
{
    fokbhau()->lMenuActive = true;
    lGridEnter = false;
}

void Tfokbdie::FokusGeaendert(QWidget* alt, QWidget* neu)
{
    // Only transitions count. Focus moving from a grid's cell editor to the grid itself is inside
    // both times, so neither handler runs.
    for (QTableView* g : { grdSorten, grdFKonten }) {
        const bool warDrin = imGrid(alt, g);
        const bool istDrin = imGrid(neu, g);
        if (warDrin == istDrin)
            continue;
        if (g == grdSorten)
            istDrin ? SortenGridEnter() : SortenGridExit();
        else
            istDrin ? FKontenGridEnter() : FKontenGridExit();
    }
}

void Tfokbdie::GridEnter(QTableView* grid)
{
    // Enter works in two steps: with lGridEnter false it only arms. The delegate and letter or
    // digit keys arm the flag beforehand, so Enter after editing or typing moves at once.
    if (!lGridEnter) {
        lGridEnter = true;
        return;
    }
    lGridEnter = false;
    QAbstractItemModel* m = grid->model();
    std::vector<int> spalten;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            spalten.push_back(c);
    if (spalten.empty())
        return;
    const QModelIndex cur = grid->currentIndex();
    const int zeile = cur.isValid() ? cur.row() : 0;
    // The cursor moves to the next visible column to the right. Failing that, it goes to the first
    // visible column of the next row. Example: visible columns 0 and 1 with three rows: from (0,1)
    // it goes to (1,0); from (2,1) a row is appended.
    for (const int c : spalten)
        if (c > cur.column()) {
            grid->setCurrentIndex(m->index(zeile, c));
            return;
        }
    if (zeile + 1 < m->rowCount()) {
        grid->setCurrentIndex(m->index(zeile + 1, spalten.front()));
        return;
    }
    if (grid == grdSorten) {
        xb::Table& t = dm().VariTable;
        SetzVariAkt(MAct = 100);
        try {
            xb::EditGuard g(t, xb::EditGuard::Mode::Append);
            // TYPE 100 is set only when the append actually left the table in insert state.
            if (t.state() == xb::Table::State::Insert)
                t.setNumber(QStringLiteral("TYPE"), 100);
            g.fertig();
        } catch (const xb::XBaseError& e) {
            Meldung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
        }
        LadeGrid(grdSorten);
    } else {
        FKontenNeu();
    }
    // After the append, the cursor goes to the first visible column of the new current row.
    if (grid->currentIndex().isValid())
        grid->setCurrentIndex(m->index(grid->currentIndex().row(), spalten.front()));
}

// ---------------------------------------------------------------- rows

void Tfokbdie::btStandardClick()
{
    const xb::Table& k = dm().tabVardat;
    // The standard sorts need a main currency code. Without one the user is told to enter it
    // first, and nothing is written.
    const QString wkz = k.active() && !k.isEmpty() ? k.asString(QStringLiteral("WKZ1")).trimmed() : QString();
    if (wkz.isEmpty()) {
        Meldung(QStringLiteral("Standardeinstellung"),
            QStringLiteral("Bitte tragen Sie zuerst das Haupt-Währungs-Kz ein."));
        return;
    }
    try {
        SchreibeStandardSorten(dm().VariTable, wkz);
    } catch (const xb::XBaseError& e) {
        // A failed write cancels any pending edit, so VariTable is not left in edit state.
        dm().VariTable.cancel();
        Meldung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
    }
    MAct = 100;
    SetzVariAkt(MAct);
    SetMActAsFilter();
    // The standard values are written for the main currency even when it is not EUR. The extra
    // message asks the user to check them.
    if (wkz != QLatin1String("EUR"))
        Meldung(QStringLiteral("Standardeinstellung"),
            QStringLiteral("Die Standard-Geldsorten sind Euro-Werte. Sie wurden für die Haupt-Währung %1 "
                           "eingetragen; bitte prüfen Sie die Werte.")
                .arg(wkz));
}

void Tfokbdie::SortenNeu()
{
    xb::Table& t = dm().VariTable;
    if (!t.active())
        return;
    MAct = 100;
    SetzVariAkt(MAct);
    try {
        // A new type-100 row is appended before the mask opens. LadeGrid then places the grid on
        // it, because the mask writes into the current row.
        xb::EditGuard g(t, xb::EditGuard::Mode::Append);
        if (t.state() == xb::Table::State::Insert)
            t.setNumber(QStringLiteral("TYPE"), 100);
        g.fertig();
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
        return;
    }
    LadeGrid(grdSorten);
    TVarEingabe maske(grdSorten, t, this);
    maske.Zeigen();
    // The grid is reloaded after the mask, so rows added there, or deleted with Escape, show up.
    LadeGrid(grdSorten);
}

void Tfokbdie::FKontenNeu()
{
    xb::Table& t = dm().FKontTable;
    if (!t.active())
        return;
    try {
        xb::EditGuard g(t, xb::EditGuard::Mode::Append);
        g.fertig();
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
        return;
    }
    // The appended empty row's record number is kept, so Schliessen can delete it if it is still
    // empty.
    neueKonten_.push_back(t.recNo());
    LadeGrid(grdFKonten);
    if (grdFKonten->currentIndex().isValid())
        grdFKonten->setCurrentIndex(grdFKonten->model()->index(grdFKonten->currentIndex().row(), 0));
}

void Tfokbdie::ZeileLoeschen(QTableView* grid)
{
    const QModelIndex cur = grid->currentIndex();
    if (!cur.isValid())
        return;
    auto* p = static_cast<SpaltenTitel*>(grid->model());
    // Record number 0 means there is no record behind the grid row, so there is nothing to delete.
    const std::uint32_t recno = p->quelle()->recnoAt(cur.row());
    if (recno == 0)
        return;
    if (FrageJaNein(QStringLiteral("Löschen"), QStringLiteral("Möchten Sie wirklich löschen")) != IDYES)
        return;
    xb::Table& t = p->quelle()->table();
    try {
        if (t.goTo(recno))
            t.deleteRecord();
    } catch (const xb::XBaseError& e) {
        // A failed delete cancels the pending change. The grid is reloaded either way.
        t.cancel();
        Meldung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
    }
    LadeGrid(grid);
}

// ---------------------------------------------------------------- keys and life

bool Tfokbdie::GridTaste(QTableView* grid, QKeyEvent* e)
{
    const int key = e->key();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Moving sideways disarms Enter, so the first Enter afterwards only arms it again.
        lGridEnter = false;
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        GridEnter(grid);
        return true;
    case Qt::Key_F2:
        // F2 appends in the grid that has the key: through the entry mask for Sorten, or as a
        // plain empty row for the accounts.
        grid == grdSorten ? SortenNeu() : FKontenNeu();
        return true;
    case Qt::Key_F3:
    case Qt::Key_Delete:
        ZeileLoeschen(grid);
        return true;
    case Qt::Key_Escape:
        // Inside an MDI sub-window, the sub-window is closed, which sends this widget its
        // closeEvent.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
        return true;
    default:
        // Letters and digits return false, so the grid still starts its editor, but Enter is armed
        // first.
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
            lGridEnter = true;
        return false;
    }
}

bool Tfokbdie::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (watched == grdSorten || watched == grdFKonten)
        return GridTaste(static_cast<QTableView*>(watched), e);
    // The other controls: Enter and the arrows move the focus, Escape leaves the window.
    auto* w = qobject_cast<QWidget*>(watched);
    // Up, or Shift with Enter, moves back; Enter and Down move forward.
    const bool zurueck = e->key() == Qt::Key_Up
        || ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            && (e->modifiers() & Qt::ShiftModifier));
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Up:
        // The key is consumed here, so editingFinished is emitted by hand. This saves the currency
        // edit before the focus leaves it.
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            emit edit->editingFinished();
        zurueck ? focusPreviousChild() : focusNextChild();
        return true;
    case Qt::Key_Escape:
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Tfokbdie::FormActivate()
{
    // This restores this window's form, variable type, F-keys, mask and filter each time its
    // sub-window becomes active. It also remembers the main window's lMenuActive, to hand back in
    // FormDeactivate.
    SetzFormAktiv(MFAct);
    SetzVariAkt(MAct);
    SetzFTastenArray(MFSPB, MHint);
    lMenuMerk = fokbhau()->lMenuActive;
    SetKZCEdMask(cEdMask);
    SetMActAsFilter();
}

void Tfokbdie::FormDeactivate()
{
    // Other windows get the wide mask back, and the main window's menu state is restored from when
    // this window became active.
    SetKZCEdMask(kMaskeGross);
    fokbhau()->lMenuActive = lMenuMerk;
}

void Tfokbdie::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FormUebersetzen(this);
}

void Tfokbdie::closeEvent(QCloseEvent* e)
{
    Schliessen();
    e->accept();
}

void Tfokbdie::Schliessen()
{
    // geschlossen_ makes both closeEvent and the destructor safe to call, since only the first
    // call does the work. Without the data module there is nothing to save.
    if (geschlossen_ || !dmKasse())
        return;
    geschlossen_ = true;
    // This is disconnected first, so focus moves while the window is being torn down no longer
    // trigger grid enter or exit.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    WaehrungSpeichern();
    xb::Table& v = dm().VariTable;
    // An edit or insert still open in VariTable is posted. If posting fails, it is cancelled
    // silently.
    if (v.active() && (v.state() == xb::Table::State::Edit || v.state() == xb::Table::State::Insert)) {
        try {
            v.post();
        } catch (const xb::XBaseError&) {
            v.cancel(); // errors at closing are not reported; the window closes anyway
        }
    }
    LoescheFTasten(MFSPB, MHint);
    // Payout rows appended here and left empty are removed again.
    xb::Table& fk = dm().FKontTable;
    if (fk.active()) {
        for (const std::uint32_t r : neueKonten_) {
            try {
                // Rows that cannot be reached, or are already deleted, are skipped. An error on
                // one row does not stop the others.
                if (!fk.goTo(r) || fk.isDeleted())
                    continue;
                bool leer = true;
                for (const char* f : { "OTEXT", "TEXT", "SKZRHV" })
                    leer = leer && fk.asString(QString::fromLatin1(f)).trimmed().isEmpty();
                // A row counts as empty only when OTEXT, TEXT and SKZRHV are blank and KONTO is 0.
                leer = leer && fk.asNumber(QStringLiteral("KONTO")) == 0;
                if (leer)
                    fk.deleteRecord();
            } catch (const xb::XBaseError&) {
            }
        }
        if (fkontSelbstGeoeffnet_)
            OeffneTabellen({ &fk }, false);
        else
            fk.refresh();
    }
    // The main window's menu is left active after this window goes away.
    if (fokbhau())
        fokbhau()->lMenuActive = true;
}

Tfokbdie* VariableDatenZeigen()
{
    Tfokbhau* h = fokbhau();
    // No window opens while the cash register is open, or without the main window or data module;
    // the function then returns nullptr.
    if (!h || !dmKasse() || h->KasseOffen())
        return nullptr;
    QMdiArea* mdi = h->mdiArea();
    // An existing instance is activated and returned instead of building a second one.
    for (QMdiSubWindow* sub : mdi->subWindowList())
        if (auto* w = qobject_cast<Tfokbdie*>(sub->widget())) {
            mdi->setActiveSubWindow(sub);
            return w;
        }
    auto* w = new Tfokbdie;
    QMdiSubWindow* sub = mdi->addSubWindow(w);
    // Closing the sub-window deletes it along with this widget, which runs Schliessen through the
    // destructor if closeEvent has not already done so.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    QObject::connect(
        mdi, &QMdiArea::subWindowActivated, w, [w, sub, aktiv = false](QMdiSubWindow* neu) mutable {
            if (neu == sub && !aktiv) {
                aktiv = true;
                w->FormActivate();
            } else if (neu != sub && aktiv) {
                aktiv = false;
                w->FormDeactivate();
            }
        });
    // The window always opens on the currency page.
    w->pcSeiten->setCurrentIndex(0);
    sub->move(3, 3);
    sub->show();
    mdi->setActiveSubWindow(sub);
    return w;
}

} // namespace core
