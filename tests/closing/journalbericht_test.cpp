// The journal report through the report window over a journal written by hand: every
// receipt and money movement in receipt-number order as computed by hand, the receipt lines
// as the till prints them, on the receipt printer and on A4 (the PDF read back), amounts of any
// size with their cents, and a customer that is not found.

#include "finanzbericht_fixture.h"

#include "closing/berichte/kb_journalbericht.h"
#include "closing/berichte/kb_tagesberichte.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

using berichttest::Bericht;

// Extends the report fixture. The constructor wires the day reports and provides the customer
// table, and the destructor unwires every report routine again, so the next test starts without
// them.
struct Journal : Bericht {
    Journal()
    {
        // Registers the day report routines. The "AktuellProt" that each test starts is among the
        // names the destructor clears.
        closing::VerdrahteTagesberichte();
        // The customers of the demo installation.
        const QString auftrag = core::TdmKasse::DatenbankOrdner("Auftrag");
        // Each file is copied from the template's data only when it is absent, so a customer table
        // already in the order folder is kept. Customer 101 ("Anna Müller" in the expected
        // journal) must be in it, and customer 999 must not.
        for (const char* datei : { "KUNDEN.DBF", "KUNDEN.NSX" })
            if (!QFile::exists(auftrag + datei)) {
                EXPECT_TRUE(QFile::copy(buchtest::Vorlage() + "/ordavia/daten/" + datei, auftrag + datei));
            }
    }
    ~Journal()
    {
        // Clears the eight "Aktuell"/"Ablage" routines and "FinanzNL" by setting each to an empty
        // routine.
        for (const char* v : { "Aktuell", "Ablage" })
            for (const char* n : { "WGUms", "Zeit", "Schub", "Prot" })
                closing::SetzBerichtRoutine(QString(v) + n, {});
        closing::SetzBerichtRoutine("FinanzNL", {});
    }

    // A receipt line as the till prints it (the till's own layout of a line).
    QStringList Position(
        double menge, double vk, const QString& gru, const QString& mwst, double betrag, double krab = 0)
    {
        // cIsbn takes the goods group as well, so the printed line shows the group in place of an
        // article number.
        till::PosiDaten p;
        p.nMenge = menge;
        p.nVk = vk;
        p.cGru = gru;
        p.cIsbn = gru;
        p.cMwst = mwst;
        // The line amount after the line discount. For example, 4,60 less 10 % gives 4,14, the
        // figure receipt 3's sum is built from.
        p.nPPreis = betrag;
        p.nRabSatz = krab;
        // The output target is switched to the screen with the printer off, so the line lands in
        // the preview and not in the printer bytes the tests compare. It is restored afterwards so
        // the report run uses the test's own target.
        const core::Ausgabeziel vorher = hau->ausgabeziel;
        hau->ausgabeziel = core::Ausgabeziel { .normal = true, .bildschirm = true, .drucker = false };
        // The preview is emptied before and after, so z holds only this one line and the report
        // run later starts with an empty preview.
        Druck().VorschauLeeren();
        Druck().BerichtBeginnen();
        Druck().PosiZeile(p);
        Druck().BerichtBeenden();
        const QStringList z = Druck().Vorschau();
        Druck().VorschauLeeren();
        hau->ausgabeziel = vorher;
        return z;
    }
};

// A day: a deposit and a difference before the first goods receipt, a sale at two rates with
// change, a payout between two receipts, an invoice of customer 101, an invoice paid for a
// customer that is not in the customer table, a receipt and its storno under a receipt
// discount, a sale with a value reduction and a redeemed voucher, then a cheque withdrawal and
// the counted difference of the closing.
void Tag(Journal& u)
{
    // Opening cash of 100, the first term of the expected book cash.
    u.Anfang(100);
    u.Geld(1, "Einlage", "Bar", 50, "08:00:00");
    // An early difference. It appears in the expected journal only through the cash figures, not
    // as a section of its own.
    u.Geld(2, "Differenz", "Bar", -0.50, "08:01:00");
    // Receipt 3: 2 x 9,99 = 19,98 at 19 % and 4,60 less 10 % = 4,14 at 7 %, sum 24,12. VAT 19,98 x
    // 19/119 = 3,19 and 4,14 x 7/107 = 0,27.
    u.Zeile(
        { .beleg = 3, .art = "Bon", .menge = 2, .vk = 9.99, .mwst = 19, .zeit = "09:00:00", .mwstKz = "2" });
    u.Zeile({ .beleg = 3,
        .art = "Bon",
        .menge = 1,
        .vk = 4.60,
        .mwst = 7,
        .zeit = "09:00:00",
        .gru = "OB",
        .krab = 10,
        .mwstKz = "1" });
    // 30,00 tendered against 24,12 gives the change of 5,88.
    u.Geld(3, "Einnahme", "Bar", 30, "09:00:00");
    u.Geld(3, "Rueckgeld", "Bar", -5.88, "09:00:00");
    // Payout as receipt 4; its reason "Porto" is printed under the amount.
    u.Geld(4, "Barausgabe", "Bar", -12.50, "09:10:00", {}, "Porto");
    // Invoice 24001 of customer 101 with no money row, so the printed receipt shows a sum but no
    // tender.
    u.Zeile({ .beleg = 5,
        .art = "Rechnung",
        .menge = 1,
        .vk = 20,
        .mwst = 19,
        .zeit = "09:20:00",
        .rechnr = 24001,
        .kdnr = "101",
        .mwstKz = "2" });
    // Payment of invoice 900 for customer 999, who is not in the customer table. The three address
    // lines stay blank, and with no VAT mark no VAT line is printed.
    u.Zeile({ .beleg = 6,
        .art = "Rechbez",
        .menge = 1,
        .vk = 30,
        .mwst = 0,
        .zeit = "09:30:00",
        .rechnr = 900,
        .kdnr = "999" });
    u.Geld(6, "Einnahme", "Bar", 30, "09:30:00");
    // Receipt 7 under a 10 % receipt discount, linked to its storno 8. 10,00 less 10 % = 9,00 by
    // card, VAT 9 x 19/119 = 1,44.
    u.Zeile({ .beleg = 7,
        .art = "Bon",
        .menge = 1,
        .vk = 10,
        .mwst = 19,
        .zeit = "09:40:00",
        .grab = 10,
        .sbeleg = 8,
        .mwstKz = "2" });
    u.Geld(7, "Einnahme", "Karte", 9, "09:40:00");
    // The storno carries the negated quantity and points back to 7, which gives the heading
    // "Bon-Storno von Belegnr. 7" and negative sums.
    u.Zeile({ .beleg = 8,
        .art = "Bon",
        .menge = -1,
        .vk = 10,
        .mwst = 19,
        .zeit = "09:50:00",
        .grab = 10,
        .sbeleg = 7,
        .mwstKz = "2" });
    u.Geld(8, "Einnahme", "Karte", -9, "09:50:00");
    // 5,00 less the value reduction of 1,00 prints as one line of 4,00. The voucher line of -4,00
    // is left out, and the 4,00 are paid by voucher (VAT 0,64).
    u.Zeile({ .beleg = 9, .art = "Bon", .menge = 1, .vk = 5, .mwst = 19, .zeit = "10:00:00", .mwstKz = "2" });
    u.Zeile({ .beleg = 9,
        .art = "Bon",
        .menge = 1,
        .vk = -1,
        .mwst = 19,
        .zeit = "10:00:00",
        .gru = "*M*",
        .isbn = "** Wertminderung **",
        .mwstKz = "2" });
    u.Zeile({ .beleg = 9,
        .art = "Bon",
        .menge = 1,
        .vk = -4,
        .mwst = 0,
        .zeit = "10:00:00",
        .gru = "GS",
        .isbn = "Gutschein" });
    u.Geld(9, "Einnahme", "Gutschein", 4, "10:00:00");
    // The cheque withdrawal gives the comparison's cheque row: book -15,00, counted 0,00,
    // difference 15,00.
    u.Geld(10, "Entnahme", "Scheck", -15, "10:10:00");
    // The counted difference ends the day. Its comparison shows the book cash 191,12 and the
    // counted 190,62.
    u.Geld(11, "Differenz", "Bar", -0.50, "10:20:00");
}

// The journal of that day, computed by hand; "@A" to "@F" stand for the receipt lines as the
// till prints them. Receipt sums are the sums of the rounded line amounts (the value reduction
// of receipt 9 folded into its line, the redeemed voucher left out); the comparison takes the
// current balances as the expected side (cash 100 + 50 - 0,50 + 30 - 5,88 - 12,50 + 30 - 0,50).
const QStringList kJournal {
    "",
    "               Journal",
    "",
    "Datum: 05.03.2024     Uhrzeit: 10:15:30",
    "",
    "",
    "               EINLAGE",
    "",
    "1 Bon 1",
    "",
    "        Bar-Einlage EUR  50,00",
    "",
    "    Datum 05.03.2024  Zeit 08:00:00",
    "----------------------------------------",
    "",
    "",
    "",
    "",
    "",
    "                1 Bon 3",
    "",
    "",
    "@A",
    "@B",
    "                         -------------",
    "",
    "            Summe      EUR       24,12",
    "             Bar        EUR      30,00",
    "            Bar Zurück EUR        5,88",
    "",
    " MWST 2   19% =     3,19 aus      19,98",
    " MWST 1    7% =     0,27 aus       4,14",
    "",
    "    Datum 05.03.2024  Zeit 09:00:00",
    "----------------------------------------",
    "",
    "",
    "            A U S G A B E",
    "",
    "1 Bon 4",
    "",
    "       Bar-Ausgabe EUR  -12,50",
    "                Porto",
    "",
    "    Datum 05.03.2024  Zeit 09:10:00",
    "----------------------------------------",
    "",
    "",
    "RECHNUNG     24001",
    "",
    "                1 Bon 5",
    "",
    "",
    "  Kunde: 101                            ",
    "",
    "  Anna Müller                           ",
    "  Hauptstraße 2                         ",
    "  12345 Musterstadt                     ",
    "",
    "",
    "@C",
    "                         -------------",
    "",
    "            Summe      EUR       20,00",
    "",
    " MWST 2   19% =     3,19 aus      20,00",
    "",
    "    Datum 05.03.2024  Zeit 09:20:00",
    "----------------------------------------",
    "                    ",
    "             BLZ:    Konto:",
    "----------------------------------------",
    "",
    "",
    "B A R - Q U I T T U N G",
    "",
    "",
    "                1 Bon 6",
    "",
    "",
    "  Kunde: 999                            ",
    "",
    "                                        ",
    "                                        ",
    "                                        ",
    "",
    "",
    "",
    "  Rechng. 900 Betrag: 30,00",
    "                         -------------",
    "",
    "            Summe      EUR       30,00",
    "             Bar        EUR      30,00",
    "",
    "",
    "    Datum 05.03.2024  Zeit 09:30:00",
    "----------------------------------------",
    "",
    "",
    "",
    "                1 Bon 7",
    "",
    "",
    "@D",
    "                         -------------",
    "",
    "    -10,00% Rabatt auf alle Positionen",
    "",
    "            Summe      EUR        9,00",
    "             Karte      EUR       9,00",
    "",
    " MWST 2   19% =     1,44 aus       9,00",
    "",
    "    Datum 05.03.2024  Zeit 09:40:00",
    "----------------------------------------",
    "",
    "",
    "       Bon-Storno von Belegnr. 7",
    "",
    "",
    "                1 Bon 8",
    "",
    "",
    "@E",
    "                         -------------",
    "",
    "    -10,00% Rabatt auf alle Positionen",
    "",
    "            Summe      EUR       -9,00",
    "             Karte      EUR      -9,00",
    "",
    " MWST 2   19% =    -1,44 aus      -9,00",
    "",
    "    Datum 05.03.2024  Zeit 09:50:00",
    "----------------------------------------",
    "",
    "",
    "",
    "                1 Bon 9",
    "",
    "",
    "@F",
    "                         -------------",
    "",
    "            Summe      EUR        4,00",
    "             Gutschein  EUR       4,00",
    "",
    " MWST 2   19% =     0,64 aus       4,00",
    "",
    "    Datum 05.03.2024  Zeit 10:00:00",
    "----------------------------------------",
    "",
    "",
    "               ENTNAHME",
    "",
    "1 Bon 10",
    "",
    "     Scheck-Entnahme EUR  -15,00",
    "",
    "    Datum 05.03.2024  Zeit 10:10:00",
    "----------------------------------------",
    "",
    "",
    "         SOLL-IST-VERGLEICH 1",
    "",
    "1 Bon 11",
    "",
    "Art",
    "      Soll        Ist  Differenz",
    "----------------------------------------",
    "Bar     EUR",
    "    191,12     190,62      -0,50", // the book cash before the difference, the counted cash
    "",
    "Karte   EUR",
    "      0,00       0,00       0,00",
    "",
    "Scheck  EUR",
    "    -15,00       0,00      15,00",
    "",
    "    Datum 05.03.2024  Zeit 10:20:00",
    "----------------------------------------",
    "",
    "",
};

// Every printer run ends with a form feed and four CRLF pairs after the last report line.
const QByteArray kEnde = QByteArray("\x0c") + "\r\n\r\n\r\n\r\n";

// Builds the expected printer lines. It prepends the report head and expands each "@" marker into
// the lines Position prints, so the expected receipt lines follow the till's own line layout.
QStringList Erwartet(Journal& u)
{
    // The arguments repeat the journal rows above: quantity, price, group, VAT mark and the line
    // amount after any line discount.
    const std::map<QString, QStringList> positionen {
        { "@A", u.Position(2, 9.99, "HW", "2", 19.98) },
        { "@B", u.Position(1, 4.60, "OB", "1", 4.14, 10) },
        { "@C", u.Position(1, 20, "HW", "2", 20) },
        { "@D", u.Position(1, 10, "HW", "2", 10) },
        { "@E", u.Position(-1, 10, "HW", "2", -10) },
        { "@F", u.Position(1, 4, "HW", "2", 4) },
    };
    QStringList out = Bericht::Kopf();
    // A line that is not a marker passes through unchanged as one line; a marker may expand to
    // several lines.
    for (const QString& z : kJournal)
        out << (positionen.count(z) ? positionen.at(z) : QStringList { z });
    return out;
}

std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}
// Printer bytes are read as Latin-1 for the failure message.
std::string T(const QByteArray& b)
{
    return QString::fromLatin1(b).toStdString();
}

TEST(Journalbericht, OnTheReceiptPrinterAsComputedByHand)
{
    Journal u;
    Tag(u);
    const QStringList erwartet = Erwartet(u);
    EXPECT_TRUE(u.Starten("AktuellProt")) << T(u.Meldungen());
    // The whole printer output must match byte for byte, head and end included.
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(erwartet) + kEnde) << T(u.drucker.bytes());
    // The lines reach the printer only.
    EXPECT_TRUE(u.Druck().Vorschau().isEmpty()) << T(u.Druck().Vorschau());
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
    // The report leaves the day table closed after its run.
    EXPECT_FALSE(u.dm->tabTag.active());
}

// With DRUCKONCL set to "L", the report goes through the template into a PDF and sends no bytes to
// the receipt printer.
TEST(Journalbericht, OnA4ThroughTheTemplateIntoAPdf)
{
    Journal u;
    u.Vorlage();
    Tag(u);
    u.Einstellung([](xb::Table& t) { t.setString("DRUCKONCL", "L"); });
    QStringList erwartet;
    for (QString z : Erwartet(u)) {
        // Trailing blanks are cut because the layout's detail lines carry none, while the padded
        // customer lines of the expected journal do.
        while (z.endsWith(' '))
            z.chop(1);
        erwartet << z;
    }
    EXPECT_TRUE(u.Starten("AktuellProt")) << T(u.Meldungen());
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
    EXPECT_EQ(u.Druck().Vorschau(), QStringList { "Bericht wird auf DinA4 gedruckt" });
    ASSERT_TRUE(u.layout.has_value());
    EXPECT_EQ(u.layout->lines(rpt::BandKind::Detail), erwartet) << T(u.layout->lines(rpt::BandKind::Detail));
    // The day is long enough to span at least two pages.
    EXPECT_GE(u.layout->pageCount(), 2);
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // The layout checks above have already run when the PDF text check is skipped.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    QProcess p;
    p.start(pdftotext, { "-layout", u.dir.path() + "/finanz.pdf", "-" });
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Spot checks of the text read back from the PDF. "Anna Müller" also checks that the umlaut
    // survives the PDF.
    for (const char* z : { "Journal", "Bon-Storno von Belegnr. 7", "SOLL-IST-VERGLEICH 1", "Anna Müller",
             "24,12", "190,62", "Rechng. 900 Betrag: 30,00" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(z))) << z << "\n" << text.toStdString();
}

// 1000 x 99.999,99 = 99.999.990,00. Its 19 % VAT is 99.999.990 x 19/119 = 15.966.384,96, printed
// without thousands separators.
TEST(Journalbericht, AmountsOfAnySizeKeepEveryDigit)
{
    Journal u;
    u.Zeile({ .beleg = 1,
        .art = "Bon",
        .menge = 1000,
        .vk = 99999.99,
        .mwst = 19,
        .zeit = "09:00:00",
        .mwstKz = "2" });
    u.Geld(1, "Einnahme", "Bar", 99999990, "09:00:00");
    u.Geld(2, "Barausgabe", "Bar", -99999999.99, "09:10:00", {}, "Tresor");
    u.Geld(3, "Einlage", "Karte", 99999999.99, "09:20:00");
    EXPECT_TRUE(u.Starten("AktuellProt")) << T(u.Meldungen());
    const QByteArray b = u.drucker.bytes();
    // 99.999.990,00 less 19 % VAT of it: 15.966.384,96.
    for (const char* z : { "99999990,00", "15966384,96", "-99999999,99", "Karte-Einlage EUR  99999999,99" })
        EXPECT_TRUE(b.contains(z)) << z << "\n" << T(b);
    // No amount may be printed in exponent notation.
    EXPECT_FALSE(b.contains("e+")) << T(b);
    // No printed line may exceed the 40 characters of the receipt layout, even with the widest
    // amounts.
    for (const QByteArray& zeile : b.split('\n'))
        EXPECT_LE(zeile.trimmed().size(), 40) << zeile.toStdString();
}

TEST(Journalbericht, OnlyMoneyMovementsAndAnEmptyJournal)
{
    Journal u;
    // With an empty journal, only the head, the title and the date line are printed before the end
    // sequence.
    EXPECT_TRUE(u.Starten("AktuellProt"));
    EXPECT_EQ(u.drucker.bytes(),
        Bericht::Bytes(Bericht::Kopf()
            + QStringList { "", "               Journal", "", "Datum: 05.03.2024     Uhrzeit: 10:15:30", "",
                "" })
            + kEnde);

    // A day of money movements only: all of them, the difference as the comparison.
    u.drucker.clear();
    // The run leaves the tables closed, so they are opened again before more rows are written.
    ASSERT_TRUE(core::OeffneTabellen({ &u.dm->tabTag, &u.dm->tabGeld, &u.dm->tabBestand }, true));
    u.Geld(1, "Einlage", "Bar", 50, "08:00:00");
    // A difference alone is enough for the comparison section to be printed.
    u.Geld(2, "Differenz", "Bar", 1, "08:10:00");
    EXPECT_TRUE(u.Starten("AktuellProt"));
    const QByteArray b = u.drucker.bytes();
    EXPECT_TRUE(b.contains("Bar-Einlage EUR  50,00")) << T(b);
    EXPECT_TRUE(b.contains("SOLL-IST-VERGLEICH 1")) << T(b);
}

} // namespace
