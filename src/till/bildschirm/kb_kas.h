// The till screen "Kasse": the cashier builds a receipt line by line and closes it with TOTAL.
//
// An MDI child of the main window, created each time the till is opened (OeffneKasse) and
// freed when it closes. The lines of the receipt live in kasse.dbf (dmKasse()->tabKasse): one
// row a line, the last row always the line being entered; the entry fields show and edit that
// row. zahlung.dbf (tabZahl) holds the receipt's total.
//
// The screen connects the rules of kas_regeln.h; the TSE, the posting, the payment dialog,
// the printing and the customer display are reached through kas_dienste.h. The receipt being
// entered is one plain value (beleg, kas_belegzustand.h); the rules reach it and the screen's
// preview list, ports and card terminal through KasSchirm (kas_schirm.h), which the screen
// implements, and never include this header.
//
// States: no open receipt (lKassKopf true, menu "Kasse", TOTAL disabled) until the first line
// is printed; receipt open (menu "KasseAktiverBeleg", TOTAL enabled) until TOTAL; paying while
// the payment dialog runs. A close request is refused during an open receipt or a posting
// under way (KVARDAT inprogress > 0).
//
// User-interface thread only.
#pragma once

#include <exception>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/kb_ftasten.h"
#include "devices/byte_port.h"
#include "till/kas_schirm.h"
#include "till/regeln/kas_belegzustand.h"

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace core {
class TdmKasse;
class Tfokbhau;
}
namespace xb {
class Table;
}

namespace till {

class ECTerminal;
struct LieferscheinDaten;

class Tfokbkas : public QWidget, public KasSchirm {
    Q_OBJECT
public:
    explicit Tfokbkas(QWidget* parent = nullptr);
    ~Tfokbkas() override;

    // ---- controls
    QLineEdit* EditMenge = nullptr;
    QSpinBox* udMenge = nullptr;
    QLineEdit* EditArtWg = nullptr;
    QLineEdit* EditVk = nullptr;
    QLineEdit* EditRabatt = nullptr;
    QLabel* laPos = nullptr;
    QLabel* laTotal = nullptr;
    QLabel* laZurText = nullptr;
    QLabel* laZurueck = nullptr;
    QLabel* laArtikel = nullptr;
    QPushButton* btArtikel = nullptr;
    QPushButton* btGru = nullptr;
    QPushButton* btGut = nullptr;
    QPushButton* btSchnell = nullptr;
    QPushButton* btPosOk = nullptr;
    QPushButton* btTotal = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btGratis = nullptr;
    QGroupBox* gbKunde = nullptr;
    QLabel* labKunde = nullptr;
    QLabel* labKunde2 = nullptr;
    QListWidget* lbBonVor = nullptr;
    // The receipt printer's port (KVARDAT comdrucker), opened at the first activation; null
    // when none is set or it could not be opened.
    std::unique_ptr<dev::BytePort> PrintPort;
    // The drawer's, the customer display's and the scanner's ports (KVARDAT comlade, comdisp,
    // comscanner), opened at the first activation; null when none is set or it could not be
    // opened.
    std::unique_ptr<dev::BytePort> Schub1Port;
    std::unique_ptr<dev::BytePort> DispPort;
    std::unique_ptr<dev::BytePort> ScanPort;
    QWidget* tkEingabe = nullptr;
    // The advertising text's timer (WerbetextTimer); it runs only while the display port is open
    // and idle time and scroll time are set.
    QTimer* WerbeText = nullptr;
    // The advertising text being scrolled.
    QString cWerbetext;
    // The card terminal (kas_ec.h), set up at the first activation; null before and after.
    std::unique_ptr<ECTerminal> ec;

    // ---- state
    // The receipt being entered (kas_belegzustand.h); laPos and laTotal show its count and total.
    BelegZustand beleg;
    double nTotalWkz1 = 0;
    QString cMerkMenge;
    QString cNumField;
    bool lSchnellScan = false;
    bool lKeyDown = false;
    bool lCreate = true;
    bool lKasseCanClose = true;
    // The card terminal is registered and has not been logged off.
    bool lECAngemeldet = false;
    // The receipt was taken up again after an interruption (set by the first showing).
    bool lWiederhergestellt = false;
    // The payment dialog waits for the card terminal (the payment itself goes through
    // kasDienste().terminal, TerminalDienst).
    bool lECActiv = false;
    // A voucher was sold on this receipt (with voucher management the payment prints a
    // second copy of the receipt).
    bool lGutNr = false;

    // ---- methods other parts call
    // Updates vTotal, laPos, laTotal; with lDru prints the current line ("POS").
    void ShowTotal(bool lAlle, bool lDru);
    // Resets the screen state for a new receipt.
    void InitVorBeleg();
    // Enables or disables the line entry controls together.
    void EnDisablePosEingabe(bool lEnabled);
    // Starts the entry of a line (the quantity field is entered).
    void EditMengeEnter();
    // Posts the line being entered.
    void btPosOkClick();
    // The button TOTAL: a line still being entered first, then TOTAL1Click.
    void btTotalClick();
    // Closes the receipt: payment or direct posting.
    void TOTAL1Click();
    // After a posted receipt: line entry, "Gutschein" and "Gratis" enabled, kasse.dbf
    // recreated, InitVorBeleg, the quantity field entered and focused (MengeFeldBetreten).
    void NaechsterBeleg();
    // The quantity field's entry handler (not in installation variant 64) and its focus.
    void MengeFeldBetreten();
    // Discards the line being entered.
    void btClearClick();
    void btSchnellClick();
    // Shows the current customer; true when VAR_KUNDE names an existing customer.
    bool AktiverKunde();
    QString GibZahlArtTexte(const QString& cZArt) const;
    void Benutzerwechseln1Click();
    void KassArtBonClick();
    void Schubladeffnen1Click();
    // Close request (entry "Beenden", Escape): subject to the close rules.
    void btCloseClick();
    // The article field is left: recognise and price the line.
    void EditArtWgExit();

    // ---- new article for an unknown barcode (kb_kas_neuartikel.cpp)
    // Opens the new-article entry on the records just appended for arnr; the line entry stays
    // closed while it is open, so the line being entered is the one that asked for it.
    void NeuerArtikelOeffnen(const QString& arnr);
    // After OK of the entry: the line that asked (record satz of kasse.dbf) takes the article
    // (ISBN, the article field, its exit), then the quantity field gets the focus, with
    // KVARDAT AUTOSCAN the article field.
    void NeuerArtikelUebernehmen(const QString& arnr, std::uint32_t satz);
    // The new-article entry while it is open (null otherwise).
    QWidget* ArtErfassungsFenster() const;
    // A goods group chosen in a window outside the till (the pick list): as a goods-group button.
    void WarengruppeGewaehlt(const QString& kzc);

    // ---- devices (kb_kas_geraete.cpp)
    // The first activation's device opening, in this order: scanner, printer, drawer, card
    // terminal (with its registration), display; then the advertising timer is allowed or not,
    // and the display is initialised and cleared.
    void OeffneGeraete();
    // Closes the scanner, drawer and display ports (the printer's is PrintPort's owner's).
    void SchliesseGeraete();
    // Writes text to line 1 or 2 of the customer display (any other number is line 1); false
    // when no display is reachable.
    bool KundenDisplay(int nZeile, const QString& cDispData) override;
    // Raw bytes to the display's port with its flow control.
    void DispData(const QByteArray& cZeile);
    // One step of the advertising text.
    void WerbetextTimer();
    // The quantity field is entered: the advertising text starts again after the idle time.
    void WerbetextVorbereiten();
    // The article field is left: the advertising text stops.
    void WerbetextAnhalten();
    // The scanner sent bytes.
    void ScanportRxChar();
    // The card terminal's link: opened (and registered with) at the first activation, closed
    // with the till (kb_kas_terminal.cpp).
    void TerminalOeffnen();
    void TerminalSchliessen();
    // True while the advertising timer may run (display open, idle and scroll time set).
    bool WerbetextErlaubt() const { return lWerbetext_; }

    // ---- corrections of the open receipt (kb_kas_korrektur.cpp)
    // "Storno": the dialog "Positionen wählen"; each marked line is answered by a copy with
    // the quantity negated, printed at once.
    void btStornoClick();
    // "Total Storno": every line answered by a negated copy; the total is then 0.
    void TotalStorno1Click();
    // "Retour-Taste": the quantity of the line being entered changes its sign.
    void Retour1Click();
    // "Gratis": the line being entered costs nothing; with an article and a quantity it is
    // posted at once and quick entry switched on.
    void btGratisClick();
    // "Gesamtrabatt": the overall discount in percent (0 to 100).
    void Gesamtrabatt1Click();
    // "W.Gruppe": the goods-group buttons.
    void btGruClick();
    // "Gutschein": the line being entered becomes a voucher sale.
    void btGutClick();
    // The window of the goods-group buttons, built by btGruClick (null while none is open).
    QDialog* WarengruppenFenster() const { return wgFenster_; }

    // ---- lookups and paying invoices and delivery notes (kb_kas_rechbez.cpp)
    // "Artikel": the article lookup; a chosen article becomes the line's article (as if typed).
    void btArtikelClick();
    // "Kundenauswahl" and a click on the customer box: the customer lookup. Refused while an
    // invoice or delivery-note payment shows a total.
    void Kundenauswhlen1Click();
    // "Rechnung Bezahlen" and "Lieferschein bezahlen": the customer cleared, then the dialog.
    void KassArtRechBezClick();
    void KassArtLiefBezClick();
    // The invoice nr of customer kunde (a sort number) paid with betrag: kind "Rechbez", one
    // line "Rechnung Nr. <nr> bezahlt" confirmed and printed. manuell: typed by hand (variant
    // 64 marks the line). False when kunde is no customer (nothing changed).
    bool RechBezUebernehmen(double nr, const QString& kunde, double betrag, bool manuell);
    // The delivery note paid: kind "Liefbez", its customer and overall discount, one
    // confirmed and printed line per item. The delivery note is marked paid by the posting.
    void LiefBezUebernehmen(const LieferscheinDaten& l);

    // ---- finished receipts (kb_kas_bonstorno.cpp)
    // "Bon Storno": the dialog "Bon-Storno durchführen" over the receipts of the day.
    void BonStorno1Click();
    // "Bon Nachdruck": a receipt of the journal printed again by its number.
    void BonNachdrucknachNummer1Click();
    // Rebuilds receipt nBeleg of the day's journal into kasse.dbf and zahlung.dbf (cKz ""
    // for a storno: quantities and amounts negated; "ND" for a reprint: as posted). False when
    // it is not found, is linked (SBELEGNR), or, for a storno, cannot be cancelled (the
    // message said why). The tables must be fresh.
    bool BonVorschau(const QString& cKz, double nBeleg);
    // The storno of receipt nr (the dialog's button): preview, question, print, posting and
    // links; the till is left without open receipt.
    void BonStornoDurchfuehren(const QString& nummerText);

    // The tables of the till (thin calls of the table part).
    void TempTableErzeugen(const QString& cListe);
    void KasRegErzeugen(bool lZentral, const QString& cAbl, const QString& cUeber);

    // The total as shown in laTotal (0 when empty).
    double GezeigtesTotal() const;
    // The F-key set the till serves (kb_ftasten.h): entries 1..9 for F2..F10.
    core::FTastenTexte MFSPB, MHint;
    // The field that has the focus: "menge", "vk", "rabatt", "isbn".
    QWidget* NumEin() const;

    // Writes what the entry fields hold into the current line (the pending edit is closed).
    void EingabenUebernehmen();
    // Shows the current line in the entry fields.
    void ZeileAnzeigen();

    // Runs the first showing (once) and the activation; the MDI frame calls them, tests may.
    void FormShow();
    void FormActivate();

    // ---- what the rules reach (kas_schirm.h; kb_kas_schirm.cpp)
    BelegZustand& Beleg() override { return beleg; }
    void VorschauZeile(const QString& zeile, bool lLF, bool nachziehen) override;
    void VorschauNachziehen() override;
    void VorschauLeeren() override;
    QStringList VorschauZeilen() const override;
    dev::BytePort* DruckerPort() const override { return PrintPort.get(); }
    dev::BytePort* LadePort() const override { return Schub1Port.get(); }
    ECTerminal* Terminal() const override { return ec.get(); }
    void ECAngemeldet() override { lECAngemeldet = true; }
    void ECSchliessenErlaubt(bool ja) override { lKasseCanClose = ja; }
    void ECSchliessen() override;

signals:
    void geschlossen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class KasTasten;
    bool gezeigt_ = false;
    bool lPendingPruefung_ = false; // the check of the pending closings runs
    bool schliesstSchon_ = false;
    bool ladeFelder_ = false;
    bool keinExit_ = false;
    int udAlt_ = 1;
    bool fokusSperre_ = false;
    // The entry field whose entry handling ran last and that was not left since. A field given
    // the focus while the window was not the active one gets no focus event then, only one
    // with the reason ActiveWindowFocusReason when the window becomes active again; this is
    // how that event tells a field entered meanwhile from one merely coming back.
    QPointer<QWidget> betreten_;
    // POS OK of a free line: the price 0 is the cashier's, not missing.
    bool ohneExit_ = false;
    // The article field's exit runs without the message for an unknown entry.
    bool stillesExit_ = false;
    QPointer<QDialog> wgFenster_;
    bool lWerbetext_ = false;
    bool displayVoll_ = false; // the display took no text for a whole wait: later texts are dropped at once
    bool scanLaeuft_ = false;

    void Aufbauen();
    void Verbinden();
    void FeldBetreten(QWidget* feld);
    void FeldVerlassen(QWidget* feld);
    bool TasteBearbeiten(QObject* watched, int key, Qt::KeyboardModifiers mod);
    void WiederherstellungAusfuehren(double inProgress);
    // A posting an interruption or a failure left unfinished is finished, without the payment
    // dialog: the receipt foot with the TSE block printed, the receipt tables recreated and a
    // new receipt begun. False when it fails again (a message; the line entry stays closed).
    bool OffeneBuchungFortsetzen();
    // A posting is unfinished (its progress record exists): until it is finished the line
    // entry stays closed, so that no new receipt and no new TSE transaction begin; TOTAL stays
    // enabled and finishes it.
    bool BuchungOffen() const;
    void BuchungOffenHalten();
    // A posting of the till screen threw: the message, and the line entry closed while the
    // posting is unfinished.
    void BuchungFehlgeschlagen(const std::exception& e);
    void NeueLeereZeile();
    void FokusMenge();
    void StarteTseWennNoetig();
    // Whether the day takes a new receipt; false after a box while its closing was sent but its
    // files are not yet in the archive (core::Laufzeitzustand::lTagGesendet).
    bool TagNimmtBelege();
    void SummeUeber(bool lAlle, int ohneRecNo);
    // Builds the menu state that the receipt calls for ("Kasse" or "KasseAktiverBeleg");
    // unless `neu`, only when the state changes.
    void MenueZustand(bool neu = false);
    void SetzFTastenDerKasse(bool lAlle);
    bool DarfSchliessen();
    void BeimSchliessen();
    void DruckePos(bool fortsetzung);
    void SchnellCaption();
    void RabattRegeln();
    void UpDownGeaendert(int wert);
    // An unconfirmed entry line before a correction of the whole receipt: confirmed as TOTAL
    // does when it holds an article and an amount, else discarded as "C" does.
    void EingabeZeileAbschliessen();
    // The voucher number of a voucher sale (voucher management); false when the prompt was
    // cancelled (the line is then discarded).
    bool GutscheinNummerFragen();
    QPointer<QWidget> artErfassung_;
    double mengeVorArtikel_ = 0; // the line's quantity when the new-article entry opened
    void MengeZurueck();
};

// The one open till screen (null when closed).
Tfokbkas* fokbkas();

// Opens the till screen's printer port from KVARDAT comdrucker (OeffneDruckerPort of
// kas_druck.h) into kasse.PrintPort; a port that cannot be opened leaves it empty.
void OeffneDruckerPort(Tfokbkas& kasse);

// Opens the till as an MDI child of the main window, or activates the open one. Refused (null)
// without main window or data module.
Tfokbkas* OeffneKasse();

// The receipt the crash marker (KVARDAT inprogress) names is still under way: kasse.dbf holds
// a line with an article or a price, or an interrupted posting waits to be finished. False
// when the marker is not set, or a power cut took every line typed before it was on the disk.
bool BelegUnterwegs(core::TdmKasse& dm);

} // namespace till
