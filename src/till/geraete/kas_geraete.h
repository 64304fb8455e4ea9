// The till's devices besides the receipt printer: the cash drawer, the two-line customer display
// (20 characters a line) and the barcode scanner, with the settings they are driven by, the
// byte strings they are sent, and the opening of their serial ports.
//
// The byte strings are the devices' own and are kept exactly as they are, also where they look
// odd. The till screen (kb_kas.h) holds the ports and runs the rules below on them
// (kb_kas_geraete.cpp); the drawer and display services (KasLade, KasDisplay) reach the open
// till screen through their KasUmfeld at each call.
//
// User-interface thread only.
#pragma once

#include "devices/serial_port.h"
#include "till/kas_dienste.h"
#include "till/kas_umfeld.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace xb {
class Table;
}

namespace till {

// ---------------------------------------------------------------- settings

// What the devices are driven by (KVARDAT; VARDAT version for the port messages).
struct GeraeteEinstellungen {
    int comscanner = 0, comdrucker = 0, comlade = 0, comlade2 = 0, comdisp = 0;
    QString schubtyp; // "1", "2", "9" or "T"
    int ladeverz = 0; // pulse length and wait in ms
    QString druckoncl; // "C" serial printer, "L" template printer
    QString drutyp; // printer type
    bool im300 = false; // printer and display share one serial line
    QString disptyp; // display type "1" to "6"
    QString kdzeile1; // the advertising text
    int werbetext = 0; // seconds of idle time before the advertising text starts
    int dispverz = 0; // ms per scroll step
    bool autoscan = false;

    // From the settings record; all 0 / empty when it is not open.
    static GeraeteEinstellungen Lesen(xb::Table& kvardat);
    // The first character of disptyp / drutyp, and druckoncl in upper case.
    QString DispTyp() const { return disptyp.trimmed().left(1); }
    QString DruTyp() const { return drutyp.trimmed().left(1); }
    QString DruckModus() const { return druckoncl.trimmed().toUpper(); }
};

// ---------------------------------------------------------------- serial ports

// Creates the port of a settings field ("comscanner", "comlade", "comdisp", "comlade2") with
// the port number and its serial settings. The default makes a dev::SerialPort on
// dev::comPortDeviceName(nummer, devices/com_folder).
using GeraetePortFabrik = std::function<std::unique_ptr<dev::BytePort>(
    const QString& feld, int nummer, const dev::SerialSettings& s)>;
// Replaces the factory (tests give in-memory ports); an empty function restores the default.
void SetzGeraetePortFabrik(GeraetePortFabrik fabrik);

// The serial settings of the till's ports: 9600 baud 8N1 unless told otherwise; the display
// with a transmit buffer of 40960 bytes, 115200 baud and odd parity for display type "6"; the
// scanner with 7 data bits and 2 stop bits.
dev::SerialSettings PortEinstellungen(const QString& feld, const GeraeteEinstellungen& e);

// Opens the port of the settings field when its number (nummer) is above 0. A port that cannot
// be opened shows "Schnittstelle" / "Fehler beim öffnen von " + feld (not in installation
// variant 4) and gives null; so does a number of 0.
std::unique_ptr<dev::BytePort> OpenComPort(const QString& feld, int nummer, const dev::SerialSettings& s);

// ---------------------------------------------------------------- drawer

// The drawer command of the receipt printer the drawer hangs on: 1B 3D 31 1B 70 30 30 30 for
// printer type "6" or a serial printer ("C") of type "2" in a combined device; 1B 70 30 30 for
// "C" and type "3"; 1B 6D for "C" and type "5"; otherwise nothing.
QByteArray DruckerLadeBefehl(const GeraeteEinstellungen& e);

// The config setting that stands for the parallel printer device "LPT1:" (devices/parallel_port).
QString ParallelDrucker();

// Texts of the drawer-code test ("T").
QString LadeTestFrage(int zeichen);
QString LadeTestGefunden(int zeichen);
QString LadeTestNichtsGefunden(int versucht);
inline constexpr const char* kLadeTestTitel = "Steuerzeichen-Test";

// ---------------------------------------------------------------- customer display

// The XOR of all bytes (the first byte XOR every following one), as one byte; empty for an
// empty text.
QByteArray lrc(const QByteArray& cAscii);

// The pieces sent to show text (already in the display's code page) on line 1 or 2 of a
// display of the type, each piece one write with flow control; empty for an unknown type.
// Types "2" to "6" get the text left-aligned and cut to 20 characters, type "1" the whole
// trimmed text with its checksum.
QList<QByteArray> DisplayZeilenBytes(const QString& disptyp, int nZeile, const QByteArray& text);

// Selects the display on a line shared with the printer (combined device).
QByteArray DisplayWaehlen();
// The initialisation of display types "4" and "5" (US "C0").
QByteArray DisplayInitBytes();

// The display flow control: the writer waits while the port's free transmit buffer is smaller
// than the text; after this long the box below is shown and the wait starts again once.
inline constexpr int kDisplayWarteMs = 5000;
inline constexpr int kDisplayPruefMs = 10;
inline constexpr const char* kDisplayFehlerTitel = "Druckfehler";
inline constexpr const char* kDisplayFehlerText
    = "Es ist keine Anzeige am Kundendisplay möglich!\r\nBeheben Sie das Problem des Displays und fahren Sie "
      "danach fort.";

// One step of the advertising text: line 1 shows the first 20 characters, and the text moves
// on by one character (its first character to the end).
QString WerbetextZeile(const QString& cWerbetext);
QString WerbetextWeiter(const QString& cWerbetext);
// The text scrolled: 19 blanks and the trimmed advertising text.
QString WerbetextAnfang(const QString& kdzeile1);

// Opens drawer 1 (every caller asks for it; lS2 has no effect) by the kind the settings give:
// on its own port ladePort (the till screen's, KasSchirm::LadePort) with the signalling of
// schubtyp, through a parallel printer (druckoncl "L": openlade.txt of the local folder copied
// to ParallelDrucker()), or through the receipt printer (DruckerLadeBefehl, as control bytes of
// the printing service). ladePort may be null (no till screen, or its port is not open): then
// only the printer kinds work. A failure is told in a box.
void OpenLadeDerKasse(dev::BytePort* ladePort, bool lS1, bool lS2);

// ---------------------------------------------------------------- services

// The drawer of the open till screen (and, without one, the drawer on the receipt printer).
class KasLade : public LadeDienst {
public:
    // umfeld must outlive this object; the program's parts by default.
    explicit KasLade(const KasUmfeld& umfeld = ProgrammUmfeld())
        : u_(umfeld)
    {
    }
    void OpenLade(bool lS1, bool lS2) override;

private:
    const KasUmfeld& u_;
};

// The customer display of the open till screen; nothing without one.
class KasDisplay : public DisplayDienst {
public:
    // umfeld must outlive this object; the program's parts by default.
    explicit KasDisplay(const KasUmfeld& umfeld = ProgrammUmfeld())
        : u_(umfeld)
    {
    }
    void DispData(const QString& zeile1, const QString& zeile2) override;

private:
    const KasUmfeld& u_;
};

} // namespace till
