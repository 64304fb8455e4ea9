// The dialog "Positionen wählen" of the till's "Storno": the lines of the receipt as a check
// list (cbPos), one entry per line in table order; a click on an entry toggles its mark.
// "Jetzt stornieren" (Button1) hands the marked entries to the given action and closes the
// dialog.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QListWidget;
class QPushButton;

namespace till {

class TEStornoWahl : public QDialog {
    Q_OBJECT
public:
    // eintraege: the list texts; stornieren gets the indexes of the marked entries, ascending.
    TEStornoWahl(const QStringList& eintraege, std::function<void(const std::vector<int>&)> stornieren,
        QWidget* parent = nullptr);

    QListWidget* cbPos = nullptr;
    QPushButton* Button1 = nullptr;

    // The indexes of the marked entries, ascending.
    std::vector<int> Markiert() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::function<void(const std::vector<int>&)> stornieren_;
};

} // namespace till
