/*
 * Helpers for forms: key handling for overview forms that step through a table, moving the focus
 * in tab order, and finding an MDI child or a grid column by name. Further helpers translate a
 * form's texts through Uebersetze and build small dialog widgets. Warnung sends warnings through
 * the message service. In UebersichtTasten, the table-moving keys are tried first; focus and
 * closing keys are handled only after that.
 */
#include "core/kb_routinen.h"

#include "core/lib2.h"
#include "system/message_service.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>

namespace core {
namespace {

// Number of records moved by PageDown and PageUp.
constexpr int kSeitenSchritt = 10;

// This compares exact meta-objects, so a subclass does not match its base class. FormUebersetzen
// therefore touches only widgets of exactly the listed classes.
template <typename T> bool genau(const QObject* o)
{
    return o->metaObject() == &T::staticMetaObject;
}

bool nimmtFokus(const QWidget* w, const QWidget* form)
{
    // A widget qualifies only when it is a descendant of the form (not the form itself), is
    // enabled and visible, and accepts tab focus.
    return w && w != form && form->isAncestorOf(w) && w->isEnabled() && w->isVisible()
        && (w->focusPolicy() & Qt::TabFocus);
}

// Moves the focus from control to the next (or previous) control of the form in tab order;
// the focus chain of a window is a ring, so the search wraps.
void fokusWeiter(QWidget* control, QWidget* form, bool vor)
{
    // The search starts from control, else from the form's current focus widget, else from the
    // form itself.
    QWidget* start = control ? control : form->focusWidget();
    if (!start)
        start = form;
    QWidget* w = start;
    for (;;) {
        w = vor ? w->nextInFocusChain() : w->previousInFocusChain();
        // After a full round back to the start (or at a broken chain) the search stops without
        // moving the focus. A form with no qualifying child therefore keeps its focus.
        if (!w || w == start)
            return;
        if (nimmtFokus(w, form)) {
            w->setFocus(vor ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void uebersetzeTabelle(QTableView* grid)
{
    QAbstractItemModel* m = grid->model();
    if (!m)
        return;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString titel = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString neu = Uebersetze(titel);
        // Only titles that Uebersetze changes are written back, so an untranslated model is left
        // untouched.
        if (neu != titel)
            m->setHeaderData(c, Qt::Horizontal, neu, Qt::DisplayRole);
    }
}

void platziere(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(left, top, width, height);
}

QWidget* elternVon(QWidget* owner, QWidget* parent)
{
    return parent ? parent : owner;
}

} // namespace

void Warnung(const QString& caption, const QString& text)
{
    vdsys::messages().warning(caption, text);
}

// Compares formName, ignoring case, with the object name of the subwindow or of the widget inside
// it. A null area or an empty name gives false.
bool MdiKindOffen(const QMdiArea* mdi, const QString& formName)
{
    if (!mdi || formName.isEmpty())
        return false;
    for (const QMdiSubWindow* sub : mdi->subWindowList()) {
        if (sub->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return true;
        if (sub->widget() && sub->widget()->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Columns are found by the field name held in the header's Qt::UserRole, not by the shown title.
// Both sides are trimmed and compared ignoring case, so " arnr " finds the column whose UserRole
// is "ARNR". The result is -1 when there is no grid, no model, a blank name or no match.
int GibSpaltenIndex(const QTableView* grid, const QString& feldName)
{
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

// Returns true when the key was handled. Without a form, no key is handled.
bool UebersichtTasten(QWidget* control, QWidget* form, xb::Table& tabelle, int key, bool f2An)
{
    if (!form)
        return false;
    // Only the table-moving keys are inside the try. A table read error is shown with the table's
    // name and still counts as handled.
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
            // On an inactive table, Home and End move nothing but still count as handled.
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
    switch (key) {
    // Left and Right move the focus backwards and forwards through the form instead of moving
    // within a field.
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
    // F2 closes the form only when f2An is set. Otherwise false is returned and the caller can
    // handle the key.
    case Qt::Key_F2:
        if (!f2An)
            return false;
        form->close();
        return true;
    default:
        return false;
    }
}

void FormUebersetzen(QWidget* form)
{
    // Nothing is translated when Sprache() gives no language. Otherwise the title and every
    // matching descendant, at any depth, are translated.
    if (!form || Sprache().isEmpty())
        return;
    form->setWindowTitle(Uebersetze(form->windowTitle()));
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
                // Only checkable list items are translated; other items keep their text.
                if (item->flags() & Qt::ItemIsUserCheckable)
                    item->setText(Uebersetze(item->text()));
            }
        } else if (genau<QTableWidget>(o)) {
            auto* t = static_cast<QTableWidget*>(o);
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* item = t->horizontalHeaderItem(c))
                    item->setText(Uebersetze(item->text()));
        } else if (genau<QTableView>(o)) {
            // Because types are matched exactly, a QTableWidget is handled only by the branch
            // above, never here as a QTableView.
            uebersetzeTabelle(static_cast<QTableView*>(o));
        }
    }
}

QDialog* ErzeugeFormular(int left, int top, int width, int height, const QString& caption, QWidget* owner)
{
    auto* d = new QDialog(owner);
    d->setWindowTitle(caption);
    // move places the window including its frame, resize sets the inner size.
    d->move(left, top);
    d->resize(width, height);
    return d;
}

QLabel* ErzeugeLabel(int left, int top, int width, int height, const QString& caption, QWidget* owner,
    QWidget* parent, bool autoSize)
{
    auto* l = new QLabel(caption, elternVon(owner, parent));
    platziere(l, left, top, width, height);
    if (autoSize) {
        // adjustSize sets the size from the text, and move keeps the top-left corner at left and
        // top.
        l->adjustSize();
        l->move(left, top);
    }
    return l;
}

QLineEdit* ErzeugeEdit(
    int left, int top, int width, int height, const QString& text, QWidget* owner, QWidget* parent)
{
    auto* e = new QLineEdit(text, elternVon(owner, parent));
    // Only the point size changes; the rest of the inherited font is kept.
    QFont f = e->font();
    f.setPointSize(10);
    e->setFont(f);
    platziere(e, left, top, width, height);
    return e;
}

QPushButton* ErzeugeKnopf(
    int left, int top, int width, int height, const QString& caption, QWidget* owner, QWidget* parent)
{
    auto* b = new QPushButton(caption, elternVon(owner, parent));
    platziere(b, left, top, width, height);
    return b;
}

} // namespace core
