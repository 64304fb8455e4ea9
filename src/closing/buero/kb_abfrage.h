// The yes/no question of the closing and the archive selection (TAbfrageForm): a borderless
// window centred on the main window, the question in white bold letters on blue, "Ja" on the
// left and "Nein" on the right (Escape and closing the window count as "Nein").
//
// "Ja" sets the main window's lAbfrageJa to true, "Nein" to false; the caller reads it after
// the modal run. Abfrage() does all of it and resets lAbfrageJa before the question, so an
// answer of an earlier question never counts for this one.
//
// Shown modally through vdsys::messages().runDialog(form, "Abfrage"). User-interface thread
// only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace closing {

class TAbfrageForm : public QDialog {
    Q_OBJECT
public:
    explicit TAbfrageForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // the question
    QPushButton* btJa = nullptr;
    QPushButton* btNein = nullptr;

    void btJaClick();
    void btNeinClick();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override; // Escape, the window closed
};

// Asks the question: lAbfrageJa := false, the text into Label1, the form modally, then
// lAbfrageJa (true only after "Ja"). Without a main window false.
bool Abfrage(const QString& frage);

} // namespace closing
