// The till screen's devices: opening and closing the ports, the drawer, the customer display
// with its flow control and advertising text, and the barcode scanner.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_seriell.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_text.h"
#include "core/kb_zeit.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/druck/kas_druck.h"
#include "till/geraete/kas_geraete.h"
#include "till/kas_dienste.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace till {

namespace {

// Reads the device settings from the data module's settings table on every call, so a change there
// applies to the next device action; without the data module a default-constructed value is
// returned.
GeraeteEinstellungen Einst()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm)
        return {};
    return GeraeteEinstellungen::Lesen(dm->tabVardat);
}

// A null pointer and a closed port both count as not open, so callers can test a port that was
// never created.
bool Offen(const std::unique_ptr<dev::BytePort>& p)
{
    return p && p->isOpen();
}

// A byte port as the line reader wants it.
class ScanLeser : public core::SerielleSchnittstelle {
public:
    // Holds only a reference: the port must outlive the reader, which in ScanportRxChar lives just
    // for one read.
    explicit ScanLeser(dev::BytePort& p)
        : p_(p)
    {
    }
    QByteArray readAvailable() override { return p_.readAvailable(); }

private:
    dev::BytePort& p_;
};

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

// The wait of a drawer pulse.
void LadeWarten(int ms)
{
    core::WarteMs(ms);
}

// The drawer type is compared after trimming and upper-casing, so " t" selects the test mode as
// "T" does.
void LadeAmEigenenPort(dev::BytePort& port, const GeraeteEinstellungen& e)
{
    const QString typ = e.schubtyp.trimmed().toUpper();
    const int verz = e.ladeverz;
    if (typ == QLatin1String("T")) {
        // Test mode sends each byte value from 0 to 255 in turn, waits the drawer delay and asks
        // the cashier; the first value confirmed is reported and ends the test, and after all 256
        // without a yes the count of values tried is reported.
        for (int c = 0; c <= 255; ++c) {
            port.write(QByteArray(1, char(c)));
            LadeWarten(verz);
            if (core::FrageJaNein(S(kLadeTestTitel), LadeTestFrage(c)) == core::IDYES) {
                core::Meldung(S(kLadeTestTitel), LadeTestGefunden(c));
                return;
            }
        }
        core::Meldung(S(kLadeTestTitel), LadeTestNichtsGefunden(256));
        return;
    }
    // The other types pulse the port's control lines or send one byte, each held for the
    // configured delay in milliseconds.
    if (typ == QLatin1String("9")) {
        port.setDataTerminalReady(true);
        LadeWarten(verz);
        port.setDataTerminalReady(false);
    } else if (typ == QLatin1String("1")) {
        port.write(QByteArray("A", 1));
        LadeWarten(verz);
    } else if (typ == QLatin1String("2")) {
        port.setDataTerminalReady(false);
        port.setRequestToSend(true);
        LadeWarten(verz);
        port.setDataTerminalReady(true);
        port.setRequestToSend(false);
    } else {
        // An unknown type sends nothing and only waits the delay.
        LadeWarten(verz);
    }
}

// The printer's drawer command is kept in a file under the local path and its bytes are appended
// unchanged to the parallel printer target.
void LadeAmParallelDrucker()
{
    core::Tfokbhau* h = core::fokbhau();
    const QString quelle = (h ? h->VAR_LOKALPFAD : QString()) + QStringLiteral("openlade.txt");
    const QString ziel = ParallelDrucker();
    QFile q(quelle);
    if (!q.open(QIODevice::ReadOnly)) {
        core::Meldung(S("Schublade"),
            S("Die Schublade kann nicht geöffnet werden: die Datei ") + quelle
                + S(" mit dem Befehl des Druckers fehlt oder kann nicht gelesen werden."));
        return;
    }
    const QByteArray befehl = q.readAll();
    QFile z(ziel);
    // Any of an empty target, a failed open, a short write or a failed flush gives the same
    // message, with the device's error text added on a new line when there is one.
    if (ziel.isEmpty() || !z.open(QIODevice::WriteOnly | QIODevice::Append)
        || z.write(befehl) != befehl.size() || !z.flush()) {
        core::Meldung(S("Schublade"),
            S("Die Schublade kann nicht geöffnet werden: der Drucker ") + ziel
                + S(" nimmt den Befehl nicht an.")
                + (z.errorString().isEmpty() ? QString() : QStringLiteral("\r\n") + z.errorString()));
    }
}

} // namespace

void OeffneDruckerPort(Tfokbkas& kasse)
{
    // The old port object is released before the new one is opened.
    kasse.PrintPort.reset();
    kasse.PrintPort = OeffneDruckerPort();
}

void OpenLadeDerKasse(dev::BytePort* ladePort, bool lS1, bool lS2)
{
    (void)lS1, (void)lS2; // every caller asks for drawer 1
    const GeraeteEinstellungen e = Einst();
    // A drawer port of its own takes precedence over the printer; if that port is closed nothing
    // happens and nothing is reported here.
    if (e.comlade > 0) {
        // A port that could not be opened was reported when the till opened.
        if (ladePort && ladePort->isOpen())
            LadeAmEigenenPort(*ladePort, e);
        return;
    }
    if (e.DruckModus() == QLatin1String("L")) {
        LadeAmParallelDrucker();
        return;
    }
    // Otherwise the drawer hangs on the printer: an empty control sequence means the printer has
    // none, and nothing is sent.
    const QByteArray befehl = DruckerLadeBefehl(e);
    if (!befehl.isEmpty())
        kasDienste().druck->Steuerzeichen(befehl);
}

// ---------------------------------------------------------------- ports

void Tfokbkas::OeffneGeraete()
{
    const GeraeteEinstellungen e = Einst();
    // The scanner's receive handler calls ScanportRxChar for each arrival of bytes.
    ScanPort = OpenComPort(
        QStringLiteral("comscanner"), e.comscanner, PortEinstellungen(QStringLiteral("comscanner"), e));
    if (ScanPort)
        ScanPort->setReceiveHandler([this] { ScanportRxChar(); });
    OeffneDruckerPort(*this);
    Schub1Port
        = OpenComPort(QStringLiteral("comlade"), e.comlade, PortEinstellungen(QStringLiteral("comlade"), e));
    TerminalOeffnen();
    DispPort
        = OpenComPort(QStringLiteral("comdisp"), e.comdisp, PortEinstellungen(QStringLiteral("comdisp"), e));
    // The advertising text runs only when the display port is open and both its delay and its
    // seconds setting are non-zero; otherwise its timer is stopped here.
    lWerbetext_ = Offen(DispPort) && e.dispverz != 0 && e.werbetext != 0;
    if (!lWerbetext_)
        WerbeText->stop();
    const QString typ = e.DispTyp();
    // Display types 4 and 5 get their init bytes first, through whichever port DispData picks;
    // type 4 then gets 50 ms before the first text.
    if ((Offen(DispPort) || Offen(PrintPort)) && (typ == QLatin1String("4") || typ == QLatin1String("5"))) {
        DispData(DisplayInitBytes());
        if (typ == QLatin1String("4"))
            core::WarteMs(50);
    }
    // Both display lines start blank, 20 spaces each.
    KundenDisplay(1, QString(20, QLatin1Char(' ')));
    KundenDisplay(2, QString(20, QLatin1Char(' ')));
}

void Tfokbkas::SchliesseGeraete()
{
    WerbeText->stop();
    TerminalSchliessen();
    // The receive handler is removed before closing, so no scanner callback reaches the screen
    // during or after the close.
    for (std::unique_ptr<dev::BytePort>* p : { &ScanPort, &Schub1Port, &DispPort }) {
        if (*p) {
            (*p)->setReceiveHandler({});
            (*p)->close();
            p->reset();
        }
    }
}

// ---------------------------------------------------------------- customer display

bool Tfokbkas::KundenDisplay(int nZeile, const QString& cDispData)
{
    if (nZeile != 1 && nZeile != 2)
        nZeile = 1;
    const GeraeteEinstellungen e = Einst();
    const QString typ = e.DispTyp();
    bool erreichbar = false;
    // With the im300 setting the display hangs on the printer port, except for display type 5,
    // which keeps its own port; printer type 5 switches the display off altogether.
    if (e.im300)
        erreichbar = typ == QLatin1String("5") ? Offen(DispPort) : Offen(PrintPort);
    else
        erreichbar = Offen(DispPort);
    if (e.DruTyp() == QLatin1String("5"))
        erreichbar = false;
    if (!erreichbar)
        return false;
    // Umlauts are turned to their display form first, then the text goes out as code page 1252
    // bytes.
    const QByteArray text = xb::toCp1252(core::UmlauteNachOem(cDispData));
    if (e.im300)
        DispData(DisplayWaehlen());
    // The display type decides how the line's position and text are split into the byte blocks
    // sent.
    for (const QByteArray& teil : DisplayZeilenBytes(typ, nZeile, text))
        DispData(teil);
    return true;
}

void Tfokbkas::DispData(const QByteArray& cZeile)
{
    const GeraeteEinstellungen e = Einst();
    // Picks the port by the same im300 and display type 5 rule as KundenDisplay.
    dev::BytePort* port = (e.im300 && e.DispTyp() != QLatin1String("5")) ? PrintPort.get() : DispPort.get();
    if (!port || !port->isOpen() || cZeile.isEmpty())
        return;
    // The display flow control waits without processing window messages. A display that took
    // nothing for a whole wait after the box is given up for this text, and later texts that
    // find no room are dropped at once, so that a broken display costs seconds once, never a
    // wait at every line.
    vdsys::Clock& uhr = vdsys::activeClock();
    // Example: with a hung display the first blocked text waits one full wait, shows the message,
    // waits a second full wait and then sets displayVoll_; every later text that does not fit
    // returns at once until one fits again.
    if (port->freeTransmitSpace() < cZeile.size()) {
        if (displayVoll_)
            return;
        QDateTime seit = uhr.now();
        bool gemeldet = false;
        while (port->isOpen() && port->freeTransmitSpace() < cZeile.size()) {
            uhr.wait(kDisplayPruefMs);
            // The wait is measured on the active clock from the start or from the message, so the
            // time the message box stays open does not count.
            if (seit.msecsTo(uhr.now()) < kDisplayWarteMs)
                continue;
            if (gemeldet) {
                displayVoll_ = true;
                return;
            }
            core::Meldung(S(kDisplayFehlerTitel), S(kDisplayFehlerText));
            gemeldet = true;
            seit = uhr.now();
        }
        // A port closed during the wait ends the write silently.
        if (!port->isOpen())
            return;
    }
    // Any text that fits clears the full state, so a display that recovers gets the full wait
    // again next time.
    displayVoll_ = false;
    port->write(cZeile);
}

// ---------------------------------------------------------------- advertising text

void Tfokbkas::WerbetextVorbereiten()
{
    const GeraeteEinstellungen e = Einst();
    // Zero or negative seconds leave the text and timer untouched.
    if (e.werbetext <= 0)
        return;
    cWerbetext = WerbetextAnfang(e.kdzeile1);
    // The first tick comes after the configured seconds, e.g. 5 gives 5000 ms; WerbetextTimer then
    // shortens the interval.
    if (lWerbetext_)
        WerbeText->start(e.werbetext * 1000);
}

void Tfokbkas::WerbetextAnhalten()
{
    WerbeText->stop();
}

void Tfokbkas::WerbetextTimer()
{
    const GeraeteEinstellungen e = Einst();
    KundenDisplay(1, WerbetextZeile(cWerbetext));
    KundenDisplay(2, QString(20, QLatin1Char(' ')));
    cWerbetext = WerbetextWeiter(cWerbetext);
    // From the first tick on, the text advances every dispverz milliseconds, never faster than 100
    // ms: a delay of 40 gives 100.
    if (WerbeText->isActive() || lWerbetext_)
        WerbeText->setInterval(std::max(e.dispverz, 100));
}

// ---------------------------------------------------------------- scanner

void Tfokbkas::ScanportRxChar()
{
    // scanLaeuft_ keeps a nested call, e.g. from the dialogs below, from reading the port a second
    // time.
    if (!Offen(ScanPort) || scanLaeuft_)
        return;
    // Only while the article or the quantity field has the focus; otherwise the bytes wait in
    // the port for the next event.
    QWidget* f = focusWidget();
    if (f != EditArtWg && f != EditMenge)
        return;
    // The guard sets scanLaeuft_ on entry, and its destructor clears it on every return path.
    struct Lauf {
        bool& b;
        ~Lauf() { b = false; }
    } lauf { scanLaeuft_ = true };
    core::TdmKasse* dm = core::dmKasse();
    const GeraeteEinstellungen e = Einst();
    cMerkMenge = EditMenge->text();
    EingabenUebernehmen();
    // With autoscan and a complete line already entered, a scan confirms that line first; without
    // fast scan nothing is read.
    if (e.autoscan && !EditArtWg->text().trimmed().isEmpty() && !EditMenge->text().trimmed().isEmpty()
        && !EditVk->text().trimmed().isEmpty()) {
        if (!lSchnellScan)
            return; // the scanned bytes wait in the port
        // The line being entered is finished first (with its TSE transaction and print).
        btPosOkClick();
    }
    ScanLeser leser(*ScanPort);
    // One line is read from the bytes waiting in the port; a read that yields only blanks ends the
    // call.
    const QString code = core::LiesSerielleZeile(leser).trimmed();
    if (code.isEmpty())
        return;
    if (!dm || !dm->tabKasse.active())
        return;
    // keinExit_ is held true only across the focus move.
    keinExit_ = true;
    EditArtWg->setFocus(Qt::OtherFocusReason);
    keinExit_ = false;
    EditArtWg->setText(code);
    beleg.cBCPliste.clear();
    beleg.nBCInhalt = 0;
    laArtikel->setText(QStringLiteral("Artikel (") + code + QLatin1Char(')'));
    EingabenUebernehmen();
    // The article field's recognition: article number, barcode with pack quantity and price
    // list, customer card, the not-found handling.
    EditArtWgExit();
    // The recognition may have added, changed or removed lines, so the last line is read afresh.
    xb::Table& k = dm->tabKasse;
    if (k.isEmpty())
        return;
    k.last();
    // A last line with an ISBN means the code was recognised as an article; only then does
    // autoscan with fast scan confirm it at once.
    const bool artikel = !k.asString(QStringLiteral("ISBN")).trimmed().isEmpty();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
    if (artikel && e.autoscan && lSchnellScan)
        btPosOkClick();
}

} // namespace till
