/*
 * Shows the price-list rows of one article from ARTPREIS and keeps the gross price of the row
 * chosen. The constructor narrows the caller's table to the article with tag ARNRPLI and a scope,
 * loads all rows into the model at once and puts column titles over it. The destructor removes the
 * scope again. Uebernehmen finds the chosen row's record in the table by its record number and
 * keeps its rounded BVK. PreislistenAuswahl links the dialog to a receipt line.
 */
#include "till/bildschirm/kb_vkueber.h"

#include "core/kb_geld.h"
#include "core/kb_spaltentitel.h"
#include "system/message_service.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace till {

TVKUeber::TVKUeber(xb::Table& preise, const QString& arnr, QWidget* parent)
    : QDialog(parent)
    , preise_(preise)
{
    setObjectName(QStringLiteral("TVKUeber"));
    setWindowTitle(QStringLiteral("Artikelpreisauswahl"));
    // The article number is made into a 20-wide key. With the same key as start and end, the scope
    // takes only this article's rows.
    const QString key = SchluesselText(arnr.trimmed(), 20);
    preise_.setTag(QStringLiteral("ARNRPLI"));
    preise_.setScope(key, key);
    preise_.first();
    modell_ = new xb::TableModel(preise_, { QStringLiteral("PLIST"), QStringLiteral("BVK") }, this);
    // All rows are fetched now, so rowCount is complete from the start and Zeilen gives the full
    // count.
    while (modell_->canFetchMore({}))
        modell_->fetchMore({});
    titel_
        = new core::SpaltenTitel(modell_, { QStringLiteral("PLI"), QStringLiteral("Brutto-VK Euro") }, this);
    grid_ = new QTableView(this);
    grid_->setModel(titel_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->installEventFilter(this);
    // The first row is made current, so Enter without a click takes it.
    if (titel_->rowCount() > 0)
        grid_->setCurrentIndex(titel_->index(0, 0));
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        grid_->setCurrentIndex(i);
        Uebernehmen();
    });
    auto* l = new QVBoxLayout(this);
    l->addWidget(grid_);
    resize(320, 240);
}

TVKUeber::~TVKUeber()
{
    // Lifts the article scope from the table the caller owns; without this, the next user of the
    // table would see only this article's rows.
    preise_.clearScope();
}

int TVKUeber::Zeilen() const
{
    return titel_->rowCount();
}

void TVKUeber::Uebernehmen()
{
    if (Zeilen() == 0)
        return;
    // With no current index, the first row is taken.
    const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : 0;
    const std::uint32_t recno = modell_->recnoAt(row);
    // Record 0 or a failed goTo leaves the dialog open and takes no price.
    if (recno == 0 || !preise_.goTo(recno))
        return;
    preis_ = core::RundeBetrag(preise_.asNumber(QStringLiteral("BVK")));
    accept();
}

bool TVKUeber::eventFilter(QObject* obj, QEvent* ev)
{
    // Only keys on the grid are handled. Enter takes the row and Escape rejects; both are consumed
    // so the view does not act on them too.
    if (obj == grid_ && ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Uebernehmen();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

bool PreislistenAuswahl(Preisfindung& preis, KassZeile& zeile)
{
    xb::Table& preise = *preis.Tabellen().artPreis;
    // ArtikelSuchen positions the article table on the line's ISBN, and the ARNR read next comes
    // from that row, so the order of these calls matters.
    if (!preis.ArtikelSuchen(zeile.ISBN) || !Preisfindung::Offen(preise))
        return false;
    const QString arnr = FeldText(*preis.Tabellen().artikel, "ARNR");
    TVKUeber dlg(preise, arnr);
    // Any result but Accepted, such as Escape, leaves the line unchanged.
    if (vdsys::messages().runDialog(dlg, QStringLiteral("TVKUeber")) != QDialog::Accepted)
        return false;
    // Both the price and the base price become the chosen gross price.
    zeile.VK = dlg.GewaehlterPreis();
    zeile.BASVK = dlg.GewaehlterPreis();
    return true;
}

} // namespace till
