// The price-list pick "Artikelpreisauswahl": a double click on the price field shows the
// ARTPREIS rows of the line's article (columns "PLI" and "Brutto-VK Euro"); double click or
// Enter takes the row's gross price, Escape closes without a choice.
//
// User-interface thread only. The dialog runs through the message service (runDialog with
// the name "TVKUeber"), so tests script it.
#pragma once

#include "till/regeln/kas_preis.h"

#include <QDialog>

class QTableView;

namespace xb {
class Table;
class TableModel;
}
namespace core {
class SpaltenTitel;
}

namespace till {

class TVKUeber : public QDialog {
    Q_OBJECT
public:
    // Shows the rows of preise (ARTPREIS, limited to the article arnr while the dialog
    // lives; the limit is removed when it is destroyed). The table must be open and outlive
    // the dialog.
    TVKUeber(xb::Table& preise, const QString& arnr, QWidget* parent = nullptr);
    ~TVKUeber() override;

    QTableView* Grid() const { return grid_; }
    int Zeilen() const;
    // Takes the grid's current row (the first when none is current) and accepts; nothing
    // when the article has no price rows.
    void Uebernehmen();
    // The gross price chosen; valid after the dialog was accepted.
    double GewaehlterPreis() const { return preis_; }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    xb::Table& preise_;
    xb::TableModel* modell_ = nullptr;
    core::SpaltenTitel* titel_ = nullptr;
    QTableView* grid_ = nullptr;
    double preis_ = 0;
};

// Double click on the price field: seeks the line's article and runs the pick over its price
// rows. A chosen price goes into VK and BASVK of the line; true when one was taken. An
// article that does not exist, or a table that cannot be opened, gives false at once.
bool PreislistenAuswahl(Preisfindung& preis, KassZeile& zeile);

} // namespace till
