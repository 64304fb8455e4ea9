// The cash office's print-outs byte for byte, the duplicate from the preview list, and the
// stored receipts: reprint with its stored number and time, storno with its signature lines.
#include "kas_druck_fixture.h"

#include "core/kb_text.h"
#include "till/druck/kas_druck_format.h"

#include <functional>

using namespace drucktest;

namespace {

// Builds the run of blanks that pads the expected lines. For example, B(12) + "A U S G A B E" is
// the payout title as the preview shows it.
QString B(int n)
{
    return QString(n, ' ');
}

// Turns expected preview lines into the bytes the port must receive. Each line goes through
// core::UmlauteNachOem and Bytes and gets "\r\n" appended, so {"a", ""} gives "a\r\n\r\n".
QByteArray Druckzeilen(const QStringList& zeilen)
{
    QByteArray b;
    for (const QString& z : zeilen)
        b += Bytes(core::UmlauteNachOem(z)) + "\r\n";
    return b;
}

// Identification line that most cash-office prints carry two lines below their title; it comes
// from the fixture's register, receipt and operator data.
const QString kIdent = "1 Bon 17   Bed.:Anna";
// Date line indented by nine blanks; the time is the fixture clock's, not the wall clock's.
const QString kDatum = B(9) + "Datum 05.03.2024 14:07";

// Fixture that fills the data module's tables a print reads: vouchers, denominations and the book
// balance.
class Kassenbuero : public Druck {
public:
    // Appends one voucher with its currency fixed to EUR. Edit is called only if append left the
    // table in Browse, so the setters always write to the new record.
    void beleg(const QString& mark, const QString& kennz, double betrag)
    {
        xb::Table& b = dm->tabBelege;
        b.append();
        if (b.state() == xb::Table::State::Browse)
            b.edit();
        b.setString("MARK", mark);
        b.setString("KENNZ", kennz);
        b.setString("WKZ", "EUR");
        b.setNumber("BETRAG", betrag);
        b.post();
    }
    // Appends one denomination record: its face value and how many pieces were counted.
    void sorte(double wert, double anzahl)
    {
        xb::Table& s = dm->SortenTable;
        s.append();
        if (s.state() == xb::Table::State::Browse)
            s.edit();
        s.setNumber("SORTE", wert);
        s.setNumber("MENGE", anzahl);
        s.post();
    }
    // Keeps the balance table at one record. It appends only when the table is empty, so a second
    // call overwrites the first values instead of adding a row.
    void bestand(double bar, double karte, double scheck)
    {
        xb::Table& b = dm->tabBestand;
        if (b.isEmpty())
            b.append();
        if (b.state() == xb::Table::State::Browse)
            b.edit();
        b.setNumber("SBBAR", bar);
        b.setNumber("SBKREDIT", karte);
        b.setNumber("SBSCHECK", scheck);
        b.post();
    }
};

// One parameterised case: the print code for MantelDruck, an optional setup run before the print,
// and the expected preview lines.
struct KassenFall {
    const char* name;
    const char* code;
    std::function<void(Kassenbuero&, till::DruckArgs&)> vorher;
    QStringList erwartet;
};

// Lets gtest name a failing case by its name instead of dumping the struct.
void PrintTo(const KassenFall& c, std::ostream* os)
{
    *os << c.name;
}

class Kassendruck : public Kassenbuero, public ::testing::WithParamInterface<KassenFall> { };

// Runs the case's setup, prints its code, then checks that the preview and the port bytes both
// match the same expected lines.
TEST_P(Kassendruck, ByteForByte)
{
    const KassenFall& f = GetParam();
    till::DruckArgs a;
    if (f.vorher)
        f.vorher(*this, a);
    // ASSERT so that a refused print stops the case before the comparisons.
    ASSERT_TRUE(druck.MantelDruck(f.code, a));
    EXPECT_EQ(vorschau(), f.erwartet);
    EXPECT_EQ(port->bytes(), Druckzeilen(f.erwartet));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Kassendruck,
    ::testing::Values(
        KassenFall {"Payout", "BARAUSGABE",
                    [](Kassenbuero&, till::DruckArgs& a) {
                        // 25.5 is printed with a decimal comma and two places: "25,50".
                        a.kasse.ausBetrag = 25.5;
                        a.kasse.grund = "Porto";
                    },
                    {B(12) + "A U S G A B E", "", kIdent, "", B(10) + "Bar-Ausgabe  25,50", B(16) + "Porto", "", kDatum}},
        KassenFall {"DrawerOpened", "LADE", [](Kassenbuero&, till::DruckArgs& a) { a.cLiText = "Wechselgeld"; },
                    {B(6) + "SCHUBLADE MANUELL GEÖFFNET", "", kIdent, "", B(10) + "GRUND: Wechselgeld", "", kDatum}},
        KassenFall {"CorrectionDeposit", "KORREKTUR",
                    [](Kassenbuero&, till::DruckArgs& a) {
                        // vorgang 1 turns KORREKTUR into a deposit; the next case leaves it at its
                        // default and gets a withdrawal.
                        a.kasse.ausBetrag = 50;
                        a.kasse.vorgang = 1;
                    },
                    {B(15) + "EINLAGE", "", kIdent, "", B(10) + "Bar-Einlage  50,00", "", kDatum}},
        KassenFall {"CorrectionWithdrawal", "KORREKTUR",
                    [](Kassenbuero&, till::DruckArgs& a) { a.kasse.ausBetrag = 50; },
                    {B(15) + "ENTNAHME", "", kIdent, "", B(9) + "Bar-Entnahme  50,00", "", kDatum}},
        KassenFall {"CardVouchers", "BELEGE",
                    [](Kassenbuero& t, till::DruckArgs&) {
                        // With cKorrZArt "Karte" only the Einlage and Entnahme vouchers show up.
                        // The "Umbuchen in Scheck" voucher is not printed, and Einlage comes first
                        // even though it was stored last.
                        t.hau->cKorrZArt = "Karte";
                        t.beleg("Umbuchen in Scheck", "Karte", 20);
                        t.beleg("Entnahme", "Karte", 12.5);
                        t.beleg("Einlage", "Karte", 30);
                    },
                    {B(9) + "Karte-Veränderungen", "", kIdent, "", B(10) + "Einlage EUR  30,00",
                     B(9) + "Entnahme EUR  12,50", "", "", kDatum}},
        KassenFall {"ChequeVouchersTransferOut", "BELEGEUMBENT",
                    [](Kassenbuero& t, till::DruckArgs&) {
                        // KARTETEXT replaces the plain card label, so the transfer-out line reads
                        // "Entnahme EC-Karte EUR 20,00".
                        t.setze({{"KARTETEXT", "EC-Karte"}});
                        t.beleg("Umbuchen in Scheck", "Karte", 20);
                    },
                    {B(9) + "Scheck-Veränderungen", "", kIdent, "", "", B(5) + "Entnahme EC-Karte EUR 20,00", "",
                     kDatum}},
        KassenFall {"VouchersTransferIn", "BELEGEUMBEIN",
                    [](Kassenbuero& t, till::DruckArgs&) { t.beleg("Umbuchen in Scheck", "Karte", 20); },
                    {B(9) + "Scheck-Veränderungen", "", kIdent, "", "", B(8) + "Einlage  Scheck  20,00", "", kDatum}},
        KassenFall {"DenominationCount", "SORTEN",
                    [](Kassenbuero& t, till::DruckArgs& a) {
                        a.cWKz = "EUR";
                        // The temporary table must exist before the denominations are stored. A
                        // fatal ASSERT inside this lambda returns only from the lambda, not from
                        // the test.
                        ASSERT_EQ(till::TempTableErzeugen(*t.dm, *t.hau, "Sorten", t.dm->TempTable),
                                  till::TempErgebnis::Erzeugt);
                        // The list comes out by ascending denomination, 0,50 before 50,00. The
                        // sums are 3 × 0,50 = 1,50 and 2 × 50 = 100,00, so the total is 101,50.
                        t.sorte(50, 2);
                        t.sorte(0.5, 3);
                    },
                    {kIdent, "", B(10) + "SORTENZÄHLUNG EUR", "", B(6) + "Anzahl" + B(8) + "Sorte" + B(8) + "Summe",
                     QString(38, '-'), B(11) + "3" + B(9) + "0,50" + B(9) + "1,50",
                     B(11) + "2" + B(8) + "50,00" + B(7) + "100,00", QString(38, '-'),
                     "Gesamt" + B(7) + B(19) + "101,50", "", B(6) + "Datum 05.03.2024  Zeit 14:07", QString(40, '-')}},
        KassenFall {"CountedAgainstBook", "SOLLIST",
                    [](Kassenbuero& t, till::DruckArgs& a) {
                        // The difference is counted minus book. Cash gives 480 − 500 = −20,00 and
                        // card gives 0 − 120 = −120,00.
                        a.kasse.barDm = 480;
                        t.bestand(500, 120, 0);
                    },
                    {B(10) + "SOLL-IST-VERGLEICH", "", kIdent, "", "Art", B(6) + "Soll" + B(8) + "Ist" + B(2) + "Differenz",
                     QString(40, '-'), "Bar     EUR", B(4) + "500,00" + B(5) + "480,00" + B(5) + "-20,00", "",
                     "Karte   EUR", B(4) + "120,00" + B(7) + "0,00" + B(4) + "-120,00", "", "Scheck  EUR",
                     B(6) + "0,00" + B(7) + "0,00" + B(7) + "0,00", "", kDatum, QString(40, '-'),
                     "TSE - Transaktion:" + B(22), "KEINE VERBINDUNG ZUR TSE" + B(16), QString(40, '-')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kassenbuero, DenominationCountAndComparisonStartTheirDocumentOnASerialPrinter)
{
    // With DRUBLF "e" and a count of 1, one ESC "e" starts a document. The count sits before the
    // identification line in SORTEN but opens SOLLIST directly.
    setze({ { "DRUBLF", "e" }, { "DRUBLFANZ", 1 } });
    till::DruckArgs a;
    a.cWKz = "EUR";
    ASSERT_TRUE(druck.MantelDruck("SORTEN", a));
    EXPECT_TRUE(port->bytes().startsWith(Druckzeilen({ kIdent, "" })
        + "\x1b"
          "e"));
    // Cleared so that the second check sees only the SOLLIST bytes.
    port->clear();
    ASSERT_TRUE(druck.MantelDruck("SOLLIST", a));
    EXPECT_TRUE(port->bytes().startsWith("\x1b"
                                         "e"));
}

// ---------------------------------------------------------------- duplicate

TEST_F(Kassenbuero, DuplicateReprintsThePreviewListToThePrinterOnly)
{
    // The duplicate goes only to the port: ESC "e", the duplicate title, two empty lines, then the
    // earlier preview lines unchanged. The preview itself is not extended, and screen output stays
    // switched on.
    setze({ { "DRUBLF", "e" }, { "DRUBLFANZ", 1 } });
    till::DruckArgs a;
    a.cLiText = "Wechselgeld";
    ASSERT_TRUE(druck.MantelDruck("LADE", a));
    const QStringList vorher = vorschau();
    port->clear();
    ASSERT_TRUE(druck.MantelDruck("NACHDRUCK"));
    EXPECT_EQ(port->bytes(),
        QByteArray("\x1b"
                   "e")
            + Druckzeilen(QStringList({ B(12) + "D U P L I K A T", "", "" }) + vorher));
    EXPECT_EQ(vorschau(), vorher);
    EXPECT_TRUE(hau->ausgabeziel.bildschirm);
}

TEST_F(Kassenbuero, DuplicateWithTheTillClosedUsesThePrintingsOwnList)
{
    // With the till closed the duplicate replays the printing's own list, not the till preview,
    // and sends it to the report port.
    hau->lKasseOpen = false;
    dev::MemoryPort bericht;
    ASSERT_TRUE(bericht.open());
    druck.SetzBerichtPort(&bericht);
    druck.PrintData("Zeile 1", true);
    druck.PrintData("Zeile 2", true);
    bericht.clear();
    ASSERT_TRUE(druck.MantelDruck("NACHDRUCK"));
    EXPECT_EQ(bericht.bytes(), Druckzeilen({ B(12) + "D U P L I K A T", "", "Zeile 1", "Zeile 2" }));
    // Reset so that druck keeps no pointer to the local port after it is destroyed.
    druck.SetzBerichtPort(nullptr);
}

// ---------------------------------------------------------------- stored receipts

class Gespeichert : public Kassenbuero {
protected:
    // faktor 1 stores a sale and −1 stores a storno by negating quantities, payment and change.
    // The zero-quantity line "Storniert" never reaches the print. The change is 10 − 6,48 = 3,52.
    void belegAusJournal(double faktor)
    {
        zeile(2 * faktor, 1.99, "Äpfel Elstar", "1", "OB", "10001");
        zeile(0, 5, "Storniert", "2");
        zeile(1 * faktor, 2.50, "Spülmittel", "2", "HW", "10002");
        zahlung({ { "Bar", 10 * faktor } }, "Bar", -3.52 * faktor);
        pos(2);
    }
};

TEST_F(Gespeichert, ReprintPrintsTheStoredNumberTimeAndTseBlock)
{
    // RECHNR is set so the end of the test can show that the reprint draws no new number from it.
    setzeVardat("RECHNR", 300);
    setze({ { "BANKNAME", "Musterbank" }, { "BLZ", "10020030" }, { "KTO", "4711" } });
    belegAusJournal(1);
    // The stored form number, receipt number and time replace the current ones: "RECHNUNG 123",
    // "Bon 55" and "09:15:00".
    kasse->beleg.nKassArt = 1;
    kasse->beleg.snFormNr = 123;
    kasse->beleg.cNDBon = "55";
    kasse->beleg.cNDZeit = "09:15:00";
    // Stored TSE record of receipt 55; its fields fill the TSE block below, e.g. transaction 42
    // and signature count 117.
    protZeile(55, "V0;SER-7;K;B;42;117;S;F;alg;unixTime;SIG;KEY", "SIG", "alg", "KEY");
    ASSERT_TRUE(druck.MantelDruck("NDNDRUCK", true));
    // The VAT lines are computed out of gross totals: 3,98 × 7/107 = 0,26 and 2,50 × 19/119 =
    // 0,40.
    const QStringList text = {
        B(15) + "Demo-Laden",
        "",
        B(11) + "RECHNUNG       123",
        "1 Bon 55   Bed.:Anna",
        "",
        "OB    2,000*      1,99 EUR        3,98 1",
        "  Äpfel Elstar",
        "HW    1,000*      2,50 EUR        2,50 2",
        "  Spülmittel",
        B(25) + "-------------",
        "",
        " Pos. 2     Summe      EUR        6,48",
        B(12) + "Bar        EUR       10,00",
        B(12) + "Bar Zurück EUR        3,52",
        "",
        " MW 1      7% =     0,26 aus       3,98",
        " MW 2     19% =     0,40 aus       2,50",
        "",
        B(7) + "Datum 05.03.2024 09:15:00",
        QString(40, '-'),
        B(15) + "Musterbank",
        B(6) + "BLZ: 10020030   Konto: 4711",
        QString(40, '-'),
        B(17) + "Danke",
        "",
        QString(40, '-'),
        "TSE - Transaktion:" + B(22),
        "Signatur  : SIG" + B(25),
        "Trans-Nr  : 42" + B(26),
        "Start     : S" + B(27),
        "Finish    : F" + B(27),
        "Ser.Nr.   : SER-7" + B(23),
        "SigCount  : 117" + B(25),
        "Zeitformat: unixTime" + B(20),
        "Algorithm : alg" + B(25),
        "PublicKey : KEY" + B(25),
        QString(40, '-'),
    };
    EXPECT_EQ(vorschau(), text);
    // Only the port gets the trailing form feed; the preview holds the text alone.
    EXPECT_EQ(port->bytes(), Druckzeilen(text) + "\x0c");
    // The stored number is printed; no new one is drawn.
    EXPECT_EQ(kasse->beleg.snFormNr, 123);
    EXPECT_EQ(dm->VardatTable.asNumber("RECHNR"), 300);
}

TEST_F(Gespeichert, StornoHasItsTitleAndSignatureLinesOnPaperOnly)
{
    setze({ { "DRUBLF", "e" }, { "DRUBLFANZ", 1 } });
    // A storno of the stored receipt, so the quantities print negative, e.g. −2,000 and −3,98.
    belegAusJournal(-1);
    till::DruckArgs a;
    a.cBelegNr = "42";
    ASSERT_TRUE(druck.MantelDruck("BONSTORNO", a));
    const QStringList v = vorschau();
    // Guards the slice and index below, so a short preview fails here instead of giving empty
    // strings.
    ASSERT_GE(v.size(), 8);
    EXPECT_EQ(v.mid(0, 6),
        QStringList({ B(7) + "Bon-Storno von Belegnr. 42", "", "", B(15) + "Demo-Laden", "", kIdent }));
    EXPECT_EQ(v.value(7), "OB   -2,000*      1,99 EUR       -3,98 1");
    // The signature block belongs to paper only; the preview never shows it.
    EXPECT_FALSE(v.contains("Unterschrift:" + B(27)));
    const QStringList unterschrift = { "", "", "Name:" + B(35), B(9) + QString(31, '-'), "", "Adr.:" + B(35),
        B(9) + QString(31, '-'), "", B(9) + QString(31, '-'), "", B(9) + QString(31, '-'), "",
        "Unterschrift:" + B(27), B(14) + QString(26, '-') };
    // On paper: storno start, title, empty lines, the document start again, ..., signatures.
    const QByteArray b = port->bytes();
    // ESC "e" comes once before the storno title and once again where the receipt itself starts.
    EXPECT_TRUE(b.startsWith(QByteArray("\x1b"
                                        "e")
        + Druckzeilen({ B(7) + "Bon-Storno von Belegnr. 42", "", "" })
        + "\x1b"
          "e"));
    EXPECT_TRUE(b.endsWith(Druckzeilen(unterschrift)));
}

TEST_F(Gespeichert, StornoPreviewShowsTheDocumentWithoutPrinting)
{
    belegAusJournal(-1);
    // Printer output is off, so the preview variant must write nothing to the port.
    hau->ausgabeziel.drucker = false;
    till::DruckArgs a;
    a.cBelegNr = "42";
    ASSERT_TRUE(druck.MantelDruck("BONSTORNO_VORSCHAU", a));
    EXPECT_TRUE(port->bytes().isEmpty());
    EXPECT_EQ(vorschau().value(0), B(7) + "Bon-Storno von Belegnr. 42");
    EXPECT_FALSE(vorschau().join('\n').contains("Unterschrift"));
}

TEST_F(Gespeichert, AReprintWithoutLinesStillHasItsHeader)
{
    // No journal lines are stored here, yet the header with the stored receipt number 60 is still
    // printed.
    kasse->beleg.cNDBon = "60";
    ASSERT_TRUE(druck.MantelDruck("NDNDRUCK", true));
    EXPECT_EQ(vorschau().mid(0, 3), QStringList({ B(15) + "Demo-Laden", "", "1 Bon 60   Bed.:Anna" }));
}

} // namespace
