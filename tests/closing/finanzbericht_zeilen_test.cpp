// The lines of the financial report from journal values alone: the rules of its sums (rate
// slots, turnover by tender, storno, vouchers, invoices and delivery notes, transfers) and of
// its layout, each on a small day written in place.

#include "closing/berichte/kb_finanzbericht.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using closing::Cent;
using closing::FinanzDaten;
using closing::FinanzEinstellungen;
using closing::FinanzKopf;
using closing::TagGeld;
using closing::TagZeile;

// Builds one journal line of a single unit on 05.03.2024, group "HW" unless given; the unit price
// vk is derived from the amount in cents, so 1999 gives 19.99 and -800 gives -8.
TagZeile Z(std::int64_t beleg, const char* art, Cent betrag, double satz, const char* gru = "HW")
{
    TagZeile z;
    z.belegNr = beleg;
    z.art = QString::fromLatin1(art);
    z.betrag = betrag;
    z.mwstsatz = satz;
    z.gru = QString::fromLatin1(gru);
    z.menge = 1;
    z.vk = double(betrag) / 100.0;
    z.dat = QDate(2024, 3, 5);
    z.zeit = QStringLiteral("10:00:00");
    return z;
}

// Builds one EUR money record on the same day; kst stays empty unless given, and the transfer
// tests pass "UMBENT" for the withdrawal half and "UMBEIN" for the deposit half.
TagGeld G(std::int64_t beleg, const char* art, const char* kennz, Cent betrag, const char* kst = "")
{
    TagGeld g;
    g.belegNr = beleg;
    g.art = QString::fromLatin1(art);
    g.kennz = QString::fromLatin1(kennz);
    g.betrag = betrag;
    g.kst = QString::fromLatin1(kst);
    g.wkz = QStringLiteral("EUR");
    g.dat = QDate(2024, 3, 5);
    return g;
}

// Settings shared by every test: till 1, branch "F", currency EUR and voucher group "GS"; tests
// that need more change a copy.
FinanzEinstellungen E()
{
    FinanzEinstellungen e;
    e.kassnr = QStringLiteral("1");
    e.filiale = QStringLiteral("F");
    e.wkz1 = QStringLiteral("EUR");
    e.gschgru = QStringLiteral("GS");
    return e;
}

// Runs the report with number nr (3 unless given), start text "S", end text "E" and a print time
// of 05.03.2024 18:00.
QStringList Zeilen(const FinanzDaten& d, const FinanzEinstellungen& e = E(), double nr = 3)
{
    return closing::FinanzberichtZeilen(
        d, e, { nr, QStringLiteral("S"), QStringLiteral("E"), QDateTime(QDate(2024, 3, 5), QTime(18, 0)) });
}

// The lines of a section: from the line after its title's dashes up to the next empty line.
QStringList Abschnitt(const QStringList& z, const QString& titel)
{
    // If the title is never found, i ends at the list size, the loop below starts past the end,
    // and the section comes back empty.
    int i = 0;
    while (i < z.size() && z[i].trimmed() != titel)
        ++i;
    QStringList out;
    // Adding 2 skips the title line and the dashes under it.
    for (i += 2; i < z.size() && !z[i].isEmpty(); ++i)
        out << z[i];
    return out;
}

// Joins the report lines into one text for failure messages.
std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

// Six rates and a seventh line at 19%: slots fill in first-seen order and a sixth rate is dropped
// from both its row and the total. 19% holds 200 + 50 = 2,50, and the total is 100 + 250 + 300 +
// 400 + 500 cents = 15,50, without the 6,00 at 10.7%.
TEST(FinanzberichtZeilen, ASixthRateAddsNothingAndTheFirstFiveKeepTheirOrder)
{
    FinanzDaten d;
    const double saetze[] = { 7, 19, 0, 5, 16, 10.7 };
    for (int i = 0; i < 6; ++i)
        d.zeilen.push_back(Z(i + 1, "Bon", 100 * (i + 1), saetze[i]));
    d.zeilen.push_back(Z(7, "Bon", 50, 19));
    EXPECT_EQ(Abschnitt(Zeilen(d), "Umsatzübersicht"),
        (QStringList { "7,00%: EUR                 1,00", "19,00%: EUR                2,50",
            "0,00%: EUR                 3,00", "5,00%: EUR                 4,00",
            "16,00%: EUR                5,00", "----------------------------------------",
            "Gesamt EUR                15,50" }));
}

// Invoice 77 lists 50,00 + 20,00 = 70,00, its voucher line included. The delivery note lists 12,34
// - 12,34 = 0,00. Only receipt 3 reaches the turnover, and its storno line makes no receipt-storno
// section.
TEST(FinanzberichtZeilen, InvoicesAndDeliveryNotesOnlyInTheirListsButVouchersCount)
{
    FinanzDaten d;
    TagZeile r = Z(1, "Rechnung", 5000, 19);
    r.rechnr = 77;
    r.kdnr = QStringLiteral("K1");
    TagZeile gs = Z(1, "Rechnung", 2000, 0, "GS");
    gs.rechnr = 77;
    gs.kdnr = QStringLiteral("K1");
    TagZeile l = Z(2, "Liefersch", 1234, 7);
    l.lifnr = 88;
    l.kdnr = QStringLiteral("K2");
    TagZeile ls = Z(2, "Liefersch", -1234, 7); // a storno line of the delivery note
    ls.lifnr = 88;
    ls.sBelegNr = 1;
    d.zeilen = { r, gs, l, ls, Z(3, "Bon", 300, 19) };
    const QStringList z = Zeilen(d);
    EXPECT_EQ(Abschnitt(z, "Rechnungen (Auftrag)"),
        (QStringList { "77          K1                     70,00", "----------------------------------------",
            "Gesamt                             70,00" }));
    EXPECT_EQ(Abschnitt(z, "Lieferscheine (Auftrag)"),
        (QStringList { "88          K2                      0,00", "----------------------------------------",
            "Gesamt                              0,00" }));
    EXPECT_EQ(Abschnitt(z, "Umsatzübersicht"),
        (QStringList { "19,00%: EUR                3,00", "----------------------------------------",
            "Gesamt EUR                 3,00" }));
    EXPECT_FALSE(z.contains("  Bon-Stornos (nicht Umsatzrelevant)"));
    // The invoice's voucher line still counts as a voucher issue of 20,00.
    EXPECT_EQ(Abschnitt(z, "Gutscheine").first(), "Gutscheinausgabe  EUR     20,00");
}

// Receipt 2's voucher record is skipped, so its first tender is card; receipt 3 has only a voucher
// record, so its 9,99 is in no row. The total is 10,00 + 5,00 + 2,00 = 17,00.
TEST(FinanzberichtZeilen, TurnoverByTenderTakesTheFirstCashOrCardRecordOfAReceipt)
{
    FinanzDaten d;
    d.zeilen = { Z(1, "Bon", 1000, 19), Z(2, "Bon", 500, 19), Z(2, "Bon", 200, 7), Z(3, "Bon", 999, 5) };
    // Receipt 2: a voucher record first, then card; receipt 3 paid by voucher alone.
    d.geld = { G(1, "Einnahme", "Bar", 1000), G(2, "Einnahme", "Gutschein", 100),
        G(2, "Einnahme", "Karte", 600), G(3, "Einnahme", "Gutschein", 999) };
    // Opening is 100,00 cash, 0 card and 25,00 cheque, so 125,00; closing is 110,00 + 25,00 =
    // 135,00.
    d.abBar = 10000;
    d.abScheck = 2500;
    d.sbScheck = 2500;
    d.sbBar = 11000;
    FinanzEinstellungen e = E();
    // With zentkasse set, the turnover table is split by tender under each rate, as the expected
    // lines show.
    e.zentkasse = true;
    const QStringList z = Zeilen(d, e);
    EXPECT_EQ(Abschnitt(z, "Umsatzübersicht"),
        (QStringList {
            "Bar      19,00%:              EUR 10,00",
            "Karte    19,00%:               EUR 5,00",
            "Bar       7,00%:               EUR 0,00",
            "Karte     7,00%:               EUR 2,00",
            "----------------------------------------",
            "        Gesamt                EUR 17,00",
        }))
        << T(z);
    // No cheque lines, but the cheques stay in the totals; no takings, transfers, deposits.
    EXPECT_EQ(Abschnitt(z, "Anfangsbestände"),
        (QStringList { "Bar EUR                  100,00", "Karte EUR                  0,00",
            "----------------------------------------", "Gesamt EUR               125,00" }));
    EXPECT_EQ(Abschnitt(z, "Endbestände").last(), "Gesamt EUR               135,00");
    // The titles are matched as whole lines with only leading blanks, so a title that merely
    // appears inside another line does not count.
    for (const char* titel : { "Einnahmen", "Umbuchungen", "Einlagen" })
        EXPECT_EQ(z.indexOf(QRegularExpression("^ *" + QString(titel) + "$")), -1) << titel;
}

// Receipts 5 and 9 point at each other through sBelegNr. Their 19,99 and -19,99 leave only receipt
// 6's 1,00 in the turnover, while the storno section totals the cancelling receipt's -19,99.
TEST(FinanzberichtZeilen, AStornoAndTheReceiptItCancelsCancelOutInTheTurnover)
{
    FinanzDaten d;
    TagZeile a = Z(5, "Bon", 1999, 19);
    a.sBelegNr = 9; // cancelled later by receipt 9
    TagZeile s = Z(9, "Bon", -1999, 19);
    s.sBelegNr = 5;
    d.zeilen = { a, Z(6, "Bon", 100, 19), s };
    const QStringList z = Zeilen(d);
    EXPECT_EQ(Abschnitt(z, "Umsatzübersicht").last(), "Gesamt EUR                 1,00");
    EXPECT_EQ(Abschnitt(z, "Bon-Stornos (nicht Umsatzrelevant)"), QStringList { "Gesamt       -19,99 EUR" });
}

TEST(FinanzberichtZeilen, AFreeDateRangeHasNoReportNumber)
{
    const QStringList z = Zeilen({}, E(), -1);
    EXPECT_EQ(z[1], "          Finanzbericht 1 F");
    EXPECT_EQ(z[2], "       Auswertung über Zeitraum");
    EXPECT_EQ(Zeilen({}, E(), 0)[2], "            Bericht-Nr.: 0");
}

// The lower-case group "gs" of voucher 4711 is still listed, so the group is matched regardless of
// case. Issues total 25,00 + 10,00 = 35,00 and the redemption of 4711 is -8,00, leaving 27,00. The
// storno line of receipt 2's voucher, which has a sBelegNr, is listed nowhere.
TEST(FinanzberichtZeilen, VoucherManagementListsEveryVoucherLine)
{
    FinanzDaten d;
    TagZeile v1 = Z(1, "Bon", 2500, 0, "gs");
    v1.gutnr = 4711;
    TagZeile v2 = Z(2, "Bon", 1000, 0, "GS");
    v2.gutnr = 4712;
    TagZeile e1 = Z(3, "Bon", -800, 0, "GS");
    e1.gutnr = 4711;
    e1.vk = -8;
    TagZeile storno = Z(4, "Bon", -1000, 0, "GS"); // of a storno: no voucher line
    storno.sBelegNr = 2;
    storno.vk = -10;
    d.zeilen = { v1, v2, e1, storno };
    FinanzEinstellungen e = E();
    e.gutscheinVerwaltung = true;
    const QStringList z = Zeilen(d, e);
    const int i = int(z.indexOf("              Gutscheine"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(z.mid(i + 2, 10),
        (QStringList {
            "Ausgabe  EUR     4711     25,00",
            "Ausgabe  EUR     4712     10,00",
            "----------------------------------------",
            "Gutscheinausgabe  EUR     35,00",
            "----------------------------------------",
            "Einnahme EUR     4711     -8,00",
            "----------------------------------------",
            "Gutscheineinnahme EUR     -8,00",
            "----------------------------------------",
            "Summe EUR                 27,00",
        }))
        << T(z);
}

// With no voucher group, even a line whose group is also empty is no voucher, so no voucher
// section appears.
TEST(FinanzberichtZeilen, WithoutAVoucherGroupNoLineIsAVoucher)
{
    FinanzDaten d;
    d.zeilen = { Z(1, "Bon", 500, 19, "") };
    FinanzEinstellungen e = E();
    e.gschgru.clear();
    EXPECT_EQ(Zeilen(d, e).indexOf("              Gutscheine"), -1);
}

// krab is a percentage of the rounded line value: 20,00 × 3 = 60,00, and 12.5% of that is 7,50,
// leaving 52,50, which is 5250 cents.
TEST(FinanzberichtZeilen, VoucherValueTakesTheLineDiscountOnTheRoundedPrice)
{
    TagZeile z = Z(1, "Bon", 0, 0, "GS");
    z.vk = 19.999; // rounded to 20,00 first
    z.menge = 3;
    z.krab = 12.5;
    EXPECT_EQ(closing::GutscheinWert(z), 5250); // 60,00 - 7,50
}

// Variant 64 lists invoice 10 once with its two lines summed, 10,00 + 5,00 = 15,00. Invoice 11,
// marked "M", goes to the manual list, and invoice 12, which has a sBelegNr, appears in neither.
TEST(FinanzberichtZeilen, PaidInvoicesWithManualOnesApartInVariant64)
{
    FinanzDaten d;
    const struct {
        std::int64_t rechnr;
        const char* ahz;
        Cent betrag;
        std::int64_t sbeleg;
    } rechnungen[] = { { 10, "", 1000, 0 }, { 10, "", 500, 0 }, { 11, "M", 700, 0 }, { 12, "", 300, 4 } };
    for (const auto& r : rechnungen) {
        TagZeile z = Z(3, "Rechbez", r.betrag, 0);
        z.rechnr = r.rechnr;
        z.ahzlfdnr = QString::fromLatin1(r.ahz);
        z.sBelegNr = r.sbeleg;
        d.zeilen.push_back(z);
    }
    FinanzEinstellungen e = E();
    e.version = 64;
    const QStringList z = Zeilen(d, e);
    EXPECT_EQ(Abschnitt(z, "bezahlte Rechnungen"),
        (QStringList { "10                                 15,00", "----------------------------------------",
            "Gesamt                             15,00" }));
    EXPECT_EQ(Abschnitt(z, "manuell bez. Rechnungen"),
        (QStringList { "11                                  7,00", "----------------------------------------",
            "Gesamt                              7,00" }));
    // In another variant invoice 12 is listed and there is no list of manual ones.
    e.version = 0;
    const QStringList y = Zeilen(d, e);
    EXPECT_EQ(Abschnitt(y, "bezahlte Rechnungen").size(), 4);
    EXPECT_EQ(y.indexOf("        manuell bez. Rechnungen"), -1);
}

// The UMBENT/UMBEIN pair shows in the takings as -30,00 cash and 30,00 cheque and as one transfer
// line. Only the plain deposit and withdrawal reach their own lists.
TEST(FinanzberichtZeilen, TransfersOnlyInTakingsAndTheirOwnList)
{
    FinanzDaten d;
    d.geld = { G(1, "Entnahme", "Bar", -3000, "UMBENT"), G(2, "Einlage", "Scheck", 3000, "UMBEIN"),
        G(3, "Einlage", "Bar", 1000), G(4, "Entnahme", "Karte", -250) };
    const QStringList z = Zeilen(d);
    EXPECT_EQ(Abschnitt(z, "Einnahmen"),
        (QStringList { "Bar     EUR              -30,00", "Scheck  EUR               30,00" }));
    EXPECT_EQ(Abschnitt(z, "Umbuchungen"), QStringList { "Bar       -> Scheck       30,00 EUR" });
    EXPECT_EQ(Abschnitt(z, "Einlagen"),
        (QStringList { "Bar     EUR               10,00", "----------------------------------------",
            "Gesamt EUR                10,00" }));
    EXPECT_EQ(Abschnitt(z, "Entnahmen"),
        (QStringList { "Karte   EUR               -2,50", "----------------------------------------",
            "Gesamt EUR                -2,50" }));
    // The closing counts both halves.
    EXPECT_EQ(closing::KumArtKennz(d.geld, "Entnahme", "Bar", true), -3000);
    // With false, the transfer half is left out of the Entnahme sum. Under "Umbuchung", the
    // deposit half counts its 3000 for Scheck.
    EXPECT_EQ(closing::KumArtKennz(d.geld, "Entnahme", "Bar", false), 0);
    EXPECT_EQ(closing::KumArtKennz(d.geld, "Umbuchung", "Scheck", false), 3000);
}

// At a width of 24, 123456789012 cents must still print as 1234567890,12 and the balances as
// ±1234567,89, so a figure is never cut; no line may exceed 24 characters.
TEST(FinanzberichtZeilen, AFigureTooWideForTheLineIsNeverCut)
{
    FinanzDaten d;
    d.zeilen = { Z(1, "Bon", 123456789012LL, 19) };
    d.abBar = 123456789;
    d.sbBar = -123456789;
    FinanzEinstellungen e = E();
    e.breite = 24;
    const QStringList z = Zeilen(d, e);
    for (const QString& l : z)
        EXPECT_LE(l.size(), 24) << l.toStdString();
    const QString alles = z.join('\n');
    for (const char* zahl : { "1234567890,12", "1234567,89", "-1234567,89", "05.03.2024", "18:00:00" })
        EXPECT_TRUE(alles.contains(QString::fromLatin1(zahl))) << zahl << "\n" << T(z);
    // Rejects a digit, e, optional sign and digit, which is how a double printed in exponent form
    // would appear.
    EXPECT_FALSE(alles.contains(QRegularExpression("\\d[eE][-+]?\\d"))) << T(z); // never in exponent form
}

} // namespace
