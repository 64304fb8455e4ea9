/*
 * Implements the F5 pick list over the shared code table VariTable. ZeigeF5Info checks that the
 * main window and data module exist, opens VariTable if needed, builds a TInfoF5 for the main
 * window's VARI_ACT and places it with F5Platz. The constructor scopes VariTable to the type,
 * wraps all thirteen code columns in a TableModel and a SpaltenTitel, loads every row and shows
 * only the layout's columns. Uebernehmen sends the chosen key to the form target, the till
 * callback or tabArtikel. Freigeben runs once, on close or destruction, and gives VariTable back
 * without scope or filter.
 */
#include "core/kb_infof5.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_spaltentitel.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table_model.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace core {
namespace {

std::function<void(const QString&)>& kasseZiel()
{
    // The till callback is held for the whole program; it is empty until SetzF5Kasse, and each
    // call to SetzF5Kasse replaces it.
    static std::function<void(const QString&)> f;
    return f;
}

const QStringList& alleSpalten()
{
    // These thirteen fields, in this order, are the model's columns; indexOf on this list is the
    // column number used for hiding, widths and the current cell.
    static const QStringList s = { "KZN", "KZC", "BEZEICH", "BEZEICH2", "BEZEICH3", "WERT1", "WERT2", "WERT3",
        "WERT4", "WERT5", "WERT6", "WERT7", "LOG1" };
    return s;
}

// The article field a type's key goes to.
QString zielFeld(int typ)
{
    switch (typ) {
    case 6:
        return QStringLiteral("MWKZ");
    case 7:
        return QStringLiteral("ME");
    case 8:
        return QStringLiteral("PP");
    case 9:
        return QStringLiteral("GRU");
    // Any other type gives an empty field name, which stops the write into tabArtikel in
    // Uebernehmen.
    default:
        return QString();
    }
}

} // namespace

void SetzF5Kasse(std::function<void(const QString& kzc)> kasse)
{
    kasseZiel() = std::move(kasse);
}

F5Layout F5LayoutVon(int typ)
{
    // Each layout holds the window width, the grid width, and then its columns as field, least
    // width and title. Every field named must be in alleSpalten, since its indexOf is used as an
    // index. For type 7, window 282 minus grid 254 leaves 28, the margin kept in the constructor.
    switch (typ) {
    case 6:
        return { 558, 530,
            { { "KZC", 40, "MKZ" }, { "BEZEICH", 120, "Bezeichnung" }, { "WERT1", 52, "MwSt-%" },
                { "WERT2", 60, "IL - ID" }, { "WERT3", 46, "SKZ" }, { "WERT4", 60, "IL + ID" },
                { "WERT5", 60, "AL + ID" }, { "WERT6", 60, "AL - ID" } } };
    case 7:
        return { 282, 254, { { "KZC", 30, "ME" }, { "BEZEICH", 200, "Mengeneinheit" } } };
    case 8:
        return { 282, 254, { { "KZN", 30, "PKZ" }, { "BEZEICH", 200, "Preis per" } } };
    case 9:
        return { 484, 456,
            { { "KZC", 40, "WGR" }, { "BEZEICH", 300, "Warengruppe" }, { "WERT4", 30, "MwSt" },
                { "WERT5", 60, "ID-Nr." } } };
    default:
        return {};
    }
}

TInfoF5::TInfoF5(int typ, F5Ziel ziel, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , typ_(typ)
    , ziel_(std::move(ziel))
{
    setObjectName(QStringLiteral("InfoF5"));
    setWindowTitle(QStringLiteral("InfoAnzeige"));
    // Closing deletes the window. closeEvent has already run Freigeben, so the destructor's call
    // finds freigegeben_ set and does nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    TdmKasse& dm = *dmKasse();
    xb::Table& vari = dm.VariTable;
    // The list shows the rows of the type in key order.
    SetzVarScope(typ_, dm.tabVariable, vari);
    // The model exposes all thirteen columns. The titles start as the field names, and the layout
    // replaces the titles of its own columns before SpaltenTitel wraps the model with them.
    quelle_ = new xb::TableModel(vari, alleSpalten(), this);
    QStringList titel = alleSpalten();
    const F5Layout layout = F5LayoutVon(typ_);
    for (const F5Spalte& s : layout.spalten)
        titel[alleSpalten().indexOf(QString::fromLatin1(s.feld))] = QString::fromUtf8(s.titel);
    titel_ = new SpaltenTitel(quelle_, titel, this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grdInfo"));
    grid->setModel(titel_);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // Every column is hidden first and only the layout's columns are shown again; a type without a
    // layout shows BEZEICH alone.
    for (int c = 0; c < alleSpalten().size(); ++c)
        grid->setColumnHidden(c, true);
    if (layout.spalten.empty())
        grid->setColumnHidden(alleSpalten().indexOf(QStringLiteral("BEZEICH")), false);
    for (const F5Spalte& s : layout.spalten)
        grid->setColumnHidden(alleSpalten().indexOf(QString::fromLatin1(s.feld)), false);
    // The filter lets Enter and Escape reach eventFilter before the grid handles them.
    grid->installEventFilter(this);
    connect(grid, &QTableView::doubleClicked, this, [this] { Uebernehmen(); });
    auto* l = new QVBoxLayout(this);
    l->addWidget(grid);
    // All rows are fetched now, so Zeilen counts every row and resizeColumnToContents measures
    // every value.
    while (quelle_->canFetchMore({}))
        quelle_->fetchMore({});
    FormUebersetzen(this);
    // A title or a value wider than its column widens the column, and the grid and the window
    // widen with their columns: nothing shown is cut (the layout's widths are the least).
    int spalten = 0;
    for (int c = 0; c < alleSpalten().size(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        grid->resizeColumnToContents(c); // as wide as its title and its widest value
        int breite = grid->columnWidth(c);
        for (const F5Spalte& s : layout.spalten)
            if (alleSpalten().indexOf(QString::fromLatin1(s.feld)) == c)
                breite = std::max(breite, s.breite);
        grid->setColumnWidth(c, breite);
        spalten += breite;
    }
    // A type without a layout gets 254 and 282, the widths of types 7 and 8.
    const int gridVorgabe = layout.gridBreite > 0 ? layout.gridBreite : 254;
    const int fensterVorgabe = layout.fensterBreite > 0 ? layout.fensterBreite : 282;
    // For type 7, say the columns total 230 and the frames and scroll bar add 2 + 16: 248 is less
    // than 254, so the grid stays 254 and the window 282. With columns totalling 300 the grid is
    // 318 and the window 346.
    const int gridBreite = std::max(
        gridVorgabe, spalten + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width());
    // The heights are fixed: 156 for the grid and 210 for the window.
    grid->setFixedSize(gridBreite, 156);
    setFixedSize(gridBreite + (fensterVorgabe - gridVorgabe), 210);
    if (Zeilen() > 0)
        WaehleZeile(0);
}

TInfoF5::~TInfoF5()
{
    // The destructor also covers a list destroyed without a close event.
    Freigeben();
}

int TInfoF5::Zeilen() const
{
    return quelle_ ? quelle_->rowCount() : 0;
}

void TInfoF5::WaehleZeile(int n)
{
    if (n < 0 || n >= Zeilen())
        return;
    // The current cell goes into BEZEICH, which every layout and the empty layout show, so it is
    // never in a hidden column.
    const int spalte = alleSpalten().indexOf(QStringLiteral("BEZEICH"));
    grid->setCurrentIndex(titel_->index(n, spalte));
    grid->selectRow(n);
}

bool TInfoF5::Uebernehmen()
{
    const QModelIndex i = grid->currentIndex();
    TdmKasse* dm = dmKasse();
    Tfokbhau* h = fokbhau();
    if (!i.isValid() || !dm || !h)
        return false;
    xb::Table& vari = dm->VariTable;
    // The grid row is mapped to its record number; when the table cannot go there, nothing is
    // written and the list stays open.
    if (!vari.goTo(quelle_->recnoAt(i.row())))
        return false;
    const QString kzc = vari.asString(QStringLiteral("KZC")).trimmed();
    // The int cast drops the decimals of the numeric key: 12.00 becomes "12", and 3.7 would become
    // 3.
    const int kzn = int(vari.asNumber(QStringLiteral("KZN")));
    const QString feld = zielFeld(typ_);
    const QString wert = typ_ == 8 ? QString::number(kzn) : kzc;
    // The active form name is compared without regard to case, so "art" counts as "Art".
    const bool artikelForm = h->cFormActive.compare(QLatin1String("Art"), Qt::CaseInsensitive) == 0
        || h->cFormActive.compare(QLatin1String("ArtErfassung"), Qt::CaseInsensitive) == 0;
    try {
        // With no till callback set, a goods group chosen here writes nothing, yet the list still
        // closes and the result is true.
        if (typ_ == 9 && !artikelForm) {
            if (kasseZiel())
                kasseZiel()(kzc);
        } else if (ziel_) {
            ziel_(feld, wert);
        } else if (!feld.isEmpty() && dm->tabArtikel.active() && !dm->tabArtikel.isEmpty()) {
            xb::Table& a = dm->tabArtikel;
            xb::EditGuard g(a, xb::EditGuard::Mode::Edit); // or the edit the window is in
            if (typ_ == 8)
                a.setNumber(feld, kzn);
            else
                a.setString(feld, kzc);
            // fertig ends the guarded edit; when a set throws it is not reached, and the guard's
            // destructor deals with the edit.
            g.fertig();
        }
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("InfoAnzeige"), FehlerText(e));
    }
    close();
    return true;
}

bool TInfoF5::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter take the row over; returning true keeps
        // the key from the grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Uebernehmen();
            return true;
        }
        if (key == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TInfoF5::closeEvent(QCloseEvent* e)
{
    Freigeben();
    e->accept();
}

void TInfoF5::Freigeben()
{
    // The flag is set before any work, so the second call from the destructor after a close does
    // nothing.
    if (freigegeben_)
        return;
    freigegeben_ = true;
    // The grid drops the model first, so it no longer shows VariTable while its scope and filter
    // are cleared.
    if (grid)
        grid->setModel(nullptr);
    TdmKasse* dm = dmKasse();
    if (!dm)
        return;
    // The code list goes back without scope and filter, as the other windows expect it.
    xb::Table& vari = dm->VariTable;
    // Table errors here are swallowed, so closing and destruction always go on.
    try {
        OeffneTabellen({ &vari }, false);
        vari.clearScope();
        vari.setFilter(QString());
        vari.setFiltered(false);
        OeffneTabellen({ &vari }, true);
    } catch (const xb::XBaseError&) {
    }
}

QPoint F5Platz(const QRect& form, const QSize& liste, const QRect& schirm, const QRect& hauptfenster,
    const QRect& felder)
{
    // An invalid screen rectangle, as when no screen was found, goes straight to centring on the
    // main window.
    if (schirm.isValid()) {
        // These clamps keep the list within the screen. For a screen from 0 to 767 high and a list
        // 210 high, a form top of 700 becomes 558. The max keeps the range valid when the list is
        // taller than the screen.
        const auto oben = [&](const QRect& r) {
            return std::clamp(
                r.top(), schirm.top(), std::max(schirm.top(), schirm.bottom() + 1 - liste.height()));
        };
        const auto links = [&](const QRect& r) {
            return std::clamp(
                r.left(), schirm.left(), std::max(schirm.left(), schirm.right() + 1 - liste.width()));
        };
        if (form.isValid()) {
            const QPoint kandidaten[] = {
                { form.right() + 1, oben(form) }, // right of the form
                { form.left() - liste.width(), oben(form) }, // left of it
                { links(form), form.bottom() + 1 }, // below it
                { links(form), form.top() - liste.height() }, // above it
            };
            // The first candidate that lies wholly on the screen wins, in the order right, left,
            // below, above.
            for (const QPoint& p : kandidaten)
                if (schirm.contains(QRect(p, liste)))
                    return p;
        }
        // The entry fields' candidates are tried in a different order: below first.
        if (felder.isValid()) {
            const QPoint kandidaten[] = {
                { links(felder), felder.bottom() + 1 }, // below the entry fields
                { felder.right() + 1, oben(felder) }, // right of them
                { felder.left() - liste.width(), oben(felder) }, // left of them
                { links(felder), felder.top() - liste.height() }, // above them
            };
            for (const QPoint& p : kandidaten)
                if (schirm.contains(QRect(p, liste)))
                    return p;
        }
    }
    // For a main window at 0,0 of 1000 by 800 the centre is (499,399); a list of 282 by 210 then
    // goes to (358,294).
    return hauptfenster.center() - QPoint(liste.width() / 2, liste.height() / 2);
}

TInfoF5* ZeigeF5Info(QWidget* form, F5Ziel ziel)
{
    Tfokbhau* h = fokbhau();
    TdmKasse* dm = dmKasse();
    if (!h || !dm)
        return nullptr;
    // A VariTable that is closed and cannot be opened gives null, and no window is created.
    if (!dm->VariTable.active() && !OeffneTabellen({ &dm->VariTable }, true))
        return nullptr;
    auto* liste = new TInfoF5(h->VARI_ACT, std::move(ziel), h);
    QScreen* schirm = h->screen();
    // Without a screen, the invalid rectangle makes F5Platz centre the list on the main window.
    const QRect platz = schirm ? schirm->availableGeometry() : QRect();
    QRect formRect;
    // A form that is absent or hidden leaves formRect invalid, so F5Platz skips the form's
    // candidates.
    if (form && form->isVisible())
        formRect = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
    QRect felder; // the form's visible entry fields, on the screen
    // Only line edits visible in the form's own top-level window are united; an empty QRect joined
    // with another rectangle gives that rectangle.
    if (form && form->isVisible())
        for (const QLineEdit* e : form->findChildren<QLineEdit*>())
            if (e->isVisibleTo(form) && e->window() == form->window())
                felder |= QRect(e->mapToGlobal(QPoint(0, 0)), e->size());
    liste->move(
        F5Platz(formRect, liste->frameSize().expandedTo(liste->size()), platz, h->frameGeometry(), felder));
    liste->show();
    liste->raise();
    liste->activateWindow();
    // The grid gets focus so that Enter and Escape reach its event filter at once.
    liste->grid->setFocus(Qt::OtherFocusReason);
    return liste;
}

} // namespace core
