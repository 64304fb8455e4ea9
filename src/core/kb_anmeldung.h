// The login window: asks for a password and makes the operator it belongs to the logged-in
// operator of the main window (VAR_BEDNUMMER, VAR_PERSNAM, cZugriff).
//
// Start mode (lWechsel false): the fourth wrong password, Escape, or closing the window
// without success ends the program (lAnmeldESC set). Change mode (lWechsel true, the till's
// "Benutzerwechsel"): failures never end the program, Escape is consumed, and the previous
// operator stays in force, number, name and rights, until a login succeeds.
//
// The operators are the type-103 rows of the data module's tabVariable (KVARIABLE, open).
// User-interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace core {

class TAnForm : public QDialog {
    Q_OBJECT
public:
    explicit TAnForm(QWidget* parent = nullptr);

    int nZaehl = 1; // attempt counter, 1 at each showing
    bool lPassw = false; // some operator has a password
    bool lWechsel = false; // change mode; set before showing
    bool lZuOk = false; // the login succeeded

    // Runs the check of the typed password once (what Enter, F8 and "Weiter" do).
    void Pruefen();

    QLineEdit* Kennwort() const { return edKennwort_; }
    QCheckBox* ZentralOhneDaten() const { return cbZentral_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void reject() override;

private:
    QLineEdit* edDatum_ = nullptr;
    QLineEdit* edKennwort_ = nullptr;
    QPushButton* btWeiter_ = nullptr;
    QCheckBox* cbZentral_ = nullptr;
    QWidget* tastatur_ = nullptr;
    bool beendet_ = false; // the window is done (success, program end or change given up)

    void FormShow();
    void FormActivate();
    // Handles a key of the window; true when consumed.
    bool FormKeyDown(QKeyEvent* e);
    void Ende(int ergebnis);
};

// Record number of the logged-in operator's row in KVARIABLE; 0 when the login found no
// operator row (no operator has a password). The operators window recognises the logged-in
// operator by it.
std::uint32_t AngemeldeterBedienerSatz();

// The login in start mode, run modally through the message service. false: the program
// ends (Escape, or the fourth wrong password); lAnmeldESC of the main window is then set.
bool AnmeldungStart();
// The change of operator: true when another (or the same) operator logged in; false leaves
// the previous operator in force.
bool Benutzerwechsel();

} // namespace core
