// The card terminal of the till screen: the link (a serial port or a TCP connection), the
// registration at the first activation, the authorisation of an EC tender, the log-off before
// the till screen closes, the watchdog, and the rules by which the terminal's answers become
// the payment's state and the cashier's messages.
//
// Answers are read as units: on the serial line every frame is taken apart and its checksum
// checked before any rule looks at it (a frame with a wrong checksum is answered with NAK and is
// never taken as an answer); the rules run on each unit in turn until nothing is left. The
// payment's state is cEcCommand ("Anmeldung", "Autorisierung", "Bestätigen", "Abmeldung" or
// empty), lECZahl (a payment runs) and lECOk (the terminal confirmed it).
//
// Time: the watchdog and the log-off time-out are measured on the program's clock and checked
// whenever bytes arrive, the payment dialog asks for the state (Ergebnis), and at each tick of a
// short timer; so a terminal that stays silent costs seconds.
//
// A TCP link that went down (the terminal restarted, the network dropped it, or a payment found
// the terminal silent) is set up again when the next EC tender asks for the terminal: one
// connect bounded by its time-out, then the registration, whose answer is awaited for at most
// kECAnmeldungMs. A terminal that stays away costs those seconds and a message; the tender is
// then not taken.
//
// The till screen is never closed from inside a receive or timer handler: the close is queued.
// The terminal password is never written anywhere but to the terminal.
//
// User-interface thread only.
#pragma once

#include "devices/byte_port.h"
#include "devices/tcp_port.h"
#include "till/kas_dienste.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace till {

class KasSchirm;

// Creates the TCP link to the terminal's address (the default: a dev::TcpPort with a connect
// time-out of 2000 ms).
using TerminalTcpFabrik = std::function<std::unique_ptr<dev::BytePort>(const QString& host, quint16 port)>;
// Replaces the factory (tests give in-memory ports); an empty function restores the default.
void SetzTerminalTcpFabrik(TerminalTcpFabrik fabrik);

// The watchdog of a serial payment (and of a TCP payment before the terminal's first answer),
// and the wait for the answer to a log-off.
inline constexpr int kECWachhundMs = 5000;
inline constexpr int kECAbmeldungMs = 5000;
// The wait for the answer to the registration when a lost TCP link is set up again.
inline constexpr int kECAnmeldungMs = 5000;

class ECTerminal : public QObject {
    Q_OBJECT
public:
    // kasse, the till screen that owns the terminal, is told the registration, whether it may
    // close and when it is to close (kas_schirm.h); it outlives this object.
    explicit ECTerminal(KasSchirm& kasse);
    ~ECTerminal() override;

    // Sets up the link at the first activation: TCP to ecip ("host:port") when it is not
    // empty (a malformed address: a message, no terminal; an unreachable terminal: a message,
    // and the next EC tender tries again), else the serial port of comlade2 (port opener, its
    // message). True when the link is up.
    bool Verbinden(const QString& ecip, int comlade2);
    void Trennen();
    bool Verbunden() const;
    // The till has a terminal: a TCP address that is well-formed, or a serial port that opened.
    bool Eingerichtet() const;
    // Sets a lost TCP link up again and registers (see above). True when the link is up; false
    // with a message shown. Over the serial line: whether the port is open.
    bool Wiederverbinden();
    bool UeberTcp() const { return tcp_; }

    // ---- the steps
    // Registration; false when the link is down or the password setting is not six digits.
    bool ECAnmeldung();
    // Authorisation of the amount (in euro); the payment then runs (lECZahl) until an answer
    // or the watchdog ends it. Nothing is sent when the link is down.
    void ECZahlung(double betrag);
    // Log-off; true when it was sent (lKasseCanClose is then false until the answer or the
    // time-out, which queue the close of the till screen).
    bool ECAbmeldung();
    // The dialog no longer waits for the payment started last.
    void Abbrechen();
    // Closes / opens the serial port around a payment's finish (over TCP nothing).
    void PortSchliessen();
    void PortOeffnen();

    // Reads what arrived and checks the times (the receive event, the timer, and the payment
    // dialog through Ergebnis run it).
    void Pumpen();
    TerminalErgebnis Ergebnis();
    qint64 Lebenszeichen() const { return lebenszeichen_; }

    // ---- state (public as the payment dialog and the tests read it)
    QString cEcCommand;
    QByteArray cECData; // received and not consumed
    QString cECAsc; // the same as hexadecimal text
    bool lECZahl = false;
    bool lECOk = false;
    int nECDatAnz = 0;
    // The port of the link (for tests).
    dev::BytePort* Port() const { return port_.get(); }

private:
    KasSchirm* kasse_;
    std::unique_ptr<dev::BytePort> port_;
    bool tcp_ = false;
    dev::TcpAddress adresse_; // the TCP address (ok false over the serial line)
    bool anmeldungAbgelehnt_ = false; // the terminal answered the registration negatively
    QString comFeld_;
    int comNummer_ = 0;
    QTimer takt_;
    bool laeuft_ = false;
    bool unterbrochen_ = false; // the link went down while a payment ran
    bool aufgegeben_ = false; // the dialog gave the payment up
    bool antwortSeitZahlung_ = false; // the terminal answered since the authorisation (TCP)
    bool einzelnGesehen_ = false; // a single 06 / 15 waited for a round (TCP)
    qint64 lebenszeichen_ = 0;
    QDateTime wachhundBis_; // invalid: stopped
    QDateTime abmeldungBis_; // invalid: no log-off pending

    bool TcpOeffnen();
    QString AdresseText() const;
    void Senden(const QByteArray& apdu);
    void SendeAck();
    void SendeQuittung();
    void WachhundStart();
    void WachhundStop() { wachhundBis_ = QDateTime(); }
    void Zeiten();
    void Empfangen();
    void LinkWeg();
    void SeriellRegeln(const QByteArray& apdu);
    void TcpRegeln(const QByteArray& apdu);
    void Nak();
    void Negativ(quint8 code, bool tcp);
    void Bestaetigt();
    void KasseSchliessen();
    void KasseDarfSchliessen();
    void Meldung(const char* titel, const QString& text);
};

// The card terminal as the payment dialog drives it: the open till screen's ECTerminal.
class ECTerminalDienst : public TerminalDienst {
public:
    bool Verbunden() const override;
    bool Eingerichtet() const override;
    bool Wiederverbinden() override;
    void ECZahlung(double betrag) override;
    TerminalErgebnis Ergebnis() const override;
    qint64 Lebenszeichen() const override;
    void Abbrechen() override;
    void PortSchliessen() override;
    void PortOeffnen() override;
};

// Messages of the terminal.
inline constexpr const char* kECAbbruchText
    = "Der Vorgang wurde durch das EC-Terminal abgebrochen bitte versuchen Sie "
      "es erneut, oder wählen Sie eine andere Zahlungsart";
inline constexpr const char* kECStummText = "Das EC-Terminal reagiert nicht mehr. Vorgang wird abgebrochen!";
inline constexpr const char* kECPruefenText
    = "Bitte prüfen Sie am EC-Terminal, ob die Zahlung ausgeführt wurde, bevor Sie eine andere Zahlungsart "
      "wählen.";

} // namespace till
