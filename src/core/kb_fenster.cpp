/*
 * Window helpers for the main MDI window and the lookup forms: they record the active form and
 * code type in the main window, find open MDI children and grid columns by name, handle the keys
 * of the lookup windows, and translate a form's texts. The main window is reached through
 * fokbhau(); when that returns null, the setters only return their argument and the F2 state reads
 * as off.
 */
#include "core/kb_fenster.h"

#include "core/kb_hau.h"
#include "core/kb_tabellen.h"
#include "core/lib2.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>

namespace core {
namespace {

// The number of records that Page Down and Page Up move in a lookup window.
constexpr int kSeitenSchritt = 10;

// Compares meta-objects instead of using qobject_cast, so a class derived from T does not match.
template <typename T> bool genau(const QObject* o)
{
    return o->metaObject() == &T::staticMetaObject;
}

// A widget takes the Tab focus only if it lies inside form, is not form itself, is enabled and
// visible, and its focus policy includes Tab.
bool nimmtFokus(const QWidget* w, const QWidget* form)
{
    return w && w != form && form->isAncestorOf(w) && w->isEnabled() && w->isVisible()
        && (w->focusPolicy() & Qt::TabFocus);
}

// Moves the focus from control to the next (or previous) control of the form in tab order;
// the focus chain of a window is a ring, so the search wraps.
void fokusWeiter(QWidget* control, QWidget* form, bool vor)
{
    // The search starts at control, otherwise at the focused widget, otherwise at the form itself.
    QWidget* start = control ? control : form->focusWidget();
    if (!start)
        start = form;
    QWidget* w = start;
    for (;;) {
        w = vor ? w->nextInFocusChain() : w->previousInFocusChain();
        // The loop stops when the chain ends or comes back round to start, so the focus stays
        // unchanged when no other control qualifies.
        if (!w || w == start)
            return;
        if (nimmtFokus(w, form)) {
            w->setFocus(vor ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// Only titles that the translation changes are written back, so a model that refuses setHeaderData
// or a title without a translation is left as it is.
void uebersetzeTabelle(QTableView* grid)
{
    QAbstractItemModel* m = grid->model();
    if (!m)
        return;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString titel = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString neu = Uebersetze(titel);
        if (neu != titel)
            m->setHeaderData(c, Qt::Horizontal, neu, Qt::DisplayRole);
    }
}

// The F-key bar keeps its state in the main window's buttons: a key is switched on while its
// button is enabled.
bool f2Eingeschaltet()
{
    const Tfokbhau* h = fokbhau();
    if (!h)
        return false;
    const auto* knopf = h->findChild<QAbstractButton*>(QStringLiteral("SpB_F2"));
    return knopf && knopf->isEnabled();
}

} // namespace

// Returns typ even when there is no main window, so the call can be used inside an expression.
int SetzVariAkt(int typ)
{
    if (Tfokbhau* h = fokbhau())
        h->VARI_ACT = typ;
    return typ;
}

QString SetzFormAktiv(const QString& name)
{
    if (Tfokbhau* h = fokbhau())
        h->cFormActive = name;
    return name;
}

bool MdiKindOffen(const Tfokbhau* hauptfenster, const QString& formName)
{
    return hauptfenster && MdiKindOffen(hauptfenster->mdiArea(), formName);
}

// A blank form name or a null MDI area gives false without a search.
bool MdiKindOffen(const QMdiArea* mdi, const QString& formName)
{
    if (!mdi || formName.isEmpty())
        return false;
    for (const QMdiSubWindow* sub : mdi->subWindowList()) {
        // A child matches by the sub-window's own name or by the name of the form it holds,
        // ignoring case.
        if (sub->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return true;
        if (sub->widget() && sub->widget()->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int GibSpaltenIndex(const QTableView* grid, const QString& feldName)
{
    // The search name is trimmed, and so are the header values, so " Name " finds a column whose
    // field name is "NAME ".
    if (!grid || !grid->model() || feldName.trimmed().isEmpty())
        return -1;
    const QAbstractItemModel* m = grid->model();
    const QString gesucht = feldName.trimmed();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::UserRole)
                .toString()
                .trimmed()
                .compare(gesucht, Qt::CaseInsensitive)
            == 0)
            return c;
    return -1;
}

bool UebersichtTasten(QWidget* control, QWidget* form, xb::Table& tabelle, int key, bool f2An)
{
    if (!form)
        return false;
    // Only the record moves are inside the try: an engine error is shown in a box and the key
    // still counts as handled, so the caller does not pass it on.
    try {
        switch (key) {
        case Qt::Key_PageDown:
            TabelleSkip(tabelle, kSeitenSchritt);
            return true;
        case Qt::Key_PageUp:
            TabelleSkip(tabelle, -kSeitenSchritt);
            return true;
        case Qt::Key_Up:
            TabelleSkip(tabelle, -1);
            return true;
        case Qt::Key_Down:
            TabelleSkip(tabelle, 1);
            return true;
        case Qt::Key_Home:
            if (tabelle.active())
                tabelle.first();
            return true;
        case Qt::Key_End:
            if (tabelle.active())
                tabelle.last();
            return true;
        default:
            break;
        }
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Vendaro"), QStringLiteral("Fehler beim Lesen der Tabelle ") + e.table());
        return true;
    }
    // These keys do not touch the table, so they are outside the try.
    switch (key) {
    case Qt::Key_Left:
        fokusWeiter(control, form, false);
        return true;
    case Qt::Key_Right:
        fokusWeiter(control, form, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        form->close();
        return true;
    case Qt::Key_F2:
        // While F2 is switched off the key is reported as unhandled, so the caller can pass it on.
        if (!f2An)
            return false;
        form->close();
        return true;
    default:
        return false;
    }
}

bool UebersichtTasten(QWidget* control, QWidget* form, xb::Table& tabelle, int key)
{
    // Reads the F2 state from the main window at each key press.
    return UebersichtTasten(control, form, tabelle, key, f2Eingeschaltet());
}

void FormUebersetzen(QWidget* form)
{
    // An empty language means German, the texts' own language, so nothing is translated.
    if (!form || Sprache().isEmpty())
        return;
    form->setWindowTitle(Uebersetze(form->windowTitle()));
    // findChildren searches all descendants, so widgets nested in group boxes and layouts' widgets
    // are included.
    for (QObject* o : form->findChildren<QObject*>()) {
        if (genau<QLabel>(o)) {
            auto* w = static_cast<QLabel*>(o);
            w->setText(Uebersetze(w->text()));
        } else if (genau<QAction>(o)) {
            auto* a = static_cast<QAction*>(o);
            a->setText(Uebersetze(a->text()));
        } else if (genau<QPushButton>(o) || genau<QRadioButton>(o) || genau<QCheckBox>(o)) {
            auto* b = static_cast<QAbstractButton*>(o);
            b->setText(Uebersetze(b->text()));
        } else if (genau<QGroupBox>(o)) {
            auto* g = static_cast<QGroupBox*>(o);
            g->setTitle(Uebersetze(g->title()));
        } else if (genau<QListWidget>(o)) {
            auto* l = static_cast<QListWidget*>(o);
            for (int i = 0; i < l->count(); ++i) {
                QListWidgetItem* item = l->item(i);
                // Only checkable items are translated; plain list entries keep their text.
                if (item->flags() & Qt::ItemIsUserCheckable)
                    item->setText(Uebersetze(item->text()));
            }
        } else if (genau<QTableWidget>(o)) {
            auto* t = static_cast<QTableWidget*>(o);
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* item = t->horizontalHeaderItem(c))
                    item->setText(Uebersetze(item->text()));
        } else if (genau<QTableView>(o)) {
            uebersetzeTabelle(static_cast<QTableView*>(o));
        }
    }
}

} // namespace core
