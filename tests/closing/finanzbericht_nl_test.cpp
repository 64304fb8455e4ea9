// The Dutch financial report of installation variant 72 through the report window, over the
// financial report's day (berichttest::FinanzTag): the lines computed by hand on the receipt
// printer and on A4, the checklist's receipt printer forced, and the German report for every
// other variant.

#include "finanzbericht_fixture.h"

#include "closing/berichte/kb_tagesberichte.h"
#include "support/installation.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

using berichttest::Bericht;

// Each test here runs the Dutch report with the German fixture underneath. The constructor wires
// the daily report routines and sets VERSION to 72. The destructor clears every routine named
// "Aktuell" or "Ablage" plus WGUms, Zeit, Schub or Prot, and also "FinanzNL", so no wiring is left
// for later tests in the same process.
struct Niederlande : Bericht {
    Niederlande()
    {
        closing::VerdrahteTagesberichte();
        // VERSION 72 is what selects the Dutch report. OtherVariantsPrintTheGermanReport
        // overwrites it with 64 and gets the German one.
        vdtest::SetzeFelder(dm->VardatTable, { { "VERSION", 72 } });
    }
    ~Niederlande()
    {
        for (const char* v : { "Aktuell", "Ablage" })
            for (const char* n : { "WGUms", "Zeit", "Schub", "Prot" })
                closing::SetzBerichtRoutine(QString(v) + n, {});
        closing::SetzBerichtRoutine("FinanzNL", {});
    }
};

// The day in Dutch, computed by hand: no receipt header, no report number, amounts in 10
// columns, the transfers after the payouts, no section for the counted difference of -0,50
// (it shows in the end balances only).
const QStringList kNL {
    "              Financiel1",
    "",
    "Bericht-Start: 05.03.2024 um: 09:00:00",
    "Bericht-Ende : 05.03.2024 um: 11:00:00",
    "",
    "Datum: 05.03.2024     TIJD: 10:15:30",
    "",
    "",
    "         Rechnungen (Auftrag)",
    "----------------------------------------",
    "1001        K100                   70,00",
    "----------------------------------------",
    "Gesamt                             70,00",
    "",
    "",
    "              Beginstand",
    "----------------------------------------",
    "Bar EUR             100,00",
    "Karte EUR             0,00",
    "Scheck EUR            0,00",
    "----------------------------------------",
    "Totaal EUR          100,00",
    "",
    "",
    "                Omzet",
    "----------------------------------------",
    "19,00%:              19,98 EUR",
    "7,00%:                4,05 EUR",
    "0,00%:               55,00 EUR",
    "----------------------------------------",
    "Totaal               79,03 EUR",
    "",
    "",
    "  Bon-Stornos (nicht Umsatzrelevant)",
    "----------------------------------------",
    "Totaal        -9,00 EUR",
    "",
    "",
    "         bezahlte Rechnungen",
    "----------------------------------------",
    "900         K7                     30,00",
    "----------------------------------------",
    "Gesamt                             30,00",
    "",
    "",
    "               Kadobon",
    "----------------------------------------",
    "Omzetkadobon      EUR     25,00",
    "Retourkadobon     EUR      0,00",
    "----------------------------------------",
    "Totaal EUR                25,00",
    "",
    "",
    "              Ontvangen",
    "----------------------------------------",
    "Bar     EUR          59,03",
    "Karte   EUR          20,00",
    "----------------------------------------",
    "Totaal EUR           79,03",
    "",
    "",
    "               Inleggen",
    "----------------------------------------",
    "Bar     EUR          50,00",
    "----------------------------------------",
    "Totaal EUR           50,00",
    "",
    "",
    "                Utgave",
    "----------------------------------------",
    "Scheck  EUR         -15,00",
    "----------------------------------------",
    "Totaal EUR          -15,00",
    "",
    "",
    "             Barausgaben",
    "----------------------------------------",
    "05.03.2024: Porto",
    "Bar     EUR              -12,50",
    "----------------------------------------",
    "Totaal EUR          -12,50",
    "",
    "",
    "              Omgeboekt",
    "----------------------------------------",
    "Bar       -> Karte        20,00 EUR",
    "",
    "",
    "              Eindtotaal",
    "----------------------------------------",
    "Bar     EUR         196,03",
    "Karte   EUR          20,00",
    "Scheck  EUR         -15,00",
    "----------------------------------------",
    "Totaal EUR          201,03",
    "",
};

// The end the receipt printer gets after the last line, with the fixture's printer settings: a
// form feed and four CR LF, the same as in the German test.
const QByteArray kEnde = QByteArray("\x0c") + "\r\n\r\n\r\n\r\n";

// Joins the lines with newlines, so that a failing expectation prints the whole report or all the
// boxes.
std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

TEST(FinanzberichtNL, OnTheReceiptPrinterAsComputedByHand)
{
    Niederlande u;
    berichttest::FinanzTag(u);
    // The boxes shown are streamed only when the run reports failure.
    EXPECT_TRUE(u.Starten("AktuellFinanz")) << T(u.Meldungen());
    // Unlike the German report, no receipt header comes before the lines, so kNL is compared as it
    // stands.
    EXPECT_EQ(u.Druck().Vorschau(), kNL) << T(u.Druck().Vorschau());
    // The bytes are the lines alone plus the end, which proves that no header bytes went to the
    // port either.
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(kNL) + kEnde);
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
    // The journal table is closed again once the report has run.
    EXPECT_FALSE(u.dm->tabTag.active());
}

// With the template copied and FIBUCRLF set, the report goes to A4 and the receipt printer gets
// nothing.
TEST(FinanzberichtNL, OnA4AndForcedToTheReceiptPrinterByTheChecklist)
{
    Niederlande u;
    u.Vorlage();
    berichttest::FinanzTag(u);
    u.Einstellung([](xb::Table& t) { t.setBool("FIBUCRLF", true); });
    EXPECT_TRUE(u.Starten("AktuellFinanz")) << T(u.Meldungen());
    EXPECT_TRUE(u.drucker.bytes().isEmpty());
    ASSERT_TRUE(u.layout.has_value());
    QStringList erwartet;
    for (QString z : kNL) {
        // The template's field drops trailing blanks, so the expected lines lose theirs before
        // they are compared with the detail band.
        while (z.endsWith(' '))
            z.chop(1);
        erwartet << z;
    }
    EXPECT_EQ(u.layout->lines(rpt::BandKind::Detail), erwartet);
    // The PDF text is checked only when pdftotext is installed. Without it, this block is passed
    // over and the receipt-printer half below still runs.
    if (const QString pdftotext = QStandardPaths::findExecutable("pdftotext"); !pdftotext.isEmpty()) {
        QProcess p;
        p.start(pdftotext, { "-layout", u.dir.path() + "/finanz.pdf", "-" });
        // Waits up to 30 seconds for pdftotext to finish.
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* z : { "Financiel1", "201,03", "Omzetkadobon", "Eindtotaal" })
            EXPECT_TRUE(text.contains(z)) << z << "\n" << text.toStdString();
    }

    // Clearing the layout lets the second run prove that it wrote no PDF.
    u.layout.reset();
    // The forced flag overrides both the template and FIBUCRLF. The port was empty after the first
    // run, so the bytes are those of this run alone.
    u.hau->lForceBelegDruck = true;
    EXPECT_TRUE(u.Starten("AktuellFinanz"));
    EXPECT_FALSE(u.layout.has_value());
    EXPECT_EQ(u.drucker.bytes(), Bericht::Bytes(kNL) + kEnde);
}

// With ZENTKASSE set, the Omzet section counts only the cash part, and several cash-flow sections
// disappear.
TEST(FinanzberichtNL, WithTurnoverByTenderOmzetShowsTheCashPartAndNoChequeLines)
{
    Niederlande u;
    berichttest::FinanzTag(u);
    u.Einstellung([](xb::Table& t) { t.setBool("ZENTKASSE", true); });
    EXPECT_TRUE(u.Starten("AktuellFinanz"));
    const QStringList z = u.Druck().Vorschau();
    // Receipts 2 and 3 (card) are left out of the cash part, they cancel each other out; the
    // rest is paid in cash: the turnover lines as without turnover by tender.
    const qsizetype omzet = z.indexOf("                Omzet");
    ASSERT_GE(omzet, 0) << T(z);
    // Seven lines are compared: the heading, the rule, the three rates, the rule and the total.
    // Here 19,98 + 4,05 + 55,00 gives 79,03.
    EXPECT_EQ(z.mid(omzet, 7), kNL.mid(kNL.indexOf("                Omzet"), 7)) << T(z);
    // The cheque line of the opening balances is gone, and so is the end balance's cheque line.
    // The end total stays 201,03 = 196,03 + 20,00 - 15,00.
    EXPECT_FALSE(z.contains("Scheck EUR            0,00"));
    EXPECT_FALSE(z.contains("              Ontvangen"));
    EXPECT_FALSE(z.contains("               Inleggen"));
    EXPECT_FALSE(z.contains("              Omgeboekt"));
    // The cheque balance stays in the totals.
    EXPECT_EQ(z.mid(z.size() - 5), kNL.mid(kNL.size() - 6, 2) + kNL.mid(kNL.size() - 3)) << T(z);
}

TEST(FinanzberichtNL, OtherVariantsPrintTheGermanReport)
{
    Niederlande u;
    // Overwrites the variant that the constructor set.
    vdtest::SetzeFelder(u.dm->VardatTable, { { "VERSION", 64 } });
    EXPECT_TRUE(u.Starten("AktuellFinanz"));
    // The German title line is present, so the German routine ran instead of FinanzNL.
    EXPECT_TRUE(u.Druck().Vorschau().contains("          Finanzbericht 1 1")) << T(u.Druck().Vorschau());
}

} // namespace
