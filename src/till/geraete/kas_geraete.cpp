// The till's devices: settings, port opening, the drawer commands, the display's byte strings
// and checksum, the advertising text, and the drawer and display services.
#include "till/geraete/kas_geraete.h"

#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/config.h"
#include "till/kas_schirm.h"
#include "xbase/table.h"

namespace till {

namespace {

// Function-local static that holds the serial port factory. While it is empty, OpenComPort builds
// a dev::SerialPort on the configured device folder.
GeraetePortFabrik& fabrik()
{
    static GeraetePortFabrik f;
    return f;
}

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

// Cuts the text to 20 bytes or pads it with spaces to 20, so "Brot" becomes "Brot" followed by 16
// spaces.
QByteArray L20(const QByteArray& text)
{
    QByteArray t = text.left(20);
    if (t.size() < 20)
        t += QByteArray(20 - t.size(), ' ');
    return t;
}

// Strips only space characters from both ends; text made only of spaces gives an empty result.
QByteArray Trimmed(const QByteArray& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text.at(a) == ' ')
        ++a;
    while (b > a && text.at(b - 1) == ' ')
        --b;
    return text.mid(a, b - a);
}

} // namespace

// ---------------------------------------------------------------- settings

GeraeteEinstellungen GeraeteEinstellungen::Lesen(xb::Table& kvardat)
{
    GeraeteEinstellungen e;
    // An inactive or empty table yields the default-initialised settings.
    if (!kvardat.active() || kvardat.isEmpty())
        return e;
    core::Kvardat kv(kvardat);
    e.comscanner = int(kv.COMSCANNER());
    e.comdrucker = int(kv.COMDRUCKER());
    e.comlade = int(kv.COMLADE());
    e.comlade2 = int(kv.COMLADE2());
    e.comdisp = int(kv.COMDISP());
    e.schubtyp = kv.SCHUBTYP().trimmed();
    e.ladeverz = int(kv.LADEVERZ());
    e.druckoncl = kv.DRUCKONCL();
    e.drutyp = kv.DRUTYP();
    e.im300 = kv.IM300();
    e.disptyp = kv.DISPTYP();
    e.kdzeile1 = kv.KDZEILE1();
    e.werbetext = int(kv.WERBETEXT());
    e.dispverz = int(kv.DISPVERZ());
    e.autoscan = kv.AUTOSCAN();
    return e;
}

// ---------------------------------------------------------------- serial ports

void SetzGeraetePortFabrik(GeraetePortFabrik f)
{
    fabrik() = std::move(f);
}

dev::SerialSettings PortEinstellungen(const QString& feld, const GeraeteEinstellungen& e)
{
    dev::SerialSettings s;
    // Only the display and scanner ports differ from the default serial settings; every other
    // field, comlade2 included, gets the defaults.
    if (feld == QLatin1String("comdisp")) {
        s.transmitBuffer = 40960;
        if (e.DispTyp() == QLatin1String("6")) {
            s.baudRate = 115200;
            s.parity = dev::Parity::Odd;
        }
    } else if (feld == QLatin1String("comscanner")) {
        s.dataBits = 7;
        s.stopBits = 2;
    }
    return s;
}

std::unique_ptr<dev::BytePort> OpenComPort(const QString& feld, int nummer, const dev::SerialSettings& s)
{
    // A port number of zero or below means no device is configured, so null is returned without a
    // message.
    if (nummer <= 0)
        return nullptr;
    std::unique_ptr<dev::BytePort> port;
    if (fabrik())
        port = fabrik()(feld, nummer, s);
    else
        port = std::make_unique<dev::SerialPort>(
            dev::comPortDeviceName(nummer, vdsys::activeConfig().text(vdsys::Setting::DevicesComFolder)), s);
    // A port that could not be created or opened gives null. The message is skipped when
    // core::IstVersion(4) holds.
    if (!port || !port->open()) {
        if (!core::IstVersion(4))
            core::Meldung(S("Schnittstelle"), S("Fehler beim öffnen von ") + feld);
        return nullptr;
    }
    return port;
}

// ---------------------------------------------------------------- drawer

QByteArray DruckerLadeBefehl(const GeraeteEinstellungen& e)
{
    // The printer type and the print mode choose the drawer command. A combination not listed
    // gives an empty array, meaning no command.
    const QString typ = e.DruTyp();
    const bool c = e.DruckModus() == QLatin1String("C");
    if (typ == QLatin1String("6") || (c && e.im300 && typ == QLatin1String("2")))
        return QByteArray("\x1b\x3d\x31\x1b\x70\x30\x30\x30", 8);
    if (c && typ == QLatin1String("3"))
        return QByteArray("\x1b\x70\x30\x30", 4);
    if (c && typ == QLatin1String("5"))
        return QByteArray("\x1b\x6d", 2);
    return QByteArray();
}

QString ParallelDrucker()
{
    return vdsys::activeConfig().text(vdsys::Setting::DevicesParallelPort);
}

QString LadeTestFrage(int zeichen)
{
    return QString::number(zeichen) + S(". Zeichen von 255: Wurde die Schublade geöffnet?");
}

QString LadeTestGefunden(int zeichen)
{
    // The character itself is shown between quotes, followed by its numeric value.
    return S("Das Zeichen zum öffnen der Schublade ist: ") + QLatin1Char('"') + QChar(zeichen)
        + QLatin1Char('"') + S("/ASCII-Wert: ") + QString::number(zeichen);
}

QString LadeTestNichtsGefunden(int versucht)
{
    return S("Keines der ") + QString::number(versucht)
        + S(" Zeichen von 0 bis 255 hat die Schublade geöffnet. Bitte prüfen Sie Schnittstelle und Kabel der "
            "Schublade oder wählen Sie einen anderen Schubladentyp.");
}

// ---------------------------------------------------------------- customer display

QByteArray lrc(const QByteArray& cAscii)
{
    // The check byte is the XOR of all bytes. For example, 0x02 and 0x43 give 0x41; an empty input
    // gives no byte.
    if (cAscii.isEmpty())
        return QByteArray();
    char x = cAscii.at(0);
    for (qsizetype i = 1; i < cAscii.size(); ++i)
        x = char(x ^ cAscii.at(i));
    return QByteArray(1, x);
}

QList<QByteArray> DisplayZeilenBytes(const QString& disptyp, int nZeile, const QByteArray& text)
{
    // Only the first non-space character of the display type counts, so " 12" is read as type 1.
    // An unknown type returns an empty list, and then nothing is sent.
    const bool zwei = nZeile == 2;
    const QString typ = disptyp.trimmed().left(1);
    if (typ == QLatin1String("1")) {
        QByteArray b("\x02"
                     "C");
        b += zwei ? '\xb1' : '\xb2';
        b += Trimmed(text);
        b += '\x03';
        // Type 1 keeps the trimmed text at its own length rather than 20 bytes, and its check byte
        // covers the whole frame, including the start and end bytes.
        return { b + lrc(b) };
    }
    if (typ == QLatin1String("2")) {
        return { QByteArray("\x04\x01=2\x17"),
            QByteArray(zwei ? "\x04\x01"
                              "CEX\x17"
                            : "\x04\x01"
                              "C1D\x17"),
            QByteArray(zwei ? "\x04\x01PE\x17" : "\x04\x01P1\x17"), L20(text) };
    }
    if (typ == QLatin1String("3")) {
        QList<QByteArray> b { QByteArray("\x1e") };
        if (zwei)
            b << QByteArray("\x0a");
        b << QByteArray("\x1bt") << QByteArray("\x0d") + L20(text);
        return b;
    }
    // Types 4 and 5 share these strings; they differ from type 3 only in the first byte.
    if (typ == QLatin1String("4") || typ == QLatin1String("5")) {
        QList<QByteArray> b { QByteArray("\x0b") };
        if (zwei)
            b << QByteArray("\x0a");
        b << QByteArray("\x1bt") << QByteArray("\x0d") + L20(text);
        return b;
    }
    if (typ == QLatin1String("6")) {
        if (zwei)
            return { QByteArray("\x0d\x0a") + L20(text) };
        return { QByteArray("\x1b[2J"), QByteArray("\x0d") + L20(text) };
    }
    return {};
}

QByteArray DisplayWaehlen()
{
    return QByteArray("\x1b\x3d\x02", 3);
}

QByteArray DisplayInitBytes()
{
    return QByteArray("\x1f\x43\x30", 3);
}

QString WerbetextAnfang(const QString& kdzeile1)
{
    // The 19 leading spaces work with WerbetextWeiter, which rotates by one character, and
    // WerbetextZeile, which shows the first 20. Together they move the text in from the right
    // edge, one step at a time.
    return QString(19, QLatin1Char(' ')) + kdzeile1.trimmed();
}

QString WerbetextZeile(const QString& cWerbetext)
{
    return cWerbetext.left(20);
}

QString WerbetextWeiter(const QString& cWerbetext)
{
    if (cWerbetext.isEmpty())
        return cWerbetext;
    // Moves the first character to the end, so "abc" becomes "bca"; an empty text stays empty.
    return cWerbetext.mid(1) + cWerbetext.left(1);
}

// ---------------------------------------------------------------- services

void KasLade::OpenLade(bool lS1, bool lS2)
{
    KasSchirm* k = u_.Kasse();
    OpenLadeDerKasse(k ? k->LadePort() : nullptr, lS1, lS2);
}

void KasDisplay::DispData(const QString& zeile1, const QString& zeile2)
{
    KasSchirm* k = u_.Kasse();
    if (!k)
        return;
    k->KundenDisplay(1, zeile1);
    k->KundenDisplay(2, zeile2);
}

} // namespace till
