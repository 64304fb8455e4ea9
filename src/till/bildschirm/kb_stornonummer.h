// The dialog of the till's "Bon Storno" (caption "Wählen Sie bitte die Belegnummer des zu
// stornierenden Belegs aus."): the label "Belegnr.:", the combo box edBeleg with the receipts
// that may be cancelled, newest first (a number may also be typed), the button btStorno
// "Bon-Storno durchführen" and the progress bar PBar, shown while the list is filled.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace xb {
class Table;
}

namespace till {

class TStornoNummerEingabe : public QDialog {
    Q_OBJECT
public:
    // stornieren runs the storno of the number typed or chosen; the dialog closes afterwards.
    explicit TStornoNummerEingabe(
        std::function<void(const QString& nummer)> stornieren, QWidget* parent = nullptr);

    QComboBox* edBeleg = nullptr;
    QPushButton* btStorno = nullptr;
    QProgressBar* PBar = nullptr;

    // Fills edBeleg from the journal (POS_).
    void ListeFuellen(xb::Table& pos, const QDate& heute);
    void btStornoClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::function<void(const QString&)> stornieren_;
};

// The receipts of POS_ the storno dialog offers, newest first: the journal walked backwards
// from its last row, each receipt looked at once, on the first of its rows met, and offered
// when that row has no link (SBELEGNR 0), is of today (DAT) and of a receipt kind ("Bon",
// "Rechnung", "Rechbez", "Liefersch", "Liefbez", "LKRechnung"; never a drawer opening).
// fortschritt, when given, is told each row with the row count.
QStringList StornierbareBelege(
    xb::Table& pos, const QDate& heute, const std::function<void(int zeile, int von)>& fortschritt = {});

// True for the receipt kinds a storno takes.
bool IstBelegArt(const QString& art);

} // namespace till
