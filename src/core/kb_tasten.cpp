/*
 * Implements keyboard steering for windows and code-list grids. An event filter on a window and
 * every widget below it, including ones added later, passes key presses to TastenSteuer for plain
 * windows or DlgTastenSteuer for table dialogs. These move focus along the window's focus chain
 * with arrows, Enter or F8, react to function keys, and close the window or return focus on
 * Escape; they set the key to 0 when they consume it. File-wide state is shared: a switch that
 * turns handling off while one handler runs, the widget that focus returns to, an optional action
 * for a new till row, and a flag that decides whether Enter in a grid moves on. GridRetSteuer does
 * that grid movement and appends a record after the last row when the grid is editable.
 */
#include "core/kb_tasten.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTableView>

namespace core {
namespace {

// Cleared by TastenSperre during a handler, so key presses that arrive meanwhile, for example in a
// message box's event loop, pass through unhandled.
bool gTastenAktiv = true;
// When false, an Enter in the grid only sets it; when true, Enter moves to the next cell and
// clears it. Typing a letter or digit sets it and Left or Right clears it.
bool gGridEingabe = false;
// A QPointer, so a deleted target reads as null instead of dangling.
QPointer<QWidget> gRueckkehr;

// A function-local static, so the action exists whenever it is first used; when it is empty, F8 on
// the till form runs standardNeueZeile instead.
std::function<void()>& kasseNeueZeile()
{
    static std::function<void()> aktion;
    return aktion;
}

// Switches the key handling off for the life of the object, on again at its end (also
// when an exception passes).
class TastenSperre {
public:
    TastenSperre() { gTastenAktiv = false; }
    ~TastenSperre() { gTastenAktiv = true; }
    TastenSperre(const TastenSperre&) = delete;
    TastenSperre& operator=(const TastenSperre&) = delete;
};

bool istEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Relies on F1 to F12 being consecutive key codes, mapping them to 1 to 12. Any other key gives 0,
// so fName then gives "F0".
int fNummer(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return key - Qt::Key_F1 + 1;
    return 0;
}

QString fName(int key)
{
    return QStringLiteral("F%1").arg(fNummer(key));
}

// Closes the window, or its MDI frame when it sits in one. Failures are ignored.
void schliesse(QWidget* fenster)
{
    try {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(fenster->parentWidget()))
            sub->close();
        else
            fenster->close();
    } catch (...) {
    }
}

// Does nothing when no return target is set or the target has been deleted.
void zurRueckkehr()
{
    try {
        if (gRueckkehr)
            gRueckkehr->setFocus(Qt::OtherFocusReason);
    } catch (...) {
    }
}

// Up / Shift+Enter back, Down / Enter forward. True when the key was one of them.
bool pfeilTasten(QWidget* fenster, QWidget* aktiv, int& key, Qt::KeyboardModifiers shift)
{
    // Setting key to 0 marks the key as consumed. A widget outside the list gives index -1, so
    // moving forward starts at the first entry and moving back at the last.
    const bool mitShift = shift.testFlag(Qt::ShiftModifier);
    const bool zurueck = key == Qt::Key_Up || (istEnter(key) && mitShift);
    const bool vor = key == Qt::Key_Down || (istEnter(key) && !mitShift);
    if (!zurueck && !vor)
        return false;
    const QList<QWidget*> liste = TabFolge(fenster);
    FokusWeiter(liste, TabIndex(liste, aktiv), vor);
    key = 0;
    return true;
}

// Appends a record to tabKasse and posts it at once when the append left it in insert state;
// engine errors are shown as a message, not thrown.
void standardNeueZeile()
{
    TdmKasse* dm = dmKasse();
    if (!dm || !dm->tabKasse.active())
        return;
    try {
        dm->tabKasse.append();
        if (dm->tabKasse.state() == xb::Table::State::Insert)
            dm->tabKasse.post();
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Vendaro"), QString::fromUtf8(e.what()));
    }
}

} // namespace

bool TastenAktiv()
{
    return gTastenAktiv;
}
void SetzTastenAktiv(bool an)
{
    gTastenAktiv = an;
}

void SetzRueckkehrFokus(QWidget* control)
{
    gRueckkehr = control;
}
QWidget* RueckkehrFokus()
{
    return gRueckkehr.data();
}

void SetzKasseNeueZeile(std::function<void()> aktion)
{
    kasseNeueZeile() = std::move(aktion);
}

bool FTasteAn(int n)
{
    // Looks for the button SpB_F<n> by object name anywhere below the main form; a missing form or
    // button counts as off.
    const Tfokbhau* h = fokbhau();
    if (!h)
        return false;
    const auto* knopf = h->findChild<QAbstractButton*>(QStringLiteral("SpB_F%1").arg(n));
    return knopf && knopf->isEnabled();
}

// Walks the focus chain from the window's successor and keeps only distinct descendants, so the
// list follows the window's tab order.
QList<QWidget*> TabFolge(QWidget* fenster)
{
    QList<QWidget*> liste;
    if (!fenster)
        return liste;
    QWidget* w = fenster->nextInFocusChain();
    // The chain is a ring; the bound only guards against a broken one.
    for (int n = 0; w && w != fenster && n < 100000; ++n, w = w->nextInFocusChain())
        if (fenster->isAncestorOf(w) && !liste.contains(w))
            liste << w;
    return liste;
}

int TabIndex(const QList<QWidget*>& liste, QWidget* control)
{
    // Climbs the parent chain, so a widget not in the list maps to its nearest listed ancestor; -1
    // when there is none.
    for (QWidget* c = control; c; c = c->parentWidget()) {
        const int i = liste.indexOf(c);
        if (i >= 0)
            return i;
    }
    return -1;
}

// Steps around the list from start, skipping disabled, hidden or non-tab-focus widgets, with at
// most n tries. The double modulo handles negative remainders: with n 4, start 0 backward gives
// index 3, and start 3 forward gives 0. An out-of-range start becomes -1 or n, so the first
// candidate is index 0 forward or n-1 backward.
bool FokusWeiter(const QList<QWidget*>& liste, int start, bool vor)
{
    const int n = int(liste.size());
    if (n == 0)
        return false;
    if (start < 0 || start >= n)
        start = vor ? -1 : n;
    for (int schritt = 1; schritt <= n; ++schritt) {
        const int i = (((start + (vor ? schritt : -schritt)) % n) + n) % n;
        QWidget* w = liste[i];
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(vor ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void FTasteAusfuehren(const QString& tastenName)
{
    (void)tastenName;
}

// The order of the tests matters. With pfeile, arrows and Enter are taken first. F8 moves focus
// only when pfeile is off; otherwise it reaches the later F8 branch, which adds a row on the till
// form and returns focus elsewhere. Keys left alone return false with key unchanged.
bool TastenSteuer(
    QWidget* fenster, QWidget* aktiv, int& key, Qt::KeyboardModifiers shift, bool pfeile, bool enterWeiter)
{
    if (!fenster)
        return false;
    // Held until the function returns, so handling stays off for the whole call even if it throws.
    TastenSperre sperre;
    if (pfeile) {
        if (pfeilTasten(fenster, aktiv, key, shift))
            return true;
    } else if (enterWeiter && istEnter(key)) {
        const QList<QWidget*> liste = TabFolge(fenster);
        FokusWeiter(liste, TabIndex(liste, aktiv), !shift.testFlag(Qt::ShiftModifier));
        key = 0;
        return true;
    }
    if (key == Qt::Key_F8 && !pfeile) {
        const QList<QWidget*> liste = TabFolge(fenster);
        FokusWeiter(liste, TabIndex(liste, aktiv), true);
        key = 0;
        return true;
    }
    if (key == Qt::Key_F1 || key == Qt::Key_F3 || key == Qt::Key_F5) {
        FTasteAusfuehren(fName(key));
        key = 0;
        return true;
    }
    if (key == Qt::Key_F8) {
        const Tfokbhau* h = fokbhau();
        // Only the active form named "Kasse" gets the new-row action.
        if (h && h->cFormActive == QLatin1String("Kasse")) {
            if (kasseNeueZeile())
                kasseNeueZeile()();
            else
                standardNeueZeile();
        } else {
            zurRueckkehr();
        }
        key = 0;
        return true;
    }
    if (key == Qt::Key_Escape) {
        key = 0;
        schliesse(fenster);
        return true;
    }
    return false;
}

// F2, F3 and F5 are taken only while the main form's button of that number is enabled; otherwise
// false is returned with key unchanged. The page keys move the table by one record only with
// pfeile, and are consumed even without an open table.
bool DlgTastenSteuer(QWidget* fenster, QWidget* aktiv, int& key, Qt::KeyboardModifiers shift, bool pfeile,
    xb::Table* tabelle, bool frageVorAbbruch)
{
    if (!fenster)
        return false;
    TastenSperre sperre;
    if (pfeile && pfeilTasten(fenster, aktiv, key, shift))
        return true;
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
        FTasteAusfuehren(fName(key));
        key = 0;
        return true;
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F5:
        if (!FTasteAn(fNummer(key)))
            return false; // the window's own handler gets it
        FTasteAusfuehren(fName(key));
        key = 0;
        return true;
    default:
        break;
    }
    if (pfeile && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        if (tabelle && tabelle->active()) {
            try {
                if (key == Qt::Key_PageUp)
                    tabelle->prior();
                else
                    tabelle->next();
            } catch (const xb::XBaseError& e) {
                Meldung(QStringLiteral("Vendaro"), QString::fromUtf8(e.what()));
            }
        }
        key = 0;
        return true;
    }
    if (key == Qt::Key_Escape) {
        key = 0;
        // Only an open table in edit or insert state counts as changed. A No answer keeps the
        // window open with the edit intact. Without frageVorAbbruch the edit is not cancelled
        // here.
        const bool bearbeitet = tabelle && tabelle->active()
            && (tabelle->state() == xb::Table::State::Edit || tabelle->state() == xb::Table::State::Insert);
        if (bearbeitet && frageVorAbbruch) {
            if (FrageJaNein(QStringLiteral("Abbrechen"),
                    QStringLiteral("Abbrechen ohne die Änderungen zu speichern! Sind Sie sicher??"))
                != IDYES)
                return true;
            tabelle->cancel();
        }
        // A set return target takes precedence, so Escape then only moves focus and leaves the
        // window open.
        if (gRueckkehr)
            zurRueckkehr();
        else
            schliesse(fenster);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the window filter

TTastenFilter::TTastenFilter(QWidget* fenster, Optionen optionen)
    : QObject(fenster)
    , fenster_(fenster)
    , opt_(optionen)
{
    // The filter is the window's child and is destroyed with it. Widgets that exist now are
    // watched from here; later ones are added through ChildAdded.
    beobachte(fenster);
}

void TTastenFilter::beobachte(QObject* o)
{
    // Installing on an object that already has this filter only moves it to the front, so reaching
    // a child a second time does no harm.
    o->installEventFilter(this);
    for (QObject* kind : o->children())
        if (kind->isWidgetType())
            beobachte(kind);
}

bool TTastenFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Newly added widgets are watched from then on; the event itself always continues.
    if (event->type() == QEvent::ChildAdded) {
        QObject* kind = static_cast<QChildEvent*>(event)->child();
        if (kind && kind->isWidgetType())
            beobachte(kind);
        return false;
    }
    if (event->type() != QEvent::KeyPress || !fenster_ || !TastenAktiv())
        return false;
    // A window opened over this one as its child (a dialog of the checklist) keeps its keys:
    // its Escape must not close the window behind it.
    if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() != fenster_->window())
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    // The focused widget is used when it lies in this window; otherwise the widget that received
    // the event is used.
    QWidget* aktiv = QApplication::focusWidget();
    if (!aktiv || !(aktiv == fenster_ || fenster_->isAncestorOf(aktiv)))
        aktiv = qobject_cast<QWidget*>(watched);
    int key = e->key();
    const bool behandelt = opt_.tabelle
        ? DlgTastenSteuer(
            fenster_, aktiv, key, e->modifiers(), opt_.pfeile, opt_.tabellenZeiger, opt_.frageVorAbbruch)
        : TastenSteuer(fenster_, aktiv, key, e->modifiers(), opt_.pfeile, opt_.enterWeiter);
    // The event is swallowed only when it was handled and the key was zeroed.
    return behandelt && key == 0;
}

TTastenFilter* InstalliereTastenSteuer(QWidget* fenster, TTastenFilter::Optionen optionen)
{
    // Parented to the window, so the caller need not delete it.
    return fenster ? new TTastenFilter(fenster, optionen) : nullptr;
}

// ---------------------------------------------------------------- code-list grid

bool GridEingabe()
{
    return gGridEingabe;
}
void SetzGridEingabe(bool gesetzt)
{
    gGridEingabe = gesetzt;
}

// Moves to the next visible column right of the current one. Example: with columns 0, 2 and 3
// visible, column 2 goes to 3, and column 3 goes to column 0 of the next row. The table's cursor
// follows through recnoAt so that record and row stay aligned. After the last row it appends and
// posts a new record, then looks for that record's row.
void GridRetSteuer(QTableView* grid, xb::Table& tabelle)
{
    if (!grid || !grid->model())
        return;
    if (!gGridEingabe) {
        gGridEingabe = true; // the next Enter moves
        return;
    }
    gGridEingabe = false;
    QAbstractItemModel* m = grid->model();
    QList<int> spalten;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            spalten << c;
    if (spalten.isEmpty())
        return;
    QModelIndex jetzt = grid->currentIndex();
    const int zeile = jetzt.isValid() ? jetzt.row() : 0;
    const int spalte = jetzt.isValid() ? jetzt.column() : spalten.first();
    for (int c : spalten)
        if (c > spalte) {
            grid->setCurrentIndex(m->index(zeile, c));
            gGridEingabe = false;
            return;
        }
    // Last column: next record, appended past the end unless the grid is read-only.
    auto* tm = qobject_cast<xb::TableModel*>(m);
    // The model can hold fewer rows than the table, so one fetch is tried before deciding whether
    // a next row exists.
    if (zeile + 1 >= m->rowCount() && m->canFetchMore(QModelIndex()))
        m->fetchMore(QModelIndex());
    int ziel = -1;
    try {
        if (zeile + 1 < m->rowCount()) {
            ziel = zeile + 1;
            if (tm && tabelle.active())
                tabelle.goTo(tm->recnoAt(ziel));
        } else {
            // The grid counts as read-only when it has no edit triggers or the current cell is not
            // editable; Enter at the end then does nothing.
            const bool nurLesen = grid->editTriggers() == QAbstractItemView::NoEditTriggers
                || !(m->flags(m->index(zeile, spalte)) & Qt::ItemIsEditable);
            if (nurLesen || !tm || !tabelle.active())
                return;
            tabelle.append();
            if (tabelle.state() == xb::Table::State::Insert)
                tabelle.post();
            // The new record number is kept for the search after the reload. Rows are fetched
            // until it shows; if it never does, ziel stays -1 and the current cell does not move.
            const std::uint32_t neu = tabelle.recNo();
            tm->reload();
            while ((ziel = tm->rowOf(neu)) < 0 && tm->canFetchMore(QModelIndex()))
                tm->fetchMore(QModelIndex());
        }
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Vendaro"), QString::fromUtf8(e.what()));
        return;
    }
    if (ziel >= 0)
        grid->setCurrentIndex(m->index(ziel, spalten.first()));
    gGridEingabe = false;
}

namespace {

// Installed on the application rather than the grid, so key presses that go to the grid's editor
// widgets are seen too; only events for the grid or its descendants are looked at.
class GridFilter : public QObject {
public:
    GridFilter(QTableView* grid, xb::Table& tabelle)
        : QObject(grid)
        , grid_(grid)
        , tabelle_(tabelle)
    {
        qApp->installEventFilter(this);
    }
    ~GridFilter() override
    {
        // The application object may already be gone when this filter is destroyed.
        if (qApp)
            qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !grid_ || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w != grid_ && !grid_->isAncestorOf(w))
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            SetzGridEingabe(false);
            return false;
        }
        // The range covers the key codes of digits and letters, so typing arms the next Enter to
        // move; the key itself still goes to the grid.
        if (key >= Qt::Key_0 && key <= Qt::Key_Z) {
            SetzGridEingabe(true);
            return false;
        }
        if (istEnter(key)) {
            GridRetSteuer(grid_, tabelle_);
            // Enter is always swallowed here, even when GridRetSteuer only arms the flag.
            return true;
        }
        return false;
    }

private:
    // A QPointer, so once the grid is destroyed every event is ignored.
    QPointer<QTableView> grid_;
    // A reference: the table must outlive the filter.
    xb::Table& tabelle_;
};

} // namespace

QObject* InstalliereGridSteuer(QTableView* grid, xb::Table& tabelle)
{
    // Owned by the grid, and removed from the application when it is destroyed.
    return grid ? new GridFilter(grid, tabelle) : nullptr;
}

} // namespace core
