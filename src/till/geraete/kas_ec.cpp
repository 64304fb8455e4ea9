// The card terminal: link, steps, watchdog and the rules on the terminal's answers.
#include "till/geraete/kas_ec.h"

#include "core/kb_zeit.h"
#include "core/lib2.h"
#include "devices/tcp_port.h"
#include "system/clock.h"
#include "system/config.h"
#include "till/geraete/kas_geraete.h"
#include "till/geraete/kas_zvt.h"
#include "till/kas_schirm.h"
#include "till/kas_umfeld.h"

#include <QCoreApplication>

#include <stdexcept>

namespace till {

namespace {

// Function-local static that holds the TCP factory. It stays empty until SetzTerminalTcpFabrik
// sets one, and while it is empty TcpOeffnen builds a dev::TcpPort itself.
TerminalTcpFabrik& tcpFabrik()
{
    static TerminalTcpFabrik f;
    return f;
}

// Every cashier message passes through here: the UTF-8 literal is translated by core::Uebersetze.
QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

// The values cEcCommand takes. Each step sets one of them, and the answer rules compare against
// them to decide whether an answer ends the current step.
const QString kAnmeldung = QStringLiteral("Anmeldung");
const QString kAutorisierung = QStringLiteral("Autorisierung");
const QString kBestaetigen = QStringLiteral("Bestätigen");
const QString kAbmeldung = QStringLiteral("Abmeldung");

// Adds a trailing space after a non-empty chunk, so chunks appended one after another to cECAsc
// stay separated. An empty chunk adds nothing.
QString Hex(const QByteArray& b)
{
    return zvt::Spur(b) + (b.isEmpty() ? QString() : QStringLiteral(" "));
}

// The pattern is taken with its explicit length n, so a zero byte inside it would be matched
// rather than ending the pattern.
bool Enthaelt(const QByteArray& b, const char* muster, int n)
{
    return b.contains(QByteArray(muster, n));
}

} // namespace

// TcpOeffnen makes the port only when none exists. A factory set later is therefore used only
// after Trennen has dropped the port.
void SetzTerminalTcpFabrik(TerminalTcpFabrik f)
{
    tcpFabrik() = std::move(f);
}

// The 100 ms tick runs Pumpen even when no bytes arrive, so the watchdog and the log-off deadline
// in Zeiten are still checked against a silent terminal.
ECTerminal::ECTerminal(KasSchirm& kasse)
    : kasse_(&kasse)
{
    takt_.setInterval(100);
    connect(&takt_, &QTimer::timeout, this, [this] { Pumpen(); });
}

// Trennen clears the port's handlers before the port is destroyed, so no callback reaches this
// object while it is being torn down.
ECTerminal::~ECTerminal()
{
    Trennen();
}

// ---------------------------------------------------------------- link

bool ECTerminal::Verbinden(const QString& ecip, int comlade2)
{
    // Any earlier link, its handlers and the timer are dropped first, so a second call replaces
    // the link. Resetting adresse_ leaves ok false for the serial case, which Eingerichtet and
    // Wiederverbinden rely on.
    Trennen();
    adresse_ = dev::TcpAddress();
    // An address made only of whitespace counts as empty and selects the serial port.
    if (!ecip.trimmed().isEmpty()) {
        tcp_ = true;
        const dev::TcpAddress a = dev::parseTcpAddress(ecip);
        if (!a.ok) {
            Meldung("EC-Gerät",
                S("Die Adresse des EC-Terminals in ini.ecp ist ungültig (erwartet: Rechner:Port). Es wird "
                  "ohne "
                  "EC-Terminal kassiert."));
            return false;
        }
        adresse_ = a;
        // When the connect fails, tcp_ and adresse_ stay set. Eingerichtet then still reports a
        // terminal, and Wiederverbinden tries again at the next EC tender.
        if (!TcpOeffnen()) {
            Meldung("EC-Gerät",
                S("Das EC-Terminal unter ") + AdresseText()
                    + S(" ist nicht erreichbar. Bei der nächsten EC-Zahlung wird die Verbindung erneut "
                        "versucht."));
            return false;
        }
        return true;
    }
    tcp_ = false;
    comFeld_ = QStringLiteral("comlade2");
    comNummer_ = comlade2;
    // Default settings suffice here: PortEinstellungen changes only the comdisp and comscanner
    // fields, so comlade2 always gets the default serial settings.
    GeraeteEinstellungen e;
    port_ = OpenComPort(comFeld_, comlade2, PortEinstellungen(comFeld_, e));
    // OpenComPort shows its own message when the open fails and returns null for a port number of
    // zero or below, so nothing more is reported here.
    if (!port_)
        return false;
    port_->setReceiveHandler([this] { Pumpen(); });
    port_->setLinkLostHandler([this] { LinkWeg(); });
    takt_.start();
    return true;
}

QString ECTerminal::AdresseText() const
{
    return adresse_.host + QLatin1Char(':') + QString::number(adresse_.port);
}

// Connects to the TCP address (the port is made once and reused for every later connect).
bool ECTerminal::TcpOeffnen()
{
    // Only the first call creates the port and its handlers; later calls reopen the same object.
    if (!port_) {
        port_ = tcpFabrik() ? tcpFabrik()(adresse_.host, adresse_.port)
                            : std::make_unique<dev::TcpPort>(adresse_.host, adresse_.port, 2000);
        if (!port_)
            return false;
        port_->setReceiveHandler([this] { Pumpen(); });
        port_->setLinkLostHandler([this] { LinkWeg(); });
    }
    if (!port_->open())
        return false;
    // Bytes left over from the previous connection are discarded, so they are never parsed
    // together with the new connection's answers.
    cECData.clear();
    cECAsc.clear();
    einzelnGesehen_ = false;
    takt_.start();
    return true;
}

bool ECTerminal::Eingerichtet() const
{
    // Over TCP, a well-formed address is enough even while the terminal cannot be reached. Over
    // the serial line only an open port counts.
    return tcp_ ? adresse_.ok : Verbunden();
}

bool ECTerminal::Wiederverbinden()
{
    // A link that is still open is used as it is, without registering again.
    if (Verbunden())
        return true;
    // There is nothing to set up again when the serial port has closed or the TCP address was
    // malformed.
    if (!tcp_ || !adresse_.ok)
        return false;
    const QString weiter = S(" Bitte versuchen Sie es erneut, oder wählen Sie eine andere Zahlungsart.");
    if (!TcpOeffnen()) {
        Meldung("EC-Zahlung",
            S("Das EC-Terminal unter ") + AdresseText()
                + S(" ist nicht erreichbar. Die Zahlung wurde nicht übernommen.") + weiter);
        return false;
    }
    // Cleared before registering, so a refusal left over from an earlier attempt cannot end the
    // wait below at once.
    anmeldungAbgelehnt_ = false;
    if (!ECAnmeldung())
        return Verbunden(); // the password setting is refused (its message): unregistered, as at the start
    vdsys::Clock& uhr = vdsys::activeClock();
    const QDateTime bis = uhr.now().addMSecs(kECAnmeldungMs);
    // processEvents lets the port deliver its bytes, and the explicit Pumpen reads them. The loop
    // ends when TcpRegeln clears cEcCommand on the receipt, when Negativ sets anmeldungAbgelehnt_,
    // when the link drops, or after kECAnmeldungMs (5000 ms) on the program's clock.
    while (cEcCommand == kAnmeldung && !anmeldungAbgelehnt_ && Verbunden() && uhr.now() < bis) {
        QCoreApplication::processEvents();
        core::WarteMs(10);
        Pumpen();
    }
    if (cEcCommand == kAnmeldung || anmeldungAbgelehnt_ || !Verbunden()) {
        // The refusal flag is captured before the state is reset, so the message can still say
        // which case ended the registration.
        const bool abgelehnt = anmeldungAbgelehnt_;
        cEcCommand.clear();
        anmeldungAbgelehnt_ = false;
        // The next tender starts from a new connection.
        if (port_)
            port_->close();
        Meldung("EC-Zahlung",
            S(abgelehnt
                    ? "Das EC-Terminal unter %1 hat die Anmeldung abgelehnt. Die Zahlung wurde nicht "
                      "übernommen."
                    : "Das EC-Terminal unter %1 antwortet nicht auf die Anmeldung. Die Zahlung wurde nicht "
                      "übernommen.")
                    .arg(AdresseText())
                + weiter);
        return false;
    }
    kasse_->ECAngemeldet(); // logged off again when the till closes
    return true;
}

void ECTerminal::Trennen()
{
    // The handlers are cleared before the port is closed, so closing cannot call back into Pumpen
    // or LinkWeg.
    takt_.stop();
    if (port_) {
        port_->setReceiveHandler({});
        port_->setLinkLostHandler({});
        port_->close();
        port_.reset();
    }
}

bool ECTerminal::Verbunden() const
{
    return port_ && port_->isOpen();
}

void ECTerminal::Senden(const QByteArray& apdu)
{
    if (!Verbunden())
        return;
    // On the serial line the unit is wrapped by zvt::Rahmen, while over TCP it is sent bare. With
    // the link down, nothing is sent and nothing is reported.
    port_->write(tcp_ ? apdu : zvt::Rahmen(apdu));
}

void ECTerminal::SendeAck()
{
    // Only the serial line gets the single ACK byte; over TCP no link-level acknowledgement is
    // written.
    if (!tcp_ && Verbunden())
        port_->write(QByteArray(1, zvt::kAck));
}

void ECTerminal::SendeQuittung()
{
    // Goes through Senden, so the receipt is framed on the serial line like any other unit.
    Senden(zvt::Quittung());
}

void ECTerminal::Meldung(const char* titel, const QString& text)
{
    core::Meldung(S(titel), text);
}

// ---------------------------------------------------------------- steps

bool ECTerminal::ECAnmeldung()
{
    // The command is set and the buffers are cleared even when the link is down, so an old answer
    // cannot be taken as the reply to this registration.
    cEcCommand = kAnmeldung;
    cECData.clear();
    cECAsc.clear();
    if (!Verbunden())
        return false;
    // PasswortBcd returns no value when the setting is not six digits, and the terminal is then
    // never contacted.
    const std::optional<QByteArray> pw
        = zvt::PasswortBcd(vdsys::activeConfig().text(vdsys::Setting::DevicesTerminalPassword));
    if (!pw) {
        Meldung("EC-Gerät",
            S("Das Passwort des EC-Terminals (Einstellung devices/terminal_password) muss aus 6 Ziffern "
              "bestehen. "
              "Die Anmeldung am EC-Terminal unterbleibt."));
        return false;
    }
    Senden(zvt::Anmeldung(*pw));
    return true;
}

void ECTerminal::ECZahlung(double betrag)
{
    // State is reset before the link check. With the link down, lECZahl stays true while the port
    // is closed, so Ergebnis reports Unterbrochen.
    cECData.clear();
    cECAsc.clear();
    cEcCommand = kAutorisierung;
    lECZahl = true;
    lECOk = false;
    unterbrochen_ = false;
    aufgegeben_ = false;
    antwortSeitZahlung_ = false;
    if (!Verbunden())
        return;
    const std::optional<QByteArray> bcd = zvt::BetragBcd(betrag);
    // lECZahl is cleared before the throw, so a later Ergebnis reports Abgelehnt. cEcCommand is
    // still left at kAutorisierung.
    if (!bcd) {
        lECZahl = false;
        throw std::runtime_error("Betrag nicht darstellbar");
    }
    // The watchdog is started before the request is sent, so it also covers a request the terminal
    // never receives.
    WachhundStart();
    Senden(tcp_ ? zvt::AutorisierungTcp(*bcd) : zvt::AutorisierungSeriell(*bcd));
}

bool ECTerminal::ECAbmeldung()
{
    cECData.clear();
    cECAsc.clear();
    cEcCommand = kAbmeldung;
    if (!Verbunden())
        return false;
    // Closing is forbidden until the answer, the deadline in Zeiten, or a link loss calls
    // KasseDarfSchliessen.
    kasse_->ECSchliessenErlaubt(false);
    abmeldungBis_ = vdsys::activeClock().now().addMSecs(kECAbmeldungMs);
    Senden(zvt::Abmeldung());
    return true;
}

void ECTerminal::Abbrechen()
{
    // aufgegeben_ is set only while a payment still runs. A confirmation that arrives afterwards
    // is then reported for cancellation by Bestaetigt instead of being taken. Stopping the
    // watchdog here also prevents the silent-terminal message.
    if (lECZahl)
        aufgegeben_ = true;
    lECZahl = false;
    WachhundStop();
}

void ECTerminal::PortSchliessen()
{
    // The TCP connection is left as it is; only the serial port is closed and reopened around a
    // payment's finish.
    if (!tcp_ && port_)
        port_->close();
}

void ECTerminal::PortOeffnen()
{
    if (!tcp_ && port_ && !port_->isOpen())
        port_->open();
}

// ---------------------------------------------------------------- time

void ECTerminal::WachhundStart()
{
    // The deadline is 5000 ms after now on the program's clock, which allows tests to move the
    // time.
    wachhundBis_ = vdsys::activeClock().now().addMSecs(kECWachhundMs);
}

void ECTerminal::Zeiten()
{
    const QDateTime jetzt = vdsys::activeClock().now();
    // An invalid wachhundBis_ means the watchdog is stopped, so this branch runs at most once per
    // start.
    if (wachhundBis_.isValid() && jetzt >= wachhundBis_) {
        WachhundStop();
        // Over TCP the watchdog only covers the time before the terminal's first answer.
        if (lECZahl && (!tcp_ || !antwortSeitZahlung_)) {
            lECZahl = false;
            cEcCommand.clear();
            // A TCP terminal that never answered may hang on a dead connection: the next tender
            // connects anew.
            if (tcp_ && port_)
                port_->close();
            Meldung("EC-Zahlung", S(kECStummText) + QStringLiteral("\r\n") + S(kECPruefenText));
        }
    }
    if (abmeldungBis_.isValid() && jetzt >= abmeldungBis_) {
        // A log-off never answered: the till closes all the same.
        abmeldungBis_ = QDateTime();
        // Closing is allowed and requested. KasseSchliessen acts only while cEcCommand still holds
        // kAbmeldung.
        KasseDarfSchliessen();
        KasseSchliessen();
    }
}

void ECTerminal::KasseDarfSchliessen()
{
    abmeldungBis_ = QDateTime();
    kasse_->ECSchliessenErlaubt(true);
}

void ECTerminal::KasseSchliessen()
{
    // Several paths call this after a receipt or a negative answer, for example during a payment.
    // The guard makes it close the till only when a log-off is the current step.
    if (cEcCommand != kAbmeldung)
        return;
    kasse_->ECSchliessen();
}

// ---------------------------------------------------------------- receiving

void ECTerminal::Pumpen()
{
    // Pumpen is reached from the receive handler, the timer, Ergebnis and the wait loop in
    // Wiederverbinden. A nested call returns at once, and Ende resets the flag on every exit,
    // including an exception.
    if (laeuft_)
        return;
    laeuft_ = true;
    struct Ende {
        bool& b;
        ~Ende() { b = false; }
    } ende { laeuft_ };
    try {
        Empfangen();
    } catch (const std::exception&) {
        // The unread bytes are dropped so the same faulty input is not parsed again on the next
        // round. The payment flags are left unchanged.
        cECData.clear();
        cECAsc.clear();
        Meldung("EC-Zahlung", S("2. FEHLER BEI DER EC-ZAHLUNG ODER IN FOLGE DER EC-ZAHLUNG"));
    }
    // The times are checked after every read, whether or not it succeeded.
    Zeiten();
}

void ECTerminal::LinkWeg()
{
    // Ergebnis turns unterbrochen_ into Unterbrochen. A link lost outside a payment leaves the
    // flag unchanged.
    if (lECZahl) {
        unterbrochen_ = true;
        lECZahl = false;
    }
    WachhundStop();
    // A link lost during the log-off lets the till close at once instead of waiting for the
    // deadline.
    if (cEcCommand == kAbmeldung) {
        KasseDarfSchliessen();
        KasseSchliessen();
    }
}

void ECTerminal::Empfangen()
{
    if (port_) {
        const QByteArray neu = port_->readAvailable();
        if (!neu.isEmpty()) {
            // This counts reads that brought bytes, not the bytes themselves. The service exposes
            // the count as Lebenszeichen.
            ++lebenszeichen_;
            cECData += neu;
            cECAsc += Hex(neu);
        }
    }
    bool weiter = true;
    // The loop goes on only while the last round took off a whole unit. An incomplete unit stays
    // in cECData until more bytes arrive.
    while (weiter && !cECData.isEmpty()) {
        weiter = false;
        if (tcp_) {
            const std::optional<zvt::TcpStueck> t = zvt::NaechstesTcp(cECData, einzelnGesehen_);
            if (!t) {
                // A single 06 or 15 is taken as such when nothing follows it by the next round.
                einzelnGesehen_ = cECData.size() == 1;
                break;
            }
            einzelnGesehen_ = false;
            cECData.remove(0, t->laenge);
            weiter = true;
            switch (t->art) {
            case zvt::TcpStueck::Art::Einheit:
                // Any full unit counts as an answer, which keeps the watchdog from ending a TCP
                // payment.
                antwortSeitZahlung_ = true;
                TcpRegeln(t->apdu);
                break;
            case zvt::TcpStueck::Art::Ack:
                break;
            case zvt::TcpStueck::Art::Nak:
                Nak();
                break;
            // Over TCP, a broken unit is dropped without a reply, unlike the serial line.
            case zvt::TcpStueck::Art::Kaputt:
                break;
            }
        } else {
            const std::optional<zvt::SeriellStueck> s = zvt::NaechstesSeriell(cECData);
            if (!s)
                break;
            cECData.remove(0, s->laenge);
            weiter = true;
            switch (s->art) {
            case zvt::SeriellStueck::Art::Ack:
            case zvt::SeriellStueck::Art::Muell:
                break;
            case zvt::SeriellStueck::Art::Nak:
                Nak();
                break;
            case zvt::SeriellStueck::Art::Kaputt:
                // Never an answer: the terminal is asked to send it again.
                if (Verbunden())
                    port_->write(QByteArray(1, zvt::kNak));
                break;
            case zvt::SeriellStueck::Art::Einheit:
                SeriellRegeln(s->apdu);
                break;
            }
        }
    }
    // The hex trace is kept while part of a unit is still waiting, and emptied once every byte is
    // consumed.
    if (cECData.isEmpty())
        cECAsc.clear();
}

void ECTerminal::Nak()
{
    // A NAK ends whatever step runs. The payment flag is captured first, so the check text is
    // added only when a payment was running.
    WachhundStop();
    cECData.clear();
    cECAsc.clear();
    const bool zahlung = lECZahl;
    cEcCommand.clear();
    lECZahl = false;
    Meldung("EC-Zahlung",
        S("Vorgang wurde abgebrochen") + (zahlung ? QStringLiteral("\r\n") + S(kECPruefenText) : QString()));
}

void ECTerminal::Bestaetigt()
{
    if (aufgegeben_) {
        // The dialog stopped waiting: this payment is not taken.
        aufgegeben_ = false;
        lECZahl = false;
        cEcCommand.clear();
        Meldung("EC-Zahlung",
            S("Das EC-Terminal hat eine Zahlung bestätigt, die die Kasse nicht übernommen hat. Bitte "
              "stornieren Sie "
              "diese Zahlung am EC-Terminal."));
        return;
    }
    // lECOk is reset only by ECZahlung, so Ergebnis keeps reporting Bestaetigt until the next
    // payment starts.
    lECOk = true;
    lECZahl = false;
}

void ECTerminal::Negativ(quint8 code, bool tcp)
{
    // Any negative answer allows the till to close, even when it came during a payment.
    KasseDarfSchliessen();
    if (cEcCommand == kAbmeldung) {
        KasseSchliessen();
        return;
    }
    if (cEcCommand == kAnmeldung) {
        // The refusal is only flagged here; the wait loop in Wiederverbinden shows the message and
        // closes the link.
        anmeldungAbgelehnt_ = true;
        return;
    }
    // A negative answer while no step or payment is running is ignored.
    if (cEcCommand != kAutorisierung && cEcCommand != kBestaetigen)
        return;
    lECZahl = false;
    // Code 0x6b starts a new registration, which leaves cEcCommand at kAnmeldung; with lECZahl
    // false, Ergebnis then reports Abgelehnt.
    if (code == 0x6b) {
        Meldung("EC-Gerät", S("Daten fehlerhaft! Bitte erneut versuchen!"));
        ECAnmeldung();
        return;
    }
    cEcCommand.clear();
    // Code 0x9a gets its own text only over TCP. On the serial line it falls through to the
    // general abort text.
    if (tcp && code == 0x9a) {
        Meldung("EC-Zahlung",
            S("Kommunikationsfehler! Bitte versuchen Sie es erneut, oder wählen Sie eine andere "
              "Zahlungsart"));
        return;
    }
    Meldung("EC-Zahlung", S(kECAbbruchText));
}

void ECTerminal::SeriellRegeln(const QByteArray& a)
{
    // Missing bytes read as zero, so a unit shorter than two bytes matches no rule and only gets
    // the ACK at the end.
    const quint8 cls = a.size() > 0 ? quint8(a.at(0)) : 0;
    const quint8 ins = a.size() > 1 ? quint8(a.at(1)) : 0;
    // On the serial line each rule stops the watchdog and sends the link ACK before any reply.
    if (cls == 0x06 && ins == 0x0f) {
        // Completion: acknowledged whatever it holds.
        WachhundStop();
        SendeAck();
        SendeQuittung();
        // The completion confirms the payment only after a status has set kBestaetigen. Under any
        // other command it is only acknowledged.
        if (cEcCommand == kBestaetigen) {
            cEcCommand.clear();
            Bestaetigt();
        }
        return;
    }
    if (cls == 0x06 && ins == 0x1e) {
        WachhundStop();
        SendeAck();
        SendeQuittung();
        if (cEcCommand == kAutorisierung) {
            cEcCommand.clear();
            lECZahl = false;
            Meldung("EC-Zahlung", S(kECAbbruchText));
        }
        return;
    }
    // Any receipt stops the watchdog and allows closing. KasseSchliessen closes the till only
    // while a log-off is pending.
    if (a == zvt::Quittung()) {
        WachhundStop();
        nECDatAnz = 0;
        SendeAck();
        KasseDarfSchliessen();
        KasseSchliessen();
        return;
    }
    // Every unit of class 0x84 is negative, and its second byte is passed on as the code.
    if (cls == 0x84) {
        WachhundStop();
        SendeAck();
        Negativ(ins, false);
        return;
    }
    if (cls == 0x04 && ins == 0x0f) {
        WachhundStop();
        SendeAck();
        SendeQuittung();
        // A result needs at least five bytes with byte 3 equal to 0x27. A zero in byte 4 together
        // with the pair 09 78 anywhere in the unit confirms the payment at once on the serial
        // line.
        const bool ergebnis = a.size() >= 5 && quint8(a.at(3)) == 0x27;
        if (ergebnis && a.at(4) == 0 && Enthaelt(a, "\x09\x78", 2)) {
            cEcCommand = kBestaetigen;
            Bestaetigt();
        } else if (ergebnis && a.at(4) != 0 && cEcCommand == kAutorisierung) {
            cEcCommand.clear();
            lECZahl = false;
            Meldung("EC-Zahlung", S(kECAbbruchText));
        }
        return;
    }
    if (cls == 0x04 && ins == 0xff) {
        // Intermediate status: the terminal waits for the till's acknowledgement before it goes on.
        WachhundStop();
        SendeAck();
        SendeQuittung();
        return;
    }
    // Any other unit is taken off the line.
    SendeAck();
}

void ECTerminal::TcpRegeln(const QByteArray& a)
{
    const quint8 cls = a.size() > 0 ? quint8(a.at(0)) : 0;
    const quint8 ins = a.size() > 1 ? quint8(a.at(1)) : 0;
    if (a == zvt::Quittung()) {
        // On TCP, the receipt ends the log-off, which closes the till. It also ends the
        // registration, and clearing cEcCommand here is what lets the wait loop in Wiederverbinden
        // finish.
        if (cEcCommand == kAbmeldung) {
            nECDatAnz = 0;
            KasseDarfSchliessen();
            KasseSchliessen();
        }
        if (cEcCommand == kAnmeldung || cEcCommand == kAbmeldung)
            cEcCommand.clear();
        return;
    }
    if (cls == 0x06 && ins == 0x0f) {
        // Completion: acknowledged whatever the terminal's id.
        SendeQuittung();
        if (cEcCommand == kBestaetigen) {
            cEcCommand.clear();
            Bestaetigt();
        }
        return;
    }
    if (cls == 0x84) {
        // Only code 0x9a gets a receipt before the negative answer is handled.
        if (ins == 0x9a)
            SendeQuittung();
        Negativ(ins, true);
        return;
    }
    if (cls == 0x06 && ins == 0x1e) {
        // The terminal waits for the acknowledgement of its abort also when a declined status has
        // already ended the payment.
        SendeQuittung();
        // Unlike the serial line, the abort also ends a payment whose status already set
        // kBestaetigen.
        if (cEcCommand == kAutorisierung || cEcCommand == kBestaetigen) {
            cEcCommand.clear();
            lECZahl = false;
            Meldung("EC-Zahlung", S(kECAbbruchText));
        }
        return;
    }
    if (cls == 0x04 && ins == 0x0f) {
        // Every status information is acknowledged, as on the serial line.
        SendeQuittung();
        const bool ergebnis = a.size() >= 5 && quint8(a.at(3)) == 0x27;
        // Over TCP a zero result is enough without the 09 78 pair, but Bestaetigt runs only when
        // the completion arrives.
        if (ergebnis && a.at(4) == 0) {
            // Success is taken when the completion follows.
            cEcCommand = kBestaetigen;
        } else if (ergebnis && cEcCommand == kAutorisierung) {
            cEcCommand.clear();
            lECZahl = false;
            Meldung("EC-Zahlung", S(kECAbbruchText));
        }
        return;
    }
    if (cls == 0x04 && ins == 0xff) {
        // Intermediate status: acknowledged, or the terminal stops waiting and breaks the payment off.
        SendeQuittung();
        return;
    }
    // Every other unit: nothing to answer.
}

TerminalErgebnis ECTerminal::Ergebnis()
{
    // Reading first lets the answer reflect every byte and deadline up to now.
    Pumpen();
    TerminalErgebnis e;
    // A confirmation takes precedence over an interruption. A payment still running on an open
    // link leaves e with its default art.
    if (lECOk)
        e.art = TerminalErgebnis::Art::Bestaetigt;
    else if (unterbrochen_ || (lECZahl && !Verbunden()))
        e.art = TerminalErgebnis::Art::Unterbrochen;
    else if (!lECZahl)
        e.art = TerminalErgebnis::Art::Abgelehnt; // its message has been shown
    return e;
}

// ---------------------------------------------------------------- the service

namespace {
// The terminal of the open till screen, or null when no till screen is open. The service methods
// then report no link, throw, or do nothing.
ECTerminal* Terminal()
{
    KasSchirm* k = ProgrammUmfeld().Kasse();
    return k ? k->Terminal() : nullptr;
}
} // namespace

bool ECTerminalDienst::Verbunden() const
{
    ECTerminal* t = Terminal();
    return t && t->Verbunden();
}

bool ECTerminalDienst::Eingerichtet() const
{
    ECTerminal* t = Terminal();
    return t && t->Eingerichtet();
}

bool ECTerminalDienst::Wiederverbinden()
{
    ECTerminal* t = Terminal();
    return t && t->Wiederverbinden();
}

void ECTerminalDienst::ECZahlung(double betrag)
{
    if (ECTerminal* t = Terminal())
        t->ECZahlung(betrag);
    else
        throw std::runtime_error("kein EC-Terminal");
}

TerminalErgebnis ECTerminalDienst::Ergebnis() const
{
    ECTerminal* t = Terminal();
    if (!t)
        return { TerminalErgebnis::Art::Unterbrochen, {}, {} };
    return t->Ergebnis();
}

qint64 ECTerminalDienst::Lebenszeichen() const
{
    ECTerminal* t = Terminal();
    return t ? t->Lebenszeichen() : 0;
}

void ECTerminalDienst::Abbrechen()
{
    if (ECTerminal* t = Terminal())
        t->Abbrechen();
}

void ECTerminalDienst::PortSchliessen()
{
    if (ECTerminal* t = Terminal())
        t->PortSchliessen();
}

void ECTerminalDienst::PortOeffnen()
{
    if (ECTerminal* t = Terminal())
        t->PortOeffnen();
}

} // namespace till
