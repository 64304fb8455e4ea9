// Drawer, customer display and scanner of the till screen, byte for byte over in-memory ports
// and once over a real pseudo-terminal.
#include "geraete_fixture.h"

#include "devices/serial_port.h"
#include "system/config.h"

#include <QFile>
#include <QGroupBox>
#include <QSettings>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace geraetetest;

namespace {

// Reads the whole file at the given path, or returns an empty array when it cannot be opened, so a
// missing device file compares as no bytes written.
QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------- byte rules without a till

TEST(DisplayPruefsumme, IsTheXorOfAllBytes)
{
    // The expected checksum is the XOR of all seven bytes: 02^43=41, ^b2=f3, ^41=b2, ^42=f0,
    // ^43=b3, ^03=b0. A single byte is its own checksum, and empty input gives an empty result
    // rather than a zero byte.
    EXPECT_EQ(lrc(QByteArray::fromHex("0243b2414243 03")),
        QByteArray(1, char(0x02 ^ 0x43 ^ 0xb2 ^ 0x41 ^ 0x42 ^ 0x43 ^ 0x03)));
    EXPECT_EQ(lrc("A"), "A");
    EXPECT_EQ(lrc(QByteArray()), QByteArray());
}

// One parameterised case: display type and line number go in, and the expected output is written
// as hex pieces.
struct DisplayFall {
    const char* name;
    const char* typ;
    int zeile;
    const char* text;
    // Each blank marks where one piece returned by DisplayZeilenBytes ends and the next begins, so
    // the split into pieces is checked as well as the bytes.
    const char* hex; // the pieces, one blank between them
};

class DisplayBytes : public ::testing::TestWithParam<DisplayFall> { };

// Each returned piece is hex-encoded and the pieces are joined with single blanks. For an unknown
// type the expected text is empty, which means no bytes are produced.
TEST_P(DisplayBytes, AreTheDisplaysOwn)
{
    const DisplayFall& f = GetParam();
    const QList<QByteArray> teile
        = DisplayZeilenBytes(QString::fromLatin1(f.typ), f.zeile, QByteArray(f.text));
    QStringList got;
    for (const QByteArray& t : teile)
        got << QString::fromLatin1(t.toHex());
    EXPECT_EQ(got.join(' '), QString::fromLatin1(f.hex));
}

// "ABC" left-aligned in 20: 414243 and 17 blanks.
#define ABC20 "4142432020202020202020202020202020202020"
// The first 20 characters of "12345678901234567890XYZ"; in LongTextCutTo20 the "XYZ" tail must be
// cut off.
#define LANG20 "3132333435363738393031323334353637383930"

INSTANTIATE_TEST_SUITE_P(Typen, DisplayBytes,
    ::testing::Values(DisplayFall { "Typ1Zeile1", "1", 1, "ABC", "0243b241424303b0" },
        DisplayFall { "Typ1Zeile2TrimsAndKeepsTheWholeText", "1", 2, " 12345678901234567890X ",
            "0243b131323334353637383930313233343536373839305803ab" },
        DisplayFall { "Typ2Zeile1", "2", 1, "ABC", "04013d3217 040143314417 0401503117 " ABC20 },
        DisplayFall { "Typ2Zeile2", "2", 2, "ABC", "04013d3217 040143455817 0401504517 " ABC20 },
        DisplayFall { "Typ3Zeile1", "3", 1, "ABC", "1e 1b74 0d" ABC20 },
        DisplayFall { "Typ3Zeile2", "3", 2, "ABC", "1e 0a 1b74 0d" ABC20 },
        DisplayFall { "Typ4Zeile1", "4", 1, "ABC", "0b 1b74 0d" ABC20 },
        DisplayFall { "Typ5Zeile2", "5", 2, "ABC", "0b 0a 1b74 0d" ABC20 },
        DisplayFall { "Typ6Zeile1ClearsFirst", "6", 1, "ABC", "1b5b324a 0d" ABC20 },
        DisplayFall { "Typ6Zeile2", "6", 2, "ABC", "0d0a" ABC20 },
        DisplayFall { "LongTextCutTo20", "4", 1, "12345678901234567890XYZ", "0b 1b74 0d" LANG20 },
        DisplayFall { "UnknownType", "7", 1, "ABC", "" }),
    [](const auto& i) { return std::string(i.param.name); });

// WerbetextAnfang trims the text and puts 19 blanks in front, and WerbetextZeile shows its first
// 20 characters. WerbetextWeiter rotates the text by one character. With 19 + 4 = 23 characters,
// the text comes back to its start after exactly 23 steps and not before.
TEST(Werbetext, ScrollsNineteenBlanksAndTheTextRoundAndRound)
{
    QString t = WerbetextAnfang("  SALE ");
    EXPECT_EQ(t, QString(19, ' ') + "SALE");
    EXPECT_EQ(WerbetextZeile(t), QString(19, ' ') + "S");
    const QString anfang = t;
    for (int i = 0; i < 23; ++i) {
        t = WerbetextWeiter(t);
        if (i < 22) {
            EXPECT_NE(t, anfang) << i;
        }
    }
    EXPECT_EQ(t, anfang);
}

// Inputs to DruckerLadeBefehl: the printer's drawer mode letter, the printer type and the
// combined-device flag, together with the expected drawer command in hex.
struct LadeDruckerFall {
    const char* name;
    const char* druckoncl;
    const char* drutyp;
    bool im300;
    const char* hex;
};

class LadeAmDrucker : public ::testing::TestWithParam<LadeDruckerFall> { };

TEST_P(LadeAmDrucker, CommandByPrinterType)
{
    const LadeDruckerFall& f = GetParam();
    GeraeteEinstellungen e;
    e.druckoncl = f.druckoncl;
    e.drutyp = f.drutyp;
    e.im300 = f.im300;
    EXPECT_EQ(QString::fromLatin1(DruckerLadeBefehl(e).toHex()), QString::fromLatin1(f.hex));
}

// The type 6 command does not depend on the mode letter. Type 2 sends the same command only when
// im300 is set and nothing without it. Type 3 and type 5 have their own shorter commands, and type
// 4 sends nothing.
INSTANTIATE_TEST_SUITE_P(Drucker, LadeAmDrucker,
    ::testing::Values(LadeDruckerFall { "Typ6", "C", "6", false, "1b3d311b70303030" },
        LadeDruckerFall { "Typ6AnyMode", "X", "6", false, "1b3d311b70303030" },
        LadeDruckerFall { "Typ2Combined", "C", "2", true, "1b3d311b70303030" },
        LadeDruckerFall { "Typ2Alone", "C", "2", false, "" },
        LadeDruckerFall { "Typ3", "c", "3", false, "1b703030" },
        LadeDruckerFall { "Typ5", "C", "5", false, "1b6d" }, LadeDruckerFall { "Typ4", "C", "4", false, "" }),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the drawer at the till

struct LadeFall {
    // The expected port events after the open event that was recorded when the till started.
    const char* name;
    const char* schubtyp;
    QStringList ereignisse; // after "open"
};

class LadePort : public Geraete, public ::testing::WithParamInterface<LadeFall> { };

TEST_P(LadePort, SignalsByItsType)
{
    const LadeFall& f = GetParam();
    // The drawer sits on port 3, and LADEVERZ sets the 300 ms that the pulse or the plain wait
    // lasts.
    setze({ { "COMLADE", 3 }, { "SCHUBTYP", f.schubtyp }, { "LADEVERZ", 300 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    dev::MemoryPort& p = port("comlade");
    ASSERT_TRUE(p.isOpen());
    const qsizetype wartenVorher = uhr.waits().size();
    kasDienste().lade->OpenLade(true, false);
    QStringList ereignisse = p.events();
    // Drops the open event recorded at start-up, so only what OpenLade caused is compared.
    ereignisse.removeFirst(); // open
    EXPECT_EQ(ereignisse, f.ereignisse);
    // The pulse (or the wait) lasts ladeverz.
    ASSERT_EQ(uhr.waits().size(), wartenVorher + 1);
    EXPECT_EQ(uhr.waits().last(), 300);
}

INSTANTIATE_TEST_SUITE_P(Typen, LadePort,
    ::testing::Values(LadeFall { "Typ1SendsA", "1", { "write 41" } },
        LadeFall { "Typ9RaisesDtr", "9", { "dtr 1", "dtr 0" } },
        LadeFall { "Typ2SwapsTheLines", "2", { "dtr 0", "rts 1", "dtr 1", "rts 0" } },
        LadeFall { "OtherOnlyWaits", "3", {} }),
    [](const auto& i) { return std::string(i.param.name); });

// Type "T" is the code test. It sends one byte at a time, 0, 1, 2 and so on, asks after each byte,
// and stops at the first Yes.
TEST_F(Geraete, DrawerCodeTestStopsAtYesAndNamesTheCharacter)
{
    setze({ { "COMLADE", 2 }, { "SCHUBTYP", "T" }, { "LADEVERZ", 300 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    // The answers are used in order: No after byte 0, No after byte 1, Yes after byte 2. So
    // exactly three bytes go out and three questions are asked, and the fourth message names
    // character 2.
    boxes.answer(vdsys::Answer::No);
    boxes.answer(vdsys::Answer::No);
    boxes.answer(vdsys::Answer::Yes);
    boxes.expectWarning();
    kasDienste().lade->OpenLade(true, false);
    EXPECT_EQ(port("comlade").bytes(), hex("000102"));
    const QStringList m = meldungen();
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[0], "Steuerzeichen-Test: 0. Zeichen von 255: Wurde die Schublade geöffnet?");
    EXPECT_EQ(m[3],
        QString("Steuerzeichen-Test: Das Zeichen zum öffnen der Schublade ist: \"") + QChar(2)
            + "\"/ASCII-Wert: 2");
}

TEST_F(Geraete, DrawerCodeTestThatFindsNothingSaysSo)
{
    setze({ { "COMLADE", 2 }, { "SCHUBTYP", "T" }, { "LADEVERZ", 300 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    // Answering No to all 256 questions lets the test run through every byte from 0 to 255. The
    // last byte sent is 255, and a final warning says that none of them worked.
    for (int i = 0; i < 256; ++i)
        boxes.answer(vdsys::Answer::No);
    boxes.expectWarning();
    kasDienste().lade->OpenLade(true, false);
    EXPECT_EQ(port("comlade").bytes().size(), 256);
    EXPECT_EQ(port("comlade").bytes().at(255), char(255));
    EXPECT_TRUE(
        meldungen().last().contains("Keines der 256 Zeichen von 0 bis 255 hat die Schublade geöffnet"));
}

// With printer type 6 and mode C, the drawer command goes to the printer port. The receipt preview
// list must keep its entry count, so the command is not shown there.
TEST_F(Geraete, DrawerOnThePrinterGoesToThePrinterOnlyNotToThePreview)
{
    setze({ { "COMLADE", 0 }, { "COMDRUCKER", 1 }, { "DRUCKONCL", "C" }, { "DRUTYP", "6" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    dev::MemoryPort& drucker = port("comdrucker");
    drucker.clear();
    const int vorschau = k->lbBonVor->count();
    kasDienste().lade->OpenLade(true, false);
    EXPECT_EQ(drucker.bytes(), hex("1b3d311b70303030"));
    EXPECT_EQ(k->lbBonVor->count(), vorschau);
}

TEST_F(Geraete, DrawerOfAParallelPrinterGetsTheFileCopied)
{
    // A plain file in the test directory takes the place of the parallel device, so the copied
    // bytes can be read back afterwards.
    const QString geraet = dir.path() + "/lp0";
    QFile(geraet).open(QIODevice::WriteOnly);
    const QString ini = dir.path() + "/vendaro.ini";
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("devices/parallel_port", geraet);
    }
    vdsys::ScopedConfig config(vdsys::Config::load(ini));
    // Mode "L" opens the drawer by copying openlade.txt from the local directory to the configured
    // parallel port.
    setze({ { "COMLADE", 0 }, { "DRUCKONCL", "L" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    {
        QFile f(lokal + "openlade.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given explicitly because the content contains a zero byte.
        f.write(QByteArray("\x1b\x70\x00\x19\xfa", 5));
    }
    kasDienste().lade->OpenLade(true, false);
    kasDienste().lade->OpenLade(true, false);
    // Two openings leave the file content twice, 5 + 5 = 10 bytes, so each copy is appended and
    // the earlier one is not overwritten.
    EXPECT_EQ(inhalt(geraet), QByteArray("\x1b\x70\x00\x19\xfa\x1b\x70\x00\x19\xfa", 10));

    // Without openlade.txt the drawer cannot be opened, and a warning box reports it.
    QFile::remove(lokal + "openlade.txt");
    boxes.expectWarning();
    kasDienste().lade->OpenLade(true, false);
    ASSERT_FALSE(meldungen().isEmpty());
    EXPECT_TRUE(meldungen().last().startsWith("Schublade: Die Schublade kann nicht geöffnet werden"));
}

TEST_F(Geraete, APortThatDoesNotOpenIsReportedAndTheTillOpensAnyway)
{
    // Ports named in verweigert fail to open, so the drawer port refuses here.
    verweigert << "comlade";
    setze({ { "COMLADE", 4 }, { "SCHUBTYP", "1" } });
    boxes.expectWarning();
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(meldungen().contains("Schnittstelle: Fehler beim öffnen von comlade"));
    // The till still starts after the warning, and the port that failed to open is left as a null
    // pointer.
    EXPECT_EQ(k->Schub1Port, nullptr);
    // The test registered only the start-up warning, so this call must not show a second box.
    kasDienste().lade->OpenLade(true, false); // nothing to open, no second box
}

TEST_F(Geraete, PortsGetTheirSerialSettings)
{
    // The settings each port was opened with are recorded by name. The scanner uses 7 data bits, 2
    // stop bits and 9600 baud. The drawer uses 9600 baud. A type 6 display uses 115200 baud, odd
    // parity and a 40960-byte transmit buffer.
    setze({ { "COMSCANNER", 1 }, { "COMLADE", 2 }, { "COMDISP", 3 }, { "DISPTYP", "6" } });
    ASSERT_NE(starte(), nullptr);
    EXPECT_EQ(portEinstellungen["comscanner"].dataBits, 7);
    EXPECT_EQ(portEinstellungen["comscanner"].stopBits, 2);
    EXPECT_EQ(portEinstellungen["comscanner"].baudRate, 9600);
    EXPECT_EQ(portEinstellungen["comlade"].baudRate, 9600);
    EXPECT_EQ(portEinstellungen["comdisp"].baudRate, 115200);
    EXPECT_EQ(portEinstellungen["comdisp"].parity, dev::Parity::Odd);
    EXPECT_EQ(portEinstellungen["comdisp"].transmitBuffer, 40960);
}

// ---------------------------------------------------------------- the display at the till

TEST_F(Geraete, DisplayLinesOfThePaymentGoToTheDisplayPort)
{
    setze({ { "COMDISP", 3 }, { "DISPTYP", "1" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    dev::MemoryPort& d = port("comdisp");
    // At the first activation both lines were cleared (the whole trimmed text: nothing).
    EXPECT_EQ(d.bytes(), hex("0243b203f0") + hex("0243b103f3"));
    d.clear();
    EXPECT_TRUE(k->KundenDisplay(1, "ABC"));
    EXPECT_EQ(d.bytes(), hex("0243b241424303b0"));
    d.clear();
    // Other line numbers are line 1; umlauts in the display's code page.
    EXPECT_TRUE(k->KundenDisplay(7, "Ä"));
    // Skips the three-byte frame header and checks the single converted character.
    EXPECT_EQ(d.bytes().mid(3, 1), hex("8e"));
    d.clear();
    EXPECT_TRUE(k->KundenDisplay(1, "äöüÄÖÜß"));
    // Each of the seven umlauts and ß becomes one byte of the display's code page, in the same
    // order.
    EXPECT_EQ(d.bytes().mid(3, 7).toHex(' '), hex("84 94 81 8e 99 9a e1").toHex(' '));
}

TEST_F(Geraete, DisplayInitialisationOfType4)
{
    setze({ { "COMDISP", 3 }, { "DISPTYP", "4" } });
    ASSERT_NE(starte(), nullptr);
    const QByteArray b = port("comdisp").bytes();
    EXPECT_TRUE(b.startsWith(hex("1f4330")));
    EXPECT_TRUE(uhr.waits().contains(50));
    EXPECT_EQ(b.mid(3), hex("0b 1b74 0d") + QByteArray(20, ' ') + hex("0b 0a 1b74 0d") + QByteArray(20, ' '));
}

TEST_F(Geraete, CombinedDeviceSharesThePrinterLine)
{
    // COMDISP is 0, but with IM300 and printer mode C the display shares the printer port.
    setze({ { "COMDRUCKER", 1 }, { "DRUCKONCL", "C" }, { "IM300", true }, { "DISPTYP", "3" },
        { "COMDISP", 0 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    dev::MemoryPort& drucker = port("comdrucker");
    drucker.clear();
    EXPECT_TRUE(k->KundenDisplay(2, "X"));
    EXPECT_EQ(drucker.bytes(), hex("1b3d02 1e 0a 1b74 0d") + "X" + QByteArray(19, ' '));
}

TEST_F(Geraete, CombinedDeviceOfType5UsesTheDisplayPortAndPrinterType5SwitchesItOff)
{
    // A type 5 combined device writes through its own display port, and nothing goes to the
    // printer.
    setze({ { "COMDRUCKER", 1 }, { "IM300", true }, { "DISPTYP", "5" }, { "COMDISP", 2 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    port("comdisp").clear();
    port("comdrucker").clear();
    EXPECT_TRUE(k->KundenDisplay(1, "X"));
    EXPECT_EQ(port("comdisp").bytes(), hex("1b3d02 0b 1b74 0d") + "X" + QByteArray(19, ' '));
    EXPECT_TRUE(port("comdrucker").bytes().isEmpty());
    setze({ { "DRUTYP", "5" } });
    // The table is refreshed so the till reads the new DRUTYP 5, which leaves the display
    // unreachable.
    dm->tabVardat.refresh();
    EXPECT_FALSE(k->KundenDisplay(1, "X"));
}

TEST_F(Geraete, NoDisplayIsNotReachable)
{
    setze({ { "COMDISP", 0 }, { "DISPTYP", "1" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    // Without a display port, KundenDisplay returns false, so callers can tell the text was not
    // shown.
    EXPECT_FALSE(k->KundenDisplay(1, "ABC"));
}

TEST_F(Geraete, AFullDisplayCostsSecondsOnceThenItsTextsAreDropped)
{
    setze({ { "COMDISP", 3 }, { "DISPTYP", "6" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    dev::MemoryPort& d = port("comdisp");
    d.clear();
    // Three free bytes are too few for the four-byte type 6 clear sequence.
    d.setFreeSpace(3);
    boxes.expectWarning();
    const qint64 vorher = uhr.totalWaited();
    k->KundenDisplay(1, "ABC");
    EXPECT_EQ(meldungen().last(),
        "Druckfehler: Es ist keine Anzeige am Kundendisplay möglich!\r\nBeheben Sie das Problem des Displays "
        "und fahren Sie danach fort.");
    // 1B 5B 32 4A fits nowhere: the box after 5 s, given up after 5 s more; the line itself
    // then finds no room and is dropped at once.
    EXPECT_EQ(uhr.totalWaited() - vorher, 10000);
    EXPECT_TRUE(d.bytes().isEmpty());
    const qint64 danach = uhr.totalWaited();
    // Once the display is known to be full, later texts are dropped without waiting and without
    // another box.
    k->KundenDisplay(2, "ABC");
    EXPECT_EQ(uhr.totalWaited(), danach);
    EXPECT_EQ(meldungen().size(), 1);
    // The display takes texts again: they are sent.
    d.setFreeSpace(4096);
    k->KundenDisplay(2, "ABC");
    EXPECT_EQ(d.bytes(), hex("0d0a") + "ABC" + QByteArray(17, ' '));
}

TEST_F(Geraete, ADisplayThatDrainsIsWaitedFor)
{
    setze({ { "COMDISP", 3 }, { "DISPTYP", "6" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    dev::MemoryPort& d = port("comdisp");
    d.clear();
    int frage = 0;
    // The port reports no free space for the first 49 queries and 4096 from then on, so the line
    // is sent after the wait without any message.
    d.setFreeSpaceProvider([&] { return ++frage < 50 ? 0 : 4096; });
    k->KundenDisplay(2, "ABC");
    EXPECT_EQ(d.bytes(), hex("0d0a") + "ABC" + QByteArray(17, ' '));
    EXPECT_TRUE(meldungen().isEmpty());
}

TEST_F(Geraete, AdvertisingTextRunsOnlyWithDisplayIdleAndScrollTime)
{
    // WERBETEXT gives 10 seconds of idle time before the text starts, DISPVERZ gives the scroll
    // step, and KDZEILE1 is the advertising text.
    setze({ { "COMDISP", 3 }, { "DISPTYP", "6" }, { "WERBETEXT", 10 }, { "DISPVERZ", 50 },
        { "KDZEILE1", "SALE" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->WerbetextErlaubt());
    // The quantity field has the focus: the text waits for the idle time.
    EXPECT_TRUE(k->WerbeText->isActive());
    EXPECT_EQ(k->WerbeText->interval(), 10000);
    EXPECT_EQ(k->cWerbetext, QString(19, ' ') + "SALE");
    dev::MemoryPort& d = port("comdisp");
    d.clear();
    k->WerbetextTimer();
    EXPECT_EQ(d.bytes(), hex("1b5b324a 0d") + QByteArray(19, ' ') + "S" + hex("0d0a") + QByteArray(20, ' '));
    EXPECT_EQ(k->cWerbetext, QString(18, ' ') + "SALE ");
    // Never below 100 ms a step.
    EXPECT_EQ(k->WerbeText->interval(), 100);
    // Leaving the article field stops it.
    k->WerbetextAnhalten();
    EXPECT_FALSE(k->WerbeText->isActive());
}

TEST_F(Geraete, AdvertisingTextStaysOffWithoutScrollTime)
{
    // DISPVERZ 0 means no scroll time, so the advertising text is not allowed and its timer stays
    // off.
    setze({ { "COMDISP", 3 }, { "DISPTYP", "6" }, { "WERBETEXT", 10 }, { "DISPVERZ", 0 },
        { "KDZEILE1", "SALE" } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(k->WerbetextErlaubt());
    EXPECT_FALSE(k->WerbeText->isActive());
}

// ---------------------------------------------------------------- the scanner

TEST_F(Geraete, ScannedArticleNumberBecomesTheLine)
{
    setze({ { "COMSCANNER", 1 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), k->EditMenge);
    // Bytes without a line end stay buffered, and the article field is left unchanged.
    port("comscanner").feed("100");
    EXPECT_EQ(k->EditArtWg->text(), ""); // no line end yet
    // The line end completes "10001", which then becomes the article line.
    port("comscanner").feed("01\r\n");
    EXPECT_EQ(k->EditArtWg->text(), "10001");
    EXPECT_EQ(k->laArtikel->text(), "Artikel (10001)");
    // A non-empty BEZ shows that the article was found and entered in the till line.
    EXPECT_EQ(dm->tabKasse.asString("BEZ").trimmed().isEmpty(), false);
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
}

TEST_F(Geraete, ScannedPackBarcodeMultipliesTheQuantity)
{
    setze({ { "COMSCANNER", 1 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    {
        // Adds a pack barcode for article 10001 with 6 pieces per pack.
        xb::Table& bc = dm->ArtBCTable;
        ASSERT_TRUE(bc.active());
        bc.append();
        bc.setString("ARNR", "10001");
        bc.setString("BARCODE", "4006381333931");
        bc.setNumber("MENGE", 6);
        bc.post();
    }
    // Quantity 2 times pack content 6 gives MENGE 12. PP and nBCInhalt hold the pack content of 6.
    tippe(k->EditMenge, "2");
    port("comscanner").feed("4006381333931\r");
    EXPECT_EQ(dm->tabKasse.asString("ISBN").trimmed(), "10001");
    EXPECT_EQ(dm->tabKasse.asNumber("MENGE"), 12);
    EXPECT_EQ(dm->tabKasse.asNumber("PP"), 6);
    EXPECT_EQ(k->beleg.nBCInhalt, 6);
}

TEST_F(Geraete, ScannedCustomerCardChoosesTheCustomer)
{
    setze({ { "COMSCANNER", 1 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    // The "kdk" prefix marks a customer card, so "103" picks the customer and shows the customer
    // box. The article field stays empty.
    port("comscanner").feed("kdk103\r");
    EXPECT_EQ(hau->VAR_KUNDE, "103");
    EXPECT_TRUE(k->gbKunde->isVisibleTo(k));
    EXPECT_EQ(k->EditArtWg->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
}

TEST_F(Geraete, BytesWaitWhileNeitherArticleNorQuantityFieldHasTheFocus)
{
    setze({ { "COMSCANNER", 1 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    k->lbBonVor->setFocus();
    // While the preview list has the focus, the scanned bytes stay in the buffer.
    port("comscanner").feed("10001\r");
    EXPECT_EQ(k->EditArtWg->text(), "");
    k->EditMenge->setFocus();
    // Feeding nothing and calling ScanportRxChar directly handles the buffered bytes once the
    // quantity field has the focus again.
    port("comscanner").feed("");
    k->ScanportRxChar();
    EXPECT_EQ(k->EditArtWg->text(), "10001");
}

TEST_F(Geraete, FastScanningPostsEachScannedArticle)
{
    // With AUTOSCAN, each scanned article is posted at once.
    setze({ { "COMSCANNER", 1 }, { "AUTOSCAN", true } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->lSchnellScan);
    port("comscanner").feed("10001\r");
    port("comscanner").feed("10002\r");
    QStringList isbn;
    for (dm->tabKasse.first(); !dm->tabKasse.eof(); dm->tabKasse.next())
        isbn << dm->tabKasse.asString("ISBN").trimmed();
    // Both scans are posted as separate lines, followed by the new empty line.
    EXPECT_EQ(isbn, QStringList({ "10001", "10002", "" }));
}

// ---------------------------------------------------------------- a real pseudo-terminal

TEST_F(Geraete, DisplayAndDrawerBytesReachARealSerialDevice)
{
    // Opens a pseudo-terminal. Its slave side stands in for the serial device, and the test reads
    // the master side.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    termios t {};
    tcgetattr(master, &t);
    // Raw mode passes the bytes through without any line processing.
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    // Every port the till opens becomes a real SerialPort on the slave, whatever its name.
    SetzGeraetePortFabrik([&](const QString&, int, const dev::SerialSettings& s) {
        return std::unique_ptr<dev::BytePort>(std::make_unique<dev::SerialPort>(slave, s));
    });
    setze({ { "COMDISP", 3 }, { "DISPTYP", "1" }, { "COMLADE", 0 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->DispPort && k->DispPort->isOpen());
    EXPECT_TRUE(k->KundenDisplay(1, "ABC"));
    k->DispPort->waitForBytesWritten(2000);
    QByteArray got;
    // The two empty lines written at the first activation arrive first, then the "ABC" frame.
    const QByteArray erwartet = hex("0243b203f0 0243b103f3 0243b241424303b0");
    // Reads until all expected bytes have arrived, or until a 2-second poll times out or a read
    // fails.
    while (got.size() < erwartet.size()) {
        pollfd pf { master, POLLIN, 0 };
        if (poll(&pf, 1, 2000) <= 0)
            break;
        char buf[256];
        const ssize_t r = ::read(master, buf, sizeof buf);
        if (r <= 0)
            break;
        got.append(buf, int(r));
    }
    EXPECT_EQ(got.toHex(' '), erwartet.toHex(' '));
    // The till is shut down before the master is closed.
    inst.Beenden();
    ::close(master);
}

} // namespace

namespace {

TEST_F(Geraete, ACustomerCardLongerThanTheCustomerKeyIsNotFound)
{
    setze({ { "COMSCANNER", 1 } });
    Tfokbkas* k = starte();
    ASSERT_NE(k, nullptr);
    // A customer whose number is the first 15 characters of the card.
    xb::Table& kd = dm->KundTable;
    ASSERT_TRUE(kd.active());
    kd.append();
    kd.setNumber("KDNR", 999);
    kd.setString("SORTNR", "123456789012345");
    kd.setString("NAME1", "Falscher Kunde");
    kd.post();
    boxes.expectWarning();
    // A card of 16 characters is not matched to the customer with the 15-character number. A
    // warning box appears, no customer is chosen, and the article field stays empty.
    port("comscanner").feed("KDK1234567890123456\r");
    EXPECT_EQ(hau->VAR_KUNDE, "");
    EXPECT_EQ(meldungen(), QStringList({ "Kundenkarte: Der Kunde 1234567890123456 wurde nicht gefunden." }));
    EXPECT_EQ(k->EditArtWg->text(), "");
    // The card of the customer itself is found.
    port("comscanner").feed("KDK123456789012345\r");
    EXPECT_EQ(hau->VAR_KUNDE, "123456789012345");
}

} // namespace
