// The line writer and the dispatcher: each printer type's control bytes, "L" mode with its line
// table and template print, the output flags, the preview list, the till screen closed, the
// flow control with its "Druckfehler" box, and MantelDruck not entered twice.
#include "kas_druck_fixture.h"

#include "core/kb_text.h"
#include "system/config.h"
#include "till/druck/kas_druck_format.h"
#include "till/kas_verdrahtung.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>

using namespace drucktest;

namespace {

// Builds the run of blanks that pads the expected lines.
QString B(int n)
{
    return QString(n, ' ');
}

// Bytes of one printed line: umlauts converted for the printer, then CR LF.
QByteArray Gedruckt(const QString& z)
{
    return Bytes(core::UmlauteNachOem(z)) + "\r\n";
}

// A one-line receipt at 32 columns with a logo, ended by the TSE block.
class Arten : public Druck {
protected:
    // A 32-column printer with a two-fold ESC "e" start and one feed. KOZ2 set to "LOGO" makes the
    // header print the logo control bytes between the shop name and the rest.
    void SetUp() override
    {
        Druck::SetUp();
        setze({ { "DRUSPALTEN", 32 }, { "DRUBLF", "e" }, { "DRUBLFANZ", 2 }, { "DRULFANZ", 1 },
            { "KOZ2", "LOGO" } });
        zeile(1, 2.5, "Brot", "1");
        pos(1);
    }
    // Marks every line as printed and ends the receipt with the footer and TSE block.
    void drucke()
    {
        allePos();
        EXPECT_TRUE(druck.MantelDruck("FUSSTSE", true));
    }
    // Header and line text before the logo, and after it, as printed.
    static QStringList vorLogo() { return { B(11) + "Demo-Laden" }; }
    // At 32 columns the line has no currency and an unindented name. The empty TSE record prints
    // "KEINE VERBINDUNG ZUR TSE".
    static QStringList nachLogo()
    {
        return { "", "1 Bon 17   Bed.:Anna", "", "   1,000*     2,50      2,50 1", "Brot", QString(32, '-'),
            "TSE - Transaktion:" + B(14), "KEINE VERBINDUNG ZUR TSE" + B(8), QString(32, '-') };
    }
};

// One printer setup: output mode, printer type, combined-device flag, display type, and the bytes
// expected around and after the receipt.
struct ArtFall {
    const char* name;
    const char* druckoncl;
    const char* drutyp;
    bool im300;
    const char* disptyp;
    bool dokumentStart; // ESC "e" twice before the header
    int rahmen; // 0 none, 1 printer select / deselect around each write, 2 display frame before each write
    const char* ende; // the end sequence as hex
};

void PrintTo(const ArtFall& c, std::ostream* os)
{
    *os << c.name;
}

class DruckerArten : public Arten, public ::testing::WithParamInterface<ArtFall> { };

TEST_P(DruckerArten, ControlBytesOfThePrinterType)
{
    const ArtFall& f = GetParam();
    setze({ { "DRUCKONCL", f.druckoncl }, { "DRUTYP", f.drutyp }, { "IM300", f.im300 },
        { "DISPTYP", f.disptyp } });
    drucke();
    // Each write is framed on its own, so every line, the logo, the start and the end get their
    // own select/deselect pair or display frame.
    const auto schreib = [&](const QByteArray& b) {
        if (f.rahmen == 1)
            return till::drucktext::DruckerWaehlen() + b + till::drucktext::DruckerAbwaehlen();
        if (f.rahmen == 2)
            return till::drucktext::DisplayRahmenDrucker() + b;
        return b;
    };
    QByteArray erwartet;
    // Both start sequences go out in a single write, so they share one frame.
    if (f.dokumentStart)
        erwartet += schreib("\x1b"
                            "e\x1b"
                            "e");
    for (const QString& z : vorLogo())
        erwartet += schreib(Gedruckt(z));
    erwartet += schreib(till::drucktext::Logo());
    for (const QString& z : nachLogo())
        erwartet += schreib(Gedruckt(z));
    erwartet += schreib(QByteArray::fromHex(f.ende));
    // Compared as spaced hex so that a mismatch shows which control byte differs.
    EXPECT_EQ(port->bytes().toHex(' '), erwartet.toHex(' '));
    // Whatever the printer type, the preview holds the text alone.
    EXPECT_EQ(vorschau(), vorLogo() + nachLogo());
}

// The combined-device flag changes type 2's end from the form feed to the cut unless the display
// type is 2, which also switches to the display frame.
INSTANTIATE_TEST_SUITE_P(Faelle, DruckerArten,
    ::testing::Values(
        // The end: form feed and feeds, full cut, or partial cut after nine feeds.
        ArtFall { "SerialType2FormFeed", "C", "2", false, "1", true, 0, "0c0d0a" },
        ArtFall { "SerialType3FormFeed", "C", "3", false, "1", true, 0, "0c0d0a" },
        ArtFall { "CustomHasNoDocumentStart", "C", "5", false, "1", false, 0, "0c0d0a" },
        ArtFall { "ToshibaFullCut", "C", "6", false, "1", true, 0, "0d0a1d5631" },
        ArtFall { "CombinedDeviceSelectsThePrinter", "C", "2", true, "1", true, 1, "0d0a1d5631" },
        ArtFall { "CombinedDeviceWithDisplayType2", "C", "2", true, "2", true, 2, "0c0d0a" },
        ArtFall { "OtherModePartialCut", "X", "2", false, "1", false, 0,
            "0d0a0d0a0d0a0d0a0d0a0d0a0d0a0d0a0d0a1b690d0a" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- "L" mode

class Vorlage : public Arten {
protected:
    // Path of the line table that "L" mode fills in the temporary folder.
    QString finanz() const { return temp + "_finanz.dbf"; }
};

TEST_F(Vorlage, LinesFillTheLineTableAndTheTemplatePrintsIt)
{
    // "L" mode with no feed count, so nothing at all goes to the serial port.
    setze({ { "DRUCKONCL", "L" }, { "DRULFANZ", 0 } });
    protZeile(17, "V0;SER;P;D;42;7;2024-03-05T14:00:00;2024-03-05T14:07:00;alg;unixTime;S;K");
    drucke();
    // No feed or cut for drulfanz 0, and no byte to the serial port.
    EXPECT_TRUE(port->bytes().isEmpty());
    // FUSSTSE prints the receipt template once.
    ASSERT_EQ(berichte.vorlagen, QStringList({ lokal + "Kassenbon.rtm" }));
    EXPECT_EQ(berichte.gedruckt, 1);
    // Every line of the document is a record; the logo is no text and stays out.
    QStringList text;
    for (const QString& z : vorschau())
        text << z.trimmed();
    EXPECT_EQ(berichte.zeilenBeimDruck, text);
    EXPECT_TRUE(text.contains("Trans-Nr  : 42"));
    // The template gets the QR text of the document's TSE block.
    ASSERT_EQ(berichte.parameter.size(), 1);
    // The stored TSE record of receipt 17 is passed to the template unchanged as tse_qr.
    EXPECT_EQ(berichte.parameter[0].value("tse_qr"),
        "V0;SER;P;D;42;7;2024-03-05T14:00:00;2024-03-05T14:07:00;alg;unixTime;S;K");
    // The line table lived in the temporary folder and is gone after the print.
    EXPECT_EQ(QDir::cleanPath(dm->Temp2Table.databaseName()), QDir::cleanPath(temp));
    EXPECT_FALSE(QFile::exists(finanz()));
    EXPECT_FALSE(QFile::exists(temp + "_finanz.nsx"));
    EXPECT_FALSE(dm->Temp2Table.active());
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();
}

TEST_F(Vorlage, FeedsAndCutGoOnlyToAnOpenPortAndOtherCodesPrintBonStorno)
{
    setze({ { "DRUCKONCL", "L" }, { "DRULFANZ", 2 } });
    // Codes other than the receipt footer use the storno template. DRULFANZ 2 still sends a
    // partial cut with two feeds to the open port.
    EXPECT_TRUE(druck.MantelDruck("LADE", true, false, "Wechselgeld"));
    EXPECT_EQ(port->bytes(), till::drucktext::TeilSchnitt(2));
    EXPECT_EQ(berichte.vorlagen, QStringList({ lokal + "BonStorno.rtm" }));
    EXPECT_TRUE(berichte.zeilenBeimDruck.contains("GRUND: Wechselgeld"));
    EXPECT_EQ(berichte.parameter.value(0).value("tse_qr"), "");
}

TEST_F(Vorlage, ATemplatePrintThatFailsIsReported)
{
    setze({ { "DRUCKONCL", "L" } });
    // Loading the template fails. The user sees one warning titled "Bericht", and the line table
    // is still removed.
    berichte.wirftBeimLaden = true;
    boxen.expectWarning();
    EXPECT_FALSE(druck.MantelDruck("LADE", true, false, "x"));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "Bericht");
    EXPECT_TRUE(boxen.shown()[0].text.contains("Die Vorlage fehlt.")) << boxen.shown()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(finanz()));
}

TEST_F(Vorlage, APrintTheReportRefusesIsNoSuccess)
{
    setze({ { "DRUCKONCL", "L" } });
    // A refused print returns false without a message; the second print below adds the only one.
    berichte.druckOk = false; // a cancelled print dialog
    EXPECT_FALSE(druck.MantelDruck("LADE", true, false, "x"));
    // Without a report to print with, the user is told.
    druck.SetzBerichtFabrik({});
    boxen.expectWarning();
    EXPECT_FALSE(druck.MantelDruck("LADE", true, false, "x"));
    EXPECT_EQ(meldungen().size(), 1);
    EXPECT_TRUE(meldungen().value(0).startsWith("Bericht: Der Bericht konnte nicht gedruckt werden:"));
}

TEST_F(Vorlage, TheLineTablesOfTheTemporarySubfoldersAreDeletedToo)
{
    QFile ini(dir.path() + "/vendaro.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Two subfolders: "m1" inside the temporary folder and "../draussen" leading outside it.
    ini.write("[folders]\ntemp_subfolders=m1, ../draussen\n");
    ini.close();
    // setActiveConfig returns the previous configuration, which is restored at the end.
    const auto vorher = vdsys::setActiveConfig(vdsys::Config::load(dir.path() + "/vendaro.ini"));
    QDir().mkpath(temp + "m1");
    QDir().mkpath(dir.path() + "/draussen");
    for (const QString& f :
        { temp + "m1/_finanz.dbf", temp + "m1/_FINANZ.NSX", dir.path() + "/draussen/_finanz.dbf" }) {
        QFile d(f);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    }
    setze({ { "DRUCKONCL", "L" } });
    EXPECT_TRUE(druck.MantelDruck("LADE", true, false, "x"));
    EXPECT_FALSE(QFile::exists(temp + "m1/_finanz.dbf"));
    EXPECT_FALSE(QFile::exists(temp + "m1/_FINANZ.NSX"));
    // A subfolder that is no plain name is not followed out of the temporary folder.
    EXPECT_TRUE(QFile::exists(dir.path() + "/draussen/_finanz.dbf"));
    vdsys::setActiveConfig(vorher);
}

TEST_F(Vorlage, ALineAfterTheDocumentReopensTheLineTableInTheTemporaryFolder)
{
    setze({ { "DRUCKONCL", "L" } });
    // Another list took the component meanwhile.
    ASSERT_EQ(till::TempTableErzeugen(*dm, *hau, "Abverkauf", dm->Temp2Table), till::TempErgebnis::Erzeugt);
    hau->ausgabeziel.normal = false;
    // A line printed outside a document is still stored as a record in the line table.
    druck.PrintData("Zeile ohne Dokument", true);
    EXPECT_EQ(dm->Temp2Table.tableName().toLower(), "_finanz.dbf");
    EXPECT_TRUE(QFile::exists(finanz()));
    dm->Temp2Table.first();
    EXPECT_EQ(dm->Temp2Table.asString("TEXT").trimmed(), "Zeile ohne Dokument");
    EXPECT_TRUE(port->bytes().isEmpty());
}

TEST_F(Vorlage, TheProgramsReportWritesTheReceiptAsPdf)
{
    const QString pdf = dir.path() + "/pdf";
    QDir().mkpath(pdf);
    QFile ini(dir.path() + "/vendaro.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[report]\npdf_folder=\"%1\"\n").arg(pdf).toUtf8());
    ini.close();
    // A PDF folder is configured so the program's own report writes its output there as a file.
    const auto vorher = vdsys::setActiveConfig(vdsys::Config::load(dir.path() + "/vendaro.ini"));
    ASSERT_TRUE(vdsys::activeConfig().problems().isEmpty())
        << vdsys::activeConfig().problems().join('\n').toStdString();
    ASSERT_TRUE(QFile::exists(lokal + "Kassenbon.rtm"));
    setze({ { "DRUCKONCL", "L" }, { "DRULFANZ", 0 } });
    protZeile(17, "V0;SER;P;D;42;7;2024-03-05T14:00:00;2024-03-05T14:07:00;alg;unixTime;S;K");
    // The real BonDruck instead of the fixture's, so the configured report produces the PDF.
    till::BonDruck echt; // with the program's report
    xb::Table& k = dm->tabKasse;
    // Positions the till table on its first line for the POS print.
    k.first();
    EXPECT_TRUE(echt.MantelDruck("POS"));
    EXPECT_TRUE(echt.MantelDruck("FUSS"));
    EXPECT_TRUE(echt.MantelDruck("FUSSTSE", true)) << meldungen().join('\n').toStdString();
    const QStringList dateien = QDir(pdf).entryList({ "*.pdf" }, QDir::Files);
    ASSERT_EQ(dateien.size(), 1);
    EXPECT_TRUE(dateien[0].startsWith("Kassenbon_"));
    QFile f(pdf + "/" + dateien[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the PDF header, and its size rules out an empty document.
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_GT(f.size(), 1000);
    EXPECT_FALSE(QFile::exists(finanz()));
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();
    vdsys::setActiveConfig(vorher);
}

// ---------------------------------------------------------------- flags, preview, closed till

TEST_F(Druck, PrinterOutputOffOrAClosedPortLeaveTheLinesOnThePreview)
{
    // Printer output off, then a closed port, then no port at all: each line still reaches the
    // preview and none reaches the port.
    hau->ausgabeziel.drucker = false;
    druck.PrintData("eins", true);
    hau->ausgabeziel.drucker = true;
    port->close();
    druck.PrintData("zwei", true);
    EXPECT_TRUE(port->bytes().isEmpty());
    EXPECT_EQ(vorschau(), QStringList({ "eins", "zwei" }));
    kasse->PrintPort.reset();
    druck.PrintData("drei", true);
    EXPECT_EQ(vorschau().size(), 3);
}

TEST_F(Druck, ALineWithoutLineEndIsOverwrittenByTheNextOnThePreview)
{
    druck.PrintData("eins", true);
    // A line without CR LF goes to the port as it is ("zw" then "zwei\r\n" gives "zwzwei"). On the
    // preview the next line replaces it.
    druck.PrintData("zw", false);
    druck.PrintData("zwei", true);
    druck.PrintData("drei", true);
    EXPECT_EQ(vorschau(), QStringList({ "eins", "zwei", "drei" }));
    EXPECT_EQ(kasse->lbBonVor->currentRow(), 2);
    EXPECT_EQ(port->bytes(), QByteArray("eins\r\nzwzwei\r\ndrei\r\n"));
    // With screen output off the preview is not extended.
    hau->ausgabeziel.bildschirm = false;
    druck.PrintData("vier", true);
    EXPECT_EQ(vorschau().size(), 3);
}

// Within a document the list is moved to its last line once; it still stands there after the
// document, after a report, and whenever the writer waits for the printer.
TEST_F(Druck, ThePreviewStandsOnItsLastLineAfterADocumentAReportAndWhileThePrinterIsWaitedFor)
{
    QListWidget* l = kasse->lbBonVor;
    EXPECT_TRUE(druck.MantelDruck("LADE", false, false, "x"));
    ASSERT_GT(l->count(), 1);
    EXPECT_EQ(l->currentRow(), l->count() - 1);

    druck.BerichtBeginnen();
    for (const char* z : { "eins", "zwei", "drei" })
        druck.PrintData(z, true);
    EXPECT_TRUE(druck.BerichtBeenden());
    EXPECT_EQ(vorschau().mid(vorschau().size() - 3), QStringList({ "eins", "zwei", "drei" }));
    EXPECT_EQ(l->currentRow(), l->count() - 1);

    const QDateTime start = uhr.now();
    // The buffer reports no room until 3 s on the test clock, so the writer waits and processes
    // events in the meantime.
    port->setFreeSpaceProvider([&] { return start.msecsTo(uhr.now()) >= 3000 ? 4096 : 0; });
    int zeilenImWarten = -1;
    int aktuellImWarten = -1;
    // Runs during that wait and records where the list stands at that moment.
    QTimer::singleShot(0, [&] {
        zeilenImWarten = l->count();
        aktuellImWarten = l->currentRow();
    });
    EXPECT_TRUE(druck.MantelDruck("LADE", false, false, "y"));
    ASSERT_GT(zeilenImWarten, 0);
    EXPECT_EQ(aktuellImWarten, zeilenImWarten - 1);
    EXPECT_EQ(l->currentRow(), l->count() - 1);
}

TEST_F(Druck, ControlBytesNeverReachThePreview)
{
    druck.PrintData("vor", true);
    // Control bytes go to the port between the lines but add no preview row.
    druck.DruckeSteuerzeichen(till::drucktext::Logo());
    druck.PrintData("nach", true);
    EXPECT_EQ(vorschau(), QStringList({ "vor", "nach" }));
    EXPECT_EQ(port->bytes(), QByteArray("vor\r\n\x1d\x2f\x30nach\r\n"));
}

TEST_F(Druck, WithTheTillClosedTheLinesGoToThePrintingsOwnListAndPort)
{
    // With the till closed, lines go to the printing's own list and report port; the till preview
    // and the till port stay empty.
    hau->lKasseOpen = false;
    dev::MemoryPort bericht;
    ASSERT_TRUE(bericht.open());
    druck.SetzBerichtPort(&bericht);
    druck.PrintData("Bericht 1", true);
    druck.PrintData("Bericht 2", true);
    EXPECT_EQ(druck.Vorschau(), QStringList({ "Bericht 1", "Bericht 2" }));
    EXPECT_EQ(bericht.bytes(), QByteArray("Bericht 1\r\nBericht 2\r\n"));
    EXPECT_TRUE(port->bytes().isEmpty());
    EXPECT_TRUE(vorschau().isEmpty());
    // VorschauLeeren empties only the printing's own list.
    druck.VorschauLeeren();
    EXPECT_TRUE(druck.Vorschau().isEmpty());
    druck.SetzBerichtPort(nullptr);
}

struct UmlautFall {
    const char* name;
    int version;
    const char* druckoncl;
    bool umgewandelt;
};

void PrintTo(const UmlautFall& c, std::ostream* os)
{
    *os << c.name;
}

class Umlaute : public Druck, public ::testing::WithParamInterface<UmlautFall> { };

TEST_P(Umlaute, ConvertedForThePrinterUnlessTheVariantSaysOtherwise)
{
    const UmlautFall& f = GetParam();
    // Variants 100 and 114 keep cp1252 bytes in the non-serial mode; every other combination here
    // converts.
    setzeVardat("VERSION", f.version);
    setze({ { "DRUCKONCL", f.druckoncl } });
    druck.PrintData("Größe", true);
    druck.PrintData("äöüÄÖÜß", true);
    // The printer's code page 437/850 bytes, ü's 0x81 among them (a byte code page 1252 leaves
    // unassigned), or the text's code page 1252 bytes.
    EXPECT_EQ(port->bytes().toHex(' '),
        (f.umgewandelt ? QByteArray("Gr\x94\xe1"
                                    "e\r\n\x84\x94\x81\x8e\x99\x9a\xe1\r\n")
                       : QByteArray("Gr\xf6\xdf"
                                    "e\r\n\xe4\xf6\xfc\xc4\xd6\xdc\xdf\r\n"))
            .toHex(' '));
    EXPECT_EQ(vorschau(), QStringList({ "Größe", "äöüÄÖÜß" }));
}

INSTANTIATE_TEST_SUITE_P(Faelle, Umlaute,
    ::testing::Values(UmlautFall { "Standard", 0, "C", true },
        UmlautFall { "StandardOtherMode", 0, "X", true }, UmlautFall { "Variant100Serial", 100, "C", true },
        UmlautFall { "Variant100Other", 100, "X", false }, UmlautFall { "Variant114Other", 114, "X", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Druck, PrintCommandsAndTheirSettings)
{
    // The settings are read back through the print commands.
    setze({ { "DRUSPALTEN", 36 }, { "DRUBLFANZ", 3 }, { "DRULFANZ", 5 }, { "DRUBLF", "e2" } });
    EXPECT_EQ(druck.DruckBefehl("SPALTEN"), 36);
    EXPECT_EQ(druck.DruckBefehl("BLFANZ"), 3);
    EXPECT_EQ(druck.DruckBefehl("LFANZ"), 5);
    // Keys are case sensitive and unknown keys give 0.
    EXPECT_EQ(druck.DruckBefehl("spalten"), 0);
    EXPECT_EQ(druck.DruckBefehl("X"), 0);
    // BLF comes back with ESC prefixed; a numeric setting asked for as text gives an empty string.
    EXPECT_EQ(druck.DruckBefehlS("BLF"), QString(QChar(0x1b)) + "e2");
    EXPECT_EQ(druck.DruckBefehlS("LFANZ"), "");
    EXPECT_EQ(druck.CrLf(2), "\r\n\r\n");
    // An unknown code prints nothing and reports failure.
    EXPECT_FALSE(druck.MantelDruck("UNBEKANNT"));
    EXPECT_TRUE(port->bytes().isEmpty());
}

TEST_F(Druck, AWidthOfZeroPrintsFortyColumns)
{
    setze({ { "DRUSPALTEN", 0 } });
    EXPECT_TRUE(druck.MantelDruck("LADE", false, false, "x"));
    // A width of 0 prints at 40 columns, so the title keeps the six-blank indent of the 40-column
    // print.
    EXPECT_EQ(vorschau().value(0), B(6) + "SCHUBLADE MANUELL GEÖFFNET");
}

// ---------------------------------------------------------------- flow control

TEST_F(Druck, AFullBufferWaitsAndAsksEveryTenSeconds)
{
    const QDateTime start = uhr.now();
    // The printer takes bytes again 25 seconds on.
    port->setFreeSpaceProvider([&] { return start.msecsTo(uhr.now()) >= 25000 ? 4096 : 119; });
    // Two warnings in 25 s: one at each ten-second mark.
    boxen.expectWarning();
    boxen.expectWarning();
    druck.PrintData("Zeile", true);
    EXPECT_EQ(port->bytes(), QByteArray("Zeile\r\n"));
    ASSERT_EQ(meldungen().size(), 2);
    EXPECT_EQ(meldungen()[0], QString("Druckfehler: ") + till::kDruckfehlerText);
    // Waited in 25 steps of 1000 ms.
    EXPECT_EQ(uhr.totalWaited(), 25000);
    for (int w : uhr.waits())
        EXPECT_EQ(w, 1000);
}

TEST_F(Druck, ABufferWithRoomSendsAtOnce)
{
    port->setFreeSpace(120);
    druck.PrintData("Zeile", true);
    EXPECT_EQ(port->bytes(), QByteArray("Zeile\r\n"));
    EXPECT_EQ(uhr.totalWaited(), 0);
}

TEST_F(Druck, APortThatClosesWhileWaitingEndsTheWait)
{
    int gefragt = 0;
    // The port closes on the third check. The wait ends, nothing is written, and the line stays on
    // the preview.
    port->setFreeSpaceProvider([&] {
        if (++gefragt == 3)
            port->close();
        return 0;
    });
    druck.PrintData("Zeile", true);
    EXPECT_TRUE(port->bytes().isEmpty());
    EXPECT_EQ(vorschau(), QStringList({ "Zeile" }));
}

TEST_F(Druck, APortThatRefusesTheBytesIsReportedOnce)
{
    // Every write fails, yet only one message appears for the whole document, and MantelDruck
    // reports failure.
    port->setWriteFails(true);
    boxen.expectWarning();
    EXPECT_FALSE(druck.MantelDruck("LADE", false, false, "x"));
    ASSERT_EQ(meldungen().size(), 1);
    EXPECT_TRUE(
        meldungen()[0].startsWith("Druckfehler: Der Ausdruck konnte nicht an den Drucker gesendet werden."));
}

TEST_F(Druck, MantelDruckIsNotEnteredWhileItWaitsForThePrinter)
{
    const QDateTime start = uhr.now();
    port->setFreeSpaceProvider([&] { return start.msecsTo(uhr.now()) >= 3000 ? 4096 : 0; });
    int innen = -1;
    // A window message processed during the wait asks for another print.
    QTimer::singleShot(0, [&] { innen = druck.MantelDruck("LADE", false, false, "innen") ? 1 : 0; });
    EXPECT_TRUE(druck.MantelDruck("LADE", false, false, "aussen"));
    EXPECT_EQ(innen, 0);
    const QStringList v = vorschau();
    EXPECT_TRUE(v.join('\n').contains("GRUND: aussen")) << v.join('\n').toStdString();
    EXPECT_FALSE(v.join('\n').contains("innen"));
    // Once the first has returned, the next one prints.
    EXPECT_TRUE(druck.MantelDruck("LADE", false, false, "danach"));
}

// ---------------------------------------------------------------- the till's port

TEST_F(Druck, TheTillOpensItsPrinterPortFromTheSettings)
{
    qint32 baud = 0;
    int nummer = 0;
    // The factory records the port number and baud rate asked for. Type 6 opens at 115200 and type
    // 2 at 9600.
    till::SetzDruckerPortFabrik([&](int n, qint32 b) {
        nummer = n;
        baud = b;
        return std::make_unique<dev::MemoryPort>();
    });
    setze({ { "COMDRUCKER", 3 }, { "DRUTYP", "6" } });
    till::OeffneDruckerPort(*kasse);
    ASSERT_NE(kasse->PrintPort, nullptr);
    EXPECT_TRUE(kasse->PrintPort->isOpen());
    EXPECT_EQ(nummer, 3);
    EXPECT_EQ(baud, 115200);
    setze({ { "DRUTYP", "2" } });
    till::OeffneDruckerPort(*kasse);
    EXPECT_EQ(baud, 9600);
    // No port number: no port.
    setze({ { "COMDRUCKER", 0 } });
    till::OeffneDruckerPort(*kasse);
    EXPECT_EQ(kasse->PrintPort, nullptr);
    // Reset so that later tests use the default factory.
    till::SetzDruckerPortFabrik({});
}

TEST_F(Druck, TheTillOpensThePortAtItsFirstActivationAndClosesItWhenClosed)
{
    dev::MemoryPort* geoeffnet = nullptr;
    till::SetzDruckerPortFabrik([&](int, qint32) {
        auto p = std::make_unique<dev::MemoryPort>();
        geoeffnet = p.get();
        return p;
    });
    setze({ { "COMDRUCKER", 2 } });
    kasse->PrintPort.reset();
    // The first activation opens the port once; later activations and closing the window are
    // checked below.
    kasse->FormActivate();
    ASSERT_NE(kasse->PrintPort, nullptr);
    EXPECT_EQ(kasse->PrintPort.get(), geoeffnet);
    EXPECT_EQ(geoeffnet->openCount(), 1);
    // Later activations keep the port.
    kasse->FormActivate();
    EXPECT_EQ(geoeffnet->openCount(), 1);
    EXPECT_TRUE(kasse->close());
    EXPECT_EQ(kasse->PrintPort, nullptr);
    till::SetzDruckerPortFabrik({});
}

TEST_F(Druck, POSOKPrintsTheLineThroughTheInstalledPrintingAndOpensTheReceipt)
{
    // The till's own services as the program installs them.
    till::RichteKasDiensteEin(dienste);
    // RichteKasDiensteEin installs a BonDruck as the printing service.
    ASSERT_NE(dynamic_cast<till::BonDruck*>(dienste.druck.get()), nullptr);
    zeile(2, 1.5, "Brezel", "1", "BR", "BR");
    xb::Table& k = dm->tabKasse;
    k.last();
    k.edit();
    // The last till line is saved with LASTREV 0 before it is shown and confirmed.
    k.setNumber("LASTREV", 0);
    k.post();
    kasse->ZeileAnzeigen();
    // Confirming the line prints the header and the line, clears the header flag and enables the
    // total button.
    kasse->btPosOkClick();
    EXPECT_FALSE(kasse->beleg.lKassKopf);
    EXPECT_TRUE(kasse->btTotal->isEnabled());
    // Header and line reach port and preview once; the till adds no line of its own.
    const QStringList erwartet = { B(15) + "Demo-Laden", "", "1 Bon 17   Bed.:Anna", "",
        "BR    2,000*      1,50 EUR        3,00 1", "  Backwaren" };
    EXPECT_EQ(vorschau(), erwartet);
    EXPECT_EQ(gedruckt(), erwartet);
}

TEST_F(Druck, ACaptionAsWideAsTheLineIsPrintedWithItsValueOnOneLine)
{
    setze({ { "DRUSPALTEN", 12 } });
    // At 12 columns the caption fills the line, so the value follows on that same line unbroken.
    druck.PrintDataAutoCrLF("Signatur  : ", "MEUCIQDabc");
    EXPECT_EQ(vorschau(), QStringList({ "Signatur  : MEUCIQDabc" }));
    setze({ { "DRUSPALTEN", 16 } });
    // At 16 columns the value wraps in chunks of 16 − 12 = 4 characters under a 12-blank indent:
    // "MEUC", "IQDa", "bc".
    druck.PrintDataAutoCrLF("Signatur  : ", "MEUCIQDabc");
    EXPECT_EQ(vorschau().mid(1), QStringList({ "Signatur  : MEUC", B(12) + "IQDa", B(12) + "bc" }));
}

TEST_F(Druck, APrinterPortThatCannotBeOpenedStaysClosedWithAMessage)
{
    till::SetzDruckerPortFabrik([](int, qint32) {
        auto p = std::make_unique<dev::MemoryPort>();
        // The factory's port refuses to open, so the till is left without a port and shows a
        // warning.
        p->setOpenResult(false);
        return p;
    });
    setze({ { "COMDRUCKER", 1 } });
    boxen.expectWarning();
    till::OeffneDruckerPort(*kasse);
    EXPECT_EQ(kasse->PrintPort, nullptr);
    EXPECT_EQ(meldungen(), QStringList({ "Schnittstelle: Fehler beim öffnen von comdrucker" }));
    // Installation variant 4 keeps quiet.
    setzeVardat("VERSION", 4);
    till::OeffneDruckerPort(*kasse);
    EXPECT_EQ(meldungen().size(), 1);
    // Lines then reach the preview only.
    druck.PrintData("nur Vorschau", true);
    EXPECT_EQ(vorschau(), QStringList({ "nur Vorschau" }));
    till::SetzDruckerPortFabrik({});
}

} // namespace
