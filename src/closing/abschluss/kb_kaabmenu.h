// The closing checklist "Kassenabschluß" (TKaAbMenu): the end of the day step by step, one
// button a step, each with an "Erledigt" mark that the program ticks when the step has run
// (the cashier cannot change the marks):
//   "Sortenzählung"                 drawer 1 opened, then the denomination count
//   "Bar-Ausgabe"                   the cash payout (right 9)
//   "<cash>-Korrektur"              the cash correction (right 10)
//   "<cheque>-Korrektur"            the slip correction of cheques (right 10)
//   "<card>-Korrektur"              the slip correction of cards (right 10)
//   "Finanzbericht (Belegdrucker)"  the day's financial report on the receipt printer (right 33)
//   "Finanzbericht (DIN A4)"        the same on A4 (right 33); one mark for both
//   "Warengruppen drucken"          the day's goods-group report (right 34)
//   "Übergabe ans Kassenbuch"       the transfer to the cash book (right 49; shown only with an
//                                   accounting folder that holds no fakdatfi.dbf; disabled in
//                                   the copy-folder mode of the closing)
//   "Abschließen"                   the closing dialog (right 13); the checklist closes after it
// A button whose right the operator lacks is disabled. While the transfer or the closing
// runs every button is disabled and the window cannot be closed.
//
// A report runs with the till's receipt printer port closed and lKasseOpen false (the report
// window prints through its own port); afterwards, however the report ended, the port is
// opened again, lKasseOpen, lForceBelegDruck (false), the output target's normal (true), bildschirm and
// drucker are restored and the day's journal is bound again.
//
// Opening the window clears the marks of the count, the payout, the three corrections, the
// financial report and the closing; the goods-group and transfer marks keep theirs. In
// installation variant 4 (central till) the day's POS_, GELDEA_ and BESTAND_ are first taken
// exclusively and POS_ and GELDEA_ reindexed; when another program still holds one of them,
// the box "Zentralkasse" asks to end the other tills, the marks stay, and every activation of
// the window tries again.
//
// Shown modally (KassenabschlussZeigen) from the till's menu entry "Kassenabschluß" and from
// the main menu's "Abschließen". User-interface thread only; needs the main window, the data
// module with the day's journal and the till's services.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace closing {

class TKaAbMenu : public QDialog {
    Q_OBJECT
public:
    explicit TKaAbMenu(QWidget* parent = nullptr);

    QPushButton* btSoZaehl = nullptr;
    QPushButton* btBAus = nullptr;
    QPushButton* btBarKorr = nullptr;
    QPushButton* btScheckKorr = nullptr;
    QPushButton* btKartenKorr = nullptr;
    QPushButton* btFiBericht = nullptr;
    QPushButton* btFiDinA4 = nullptr;
    QPushButton* btWgBericht = nullptr;
    QPushButton* btFUeb = nullptr;
    QPushButton* btAb = nullptr;
    QCheckBox* cbSoZaehl = nullptr;
    QCheckBox* cbBAus = nullptr;
    QCheckBox* cbBarKorr = nullptr;
    QCheckBox* cbScheckKorr = nullptr;
    QCheckBox* cbKartenKorr = nullptr;
    QCheckBox* cbFiBericht = nullptr;
    QCheckBox* cbWgBericht = nullptr;
    QCheckBox* cbFUeb = nullptr;
    QCheckBox* cbAb = nullptr;
    QProgressBar* PBar = nullptr; // shown while the transfer to the cash book runs

    // ---- the steps that other parts of the program carry out (tests replace them). The
    // defaults of the two transfers run the real ones (UebergabeKassenbuch and
    // UebergabeFibudatei, fibu_uebergabe.h) with this window's progress bar.
    // The report window for a report selector ("AktuellFinanz", "AktuellWGUms"; by default
    // closing::BerichtStartenMitErgebnis, kb_bericht_rahmen.h). True when the report was
    // printed (or shown on A4); false when it failed, which the report has told the user. Its
    // "Erledigt" mark is ticked only for a report that was printed.
    std::function<bool(const QString& berichtAuswahl)> BerichtStarten;
    // The closing dialog, modal (by default closing::SollIstZeigen); nachAbschluss is called
    // when the closing has finished. True when the closing ran to its end.
    std::function<bool(std::function<void()> nachAbschluss)> SollIstZeigen;
    // The transfers to accounting of the bound journal: the cash book (true when it was
    // written) and Ordavia's accounting file.
    // ordner: the cash book's folder for a branch (empty: the accounting folder).
    std::function<bool(bool lFilAb, const QString& ordner)> Kassenbuch;
    std::function<bool(bool lFilAb)> Fibudatei;

    // Enables (as far as the operator's rights and the closing's mode allow) or disables every
    // button of the window.
    void ButtonsFreigeben(bool enable);
    // The transfer to the cash book; ticks cbFUeb when it was written. For a branch (lFilAb)
    // cKbOrdner is the branch's cash-book folder (KassenbuchOrdnerFiliale, filab_mandanten.h).
    // nKasKonto: the cash account of the transfer in place of KVARDAT kaskonto (the branch's).
    bool Akt2Kb(bool lFilAb, const QString& cKbOrdner = {}, std::optional<double> nKasKonto = {});
    // The transfer to Ordavia's accounting file.
    bool Akt2FDFI(bool lFilAb);

    // The activation: in variant 4 the day's tables taken exclusively (once an opening), the
    // marks cleared when the window was opened since. The window calls it when it becomes
    // active; tests may.
    void FormActivate();
    // True while the transfer or the closing runs (the window refuses to close).
    bool Laeuft() const { return laeuft_; }
    // Escape and the close box: refused while Laeuft().
    void reject() override;

    // The button handlers.
    void btSoZaehlClick();
    void btBAusClick();
    void btBarKorrClick();
    void btScheckKorrClick();
    void btKartenKorrClick();
    void btFiBerichtClick();
    void btFiDinA4Click();
    void btWgBerichtClick();
    void btFUebClick();
    void btAbClick();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    enum class Ausgabe { Belegdrucker, DinA4, Normal };
    void FormShow();
    void BerichtLauf(const QString& auswahl, Ausgabe ausgabe, QCheckBox* haken);
    bool Erlaubt(const QPushButton* b) const;
    bool ZentralExklusiv();
    void MarkenLoeschen();
    bool laeuft_ = false;
    std::optional<double> kasKonto_; // of the cash-book transfer under way (Akt2Kb)
    bool neuGeoeffnet_ = false;
    bool exklusiv_ = false;
    bool imZentralTest_ = false;
    bool kopieModus_ = false;
};

// The checklist of the program (one for the whole run, created on first use as a child of the
// main window).
TKaAbMenu& KaAbMenu();
// Shows the checklist modally; false (after a box) without right 13.
bool KassenabschlussZeigen();
// The till's menu entry "Kassenabschluß": refused while the till holds an open receipt or an
// unfinished posting; otherwise the checklist, then the till screen is closed.
void Kassenabschlu1Click();
// The main menu's "Abschließen": the till screen created minimized when it is not open, the
// TSE signed in when it holds no token, the main menu emptied, the till's closing entry, the
// main menu rebuilt in state "Haupt" (a till that refused to close is shown again with its
// menu). lKaAbAktiv is set while it runs.
void AbMenu1Click();

} // namespace closing
