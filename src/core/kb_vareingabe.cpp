/*
 * Shows a dialog for editing the current code-list row, built from the visible columns of a grid
 * over the table. Aufbauen lays out one label and edit for each visible column whose field is in
 * Felder, fills them from the current record through Lesen and focuses the first one; Zeigen runs
 * the dialog modally. Key presses in the edits reach Taste through eventFilter. Moving between
 * fields saves the changed values through Speichern; F2, or Enter on the last field, appends a
 * row; F8 saves and closes; Escape deletes the record held in angehaengt_. After each write,
 * ladeNeu reloads the grid's model.
 */
#include "core/kb_vareingabe.h"

#include "core/kb_spaltentitel.h"
#include "core/kb_vardaten.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>

namespace core {
namespace {

void ladeNeu(QTableView* grid)
{
    if (!grid)
        return;
    // The grid's model may be a SpaltenTitel proxy, whose source model is reloaded, or the table
    // model itself. With any other model, or no grid, nothing is reloaded.
    if (auto* p = qobject_cast<SpaltenTitel*>(grid->model()))
        p->quelle()->reload();
    else if (auto* m = qobject_cast<xb::TableModel*>(grid->model()))
        m->reload();
}

} // namespace

const QStringList& TVarEingabe::Felder()
{
    // The position of a field in this list is also its index into labels_ and edits_.
    static const QStringList f = { "KZC", "KZN", "BEZEICH", "BEZEICH2", "BEZEICH3", "WERT1", "WERT2", "WERT3",
        "WERT4", "WERT5", "WERT6", "WERT7" };
    return f;
}

TVarEingabe::TVarEingabe(QTableView* grid, xb::Table& tabelle, QWidget* parent)
    : QDialog(parent)
    , grid_(grid)
    , tabelle_(tabelle)
{
    setObjectName(QStringLiteral("VarEingabe"));
    setWindowTitle(QStringLiteral("Eingabe-Maske Variable Daten"));
    // Each field gets a hidden label lb<field> and a hidden edit ed<field>. Lesen and Speichern
    // recover the field name from the edit's name with mid(2). The event filter sends key presses
    // to Taste before the edit handles them.
    for (const QString& f : Felder()) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("lb") + f);
        l->hide();
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ed") + f);
        e->hide();
        e->installEventFilter(this);
        labels_.push_back(l);
        edits_.push_back(e);
    }
    // angehaengt_ starts as the record current at construction, or 0 for a closed or empty table;
    // Escape deletes whatever record it holds.
    angehaengt_ = tabelle_.active() && !tabelle_.isEmpty() ? tabelle_.recNo() : 0;
}

QLabel* TVarEingabe::Label(const QString& feld) const
{
    // The lookup is case-insensitive through toUpper; an unknown field gives null.
    const int i = int(Felder().indexOf(feld.toUpper()));
    return i < 0 ? nullptr : labels_[std::size_t(i)];
}

QLineEdit* TVarEingabe::Edit(const QString& feld) const
{
    const int i = int(Felder().indexOf(feld.toUpper()));
    return i < 0 ? nullptr : edits_[std::size_t(i)];
}

void TVarEingabe::Aufbauen()
{
    for (auto* l : labels_)
        l->hide();
    for (auto* e : edits_)
        e->hide();
    sichtbar_.clear();
    if (!grid_ || !grid_->model())
        return;
    const QAbstractItemModel* m = grid_->model();
    const QHeaderView* kopf = grid_->horizontalHeader();
    std::vector<int> spalten;
    int a = 0;
    // The loop runs over visual positions and maps each one to its model column, so the fields
    // follow the grid's current column order and skip its hidden columns.
    for (int v = 0; v < m->columnCount(); ++v) {
        const int c = kopf->logicalIndex(v);
        if (grid_->isColumnHidden(c))
            continue;
        spalten.push_back(c);
        const QString titel = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The label column is as wide as the widest title plus one character at 7 pixels, plus 6.
        // A title of 11 characters gives 12*7+6 = 90.
        a = std::max(a, int(titel.size() + 1) * 7 + 6);
    }
    int rechts = 0;
    QWidget* vorher = nullptr;
    for (const int c : spalten) {
        // The header's UserRole value is taken as the field name; columns whose field is not in
        // Felder get no edit.
        const QString feld = m->headerData(c, Qt::Horizontal, Qt::UserRole).toString().toUpper();
        QLineEdit* e = Edit(feld);
        if (!e)
            continue;
        const int n = int(sichtbar_.size()) + 1;
        // Rows are 30 pixels apart starting at 10, so the third field sits at 70.
        const int top = 10 + 30 * (n - 1);
        const QString titel = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() + QLatin1Char(':');
        QLabel* l = Label(feld);
        l->setText(titel);
        l->setGeometry(10, top + 4, int(titel.size()) * 7 + 6, 17);
        l->show();
        e->setGeometry(a + 15, top, grid_->columnWidth(c), 21);
        e->show();
        // Only KZC gets an input mask, taken from the mask store under the table's component name.
        if (feld == QLatin1String("KZC"))
            e->setInputMask(QtEingabeMaske(FeldMaske(tabelle_.componentName(), QStringLiteral("KZC"))));
        if (vorher)
            setTabOrder(vorher, e);
        vorher = e;
        rechts = std::max(rechts, e->geometry().right() + 1);
        sichtbar_.push_back(e);
    }
    // The height is 35 per field plus 40, so four fields give 180.
    resize(rechts + 40, 35 * int(sichtbar_.size()) + 40);
    Lesen();
    FokusAuf(0);
}

int TVarEingabe::Zeigen()
{
    Aufbauen();
    return vdsys::messages().runDialog(*this, QStringLiteral("TVarEingabe"));
}

void TVarEingabe::Lesen()
{
    // Numbers are shown in the German form with the field's decimals; for example, 12.5 with two
    // decimals shows as 12,50.
    static const QLocale german(QLocale::German, QLocale::Germany);
    // On a closed or empty table the edits keep whatever text they held.
    if (!tabelle_.active() || tabelle_.isEmpty())
        return;
    for (QLineEdit* e : sichtbar_) {
        const QString feld = e->objectName().mid(2);
        const int f = tabelle_.fieldIndex(feld);
        if (f < 0)
            continue;
        const xb::FieldDef& fd = tabelle_.fields()[std::size_t(f)];
        // An empty numeric field shows as empty text, not as 0.
        if (fd.isNumeric())
            e->setText(tabelle_.isEmptyField(feld) ? QString()
                                                   : german.toString(tabelle_.asNumber(f), 'f', fd.decimals));
        else
            e->setText(tabelle_.asString(f).trimmed());
    }
}

void TVarEingabe::FokusAuf(std::size_t i)
{
    if (i < sichtbar_.size())
        sichtbar_[i]->setFocus();
}

bool TVarEingabe::Speichern()
{
    // With a closed or empty table, or no fields shown, nothing is written and the result is true,
    // so callers move on.
    if (!tabelle_.active() || tabelle_.isEmpty() || sichtbar_.empty())
        return true;
    struct Wert {
        QLineEdit* edit;
        int feld;
        bool zahl;
        double n;
        QString text;
    };
    std::vector<Wert> neu;
    // All numbers are parsed before anything is written. One invalid number stops the save with
    // nothing written and puts the focus on that edit.
    for (QLineEdit* e : sichtbar_) {
        const int f = tabelle_.fieldIndex(e->objectName().mid(2));
        if (f < 0)
            continue;
        const xb::FieldDef& fd = tabelle_.fields()[std::size_t(f)];
        if (fd.isNumeric()) {
            bool ok = false;
            const double n = DeutscheZahl(e->text(), &ok);
            if (!ok) {
                Warnung(QStringLiteral("Fehler"), QStringLiteral("Ungültige Eingabe"));
                e->setFocus();
                return false;
            }
            if (n != tabelle_.asNumber(f))
                neu.push_back({ e, f, true, n, {} });
        } else if (e->text().trimmed() != tabelle_.asString(f).trimmed()) {
            neu.push_back({ e, f, false, 0, e->text().trimmed() });
        }
    }
    if (neu.empty())
        return true;
    QLineEdit* aktuell = nullptr;
    try {
        // All the changes go into one edit and are posted together by fertig.
        xb::EditGuard g(tabelle_, xb::EditGuard::Mode::Edit);
        for (const Wert& w : neu) {
            aktuell = w.edit;
            if (w.zahl)
                tabelle_.setNumber(w.feld, w.n);
            else
                tabelle_.setString(w.feld, w.text);
        }
        g.fertig();
    } catch (const xb::XBaseError&) {
        Warnung(QStringLiteral("Fehler"), QStringLiteral("Ungültige Eingabe"));
        // The focus goes to the edit whose value was being set when the engine error came; an
        // error while posting points to the last one.
        if (aktuell)
            aktuell->setFocus();
        return false;
    }
    // The grid is reloaded only when something was written.
    ladeNeu(grid_);
    return true;
}

bool TVarEingabe::NeueZeile()
{
    // The current values are saved first, so an invalid entry prevents the new row.
    if (!Speichern() || !tabelle_.active())
        return false;
    // The type is taken from the row current before the append, or 0 on an empty table.
    const double typ = tabelle_.isEmpty() ? 0 : tabelle_.asNumber(QStringLiteral("TYPE"));
    try {
        xb::EditGuard g(tabelle_, xb::EditGuard::Mode::Append);
        // The data module stamps a code-list row with the current type and posts it; a
        // table without that takes the type of the row before.
        if (tabelle_.state() == xb::Table::State::Insert)
            tabelle_.setNumber(QStringLiteral("TYPE"), typ);
        g.fertig();
    } catch (const xb::XBaseError& e) {
        Warnung(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
        return false;
    }
    // The appended row becomes the one that Escape deletes.
    angehaengt_ = tabelle_.recNo();
    ladeNeu(grid_);
    Lesen();
    FokusAuf(0);
    return true;
}

bool TVarEingabe::Taste(QLineEdit* edit, QKeyEvent* e)
{
    const auto it = std::find(sichtbar_.begin(), sichtbar_.end(), edit);
    // An edit that is not shown, or null when the key reaches the dialog itself, counts as the
    // first field.
    const std::size_t i = it == sichtbar_.end() ? 0 : std::size_t(it - sichtbar_.begin());
    const bool letztes = !sichtbar_.empty() && i + 1 == sichtbar_.size();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Escape:
        // Escape cancels any pending edit and deletes the record held in angehaengt_. An engine
        // error is shown, and the dialog is rejected in either case.
        if (angehaengt_ != 0 && tabelle_.active()) {
            try {
                tabelle_.cancel();
                if (tabelle_.goTo(angehaengt_))
                    tabelle_.deleteRecord();
            } catch (const xb::XBaseError& err) {
                Warnung(QStringLiteral("Fehler"), QString::fromUtf8(err.what()));
            }
            angehaengt_ = 0;
            ladeNeu(grid_);
        }
        reject();
        return true;
    case Qt::Key_F8:
        if (Speichern())
            accept();
        return true;
    case Qt::Key_F2:
        NeueZeile();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // Shift with Enter or Return moves back like Up. Down ignores Shift. Enter on the last
        // field appends a row instead of moving, and otherwise saves and goes to the next field.
        if (shift && e->key() != Qt::Key_Down) {
            if (Speichern())
                FokusAuf(i == 0 ? sichtbar_.size() - 1 : i - 1);
        } else if (letztes) {
            NeueZeile();
        } else if (Speichern()) {
            FokusAuf(i + 1);
        }
        return true;
    case Qt::Key_Up:
        if (Speichern())
            FokusAuf(i == 0 ? sichtbar_.size() - 1 : i - 1);
        return true;
    // F1, F3 and F5 are swallowed and do nothing.
    case Qt::Key_F1:
    case Qt::Key_F3:
    case Qt::Key_F5:
        return true;
    default:
        // Every other key goes on to the edit unchanged.
        return false;
    }
}

bool TVarEingabe::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on line edits are taken over; all other events go to QDialog.
    if (event->type() == QEvent::KeyPress)
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            return Taste(e, static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TVarEingabe::keyPressEvent(QKeyEvent* e)
{
    // Key presses on the dialog itself go through Taste as if in the first field; keys it does not
    // handle reach QDialog.
    if (!Taste(nullptr, e))
        QDialog::keyPressEvent(e);
}

} // namespace core
