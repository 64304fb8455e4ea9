// The entry mask "Eingabe-Maske Variable Daten": one edit per code-list field shown in the
// grid it is opened from, for quick entry of new rows.
//
// Opened modally (through the message service, name "TVarEingabe") with the row just
// appended to the grid's table current. Its edits are bound to that table: what is typed is
// written into the current row when the focus moves on, when a further row is appended and
// when the mask closes with F8. Escape deletes the row appended for the mask (the current
// one) and closes; rows completed before stay. User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace xb {
class Table;
}

namespace core {

class TVarEingabe : public QDialog {
    Q_OBJECT
public:
    // The fields the mask can show, in this order.
    static const QStringList& Felder();

    // grid: the grid whose visible columns decide the fields; tabelle: its table, standing
    // on the appended row. Both outlive the mask.
    TVarEingabe(QTableView* grid, xb::Table& tabelle, QWidget* parent = nullptr);

    // Lays out the fields from the grid's columns and fills them from the current row.
    void Aufbauen();
    // Shows the mask modally; the grid's table holds the rows written.
    int Zeigen();

    QLabel* Label(const QString& feld) const;
    QLineEdit* Edit(const QString& feld) const;
    // The edits shown, in order.
    const std::vector<QLineEdit*>& Sichtbar() const { return sichtbar_; }
    // Writes the edits into the current row; false (with the box "Fehler" / "Ungültige
    // Eingabe", focus on the edit) when a number cannot be read or does not fit.
    bool Speichern();
    // Appends a further row (written edits first) and puts the focus on the first field.
    bool NeueZeile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTableView* grid_;
    xb::Table& tabelle_;
    std::vector<QLabel*> labels_;
    std::vector<QLineEdit*> edits_;
    std::vector<QLineEdit*> sichtbar_;
    std::uint32_t angehaengt_ = 0; // the row appended for the mask
    bool Taste(QLineEdit* edit, QKeyEvent* e);
    void Lesen();
    void FokusAuf(std::size_t i);
};

} // namespace core
