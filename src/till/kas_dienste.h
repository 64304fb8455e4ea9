// The services the till screen calls at the points where a receipt leaves its hands: the
// TSE transaction of a receipt, the posting, the payment dialog, the printing, the customer
// display, the drawer and the card terminal.
//
// Each service is a small interface with a do-nothing default, so the till screen runs
// before the real services exist; the program installs the real ones, tests install doubles.
// The till screen reaches them through kasDienste() at the moment it calls them.
//
// User-interface thread only.
#pragma once

#include "core/ausgabeziel.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace till {

// The TSE transaction of the receipt being entered and of every other posting.
//
// The amounts of a posting are collected per receipt number (UpTrans*) and sent with
// FinishTrans. Every call reports its own failures in the TSE protocol and never throws: a
// failed step never stops selling or posting. The defaults of the members with a body do
// nothing (no TSE bound).
class TseDienst {
public:
    virtual ~TseDienst() = default;
    // True when the TSE protocol holds a started transaction (id and start time) for the
    // receipt number.
    virtual bool HatTransaktion(double belegNr) = 0;
    // Starts a transaction of the kind ("RECEIPT", "ANNULATION", "OTHER") for the receipt
    // number. retry != 0 keeps the transaction id held.
    virtual void StartTrans(const QString& art, int retry, double belegNr) = 0;
    // The revision counter of the open transaction (written into LASTREV of a printed line).
    // A line with LASTREV 0 counts as never confirmed, so a working TSE gives at least 1.
    virtual int nRevCount() const = 0;

    // ---- the amounts of a posting
    // A receipt line (not sent; checked only).
    virtual bool UpTransPos(const QString& typ, const QString& bez, double menge, double preis,
        double belegNr, const QString& meta)
    {
        (void)typ, (void)bez, (void)menge, (void)preis, (void)belegNr, (void)meta;
        return false;
    }
    // The gross amount of a VAT rate (per cent).
    virtual bool UpTransMwst(
        const QString& typ, double satz, double mwstBetrag, double brutto, double belegNr)
    {
        (void)typ, (void)satz, (void)mwstBetrag, (void)brutto, (void)belegNr;
        return false;
    }
    // The amount of a payment type ("CASH", "NON_CASH").
    virtual bool UpTransZahl(const QString& typ, const QString& zahlArt, double betrag, double belegNr)
    {
        (void)typ, (void)zahlArt, (void)betrag, (void)belegNr;
        return false;
    }
    // Finishes the transaction of the receipt number with the amounts collected. meta: further
    // metadata members as JSON text without braces, every value escaped (JsonText).
    virtual bool FinishTrans(const QString& typ, double belegNr, const QString& meta)
    {
        (void)typ, (void)belegNr, (void)meta;
        return false;
    }
    // Empties the amounts collected for the receipt number.
    virtual bool InitBelegArrays(double belegNr)
    {
        (void)belegNr;
        return true;
    }
    // Signs in again with the credentials of the main window (VAR_KEY, VAR_SECRET).
    virtual bool SendAuth() { return false; }
    // Has the DSFinV-K service complete the cash point closings still pending (at every
    // activation of the till screen). Failures are kept for the next time; never throws.
    virtual void OffeneAbschluesseAbschliessen() { }
    // True while a transaction is held that was started and not finished.
    virtual bool HatOffeneTransaktion() const { return false; }
    // Takes up the transaction of the receipt number from the protocol after an interruption
    // (its id and revision), with its amounts emptied. The protocol table is reindexed and
    // searched again when the row is not found at first. False (state unchanged) without row.
    virtual bool TransaktionAufnehmen(double belegNr)
    {
        (void)belegNr;
        return false;
    }
    // True when the transaction of the receipt number is finished: the protocol says so, or
    // (after an interruption, when a finish may have been sent without its answer being
    // recorded) the service says so, which is then recorded in the protocol.
    virtual bool IstAbgeschlossen(double belegNr)
    {
        (void)belegNr;
        return false;
    }
};

// The value as a JSON string literal, quotes included ("a\"b" for a"b): for metadata texts.
QString JsonText(const QString& wert);

// What the dialogs of the cash office hand to a posting: the payout (amount and reason),
// the correction (amount and withdrawal 0 / deposit 1) and the closing (counted cash).
struct BuchungsEingaben {
    double ausBetrag = 0;
    QString grund;
    int vorgang = 0;
    double barDm = 0;
    // "BONSTORNO": the number of the receipt the storno cancels.
    double stornoVon = 0;
};

// The posting engine.
class BuchungsDienst {
public:
    virtual ~BuchungsDienst() = default;
    // The receipt number without taking it: the current counter. With inkrement the number is
    // taken (the counter moves on). Either way the crash marker names the number afterwards.
    virtual double VarNummer(bool inkrement) = 0;
    // Posts under the code ("Kassieren", "Schub1", ...); the receipt number used, 0 when
    // nothing was posted. Clears the crash marker at the end.
    virtual double KassBuchen(const QString& code, const QString& grund) = 0;
    // The same with the amounts of the cash office's dialogs.
    virtual double KassBuchen(const QString& code, const QString& grund, const BuchungsEingaben& eingaben)
    {
        (void)eingaben;
        return KassBuchen(code, grund);
    }
    // A posting an interruption left unfinished is finished, under its own number: records
    // already written are not written again, the TSE transaction is finished once. The receipt
    // number finished, 0 when no posting was under way.
    virtual double OffeneBuchungAbschliessen() { return 0; }
    // True when an interrupted posting waits to be finished.
    virtual bool HatOffeneBuchung() { return false; }
};

// The payment dialog.
class ZahlungsDienst {
public:
    virtual ~ZahlungsDienst() = default;
    // Runs the payment dialog modally for the total. True when the receipt was paid and
    // posted (the dialog then starts the next receipt); false when it was left unpaid.
    virtual bool Bezahlen(double total) = 0;
    // Pays the total at once in the tender of the index (0 "Bar") without the dialog and posts
    // (the next receipt is then started as by Bezahlen; Total() is 0 once it is posted).
    virtual void ZahlVerarb(int zahlArtIndex, double total) = 0;
    // The total the dialog holds after it closed (0 for a posted receipt).
    virtual double Total() const = 0;
};

// What MantelDruck takes besides the print code.
struct DruckArgs {
    bool lFF = false; // ends the document (feed and cut; the template print in "L" mode)
    bool lWeiter = false; // takes up the open TSE transaction from the protocol first
    QString cWKz; // currency of the cash-office print-outs
    QString cLiText; // a text that depends on the print code (the reason of "LADE")
    bool lFachBon = false;
    int nCodeArt = 0;
    BuchungsEingaben kasse; // the cash office's amounts ("BARAUSGABE", "KORREKTUR", "SOLLIST")
    QString cBelegNr; // "BONSTORNO": the number of the receipt cancelled, as typed
    // The receipt number the identity line names when the print-out follows its posting (the
    // number the posting took); 0: the counter's next number, the number a document printed
    // before its posting will take.
    double nBelegNr = 0;
    // "SOLLIST": the book cash the difference was booked against (counted cash kasse.barDm
    // less the difference); nothing: the balances record's SBBAR.
    std::optional<double> barBuch;
    // Where the run sends its lines (core/ausgabeziel.h). Given: the run prints to it and
    // leaves the run-time state's target alone. Nothing: the run-time state's target
    // (core::Laufzeitzustand::ausgabeziel), which the run sets as it goes.
    std::optional<core::Ausgabeziel> ziel;
};

// Printing: receipt lines, header, foot, TSE block and the cash office's print-outs.
class BonDruckDienst {
public:
    virtual ~BonDruckDienst() = default;
    // Print codes: "POS" (the current kasse.dbf line, with the header first when it is due),
    // "FUSS", "FUSSTSE", "NACHDRUCK", "NDNDRUCK", "BONSTORNO", "BONSTORNO_VORSCHAU",
    // "BARAUSGABE", "LADE", "KORREKTUR", "BELEGE", "BELEGEUMBENT", "BELEGEUMBEIN", "SORTEN",
    // "SOLLIST". False when the print failed (the caller tells the user).
    virtual bool MantelDruck(const QString& cKz, const DruckArgs& args) = 0;
    // One line to the preview list and the printer (with lLF a line end).
    virtual void PrintData(const QString& cZeile, bool lLF) { (void)cZeile, (void)lLF; }
    // Empties the preview list (a document starts).
    virtual void VorschauLeeren() { }
    // Control bytes to the printer only (no preview, no line table), with the printer's flow
    // control: the command of a drawer that hangs on the printer. Nothing by default.
    virtual void Steuerzeichen(const QByteArray& bytes) { (void)bytes; }

    bool MantelDruck(const QString& cKz, bool lFF = false, bool lWeiter = false, const QString& cLiText = {})
    {
        DruckArgs a;
        a.lFF = lFF;
        a.lWeiter = lWeiter;
        a.cLiText = cLiText;
        return MantelDruck(cKz, a);
    }
};

// The cash drawer.
class LadeDienst {
public:
    virtual ~LadeDienst() = default;
    // Opens the drawer (every caller asks for drawer 1; lS2 has no effect).
    virtual void OpenLade(bool lS1, bool lS2) { (void)lS1, (void)lS2; }
};

// What the card terminal made of the payment started last (TerminalDienst::Ergebnis).
struct TerminalErgebnis {
    enum class Art {
        Laeuft, // the terminal is still working on it (or no payment was started)
        Bestaetigt, // the terminal confirmed the payment: the tender may be taken
        Abgelehnt, // the terminal refused or aborted it; titel and text say why
        Unterbrochen, // the link went down while the payment ran
    };
    Art art = Art::Laeuft;
    // With Abgelehnt: the message for the cashier (caption, text). Empty when the terminal
    // gave no reason the cashier has not already seen.
    QString titel;
    QString text;
};

// The card terminal as the payment dialog drives it. The default has no link.
//
// A payment runs: ECZahlung(amount) starts it; the dialog then keeps processing window
// messages (the terminal's own events run inside that loop) and asks Ergebnis() until it is
// no longer Laeuft, watching Lebenszeichen() for the silence question; when the dialog gives
// up waiting (the cashier's answer, a lost link, a failure) it calls Abbrechen(). Only a
// payment whose Ergebnis() is Bestaetigt is taken. User-interface thread only.
class TerminalDienst {
public:
    virtual ~TerminalDienst() = default;
    // The link is up: the terminal's serial port is open or its TCP connection established.
    virtual bool Verbunden() const { return false; }
    // The till has a terminal, its link up or not (a TCP link that went down counts): an EC
    // tender then goes to the terminal.
    virtual bool Eingerichtet() const { return Verbunden(); }
    // Sets a link that went down up again (bounded by seconds); true when the link is up, false
    // when it could not be set up (the cashier has been told).
    virtual bool Wiederverbinden() { return Verbunden(); }
    // Starts the payment of the amount (in euro, as entered); from here on Ergebnis() is
    // Laeuft until the terminal answers. Throws std::exception on a failure while starting
    // (a payment the terminal confirmed before the failure still reports Bestaetigt).
    virtual void ECZahlung(double betrag) { (void)betrag; }
    // The state of the payment started last.
    virtual TerminalErgebnis Ergebnis() const { return {}; }
    // A count that moves with every sign of life from the terminal since the link was set up
    // (any bytes received, a new step of the payment such as "success reported, completion
    // awaited"). The dialog's wait takes a change as the end of a silence.
    virtual qint64 Lebenszeichen() const { return 0; }
    // The dialog no longer waits for the payment started last: it is not taken, and a later
    // answer from the terminal does not make it confirmed.
    virtual void Abbrechen() { }
    // Closes / reopens the terminal's serial port around the finish of a payment.
    virtual void PortSchliessen() { }
    virtual void PortOeffnen() { }
};

// The customer display.
class DisplayDienst {
public:
    virtual ~DisplayDienst() = default;
    // Shows the two lines (20 characters each).
    virtual void DispData(const QString& zeile1, const QString& zeile2) = 0;
};

// The services in force. Members are never null.
struct KasDienste {
    KasDienste();
    ~KasDienste();
    std::unique_ptr<TseDienst> tse;
    std::unique_ptr<BuchungsDienst> buchung;
    std::unique_ptr<ZahlungsDienst> zahlung;
    std::unique_ptr<BonDruckDienst> druck;
    std::unique_ptr<DisplayDienst> display;
    std::unique_ptr<LadeDienst> lade;
    std::unique_ptr<TerminalDienst> terminal;
};

// The services in force: the do-nothing defaults until SetzKasDienste installs others.
KasDienste& kasDienste();
// Installs dienste (the caller keeps it alive while it is in force); null restores the
// defaults. Returns the previous set (null for the defaults).
KasDienste* SetzKasDienste(KasDienste* dienste);

// Installs a set for the lifetime of this object.
class ScopedKasDienste {
public:
    explicit ScopedKasDienste(KasDienste& d)
        : vorher_(SetzKasDienste(&d))
    {
    }
    ~ScopedKasDienste() { SetzKasDienste(vorher_); }
    ScopedKasDienste(const ScopedKasDienste&) = delete;
    ScopedKasDienste& operator=(const ScopedKasDienste&) = delete;

private:
    KasDienste* vorher_;
};

} // namespace till
