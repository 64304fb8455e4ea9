// The two small dialogs that pay an invoice or a delivery note at the till:
//   TRechBez "Rechungen bezahlen"     an invoice number, its customer and amount; one receipt
//                                     line "Rechnung Nr. … bezahlt" (kind "Rechbez")
//   TLiefBez "Lieferschein bezahlen"  a delivery-note number, its customer and amount; every
//                                     item of the delivery note as a receipt line ("Liefbez")
// The till shows them (KassArtRechBezClick, KassArtLiefBezClick) and they call back into it
// (Tfokbkas::RechBezUebernehmen, LiefBezUebernehmen). The receipt is then paid and posted like
// any other; the posting settles the open item or marks the delivery note paid (kas_ordavia.h).
// Nothing is written into Ordavia's tables by the dialogs themselves.
//
// The source of invoices is the command-line parameter 7: "OP" the open items (RECHBUCH,
// lookup TRBUeber), else the written invoices (ABLDAT1, lookup TAblUeb). The delivery-note
// lookup is TLifUeb. A dialog's table is opened when it is shown and closed when it closes.
//
// User-interface thread only. Each dialog lives as long as the main window.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till {

class Tfokbkas;

class TRechBez : public QDialog {
    Q_OBJECT
public:
    explicit TRechBez(QWidget* parent = nullptr);

    QLineEdit* edRnr = nullptr;
    QLineEdit* edKunde = nullptr;
    QLineEdit* edBetrag = nullptr;
    QLineEdit* edRab = nullptr;
    QPushButton* btRechWaehl = nullptr;
    QPushButton* btOk = nullptr;

    // "Rechnung wählen": the invoice lookup; a chosen row fills number, customer and amount.
    void btRechWaehlClick();
    // Enter in the number field: the invoice sought; see kb_rechbez.cpp.
    void edRnrEnter();
    // "OK": checked, the receipt line written, the dialog closed.
    void btOkClick();
    // Parameter 7 is "OP": open items instead of written invoices.
    bool OffenePosten() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool manuell_ = false; // customer and amount typed by hand (variant 64)
    void Leeren();
    void HandEingabe(bool an);
};

class TLiefBez : public QDialog {
    Q_OBJECT
public:
    explicit TLiefBez(QWidget* parent = nullptr);

    QLineEdit* edRnr = nullptr;
    QLineEdit* edKunde = nullptr;
    QLineEdit* edBetrag = nullptr;
    QPushButton* btRechWaehl = nullptr;
    QPushButton* btOk = nullptr;

    void btRechWaehlClick();
    void edRnrEnter();
    void btOkClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Leeren();
    // Fills customer and amount from the delivery note that may be paid; false when none.
    bool Fuellen(double nr);
};

// The dialogs of the main window in force (created at the first use; null without main
// window or data module).
TRechBez* RechBez();
TLiefBez* LiefBez();

} // namespace till
