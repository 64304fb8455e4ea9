// The payment dialog: taking a tender (ZahlVerarb), the wait for the card terminal, the
// voucher tender, finishing the receipt, the cancel; and the payment service.
#include "till/bildschirm/kb_zahl.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zeit.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_kas.h"
#include "till/regeln/kas_gutschein.h"
#include "till/regeln/kas_regeln.h"
#include "till/regeln/kas_zahlregeln.h"
#include "till/regeln/kas_zahlsatz.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace till {
namespace {

// Caption of the general messages this dialog shows: engine errors while writing tables, a missing
// amount, a posting that failed.
const QString kVendaro = QStringLiteral("Vendaro");

// Only the text goes through core::Uebersetze; the caption is shown as given.
void Hinweis(const QString& caption, const char* text)
{
    core::Meldung(caption, core::Uebersetze(QString::fromUtf8(text)));
}

// Builds the numbered field name of a tender slot, e.g. "ZAHLART" and 3 give "ZAHLART3".
QString feld(const char* name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

// True only when the till data module exists, its tabVardat is open and FILIALE, trimmed, is
// exactly "Birkenhaag". For this branch a discount is recorded in a slot and RabattErlaubt's cap
// is skipped.
bool IstBirkenhaag()
{
    core::TdmKasse* dm = core::dmKasse();
    return dm && dm->tabVardat.active()
        && core::Kvardat(dm->tabVardat).FILIALE().trimmed() == QLatin1String("Birkenhaag");
}

// Writes the change of the finished receipt into the tender record.
void SchreibeRueckgabe(xb::Table& z, const QString& zaZurueck, double betZurueck, bool gutscheinVerwaltung)
{
    ZahlSatzSichern(z);
    double gutNrZur = 0;
    // A voucher number is carried over only when change goes out as "Gutschein" under voucher
    // management and the slot GibZahlPos(z, false) names is itself a voucher tender. Example: slot
    // 2 holds "Gutschein" with GUTNR 4711, so GUTNRZUR becomes 4711.
    if (gutscheinVerwaltung && zaZurueck == QLatin1String("Gutschein")) {
        const int letzte = GibZahlPos(z, false);
        if (letzte >= 1 && z.asString(feld("ZAHLART", letzte)).trimmed() == QLatin1String("Gutschein"))
            gutNrZur = z.asNumber(feld("GUTNR", letzte));
    }
    // The change fields are set under one guard, and fertig() is called only after all of them are
    // written.
    xb::EditGuard g(z, xb::EditGuard::Mode::Edit);
    z.setString(QStringLiteral("ZAZURUECK"), zaZurueck);
    z.setNumber(QStringLiteral("BETZURUECK"), betZurueck);
    // A zero number leaves GUTNRZUR as it was.
    if (gutNrZur > 0)
        z.setNumber(QStringLiteral("GUTNRZUR"), gutNrZur);
    g.fertig();
}

// A failed print is only reported. The caller carries on, so a receipt whose "FUSS" print fails is
// still posted.
void DruckMitMeldung(const QString& code, bool lFF)
{
    if (!kasDienste().druck->MantelDruck(code, lFF))
        core::Meldung(QStringLiteral("Bondruck"),
            core::Uebersetze(
                QStringLiteral("Der Druck \"%1\" ist fehlgeschlagen. Bitte prüfen Sie den Drucker."))
                .arg(code));
}

} // namespace

// ---------------------------------------------------------------- a payment begins

void Tfokbzahl::Vorbereiten(double total)
{
    // The outcome flags and the count of confirmed card payments are reset, so Bezahlt,
    // Abgebrochen and AbschlussFehlgeschlagen describe this payment only.
    bezahlt_ = false;
    abgebrochen_ = false;
    abschlussFehler_ = false;
    ecBestaetigt_ = 0;
    nGesWert = total;
    // Tenders already in the record are deducted. Example: total 50.00 with 20.00 recorded shows
    // 30.00. With the table closed, the whole total is shown.
    double erfasst = 0;
    if (core::TdmKasse* dm = core::dmKasse(); dm && dm->tabZahl.active())
        erfasst = SummeErfassterZahlungen(dm->tabZahl);
    laTotal->setText(Betragstext(core::RundeBetrag(total - erfasst)));
    edGegeben->clear();
}

bool Tfokbzahl::NachDemDialog()
{
    // Any end of the modal run that set none of the three flags is undone like a cancel, so
    // tenders and value-reduction lines are not left behind.
    if (!bezahlt_ && !abgebrochen_ && !abschlussFehler_) {
        AbbruchDaten();
        abgebrochen_ = true;
    }
    return bezahlt_;
}

// ---------------------------------------------------------------- a tender

quint16 Tfokbzahl::ZahlVerarb(int nZArt)
{
    // An exception ends the tender with 0, like a refusal; the amount stays in the field for
    // another try.
    try {
        return TenderNehmen(nZArt);
    } catch (const std::exception& e) {
        // A table that cannot be written: told, the amount stays in the field.
        core::Meldung(kVendaro, core::Uebersetze(KassenFehlerText(e)));
        return 0;
    }
}

quint16 Tfokbzahl::TenderNehmen(int nZArt)
{
    // Without an open tender table nothing is taken and the receipt is not finished.
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabZahl.active())
        return 0;
    xb::Table& z = dm->tabZahl;
    const double t = Total();

    // A tender is read only while a positive amount in cents is due. With zero or a negative
    // amount due, control goes straight to finishing. Example: ZahlVerarb(0, -12.50) shows -12.50,
    // takes nothing and pays 12.50 back as change.
    if (InCent(t) > 0) {
        const Zahlbetrag eingabe = LiesZahlbetrag(edGegeben->text());
        if (eingabe.art == BetragsEingabe::Leer) {
            // Key presses still queued are dropped before the box is shown, so they cannot act on
            // it or on the dialog behind it.
            QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
            Hinweis(kVendaro, "Sie müssen einen Zahlbetrag eingeben!");
            return 0;
        }
        if (eingabe.art == BetragsEingabe::Ungueltig) {
            Hinweis(kVendaro, "Geben Sie einen gültigen Zahlungsbetrag ein!");
            edGegeben->clear();
            edGegeben->setFocus(Qt::OtherFocusReason);
            return 0;
        }
        const double a = eingabe.wert;
        const bool birkenhaag = IstBirkenhaag();
        // A discount is recorded in a slot only for the branch without a cap. The slot is
        // checked first, so that no card is charged and no value-reduction line written for a
        // tender that could not be recorded.
        const bool mitSlot = nZArt != kZArtRabatt || birkenhaag;
        // The slot number for this tender. GibZahlPos(z, true) yields a number above kZahlSlots
        // when every slot is taken.
        int p = 0;
        if (mitSlot) {
            p = GibZahlPos(z, true);
            if (p > kZahlSlots) {
                core::Meldung(core::Uebersetze(QStringLiteral("Zahlungsarten erfassen")),
                    core::Uebersetze(QStringLiteral("Es können nur ")) + QString::number(kZahlSlots)
                        + core::Uebersetze(QStringLiteral(" Zahlungsarten erfasst werden")));
                return 0;
            }
        }
        bool vomTerminal = false;
        // The terminal is used only for the EC kind with a terminal set up. Without one, the EC
        // amount is recorded like any other tender.
        if (nZArt == kZArtScheck && kasDienste().terminal->Eingerichtet()) {
            if (!ECZahlen(a))
                return 0; // not confirmed: nothing taken, the amount stays in the field
            vomTerminal = true;
        }
        // In other branches the discount is checked against RabattErlaubt before anything is
        // written. On a refusal the field is emptied and 27 is returned, with nothing recorded. An
        // allowed discount first gets its value-reduction line.
        if (nZArt == kZArtRabatt) {
            if (!birkenhaag && !RabattErlaubt(t, a)) {
                // The payment goes on (the dialog stays open), so the message says so.
                Hinweis(QStringLiteral("Zahlungsart Rabatt"),
                    "Sie können keinen Nachlaß in Euro über 10% des Gesamtbetrags geben! Sie haben "
                    "vermutlich die falsche Zahlungsart gewählt. Bitte geben Sie den Betrag erneut ein und "
                    "wählen Sie die richtige Zahlungsart.");
                edGegeben->clear();
                return 27;
            }
            BuchUmsMinderung(a);
        }
        // The slot is written only after the terminal has confirmed, so a declined card leaves no
        // tender behind.
        if (mitSlot)
            SchreibeSlot(z, p, GibZahlArt(nZArt, false), a);
        if (vomTerminal)
            ++ecBestaetigt_;
        // The due amount may go negative. Example: 30.00 due and 50.00 given leaves -20.00, which
        // finishing shows as 20.00 change.
        laTotal->setText(Betragstext(core::RundeBetrag(t - a)));
        nGesZahl = core::RundeBetrag(nGesZahl + a);
        edGegeben->clear();
        edGegeben->setFocus(Qt::OtherFocusReason);
    } else {
        // Nothing is due: no tender is taken, whatever the field holds.
        edGegeben->clear();
    }

    // Finishing starts only once the updated due amount is zero or below in cents.
    if (InCent(Total()) > 0)
        return 0;
    Abschliessen(nZArt);
    return 0;
}

// ---------------------------------------------------------------- the card terminal

bool Tfokbzahl::ECZahlen(double betrag)
{
    using Art = TerminalErgebnis::Art;
    // The till screen may be destroyed while events are processed in the wait below. The guarded
    // pointer then turns null, and the wait is given up.
    QPointer<Tfokbkas> k = fokbkas();
    TerminalDienst& terminal = *kasDienste().terminal;
    if (!k) {
        Hinweis(QStringLiteral("EC-Zahlung"), "FEHLER BEI DER EC-ZAHLUNG ODER IN FOLGE DER EC-ZAHLUNG");
        return false;
    }
    // While waiting, the till is marked busy with the terminal, and beschaeftigt_ makes btGutClick
    // and btAbortClick return at once.
    k->lECActiv = true;
    beschaeftigt_ = true;
    paEin->setEnabled(false);
    paECZahl->show();
    paECZahl->raise();

    bool fehler = false;
    bool aufgegeben = false; // the dialog stopped waiting before the terminal ended the payment
    bool ohneLink = false; // a lost link could not be set up again (the terminal told why)
    TerminalErgebnis ergebnis;
    try {
        // A link that went down is set up again first; when that fails nothing is sent.
        ohneLink = !terminal.Verbunden() && !terminal.Wiederverbinden();
        if (!ohneLink)
            terminal.ECZahlung(betrag);
        vdsys::Clock& uhr = vdsys::activeClock();
        QDateTime stilleSeit = uhr.now();
        qint64 lebenszeichen = terminal.Lebenszeichen();
        // The terminal is polled about every 10 ms, with events processed between polls so the
        // dialog keeps drawing.
        while (!ohneLink) {
            QCoreApplication::processEvents();
            core::WarteMs(10);
            if (!k) {
                aufgegeben = true;
                break;
            }
            ergebnis = terminal.Ergebnis();
            // A result still running over a dropped link counts as interrupted, so the cashier is
            // told to check the terminal.
            if (ergebnis.art == Art::Laeuft && !terminal.Verbunden())
                ergebnis.art = Art::Unterbrochen;
            if (ergebnis.art == Art::Unterbrochen) {
                aufgegeben = true;
                Hinweis(QStringLiteral("EC-Zahlung"),
                    "Die Verbindung zum EC-Terminal ist unterbrochen. Die Zahlung wurde nicht übernommen.\r\n"
                    "Bitte prüfen Sie am EC-Terminal, ob die Zahlung ausgeführt wurde, und stornieren Sie "
                    "sie dort "
                    "gegebenenfalls.");
                break;
            }
            if (ergebnis.art != Art::Laeuft)
                break;
            // Any change of the sign-of-life counter restarts the silence clock.
            if (terminal.Lebenszeichen() != lebenszeichen) {
                lebenszeichen = terminal.Lebenszeichen();
                stilleSeit = uhr.now();
                continue;
            }
            // With kTerminalStilleMs at 120000, the question comes after 120 s without a sign of
            // life and names 120 seconds. A yes restarts the clock for another 120 s.
            if (stilleSeit.msecsTo(uhr.now()) >= kTerminalStilleMs) {
                const int antwort = core::FrageJaNein(QStringLiteral("EC-Zahlung"),
                    core::Uebersetze(QStringLiteral("Das EC-Terminal hat seit %1 Sekunden nichts gemeldet. "
                                                    "Weiter auf das EC-Terminal warten?\r\n"
                                                    "Wenn Sie nicht weiter warten, wird die Zahlung nicht "
                                                    "übernommen. Prüfen Sie dann am "
                                                    "EC-Terminal, ob die Zahlung ausgeführt wurde, und "
                                                    "stornieren Sie sie dort gegebenenfalls."))
                        .arg(kTerminalStilleMs / 1000));
                if (antwort != core::IDYES) {
                    aufgegeben = true;
                    break;
                }
                stilleSeit = uhr.now();
            }
        }
    } catch (const std::exception&) {
        // An exception still takes a payment the terminal reports as confirmed. Any other result
        // counts as given up, and the error text follows after the panels are restored.
        fehler = true;
        // A payment the terminal confirmed is taken even so; any other is not.
        ergebnis = terminal.Ergebnis();
        if (ergebnis.art != Art::Bestaetigt)
            aufgegeben = true;
    }
    // Every given-up wait, including a closed till screen, tells the terminal to abort.
    if (aufgegeben)
        terminal.Abbrechen();

    paEin->setEnabled(true);
    paECZahl->hide();
    edGegeben->setEnabled(true);
    edGegeben->setFocus(Qt::OtherFocusReason);
    beschaeftigt_ = false;
    // Without the till screen, lECActiv cannot be reset; the result is false, with no message.
    if (!k)
        return false;
    k->lECActiv = false;
    if (fehler)
        Hinweis(QStringLiteral("EC-Zahlung"), "FEHLER BEI DER EC-ZAHLUNG ODER IN FOLGE DER EC-ZAHLUNG");
    else if (ergebnis.art == Art::Abgelehnt && !ergebnis.text.isEmpty())
        core::Meldung(
            ergebnis.titel.isEmpty() ? QStringLiteral("EC-Zahlung") : ergebnis.titel, ergebnis.text);
    return ergebnis.art == Art::Bestaetigt;
}

// ---------------------------------------------------------------- voucher tender

void Tfokbzahl::btGutClick()
{
    // Ignored while the terminal is awaited or the receipt is being finished.
    if (beschaeftigt_)
        return;
    // Re-enables the tender buttons on every way out of this method, exceptions included.
    struct Freigabe {
        Tfokbzahl& d;
        ~Freigabe() { d.FreigabeZahlArten(); }
    } freigabe { *this };
    SperrZahlArten();
    try {
        GutscheinNehmen();
    } catch (const std::exception& e) {
        core::Meldung(kVendaro, core::Uebersetze(KassenFehlerText(e)));
    }
}

void Tfokbzahl::GutscheinNehmen()
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    int slot = 0;
    double nummer = 0;
    // Under voucher management, GetGSNr must supply a voucher. Its remaining value replaces the
    // field, so the tender takes the voucher's full remaining value. Without management, the typed
    // amount is used.
    if (h && h->VAR_GUTVW) {
        // With voucher management a voucher tender needs a valid voucher.
        const std::optional<GutscheinEinloesung> g = GetGSNr(QStringLiteral("G"));
        edGegeben->setFocus(Qt::OtherFocusReason);
        if (!g)
            return;
        edGegeben->setText(Betragstext(g->restwert));
        slot = g->slot;
        nummer = g->nummer;
    }
    edGegeben->setFocus(Qt::OtherFocusReason);
    ZahlVerarb(kZArtGutschein);
    // A voucher number left in a slot whose tender was not taken is removed again.
    if (slot > 0 && dm && dm->tabZahl.active() && !bezahlt_) {
        xb::Table& z = dm->tabZahl;
        ZahlSatzSichern(z);
        if (z.asNumber(feld("BETRAG", slot)) == 0 && z.asNumber(feld("GUTNR", slot)) == nummer)
            SchreibeSlotGutNr(z, slot, 0);
    }
}

// ---------------------------------------------------------------- finishing

void Tfokbzahl::Abschliessen(int nZArt)
{
    KasDienste& d = kasDienste();
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    QPointer<Tfokbkas> k = fokbkas();
    // The terminal port is closed for the finishing and reopened at the end only if it was
    // connected before.
    const bool gutVw = h && h->VAR_GUTVW;
    beschaeftigt_ = true;
    paEin->setEnabled(false);
    const bool terminalVerbunden = d.terminal->Verbunden();
    d.terminal->PortSchliessen();

    // Example: 30.00 due and 50.00 given leaves -20.00, so the till shows 20.00 change.
    const double rest = Total(); // zero or negative: the change is its absolute value
    if (k) {
        k->laZurueck->setText(Betragstext(-rest));
        k->laZurText->show();
        k->laZurueck->show();
    }
    try {
        QString zaZurueck = GibZahlArt(kZArtBar, true);
        // Change goes out as cash unless the last tender was a voucher. In that case the change
        // dialog, preset to cash, lets the cashier choose, and an empty name from GibZahlArt keeps
        // cash.
        if (nZArt == kZArtGutschein) {
            rzArt->nRueckIdx = kZArtBar;
            rzArt->move(frameGeometry().center() - QPoint(rzArt->width() / 2, rzArt->height() / 2));
            vdsys::messages().runDialog(*rzArt, QStringLiteral("Rückgabe - Zahlungsart auswählen"));
            const QString gewaehlt = GibZahlArt(rzArt->nRueckIdx, true);
            if (!gewaehlt.isEmpty())
                zaZurueck = gewaehlt;
        }
        if (dm && dm->tabZahl.active())
            SchreibeRueckgabe(dm->tabZahl, zaZurueck, rest, gutVw);

        // The given amount is the sum of all slots, or nGesZahl when the table is closed. The
        // first display line is shown with an empty second line, and events are processed so it is
        // drawn before the change line replaces the empty line.
        const bool v72 = core::IstVersion(72);
        const double gegeben = dm && dm->tabZahl.active() ? SummeAllerSlots(dm->tabZahl) : nGesZahl;
        const QString zeile1 = DisplayZeile(DisplayText::Gegeben, gegeben, v72);
        d.display->DispData(zeile1, DisplayLeer());
        laTotal->clear();
        QCoreApplication::processEvents();
        d.display->DispData(zeile1, DisplayZeile(DisplayText::Zurueck, -rest, v72));

        // The drawer opens and "FUSS" is printed before posting, so both happen even when the
        // posting then fails.
        d.lade->OpenLade(true, false);
        DruckMitMeldung(QStringLiteral("FUSS"), false);
        // A document number of 0 or below means nothing was posted. The receipt stays open with
        // its due amount shown again, and NachDemDialog leaves the data untouched because
        // abschlussFehler_ is set.
        const double belegNr = d.buchung->KassBuchen(QStringLiteral("Kassieren"), QString());
        if (belegNr <= 0) {
            // Nothing was posted: lines and tenders stay, so that the receipt can be finished
            // again; the amount still due is shown again.
            abschlussFehler_ = true;
            laTotal->setText(Betragstext(rest));
            Hinweis(kVendaro,
                "Der Beleg konnte nicht gebucht werden. Er bleibt offen; bitte schließen Sie ihn erneut ab.");
        } else {
            // Only after a successful posting: "FUSSTSE", paid state, the till made ready, and,
            // for a receipt that sold a voucher, the second copy.
            DruckMitMeldung(QStringLiteral("FUSSTSE"), true);
            bezahlt_ = true;
            btGut->setEnabled(true);
            if (k)
                k->NaechsterBeleg();
            if (gutVw && k && k->lGutNr) {
                k->lGutNr = false;
                DruckMitMeldung(QStringLiteral("NACHDRUCK"), true);
                k->MengeFeldBetreten();
            }
        }
    } catch (const std::exception& e) {
        // An exception after the posting keeps the receipt paid. Before it, the receipt is marked
        // failed and the due amount is shown again. The TOTAL hint is added only when the posting
        // service still holds an open posting.
        if (!bezahlt_) {
            abschlussFehler_ = true;
            laTotal->setText(Betragstext(rest));
        }
        QString text
            = core::Uebersetze(QStringLiteral("Fehler beim Abschluss des Belegs: ")) + core::FehlerText(e);
        if (!bezahlt_ && d.buchung->HatOffeneBuchung())
            text += QStringLiteral("\r\n")
                + core::Uebersetze(
                    QStringLiteral("Mit TOTAL wird die Buchung erneut abgeschlossen; bis dahin "
                                   "nimmt die Kasse keine neuen Positionen an."));
        core::Meldung(kVendaro, text);
    }

    if (terminalVerbunden)
        d.terminal->PortOeffnen();
    paEin->setEnabled(true);
    beschaeftigt_ = false;
    // The modal run ends whether the receipt was posted, failed or threw.
    accept();
}

// ---------------------------------------------------------------- cancel

void Tfokbzahl::AbbruchDaten()
{
    // Empties the tender record and removes the value-reduction lines. The till recalculates its
    // total, and the dialog shows the same text.
    core::TdmKasse* dm = core::dmKasse();
    if (dm && dm->tabZahl.active())
        ZahlSatzLeeren(dm->tabZahl);
    if (dm && dm->tabKasse.active())
        WertminderungenLoeschen(dm->tabKasse);
    if (Tfokbkas* k = fokbkas()) {
        k->ShowTotal(true, false);
        laTotal->setText(k->laTotal->text());
    }
}

void Tfokbzahl::btAbortClick()
{
    if (beschaeftigt_)
        return;
    // Asks first, defaulting to no, only when the terminal confirmed a card payment in this
    // payment. A no returns to the amount field.
    if (ecBestaetigt_ > 0) {
        const int antwort
            = core::FrageJaNeinVorgabeNein(core::Uebersetze(QStringLiteral("Zahlungsvorgang abbrechen")),
                core::Uebersetze(QStringLiteral(
                    "In diesem Zahlungsvorgang hat das EC-Terminal bereits eine Kartenzahlung bestätigt. "
                    "Wird der "
                    "Zahlungsvorgang abgebrochen, muss diese Zahlung am EC-Terminal storniert werden.\r\n"
                    "Zahlungsvorgang trotzdem abbrechen?")));
        if (antwort != core::IDYES) {
            edGegeben->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // An error while undoing is reported, but the cancel still completes.
    try {
        AbbruchDaten();
    } catch (const std::exception& e) {
        core::Meldung(kVendaro, core::Uebersetze(KassenFehlerText(e)));
    }
    abgebrochen_ = true;
    // The dialog is ended through QDialog::done directly, not through this class's reject().
    QDialog::done(QDialog::Rejected);
}

// ---------------------------------------------------------------- the service

ZahlDialogDienst::ZahlDialogDienst() = default;
ZahlDialogDienst::~ZahlDialogDienst() = default;

// The dialog is created without a parent on first use and is reused by every later payment.
Tfokbzahl& ZahlDialogDienst::Dialog()
{
    if (!dialog_)
        dialog_ = std::make_unique<Tfokbzahl>();
    return *dialog_;
}

// Vorbereiten runs before FormShow, which clears nGesZahl and places the buttons. The result is
// true only if the receipt was posted.
bool ZahlDialogDienst::Bezahlen(double total)
{
    Tfokbzahl& d = Dialog();
    d.Vorbereiten(total);
    d.FormShow();
    vdsys::messages().runDialog(d, QStringLiteral("Zahlungsvorgang"));
    return d.NachDemDialog();
}

// Runs the tender without showing the dialog. With a negative total, nothing is due, so the
// receipt is finished at once with the amount paid back as change.
void ZahlDialogDienst::ZahlVerarb(int zahlArtIndex, double total)
{
    Tfokbzahl& d = Dialog();
    d.Vorbereiten(total);
    d.ZahlVerarb(zahlArtIndex);
}

// Before the first payment no dialog exists, and 0 is returned.
double ZahlDialogDienst::Total() const
{
    return dialog_ ? dialog_->Total() : 0;
}

} // namespace till
