// The checks of the values the settings dialog stores.
#include "core/kb_einst_regeln.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

// Each case gives an identification and the exact message expected, with an empty message meaning
// accepted; SCOPED_TRACE tags any failure with the case name. Mode names are refused whatever
// their case, as "filab" shows, and the message quotes the text exactly as typed.
TEST(EinstellungenRegeln, TillIdentification)
{
    struct Fall {
        const char* name;
        QString kennung;
        QString meldung; // empty: accepted
    };
    // %1 is filled with the refused text, so the empty case produces a pair of empty quotes.
    const QString ungueltig = QString::fromUtf8("Die Kassen-Identifikation \"%1\" ist ungültig: erlaubt sind "
                                                "1 bis 10 Buchstaben (A-Z), Ziffern, '-' und '_'.");
    const QString modus
        = QString::fromUtf8("Die Kassen-Identifikation \"%1\" ist der Name einer Betriebsart des "
                            "Programms und kann nicht als Kassennummer gespeichert werden.");
    // "Kasse-0001x" has 11 characters, one more than the 10 allowed. "../x" fails on the dot and
    // the slash.
    const Fall faelle[] = {
        { "plain", "2", "" },
        { "letters digits dash underscore", "Nord-1_a", "" },
        { "central mode", "ZENTRAL", modus.arg("ZENTRAL") },
        { "branch closing mode in lower case", "filab", modus.arg("filab") },
        { "empty", "", ungueltig.arg("") },
        { "too long", "Kasse-0001x", ungueltig.arg("Kasse-0001x") },
        { "path separator", "../x", ungueltig.arg("../x") },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(PruefeKassenIdentifikation(f.kennung), f.meldung);
    }
}

// The allowed range depends on the field. The COM port fields allow 0 to 20 and add "(0 = kein
// Gerät)"; the other fields here allow 0 to 99999999. The label passed in ("Port") starts every
// message, whatever the field.
TEST(EinstellungenRegeln, Numbers)
{
    struct Fall {
        const char* name;
        KvFeld feld;
        QString text;
        qint64 wert; // when accepted
        QString meldung; // empty: accepted
    };
    const QString port = QString::fromUtf8("Port: %1 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie "
                                           "eine Zahl von 0 bis 20 ein (0 = kein Gerät).");
    // Text is trimmed before parsing: " " gives 0 and " 42 " gives 42. "+150" is accepted, "1,5"
    // is not an integer, and 123456789 has nine digits, one more than 99999999 allows.
    const Fall faelle[] = {
        { "port off", KvFeld::COMDISP, "0", 0, "" },
        { "highest port", KvFeld::COMLADE2, "20", 20, "" },
        { "port above 20", KvFeld::COMDRUCKER, "21", 0, port.arg(21) },
        { "negative port", KvFeld::COMSCANNER, "-1", 0, port.arg(-1) },
        { "port not a number", KvFeld::COMLADE, "COM1", 0,
            QString::fromUtf8(
                "Port: \"COM1\" ist keine ganze Zahl. Bitte geben Sie eine Zahl von 0 bis 20 ein (0 = "
                "kein Gerät).") },
        { "empty is 0", KvFeld::DRUSPALTEN, " ", 0, "" },
        { "columns", KvFeld::DRUSPALTEN, " 42 ", 42, "" },
        { "negative columns", KvFeld::DRUSPALTEN, "-5", 0,
            QString::fromUtf8(
                "Port: -5 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie eine Zahl von 0 bis "
                "99999999 ein.") },
        { "fraction", KvFeld::DRUBLFANZ, "1,5", 0,
            QString::fromUtf8(
                "Port: \"1,5\" ist keine ganze Zahl. Bitte geben Sie eine Zahl von 0 bis 99999999 ein.") },
        { "wider than the field", KvFeld::KASKONTO, "123456789", 0,
            QString::fromUtf8(
                "Port: 123456789 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie eine Zahl von "
                "0 bis 99999999 ein.") },
        { "advert off", KvFeld::WERBETEXT, "0", 0, "" },
        { "scroll step", KvFeld::DISPVERZ, "+150", 150, "" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // -99 is a marker value. Accepted text overwrites it with the parsed number, and refused
        // text must leave it untouched.
        qint64 wert = -99;
        EXPECT_EQ(PruefeEinstellungsZahl(f.feld, f.text, "Port", &wert), f.meldung);
        if (f.meldung.isEmpty())
            EXPECT_EQ(wert, f.wert);
        else
            EXPECT_EQ(wert, -99) << "a refused number is not handed out";
    }
}

// These three fields get no numeric range from EinstellungsZahlBereich. In the dialog, BELEGNR is
// shown read-only and KASSNR is checked as an identification instead of a number.
TEST(EinstellungenRegeln, OnlyTheDialogsNumbersHaveARange)
{
    EXPECT_FALSE(EinstellungsZahlBereich(KvFeld::BELEGNR));
    EXPECT_FALSE(EinstellungsZahlBereich(KvFeld::INPROGRESS));
    EXPECT_FALSE(EinstellungsZahlBereich(KvFeld::KASSNR));
}

} // namespace
