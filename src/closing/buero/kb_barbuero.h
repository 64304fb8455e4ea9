// The cash office's money windows: the payout "Barausgabe" (TBarAusgabe) and the cash
// correction "Kassenkorrektur" (TEAUBarGeld: withdrawal, deposit, or a transfer of cash into
// the cheque or card stock). Each shows the current cash balance by the cash balance rule
// (till/regeln/kas_bestand.h), takes the amount once when the button is pressed, prints the cash
// office's print-out, posts through the posting engine (TSE-signed there), ends the document
// with the TSE block, opens the drawer and closes.
//
// An amount that is empty, no number, 0 or less, with more than two decimals or above the
// till's largest amount is refused with "Korrektur" / "Sie müssen einen gültigen Betrag
// eingeben!": nothing is printed or posted and the drawer stays shut.
//
// Shown modally from the till menu ("Bar-Ausgabe", right 9; "Korrektur" for cash, right 10)
// through vdsys::messages().runDialog. User-interface thread only; needs the data module with
// the day's journal open, KVARDAT, FKONTEN (payout) and the till's services.
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace closing {

class TBarAusgabe : public QDialog {
    Q_OBJECT
public:
    explicit TBarAusgabe(QWidget* parent = nullptr);

    QLineEdit* edBestand = nullptr; // "Bestand:", read-only
    QLineEdit* edAusBetrag = nullptr; // "Ausgabe:"
    QComboBox* edGrund = nullptr; // "Grund:", the payout accounts' texts or free text
    QWidget* tkEingabe = nullptr; // keypad, shown with numeingabe on
    QPushButton* btBarausgabe = nullptr;

    // The reasons offered: every OTEXT of FKONTEN other than "Bar", "Karte", "Scheck",
    // "RECHNUNG" and "KASSENDIFFERENZ" (any case), each once, in the table's order.
    void GruendeFuellen();
    // "Barausgabe durchführen". True when the payout was posted (the window is then closed).
    bool btBarausgabeClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormActivate();
};

class TEAUBarGeld : public QDialog {
    Q_OBJECT
public:
    explicit TEAUBarGeld(QWidget* parent = nullptr);

    enum Vorgang { Entnahme = 0, Einlage = 1, Umbuchung = 2 };

    QGroupBox* rgVorgang = nullptr; // "Vorgang"
    QRadioButton* rbVorgang[3] {}; // "Entnahme", "Einlage", "Umbuchung"
    QGroupBox* rgUmbZArt = nullptr; // "Umbuchen in...", only for a transfer
    QRadioButton* rbUmbZArt[2] {}; // cheque text (or "Scheck"), card text (or "Kreditkarte")
    QWidget* pnBetrag = nullptr; // the amount block
    QLineEdit* edBestand = nullptr;
    QLineEdit* edAusBetrag = nullptr; // "Betrag:"
    QWidget* tkEingabe = nullptr;
    QPushButton* btBarKorr = nullptr; // "Bargeld jetzt korrigieren"

    // The operation chosen (-1 none) and the transfer's target (-1 none, 0 cheque, 1 card).
    int GewaehlterVorgang() const;
    int GewaehltesZiel() const;
    // "Bargeld jetzt korrigieren". True when everything was posted (the window is closed).
    bool btBarKorrClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FormActivate();
    void VorgangGewaehlt();
    void ZielGewaehlt();
    void BetragZeigen();
    bool Umbuchen(double betrag, int ziel);
    QButtonGroup* vorgaenge_ = nullptr;
    QButtonGroup* ziele_ = nullptr;
};

// The menu entries "Bar-Ausgabe" and "Korrektur" for cash.
void BarAusgabeZeigen();
void BarKorrekturZeigen();

} // namespace closing
