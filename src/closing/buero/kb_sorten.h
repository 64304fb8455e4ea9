// The denomination count "Sortenzählung" (TSortenZaehlen): the cashier counts the notes and
// coins of the drawer denomination by denomination; "OK" prints the count (print code
// "SORTEN" with the main currency) and closes, "Abbrechen" closes without printing. The
// count lives only in the temporary count table _SORTEN.DBF (SortenTable) and on paper.
//
// Activation recreates the count table and fills one row (SORTE, MENGE 0) per denomination
// row (code-list type 100) of the main currency KVARDAT wkz1, in key order. Enter in the grid
// posts the row and, when its count is above 0, moves to the next row. With KVARDAT
// numeingabe on a numeric keypad types into the count of the current row.
//
// Shown modally through vdsys::messages().runDialog(window, "Sortenzählung").
// User-interface thread only; needs the data module, the code lists and the till's services.
#pragma once

#include <QDialog>

class QPushButton;
class QTableView;
class QWidget;

namespace xb {
class TableModel;
}

namespace closing {

class TSortenZaehlen : public QDialog {
    Q_OBJECT
public:
    explicit TSortenZaehlen(QWidget* parent = nullptr);
    ~TSortenZaehlen() override;

    QTableView* dbgSorten = nullptr; // columns "Sorte" (read-only) and "Anzahl"
    QPushButton* btWkz1 = nullptr; // hidden currency choice: wkz1
    QPushButton* btWkz2 = nullptr; // wkz2, never shown
    QWidget* tkEingabe = nullptr; // numeric keypad, shown with numeingabe on
    QPushButton* btOk = nullptr;
    QPushButton* btAbbrechen = nullptr;

    // Recreates and fills the count table for the currency; false (after the message of
    // the table routine) when the table could not be created.
    bool SortenFuellen(const QString& wkz);
    // The count of the grid's current row set to n (posted).
    void SetzAnzahl(int zeile, double n);
    // Enter in the grid: posts the row, moves on when its count is above 0.
    void EnterImGrid();
    // "OK": prints the count and closes; false when the print failed (the print reported it),
    // the window then stays open.
    bool btOkClick();
    // The counted total in cents (sum of SORTE x MENGE).
    std::int64_t Summe() const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormActivate();
    void Taste(int ziffer); // keypad: 0..9, -1 clears
    xb::TableModel* modell_ = nullptr;
    QString wkz1_;
};

// Shows the count window modally.
void SortenZaehlenZeigen();

} // namespace closing
