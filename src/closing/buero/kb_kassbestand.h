// The balance window "Kassenbestand" (TKassBestand): opening and current balance of cash,
// cheques (EC card payments) and credit cards, recomputed by the cash balance rule
// (till/regeln/kas_bestand.h) each time the window becomes active.
//
// Shown modally from the till menu's entry "Kassenbestand" (right 8) through
// vdsys::messages().runDialog(window, "Kassenbestand"). Any key or "Schließen" closes it.
//
// User-interface thread only. Needs the data module with the day's BESTAND_ and GELDEA_ open
// and KVARDAT for the captions.
#pragma once

#include "till/regeln/kas_bestand.h"

#include <QDialog>
#include <array>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace closing {

class TKassBestand : public QDialog {
    Q_OBJECT
public:
    explicit TKassBestand(QWidget* parent = nullptr);

    // One group per tender: index 0 "Bar", 1 "Scheck", 2 "Karte".
    std::array<QGroupBox*, 3> gruppe {};
    std::array<QLineEdit*, 3> edAnfang {}; // "Anfangsbestand:"
    std::array<QLineEdit*, 3> edAktuell {}; // "Bestand aktuell:"
    QProgressBar* PBar = nullptr; // hidden except while the rule runs
    QPushButton* btSchliessen = nullptr;

    // Recomputes the current balances by the cash balance rule (with lPBar the progress shows
    // in PBar) and shows them. False, with a box, when the day's tables are not open or the
    // engine failed; the fields then show nothing.
    bool KassenbestandErmittlung(bool lPBar);

    // The balances as last computed.
    const till::KassenBestand& Bestand() const { return bestand_; }

    // The field text of an amount: "125,00 EUR" (two decimals, decimal comma, the currency).
    static QString Anzeige(std::int64_t cent, const QString& wkz);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormActivate();
    till::KassenBestand bestand_;
};

// Scales a cash-office window by the screen height against the main window's design height
// (VAR_SCALE); never below its own size.
void FensterSkalieren(QWidget* w);

// Shows the balance window modally (the menu entry "Kassenbestand").
void KassenbestandZeigen();

} // namespace closing
