// The operators window: the operators (KVARIABLE rows of type 103) in a grid with their
// name and number, the password of each (set by a double click, never shown), and the
// rights check list of the current operator.
//
// Rights are saved explicitly: when the window leaves an operator row (another row becomes
// current, the window closes), on "Speichern" and when the check list loses the focus; and
// only for the row the check list was loaded for. A row whose rights did not change is not
// written. Saving the rights of the logged-in operator's row (recognised by its record
// number) replaces the main window's rights string at once.
//
// While open the window filters the data module's tabVariable on type 103 and makes 103 the
// current code-list type. User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>

class QListWidget;
class QPushButton;
class QTableView;

namespace xb {
class TableModel;
}

namespace core {

// The rows of the rights check list; position i (from 1) is right number i.
const QStringList& RechteListe();
// The rights string of the check states (a blank granted, "N" denied), one per row.
QString RechteText(const QList<bool>& erlaubt);

class TBenutzer : public QDialog {
    Q_OBJECT
public:
    explicit TBenutzer(QWidget* parent = nullptr);
    ~TBenutzer() override;

    // Stores the check list into the row it was loaded for (nothing when none was loaded).
    // False when the row could not be written (a box said why; the check list is kept).
    bool RechteSpeichern();
    // Asks for a new password of the current row and stores it (an empty one removes it).
    void KennwortAendern();

    QTableView* Grid() const { return grid_; }
    QListWidget* Rechte() const { return clbRechte_; }
    QPushButton* RechteBearbeiten() const { return btRechte_; }
    QPushButton* Speichern() const { return btSpeichern_; }
    // Record number the check list was loaded for; 0 when none.
    std::uint32_t GeladenFuer() const { return geladenFuer_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    QTableView* grid_ = nullptr;
    xb::TableModel* modell_ = nullptr;
    QListWidget* clbRechte_ = nullptr;
    QPushButton* btRechte_ = nullptr;
    QPushButton* btSpeichern_ = nullptr;
    std::uint32_t geladenFuer_ = 0;
    bool offen_ = false;
    bool menueAktivVorher_ = true;

    void FormShow();
    void FormClose();
    void ZeileGewechselt(int zeile);
    void RechteLaden();
    void NeueZeile();
    void ZeigeRechte(bool zeigen);
};

// Opens the operators window modally through the message service.
void BenutzerZeigen();

} // namespace core
