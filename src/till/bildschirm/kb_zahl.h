// The payment dialog "Zahlungsvorgang" (Tfokbzahl) and the change dialog "Rückgabe -
// Zahlungsart auswählen" (TfokbRZArt), and the payment service that runs them.
//
// TOTAL of the till screen (Tfokbkas::TOTAL1Click) hands a positive total to Bezahlen, which
// shows the dialog modally through vdsys::messages().runDialog(dialog, "Zahlungsvorgang"); a
// negative total goes to ZahlVerarb(0, total), which pays it back in cash without showing the
// dialog. The cashier enters tenders (cash, card, EC through the card terminal, voucher,
// discount) into the tender record of zahlung.dbf (kas_zahlsatz.h) until nothing is due; the
// dialog then finishes the receipt in this order: change, customer display, drawer, "FUSS",
// posting "Kassieren", "FUSSTSE", the till made ready for the next receipt, the second copy of
// a receipt that sold a voucher. Cancelling empties the tender record, removes the
// value-reduction lines and hands the receipt back to the till.
//
// The dialog reaches the posting, printing, display, drawer and card terminal through
// kasDienste() and the till screen through fokbkas(); the card terminal's progress is asked
// of the terminal service (TerminalDienst::Ergebnis, Lebenszeichen).
//
// States: waiting for a tender; waiting for the card terminal (amount panel disabled, red panel
// shown, tender buttons disabled); finishing (amount panel disabled); closed.
//
// User-interface thread only.
#pragma once

#include "till/kas_dienste.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class Tfokbkas;

// The time without any sign of life from the card terminal after which the cashier is asked
// whether to keep waiting, measured on the program's clock.
inline constexpr int kTerminalStilleMs = 120000;

// The change dialog: "Gutschein" (top) or "Bar" (below).
class TfokbRZArt : public QDialog {
    Q_OBJECT
public:
    explicit TfokbRZArt(QWidget* parent = nullptr);

    QPushButton* paGut = nullptr;
    QPushButton* paBar = nullptr;
    // The chosen change tender index: 0 "Bar" or 3 "Gutschein". Closing the dialog otherwise
    // keeps what was preset.
    int nRueckIdx = 0;

    void btBarClick();
    void btGutClick();
};

class Tfokbzahl : public QDialog {
    Q_OBJECT
public:
    explicit Tfokbzahl(QWidget* parent = nullptr);
    ~Tfokbzahl() override;

    // ---- controls
    QWidget* paTotal = nullptr;
    QLabel* laTotal = nullptr; // the amount still due, two decimals
    QWidget* paEin = nullptr;
    QLineEdit* edGegeben = nullptr;
    QPushButton* btSetGeld = nullptr;
    QWidget* tkEingabe = nullptr; // numeric keypad, shown with KVARDAT numeingabe
    QPushButton* btBar = nullptr;
    QPushButton* btKredit = nullptr;
    QPushButton* btEc = nullptr;
    QPushButton* btGut = nullptr;
    QPushButton* btRab = nullptr;
    QPushButton* btAbort = nullptr;
    QLabel* paECZahl = nullptr; // "EC-ZAHLUNG, BITTE WARTEN...", shown while the terminal works
    TfokbRZArt* rzArt = nullptr; // the change dialog

    // ---- state
    bool lCreate = true; // until the first showing has laid out the dialog
    double nGesWert = 0; // the receipt total when the dialog was shown
    double nGesZahl = 0; // sum of the amounts taken in this dialog, discounts included

    // A payment of the total begins: laTotal := the total less the tenders the tender record
    // already holds (a receipt taken up after an interruption), the amount field emptied.
    void Vorbereiten(double total);
    // The showing: the first one lays out and scales the dialog; every one places the tender
    // buttons by the current operator's rights, sets their captions, shows the keypad with
    // numeingabe, clears nGesZahl and focuses the amount field.
    void FormShow();

    // Takes the amount in edGegeben as a tender of the kind (kas_zahlregeln.h kZArt*) and
    // finishes the receipt when nothing is due any more. 27 after the discount refusal,
    // otherwise 0. An engine error while writing the tender record is shown in a box.
    quint16 ZahlVerarb(int nZArt);

    void btBarClick();
    void btKreditClick();
    void btEcClick();
    void btGutClick();
    void btRabClick();
    void btSetGeldClick();
    // Cancels the payment (asks first when a card payment confirmed by the terminal was taken).
    void btAbortClick();
    void SperrZahlArten();
    void FreigabeZahlArten();

    // ---- outcome of a payment
    // The receipt was finished (posted) since Vorbereiten.
    bool Bezahlt() const { return bezahlt_; }
    // The cashier cancelled since Vorbereiten.
    bool Abgebrochen() const { return abgebrochen_; }
    // Finishing failed (the posting did not take place): tenders and lines are kept.
    bool AbschlussFehlgeschlagen() const { return abschlussFehler_; }
    // The amount laTotal shows (0 when empty).
    double Total() const;
    // After the modal run: a dialog left neither paid nor cancelled nor failed is cancelled
    // as the cashier's cancel would (without the question). Returns Bezahlt().
    bool NachDemDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    bool bezahlt_ = false;
    bool abgebrochen_ = false;
    bool abschlussFehler_ = false;
    bool beschaeftigt_ = false; // waiting for the terminal or finishing
    int ecBestaetigt_ = 0; // card payments confirmed by the terminal taken in this payment
    QList<QPushButton*> zahlKnoepfe_;
    // Every control with its place and font size in the form's design units (100 %).
    struct Platz {
        QWidget* w;
        QRect design;
        int punkt;
    };
    std::vector<Platz> plaetze_;

    void Aufbauen();
    void Anordnen(int prozent);
    void KnoepfeNachRechten();
    void Zentrieren();
    void Knopf(int nZArt);
    quint16 TenderNehmen(int nZArt);
    void GutscheinNehmen();
    bool ECZahlen(double betrag);
    void Abschliessen(int nZArt);
    void AbbruchDaten();
};

// The payment service of the program: one payment dialog, created at its first use, living as
// long as the service.
class ZahlDialogDienst : public ZahlungsDienst {
public:
    ZahlDialogDienst();
    ~ZahlDialogDienst() override;
    bool Bezahlen(double total) override;
    void ZahlVerarb(int zahlArtIndex, double total) override;
    double Total() const override;

    Tfokbzahl& Dialog();

private:
    std::unique_ptr<Tfokbzahl> dialog_;
};

// The payment dialog of the service in force when it is a ZahlDialogDienst and has created
// it; null otherwise.
Tfokbzahl* fokbzahl();

} // namespace till
