// The closing dialog "Vergleich zwischen Soll- und Istbestand" (TSollIst): the cashier types
// the counted cash, sees the current book balances of cash, credit cards and EC (cheque)
// slips, and presses "Kassenabschluß jetzt durchführen", which runs the daily closing
// (tagesabschluss.h).
//
// The button checks, in this order, before anything is written: the day holds records (POS_
// or GELDEA_), the counted cash is a number of 0 or more (rounded by RundeBetrag), and when it
// differs from the book cash recomputed by the cash balance rule the cashier confirms it in
// TAbfrageForm. The amount is taken once, when the button is pressed. The dialog closes after
// each press, whatever the outcome.
//
// A closing that an interruption left unfinished (its progress record exists) is finished by
// the button with the counted cash it was begun with; the dialog says so.
//
// One instance for the program's life (a child of the main window), shown modally by
// SollIstZeigen in the world it is handed (abschluss_umfeld.h). User-interface thread only;
// needs the world's data module with the day's journal open and its till's services.
#pragma once

#include "closing/abschluss/abschluss_umfeld.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace closing {

class TSollIst : public QDialog {
    Q_OBJECT
public:
    explicit TSollIst(QWidget* parent = nullptr);

    // The cash point closing built as a correction of the stored closing nKorrRec of
    // DSFV_AB.DBF (set by the archive selection); the closing sets it to false.
    bool lKorr = false;
    std::uint32_t nKorrRec = 0;
    // Correction: the access code was asked already; the old closing to delete before sending.
    bool lKennwortGeprueft = false;
    QString cKorrLoeschId;

    QLineEdit* edBarDm = nullptr; // "Gezählter Bestand Bargeld"
    QLineEdit* edSBBAR = nullptr; // "Aktueller Bestand Bargeld"
    QLineEdit* edSBKREDIT = nullptr; // "Akt. Bestand Kreditkarten"
    QLineEdit* edSBSCHECK = nullptr; // "Aktueller Bestand EC"
    QPushButton* btAbschluss = nullptr; // "Kassenabschluß jetzt durchführen"
    QLabel* labHinweis = nullptr; // "Verarbeitung läuft!"
    QLabel* labOffen = nullptr; // an interrupted closing waits to be finished
    QLabel* labPBar = nullptr; // "Akt. Vorgang"
    QProgressBar* PBar = nullptr;
    QLabel* labGesamt = nullptr; // "Gesamt"
    QProgressBar* GPBar = nullptr; // 0 to 8
    QWidget* tkEingabe = nullptr;

    // Called when a closing has finished, except in the copy-folder mode (the checklist ticks
    // its mark there). May be empty.
    std::function<void()> nachAbschluss;
    // The last press of the button finished a closing.
    bool lFertig = false;

    // "Kassenabschluß jetzt durchführen". True when the closing finished (the day is archived
    // and the new day open).
    bool btAbschlussClick();

    // Builds, sends and records the cash point closing of the open day (or, with lKorr, of the
    // archived day opened by the archive selection); true when the service accepted it.
    bool ErstelleAbschluss(const QString& cKenn);

    // Recomputes the balances and shows them (on activation).
    void BestandZeigen();

    // The world the dialog and its closing work in (SollIstZeigen sets it for its run; the
    // program's by default). u must outlive its use.
    void SetzUmfeld(const AbschlussUmfeld& u) { umfeld_ = &u; }
    const AbschlussUmfeld& Umfeld() const { return *umfeld_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormActivate();
    void Laeuft(bool ja);

    const AbschlussUmfeld* umfeld_ = &ProgrammAbschlussUmfeld();
};

// Shows the one instance modally in the world u (the window's run and its closing work in it);
// nachAbschluss is called when a closing finished (not in the copy-folder mode). True when a
// closing finished. False without main window or without a data module in u.
bool SollIstZeigen(const AbschlussUmfeld& u, std::function<void()> nachAbschluss);

// The one instance (created at the first call; null without main window).
TSollIst* SollIst();

} // namespace closing
