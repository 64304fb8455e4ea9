// The posting engine's records for each posting code, with sums worked out by hand: the
// journal lines, money records and slips, the vouchers, the TSE calls and sums, the numbering.
#include "support/buchung_fixture.h"

#include "till/bildschirm/kb_kas.h"
#include "till/buchung/kas_buchung_intern.h"

#include <QFile>
#include <functional>

using namespace buchtest;

namespace {

const QStringList kKeine;

// The calls of the TSE from the first call after the sale's start on.
QStringList TseSeit(const BuchungsUmgebung& u, int ab)
{
    // QStringList::mid returns the calls from index ab to the end, or an empty list when ab is at
    // or past the end, so a sale's own calls can be compared without the ones made before it.
    return u.tse.aufrufe.mid(ab);
}

// ---------------------------------------------------------------- sales

struct VerkaufsFall {
    // One sale per case. The cases use designated initializers, so they must name the fields in
    // this declaration order. A field left out keeps its default here; an empty expected list
    // means no record of that kind is expected.
    const char* name;
    QString code = "Kassieren";
    bool gutvw = false;
    // Each tuple is passed to u.Gutschein before the lines and the tender are set up, so a case's
    // vorbereiten finds the voucher record already there.
    std::vector<std::tuple<double, double, double>> gutscheine = {}; // gsnr, wert, ausbelnr
    std::function<void(BuchungsUmgebung&)> vorbereiten = {};
    std::vector<Zeile> zeilen = {};
    std::vector<Zahl> zahlungen = {};
    QString zaZurueck = {};
    // The change is negative. In Wechselgeld, 50 is paid for 2 × 10.00 + 17.50 = 37.50, which
    // gives -12.50.
    double betZurueck = 0;
    double gutNrZur = 0;
    std::vector<MwSt> mwst = {};
    // expected
    QStringList pos = {}, geld = {}, belege = {}, gs = {}, tse = {};
    // Keyed by VAT rate, holding the base amount the closing carries for that rate. In
    // Wechselgeld, code 1 (7 %) has base 20.00 and code 2 (19 %) has base 17.50.
    std::map<double, double> mwstSumme = {};
    // Keyed by the TSE payment kind, netting the tender against the change. In Wechselgeld, CASH
    // is 50 - 12.50 = 37.5.
    std::map<QString, double> zahlSumme = {};
};
// Makes gtest print a failing case by its name instead of its bytes.
void PrintTo(const VerkaufsFall& f, std::ostream* o)
{
    *o << f.name;
}

class Verkauf : public ::testing::TestWithParam<VerkaufsFall> { };

TEST_P(Verkauf, WritesTheRecordsAndTheTseSums)
{
    const VerkaufsFall& f = GetParam();
    // The fixture's receipt counter stands at 41, so the posting is expected to take 41 and leave
    // 42.
    BuchungsUmgebung u;
    u.hau->VAR_GUTVW = f.gutvw;
    for (const auto& [gsnr, wert, aus] : f.gutscheine)
        u.Gutschein(gsnr, wert, aus);
    // Runs after the vouchers are created and before the lines and tender, so it can edit a
    // voucher record that already exists.
    if (f.vorbereiten)
        f.vorbereiten(u);
    u.Zeilen(f.zeilen, f.code == "Kassieren");
    u.Zahlung(f.zahlungen, f.zaZurueck, f.betZurueck, f.gutNrZur, f.mwst);
    u.VerkaufBegonnen();
    // Counted after VerkaufBegonnen, so TseSeit leaves out the calls made when the sale started
    // and keeps only those of the posting itself.
    const int ab = int(u.tse.aufrufe.size());

    EXPECT_EQ(u.engine().KassBuchen(f.code, QString()), 41);

    EXPECT_EQ(u.Pos(), f.pos);
    EXPECT_EQ(u.Geld(), f.geld);
    EXPECT_EQ(u.Belege(), f.belege);
    // The voucher table is only compared when voucher management is on; in the other cases f.gs is
    // not checked.
    if (f.gutvw) {
        EXPECT_EQ(u.Gs(), f.gs);
    }
    EXPECT_EQ(TseSeit(u, ab), f.tse);
    // The closing is indexed straight after this, so its count must hold first.
    ASSERT_EQ(u.tse.abschluesse.size(), 1u);
    const TseAbschluss& a = u.tse.abschluesse[0];
    EXPECT_EQ(a.mwst, f.mwstSumme);
    EXPECT_EQ(a.zahl, f.zahlSumme);
    // One number, taken once; the marker is cleared, the progress record gone.
    EXPECT_EQ(u.Kv("BELEGNR"), 42);
    EXPECT_EQ(u.Kv("INPROGRESS"), 0);
    EXPECT_FALSE(u.LaufDa());
    // The tender record is replaced by an empty one.
    u.dm->tabZahl.first();
    EXPECT_EQ(u.dm->tabZahl.asNumber("BETRAG1"), 0);
    // No message box may have been shown during a normal sale.
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

// The finish of a normal receipt for number 41; a cancellation (BONSTORNO) finishes with
// ANNULATION instead.
const QString kFin = "FinishTrans RECEIPT 41";

// Worked cases: in GenauGedeckt the card's 20 covers the 20.00 total, so the cash slot is neither
// posted nor sent. In ZehnProzent, 9.99 less 10 % is sent as a separate -1,00 line, leaving 8.99.
// In Storno every tender slot is posted and no slips are written. In SummeNull, +1 and -1 of the
// same article still send a zero VAT line and a zero CASH payment.
INSTANTIATE_TEST_SUITE_P(Faelle, Verkauf,
    ::testing::Values(
        VerkaufsFall {
            .name = "Wechselgeld",
            .zeilen = { { "OB", 2, 10.00, "1" }, { "GT", 1, 17.50, "2" } },
            .zahlungen = { { "Bar", 50 } },
            .zaZurueck = "Bar",
            .betZurueck = -12.50,
            .mwst = { { "1", 1.31, 20.00 }, { "2", 2.79, 17.50 } },
            .pos = { "41|Bon|OB|OB|2|10|1|7|0|0|0", "41|Bon|GT|GT|1|17,50|2|19|0|0|0" },
            .geld = { "41|Einnahme|Bar|50|||", "41|Rueckgeld|Bar|-12,50|||" },
            .tse = { "UpTransPos RECEIPT OB 2 10,00 41", "UpTransPos RECEIPT GT 1 17,50 41",
                "UpTransMwst RECEIPT 7 1,31 20,00 41", "UpTransMwst RECEIPT 19 2,79 17,50 41",
                "UpTransZahl RECEIPT CASH 50,00 41", "UpTransZahl RECEIPT CASH -12,50 41", kFin },
            .mwstSumme = { { 7, 20 }, { 19, 17.5 } },
            .zahlSumme = { { "CASH", 37.5 } },
        },
        VerkaufsFall {
            .name = "GenauGedecktZweitesFeldNichtGebucht",
            .zeilen = { { "GT", 1, 20.00, "2" } },
            .zahlungen = { { "Karte", 20, "EC" }, { "Bar", 5 } },
            .mwst = { { "2", 3.19, 20.00 } },
            .pos = { "41|Bon|GT|GT|1|20|2|19|0|0|0" },
            .geld = { "41|Einnahme|Karte|20|||EC" },
            .belege = { "41||Karte|20|EC|F" },
            .tse = { "UpTransPos RECEIPT GT 1 20,00 41", "UpTransMwst RECEIPT 19 3,19 20,00 41",
                "UpTransZahl RECEIPT NON_CASH 20,00 41", kFin },
            .mwstSumme = { { 19, 20 } },
            .zahlSumme = { { "NON_CASH", 20 } },
        },
        VerkaufsFall {
            .name = "SummeNull",
            .zeilen = { { "OB", 1, 5.00, "1" }, { "OB", -1, 5.00, "1" } },
            .pos = { "41|Bon|OB|OB|1|5|1|7|0|0|0", "41|Bon|OB|OB|-1|5|1|7|0|0|0" },
            .tse = { "UpTransPos RECEIPT OB 1 5,00 41", "UpTransPos RECEIPT OB -1 5,00 41",
                "UpTransMwst RECEIPT 0 0,00 0,00 41", "UpTransZahl RECEIPT CASH 0,00 41", kFin },
            .mwstSumme = { { 0, 0 } },
            .zahlSumme = { { "CASH", 0 } },
        },
        VerkaufsFall {
            .name = "GutscheinMitRueckgeldAufDenselben",
            .gutvw = true,
            .gutscheine = { { 4711, 50, 3 } },
            .zeilen = { { "GT", 1, 30.00, "2" } },
            .zahlungen = { { "Gutschein", 50, {}, 4711 } },
            .zaZurueck = "Gutschein",
            .betZurueck = -20,
            .gutNrZur = 4711,
            .mwst = { { "2", 4.79, 30.00 } },
            .pos = { "41|Bon|GT|GT|1|30|2|19|0|0|0", "41|Bon|Gutschein|Gutschein|1|-30||0|0|0|4711" },
            .geld = { "41|Einnahme|Gutschein|30|4711||" },
            .gs = { "4711|50|3|30|41|0|0|0|0" },
            .tse = { "UpTransPos RECEIPT GT 1 30,00 41", "UpTransMwst RECEIPT 19 4,79 30,00 41",
                "UpTransZahl RECEIPT NON_CASH 30,00 41", kFin },
            .mwstSumme = { { 19, 30 } },
            .zahlSumme = { { "NON_CASH", 30 } },
        },
        VerkaufsFall {
            .name = "StornoBuchtJedesFeldOhneBelege",
            .code = "BONSTORNO",
            .zeilen = { { "GT", -1, 20.00, "2" } },
            .zahlungen = { { "Karte", -15, "EC" }, { "Bar", -5 } },
            .mwst = { { "2", -3.19, -20.00 } },
            .pos = { "41|Bon|GT|GT|-1|20|2|19|0|0|0" },
            .geld = { "41|Einnahme|Karte|-15|||EC", "41|Einnahme|Bar|-5|||" },
            .tse = { "UpTransPos RECEIPT GT -1 20,00 41", "UpTransMwst RECEIPT 19 -3,19 -20,00 41",
                "UpTransZahl RECEIPT NON_CASH -15,00 41", "UpTransZahl RECEIPT CASH -5,00 41",
                "FinishTrans ANNULATION 41" },
            .mwstSumme = { { 19, -20 } },
            .zahlSumme = { { "CASH", -5 }, { "NON_CASH", -15 } },
        },
        VerkaufsFall {
            .name = "ZehnProzentZeilenrabattZweiTseZeilen",
            .zeilen = { { "OB", 1, 9.99, "1", 10, "Kaffee" } },
            .zahlungen = { { "Bar", 8.99 } },
            .mwst = { { "1", 0.59, 8.99 } },
            .pos = { "41|Bon|OB|Kaffee|1|9,99|1|7|10|0|0" },
            .geld = { "41|Einnahme|Bar|8,99|||" },
            .tse = { "UpTransPos RECEIPT Kaffee 1 9,99 41", "UpTransPos RECEIPT -10,00% Rabatt 1 -1,00 41",
                "UpTransMwst RECEIPT 7 0,59 8,99 41", "UpTransZahl RECEIPT CASH 8,99 41", kFin },
            .mwstSumme = { { 7, 8.99 } },
            .zahlSumme = { { "CASH", 8.99 } },
        },
        VerkaufsFall {
            // 5 pieces at 4.00 per 10 are 2.00; the receipt total is 5.00 whatever the price
            // unit of the last line. Without VAT sums in the tender record the split of the
            // journal lines is signed.
            .name = "SummeAusDenJournalzeilenMitIhrerPreiseinheit",
            .zeilen = { { "ZEHNER", 5, 4.00, "2", 0, {}, 0, {}, 10 }, { "OB", 1, 3.00, "1" } },
            .zahlungen = { { "Bar", 5 } },
            .pos = { "41|Bon|ZEHNER|ZEHNER|5|4|2|19|0|0|0", "41|Bon|OB|OB|1|3|1|7|0|0|0" },
            .geld = { "41|Einnahme|Bar|5|||" },
            .tse = { "UpTransPos RECEIPT ZEHNER 0.5 4,00 41", "UpTransPos RECEIPT OB 1 3,00 41",
                "UpTransMwst RECEIPT 19 0,00 2,00 41", "UpTransMwst RECEIPT 7 0,00 3,00 41",
                "UpTransZahl RECEIPT CASH 5,00 41", kFin },
            .mwstSumme = { { 19, 2 }, { 7, 3 } },
            .zahlSumme = { { "CASH", 5 } },
        },
        VerkaufsFall {
            .name = "GutscheinVerkauft",
            .gutvw = true,
            .zeilen = { { "GUT", 1, 25.00, "0", 0, {}, 5000, "GS" } },
            .zahlungen = { { "Bar", 25 } },
            .mwst = { { "0", 0, 25 } },
            .pos = { "41|Bon|GUT|GUT|1|25|0|0|0|0|5000" },
            .geld = { "41|Einnahme|Bar|25|||" },
            .gs = { "5000|25|41|0|0|0|0|0|0" },
            .tse = { "UpTransPos RECEIPT GUT 1 25,00 41", "UpTransMwst RECEIPT 0 0,00 25,00 41",
                "UpTransZahl RECEIPT CASH 25,00 41", kFin },
            .mwstSumme = { { 0, 25 } },
            .zahlSumme = { { "CASH", 25 } },
        },
        VerkaufsFall {
            // Sold and paid with on the same receipt: the voucher record goes again.
            .name = "GutscheinVerkauftUndEingeloest",
            .gutvw = true,
            .zeilen = { { "GUT", 1, 25.00, "0", 0, {}, 5001, "GS" } },
            .zahlungen = { { "Gutschein", 25, {}, 5001 } },
            .mwst = { { "0", 0, 25 } },
            .pos = { "41|Bon|GUT|GUT|1|25|0|0|0|0|5001", "41|Bon|Gutschein|Gutschein|1|-25||0|0|0|5001" },
            .geld = { "41|Einnahme|Gutschein|25|5001||" },
            .gs = {},
            .tse = { "UpTransPos RECEIPT GUT 1 25,00 41", "UpTransMwst RECEIPT 0 0,00 25,00 41",
                "UpTransZahl RECEIPT NON_CASH 25,00 41", kFin },
            .mwstSumme = { { 0, 25 } },
            .zahlSumme = { { "NON_CASH", 25 } },
        },
        VerkaufsFall {
            // Three redemptions used: the fourth adds to the third slot.
            .name = "GutscheinVierteEinloesung",
            .gutvw = true,
            .gutscheine = { { 4712, 100, 3 } },
            .vorbereiten =
                [](BuchungsUmgebung& u) {
                    // The voucher created from the tuple 4712/100/3 is the table's first record.
                    // Its three redemption slots get 20, 30 and 40 on receipts 7, 8 and 9, so 10
                    // of the 100 remain.
                    xb::Table& g = u.dm->GSTable;
                    g.first();
                    g.edit();
                    g.setNumber("EINWERT1", 20);
                    g.setNumber("EINBELNR1", 7);
                    g.setNumber("EINWERT2", 30);
                    g.setNumber("EINBELNR2", 8);
                    // The fourth redemption of 10 has no slot of its own. The expected voucher
                    // line shows slot 3 grown from 40 to 50, with its receipt number replaced by
                    // 41.
                    g.setNumber("EINWERT3", 40);
                    g.setNumber("EINBELNR3", 9);
                    // Without post the edit would stay pending and the posting would read the old
                    // slots.
                    g.post();
                },
            .zeilen = { { "GT", 1, 10.00, "2" } },
            .zahlungen = { { "Gutschein", 10, {}, 4712 } },
            .mwst = { { "2", 1.60, 10.00 } },
            .pos = { "41|Bon|GT|GT|1|10|2|19|0|0|0", "41|Bon|Gutschein|Gutschein|1|-10||0|0|0|4712" },
            .geld = { "41|Einnahme|Gutschein|10|4712||" },
            .gs = { "4712|100|3|20|7|30|8|50|41" },
            .tse = { "UpTransPos RECEIPT GT 1 10,00 41", "UpTransMwst RECEIPT 19 1,60 10,00 41",
                "UpTransZahl RECEIPT NON_CASH 10,00 41", kFin },
            .mwstSumme = { { 19, 10 } },
            .zahlSumme = { { "NON_CASH", 10 } },
        },
        VerkaufsFall {
            .name = "RueckgeldAlsGutschein",
            .zeilen = { { "OB", 1, 15.00, "1" } },
            .zahlungen = { { "Bar", 20 } },
            .zaZurueck = "Gutschein",
            .betZurueck = -5,
            .mwst = { { "1", 0.98, 15.00 } },
            .pos = { "41|Bon|OB|OB|1|15|1|7|0|0|0", "41|Bon|Gutschein|Gutschein|1|5||0|0|0|0" },
            .geld = { "41|Einnahme|Bar|20|||", "41|Rueckgeld|Gutschein|-5|||" },
            .tse = { "UpTransPos RECEIPT OB 1 15,00 41", "UpTransMwst RECEIPT 7 0,98 15,00 41",
                "UpTransZahl RECEIPT CASH 20,00 41", "UpTransZahl RECEIPT NON_CASH -5,00 41", kFin },
            .mwstSumme = { { 7, 15 } },
            .zahlSumme = { { "CASH", 20 }, { "NON_CASH", -5 } },
        },
        VerkaufsFall {
            .name = "ScheckUndKarteMitBelegen",
            .zeilen = { { "GT", 1, 30.00, "2" } },
            .zahlungen = { { "Scheck", 10, "SPK" }, { "Karte", 20, "VISA" } },
            .mwst = { { "2", 4.79, 30.00 } },
            .pos = { "41|Bon|GT|GT|1|30|2|19|0|0|0" },
            .geld = { "41|Einnahme|Scheck|10|||SPK", "41|Einnahme|Karte|20|||VISA" },
            .belege = { "41||Scheck|10|SPK|F", "41||Karte|20|VISA|F" },
            .tse = { "UpTransPos RECEIPT GT 1 30,00 41", "UpTransMwst RECEIPT 19 4,79 30,00 41",
                "UpTransZahl RECEIPT NON_CASH 10,00 41", "UpTransZahl RECEIPT NON_CASH 20,00 41", kFin },
            .mwstSumme = { { 19, 30 } },
            .zahlSumme = { { "NON_CASH", 30 } },
        }),
    [](const auto& info) { return std::string(info.param.name); });

// The sum 20.00 is covered by the card slot alone, so the cash slot of 5 is skipped. It must still
// appear in the day's posting log.
TEST(VerkaufEinzeln, TheSkippedTenderSlotGoesIntoTheDailyPostingLog)
{
    BuchungsUmgebung u;
    u.Zeilen({ { "GT", 1, 20.00, "2" } });
    u.Zahlung({ { "Karte", 20, "EC" }, { "Bar", 5 } }, {}, 0, 0, { { "2", 3.19, 20 } });
    u.VerkaufBegonnen();
    u.engine().KassBuchen("Kassieren", {});
    // The file is named by the posting date; the fixture's date of 5 March 2024 gives 20240305.
    QFile log(u.lokal + "buchlog/buchlog_20240305.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Fields separated by semicolons, amounts with a decimal comma, and a CRLF line end.
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
        "05.03.2024;10:15;41;Kassieren;Zahlung 2 nicht gebucht;Bar;5,00;Summe 20,00;gedeckt 20,00\r\n");
}

// The posting must read the tender record itself and not rely on where the caller left the cursor.
TEST(VerkaufEinzeln, TheTenderRecordIsReadWhereverItsCursorStands)
{
    BuchungsUmgebung u;
    u.Zeilen({ { "OB", 1, 4.00, "1" } });
    u.Zahlung({ { "Bar", 5 } }, "Bar", -1, 0, { { "1", 0.26, 4 } });
    xb::Table& z = u.dm->tabZahl;
    // Walks the cursor past the last record, so no current record remains.
    for (z.first(); !z.eof(); z.next()) { }
    ASSERT_TRUE(z.eof());
    u.VerkaufBegonnen();
    u.engine().KassBuchen("Kassieren", {});
    // Both the tender and the change are still found.
    EXPECT_EQ(u.Geld(), (QStringList { "41|Einnahme|Bar|5|||", "41|Rueckgeld|Bar|-1|||" }));
}

TEST(VerkaufEinzeln, TheEntryLineIsDroppedAndEveryRecordCarriesTillOperatorDateAndTime)
{
    BuchungsUmgebung u;
    // The customer number set here is expected as KDNR on both the day record and the money
    // record.
    u.hau->VAR_KUNDE = "103";
    u.Zeilen({ { "OB", 1, 4.00, "1" } });
    u.Zahlung({ { "Bar", 4 } }, {}, 0, 0, { { "1", 0.26, 4 } });
    u.VerkaufBegonnen();
    u.engine().KassBuchen("Kassieren", {});
    // After the posting the till table holds only the one article line.
    EXPECT_EQ(BuchungsUmgebung::Felder(u.dm->tabKasse, { "ISBN" }), QStringList { "OB" });
    // Felder joins the named fields with '|' in the order given. LAGBES is expected to be J.
    EXPECT_EQ(BuchungsUmgebung::Felder(u.dm->tabTag, { "KASSNR", "PERSNR", "DAT", "ZEIT", "KDNR", "LAGBES" }),
        QStringList { "1|2|05.03.2024|10:15|103|J" });
    EXPECT_EQ(BuchungsUmgebung::Felder(u.dm->tabGeld, { "KASSNR", "PERSNR", "DAT", "ZEIT", "KDNR" }),
        QStringList { "1|2|05.03.2024|10:15|103" });
}

// Whether a discount is per line or overall is shown in the journal line: the 10 lands in the
// field after the line discount, which stays 0.
TEST(VerkaufEinzeln, OverallDiscountSendsItsOwnTseLineAndIsKeptOnTheLines)
{
    BuchungsUmgebung u;
    Tfokbkas kasse; // the till screen whose fields the posting reads
    kasse.beleg.nRabGes = 10;
    // This amount is what the TSE gets as the -1,00 discount line.
    kasse.beleg.nRabBetr = 1.00;
    u.Zeilen({ { "OB", 1, 9.99, "1", 0, "Tee" } });
    // The tender record is given no VAT entries, so the VAT line sent carries 0,00 as the VAT
    // amount.
    u.Zahlung({ { "Bar", 8.99 } });
    u.VerkaufBegonnen();
    const int ab = int(u.tse.aufrufe.size());
    u.engine().KassBuchen("Kassieren", {});
    EXPECT_EQ(u.Pos(), QStringList { "41|Bon|OB|Tee|1|9,99|1|7|0|10|0" });
    // 9.99 less 10 % is 8.99: the tender covers it, and the line's VAT sum is that total.
    EXPECT_EQ(TseSeit(u, ab),
        (QStringList { "UpTransPos RECEIPT Tee 1 9,99 41",
            "UpTransPos RECEIPT -10,00% Rabatt auf alle Positionen 1 -1,00 41",
            "UpTransMwst RECEIPT 7 0,00 8,99 41", "UpTransZahl RECEIPT CASH 8,99 41", kFin }));
}

// ---------------------------------------------------------------- numbering

struct NummerFall {
    const char* name;
    std::optional<double> belegnr = {}; // none: KVARDAT without a record
    // The number both VarNummer variants are expected to return first.
    double erwartet = {};
};
void PrintTo(const NummerFall& f, std::ostream* o)
{
    *o << f.name;
}

class Nummer : public ::testing::TestWithParam<NummerFall> { };

// A counter of 0 or below, or a missing record, gives 1; a counter of 41 gives 41.
TEST_P(Nummer, BeginsAtOne)
{
    const NummerFall& f = GetParam();
    BuchungsUmgebung u;
    xb::Table& v = u.dm->tabVardat;
    v.first();
    if (f.belegnr) {
        v.edit();
        v.setNumber("BELEGNR", *f.belegnr);
        v.post();
    } else {
        // Leaves KVARDAT with no record at all.
        v.deleteRecord();
    }
    // Asking without taking returns the number and sets the in-progress marker to it, but the
    // counter does not move.
    EXPECT_EQ(u.engine().VarNummer(false), f.erwartet);
    EXPECT_EQ(u.Kv("INPROGRESS"), f.erwartet);
    EXPECT_EQ(u.engine().VarNummer(false), f.erwartet); // asked again: nothing moves
    // Taking returns the same number again and only then moves the counter on by one; the marker
    // keeps the number.
    EXPECT_EQ(u.engine().VarNummer(true), f.erwartet);
    EXPECT_EQ(u.Kv("BELEGNR"), f.erwartet + 1);
    EXPECT_EQ(u.Kv("INPROGRESS"), f.erwartet);
    // A second take returns the next number, e.g. 42 after 41.
    EXPECT_EQ(u.engine().VarNummer(true), f.erwartet + 1);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Nummer,
    ::testing::Values(NummerFall { "ZaehlerNull", 0, 1 }, NummerFall { "ZaehlerNegativ", -3, 1 },
        NummerFall { "OhneSatz", std::nullopt, 1 }, NummerFall { "Zaehler41", 41, 41 }),
    [](const auto& info) { return std::string(info.param.name); });

// A marker that is already set, here 17, is kept; only the number is returned.
TEST(NummerEinzeln, AskingKeepsAMarkerThatIsSet)
{
    BuchungsUmgebung u;
    xb::Table& v = u.dm->tabVardat;
    v.first();
    v.edit();
    v.setNumber("INPROGRESS", 17);
    v.post();
    EXPECT_EQ(u.engine().VarNummer(false), 41);
    EXPECT_EQ(u.Kv("INPROGRESS"), 17);
}

// The counter and the marker are on the disk when the engine has written them, whatever
// the table's events do: a power cut keeps the number taken and the marker cleared.
TEST(NummerEinzeln, CounterAndMarkerSurviveAPowerCut)
{
    vdtest::TempDir dir;
    // The table is copied, so power-loss writes touch the test's own copy and not the template.
    QFile::copy(Vorlage() + "/local/KVARDAT.DBF", dir.file("KVARDAT.DBF"));
    xb::io::PowerLossFileSystem fs;
    xb::io::setFileSystem(&fs);
    // Reopens the table from disk each time, so it sees only what survived restoreDurableState,
    // formatted as "BELEGNR INPROGRESS".
    const auto lies = [&] {
        xb::Table v;
        v.setDatabaseName(dir.path());
        v.setTableName("KVARDAT.DBF");
        v.open();
        v.first();
        return QStringLiteral("%1 %2").arg(v.asNumber("BELEGNR")).arg(v.asNumber("INPROGRESS")).toStdString();
    };
    // Set by the first pass. The second pass, which only clears the marker, still expects the
    // counter at n + 1.
    double n = 0;
    for (const bool nehmen : { true, false }) {
        xb::Table v; // without the data module: no event flushes it after a post
        v.setDatabaseName(dir.path());
        v.setTableName("KVARDAT.DBF");
        v.open();
        v.first();
        if (nehmen)
            n = VarNummerIn(v, true);
        else
            MarkerLoeschen(v);
        v.close();
        // Drops every write that was not made durable, which simulates the power cut right after
        // close.
        fs.restoreDurableState();
        // First pass: "n+1 n", the number taken and marked. Second pass: "n+1 0", the marker
        // cleared without moving the counter.
        EXPECT_EQ(lies(), QStringLiteral("%1 %2").arg(n + 1).arg(nehmen ? n : 0).toStdString()) << nehmen;
    }
    xb::io::setFileSystem(nullptr);
}

// Reading gives the current count and counting returns it before adding one: 1, 1, then 2, after
// which a read shows 3.
TEST(NummerEinzeln, ClosingNumberIsReadAndCountedInTheCredentialTable)
{
    BuchungsUmgebung u;
    EXPECT_EQ(u.engine().AbschlussNummer(false), 1);
    EXPECT_EQ(u.engine().AbschlussNummer(true), 1);
    EXPECT_EQ(u.engine().AbschlussNummer(true), 2);
    EXPECT_EQ(u.engine().AbschlussNummer(false), 3);
    // The credential table is opened only for the call and must not be left open.
    EXPECT_FALSE(u.dm->KVar2.active()); // opened for it, closed again
}

// Each text maps to its number and back again.
TEST(KassArt, TextsAndNumbers)
{
    const std::pair<int, const char*> arten[] = { { 0, "Bon" }, { 1, "Rechnung" }, { 2, "Rechbez" },
        { 3, "Liefersch" }, { 4, "Liefbez" }, { 999, "LKRechnung" } };
    for (const auto& [n, t] : arten) {
        EXPECT_EQ(GibKassArt(n), t);
        EXPECT_EQ(SetzKassArt(t), n);
    }
    // An unknown number gives an empty text. An empty or unknown text gives 0, the same as "Bon",
    // so SetzKassArt cannot tell them apart.
    EXPECT_EQ(GibKassArt(5), "");
    EXPECT_EQ(SetzKassArt(""), 0);
    EXPECT_EQ(SetzKassArt("Unsinn"), 0);
}

// Codes 1 and 2 have rates. The zero code, an unknown code and an empty code all give 0, so the
// result does not show whether a code was known.
TEST(Mwst, RateOfTheCodeAndZeroWhenUnknown)
{
    BuchungsUmgebung u;
    EXPECT_EQ(gibMwst("1"), 7);
    EXPECT_EQ(gibMwst("2"), 19);
    EXPECT_EQ(gibMwst("0"), 0);
    EXPECT_EQ(gibMwst("9"), 0);
    EXPECT_EQ(gibMwst(""), 0);
}

// ---------------------------------------------------------------- other codes

struct AndereFall {
    const char* name;
    QString code = {};
    QString grund = {};
    // The amount, the reason, a flag, and counted cash. In KORREKTUR the flag 1 gives Einlage and
    // 0 gives Entnahme. ABSCHLUSS compares the counted cash with sbBar.
    BuchungsEingaben e = {};
    // Sets lUmbBuch; with it the correction's money record carries UMBENT.
    bool umbBuch = false;
    // The target cash in the stock table. For ABSCHLUSS, counted 96.50 against a target of 100
    // gives a difference of -3.50.
    double sbBar = 0;
    // expected
    QStringList geld = {}, pos = {}, tse = {}, druck = {};
};
void PrintTo(const AndereFall& f, std::ostream* o)
{
    *o << f.name;
}

class Andere : public ::testing::TestWithParam<AndereFall> { };

// No sale is begun here, so the test compares every TSE call, StartTrans included.
TEST_P(Andere, PostsUnderItsOwnNumberWithAnOtherTransaction)
{
    const AndereFall& f = GetParam();
    BuchungsUmgebung u;
    u.hau->lUmbBuch = f.umbBuch;
    vdtest::SetzeFelder(u.dm->tabBestand, { { "SBBAR", f.sbBar } });

    EXPECT_EQ(u.engine().KassBuchen(f.code, f.grund, f.e), 41);
    EXPECT_EQ(u.Geld(), f.geld);
    EXPECT_EQ(u.Pos(), f.pos);
    EXPECT_EQ(u.tse.aufrufe, f.tse);
    EXPECT_EQ(u.druck.zeilen, f.druck);
    // No call may have been turned down by the TSE.
    EXPECT_EQ(u.tse.abgelehnt, 0);
    EXPECT_EQ(u.Kv("BELEGNR"), 42);
    EXPECT_EQ(u.Kv("INPROGRESS"), 0);
    EXPECT_FALSE(u.LaufDa());
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

// BARAUSGABE rounds 12.345 to 12,35 and books it negative. Its reason loses the double quotes in
// the journal but keeps the backslash and the line break, which the TSE text escapes. ABSCHLUSS
// sends SendAuth first and prints SOLLIST. A drawer code keeps the reason's quotes in the journal
// and escapes them for the TSE.
INSTANTIATE_TEST_SUITE_P(Faelle, Andere,
    ::testing::Values(
        AndereFall {
            .name = "BarausgabeGerundetOhneAnfuehrungszeichen",
            .code = "BARAUSGABE",
            .e = { 12.345, "Porto \"A\" \\ B\n2", 0, 0 },
            .geld = { "41|Barausgabe|Bar|-12,35|Porto A \\ B\n2||" },
            .tse = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 -12,35 41",
                "UpTransZahl OTHER CASH -12,35 41",
                "FinishTrans OTHER 41 \"Art\": \"Barausgabe\",\"Ausgabegrund\": \"Porto A \\\\ B\\n2\"" },
        },
        AndereFall {
            .name = "KorrekturEntnahmeBeiUmbuchung",
            .code = "KORREKTUR",
            .e = { 30, {}, 0, 0 },
            .umbBuch = true,
            .geld = { "41|Entnahme|Bar|-30||UMBENT|" },
            .tse = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 -30,00 41",
                "UpTransZahl OTHER CASH -30,00 41",
                "FinishTrans OTHER 41 \"Art\": \"Korrektur\",\"Funktion\": \"Entnahme\"" },
        },
        AndereFall {
            .name = "KorrekturEinlage",
            .code = "KORREKTUR",
            .e = { 25.5, {}, 1, 0 },
            .geld = { "41|Einlage|Bar|25,50|||" },
            .tse
            = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 25,50 41", "UpTransZahl OTHER CASH 25,50 41",
                "FinishTrans OTHER 41 \"Art\": \"Korrektur\",\"Funktion\": \"Einlage\"" },
        },
        AndereFall {
            .name = "AbschlussMitDifferenz",
            .code = "ABSCHLUSS",
            .e = { 0, {}, 0, 96.5 },
            .sbBar = 100,
            .geld = { "41|Differenz|Bar|-3,50|||" },
            .tse = { "SendAuth", "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 -3,50 41",
                "UpTransZahl OTHER CASH -3,50 41", "FinishTrans OTHER 41 \"Art\": \"Differenzbuchung\"" },
            .druck = { "SOLLIST ff" },
        },
        AndereFall {
            .name = "SchubladeMitGrundInAnfuehrungszeichen",
            .code = "Schub1",
            .grund = "Tür \"klemmt\"",
            .pos = { "41|Schub1|Schub1|Tür \"klemmt\"|0|0||0|0|0|0" },
            .tse
            = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 0,00 41", "UpTransZahl OTHER CASH 0,00 41",
                "FinishTrans OTHER 41 \"Art\": \"Schublade manuell geöffnet\",\"Grund\": \"Tür "
                "\\\"klemmt\\\"\"" },
        },
        AndereFall {
            .name = "SchubladeZwei",
            .code = "Schub2",
            .grund = "Wechselgeld",
            .pos = { "41|Schub2|Schub2|Wechselgeld|0|0||0|0|0|0" },
            .tse
            = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 0,00 41", "UpTransZahl OTHER CASH 0,00 41",
                "FinishTrans OTHER 41 \"Art\": \"Schublade manuell geöffnet\",\"Grund\": \"Wechselgeld\"" },
        }),
    [](const auto& info) { return std::string(info.param.name); });

struct NichtsFall {
    const char* name;
    QString code = {};
    BuchungsEingaben e = {};
    double sbBar = 0;
    // Whether one warning box is expected. Every case except the last three expects one.
    bool meldung = true;
};
void PrintTo(const NichtsFall& f, std::ostream* o)
{
    *o << f.name;
}

class NichtsGebucht : public ::testing::TestWithParam<NichtsFall> { };

TEST_P(NichtsGebucht, TakesNoNumberAndWritesNothing)
{
    const NichtsFall& f = GetParam();
    BuchungsUmgebung u;
    vdtest::SetzeFelder(u.dm->tabBestand, { { "SBBAR", f.sbBar } });
    if (f.meldung)
        u.boxen.expectWarning();
    // A return of 0 means no number was taken; the counter stays at 41.
    EXPECT_EQ(u.engine().KassBuchen(f.code, {}, f.e), 0);
    EXPECT_TRUE(u.Geld().isEmpty());
    EXPECT_TRUE(u.Pos().isEmpty());
    EXPECT_TRUE(u.tse.aufrufe.isEmpty());
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
    EXPECT_FALSE(u.LaufDa());
    EXPECT_EQ(u.boxen.shown().size(), f.meldung ? 1 : 0);
    // Every warning answer the test queued must have been used up.
    EXPECT_EQ(u.boxen.pendingAnswers(), 0);
}

// 0.004 rounds to 0,00 and counts as zero. ABSCHLUSS with counted cash equal to the target (250)
// posts nothing and warns about nothing. The code comparison is case-sensitive: lowercase
// "kassieren" is an unknown code.
INSTANTIATE_TEST_SUITE_P(Faelle, NichtsGebucht,
    ::testing::Values(NichtsFall { "BarausgabeNull", "BARAUSGABE", { 0, "x", 0, 0 } },
        NichtsFall { "BarausgabeNegativ", "BARAUSGABE", { -5, "x", 0, 0 } },
        NichtsFall { "BarausgabeGerundetNull", "BARAUSGABE", { 0.004, "x", 0, 0 } },
        NichtsFall { "KorrekturNull", "KORREKTUR", { 0, {}, 1, 0 } },
        NichtsFall { "AbschlussOhneDifferenz", "ABSCHLUSS", { 0, {}, 0, 250 }, 250, false },
        NichtsFall { "BelegeOhneMarkierteBelege", "BELEGE", {}, 0, false },
        NichtsFall { "UnbekannterCode", "kassieren", {}, 0, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NichtsGebuchtEinzeln, AnUnknownCodeClearsTheMarker)
{
    BuchungsUmgebung u;
    // Asking for a number sets the marker to 41 without taking the number.
    u.engine().VarNummer(false);
    EXPECT_EQ(u.Kv("INPROGRESS"), 41);
    EXPECT_EQ(u.engine().KassBuchen("Unbekannt", {}), 0);
    EXPECT_EQ(u.Kv("INPROGRESS"), 0);
}

TEST(NichtsGebuchtEinzeln, NoPostingWhileAnInterruptedOneWaits)
{
    BuchungsUmgebung u;
    // The hook is called with each step number. Throwing at step 2 cuts the first posting off
    // after its number was taken and while its progress record is still there.
    KassBuchung::SetzTestHaken([](int s, const QString&) {
        if (s == 2)
            throw Absturz { s };
    });
    EXPECT_THROW(u.engine().KassBuchen("Schub1", "a"), Absturz);
    // The hook is set on the class, not on u, so it is reset before anything else posts.
    KassBuchung::SetzTestHaken({});
    ASSERT_TRUE(u.LaufDa());
    u.boxen.expectWarning();
    // The interrupted posting blocks the next one: a warning is shown, 0 is returned and no second
    // number is taken.
    EXPECT_EQ(u.engine().KassBuchen("Schub1", "b"), 0);
    EXPECT_EQ(u.Kv("BELEGNR"), 42); // only the first posting's number
    EXPECT_TRUE(u.engine().HatOffeneBuchung());
}

TEST(NichtsGebuchtEinzeln, NoPostingWithoutTheDaysJournal)
{
    BuchungsUmgebung u;
    // Without the day's money table open, the posting is refused before it takes a number or
    // writes a progress record.
    u.dm->tabGeld.close();
    u.boxen.expectWarning();
    EXPECT_EQ(u.engine().KassBuchen("Schub1", "a"), 0);
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
    EXPECT_FALSE(u.LaufDa());
}

// ---------------------------------------------------------------- slip run

struct BelegeFall {
    const char* name;
    std::vector<std::tuple<QString, QString, double>> belege = {}; // MARK, KENNZ, BETRAG
    // expected
    QStringList geld = {}, belegeDanach = {}, tse = {}, druck = {};
    // The number KassBuchen returns, which is the last one taken; the counter must end one above
    // it.
    double letzte = {};
};
void PrintTo(const BelegeFall& f, std::ostream* o)
{
    *o << f.name;
}

class BelegLauf : public ::testing::TestWithParam<BelegeFall> { };

TEST_P(BelegLauf, FinishesEveryTransactionItStarts)
{
    const BelegeFall& f = GetParam();
    BuchungsUmgebung u;
    // The marked slips get old receipt numbers from 30 upward, and the unmarked slip gets 29, so
    // the slip table shows which ones were renumbered.
    double alt = 30;
    for (const auto& [mark, kennz, betrag] : f.belege)
        u.Beleg(mark, kennz, betrag, alt++, "EC");
    u.Beleg("", "Karte", 99, 29, "EC"); // a slip without a mark is passed over

    EXPECT_EQ(u.engine().KassBuchen("BELEGE", {}), f.letzte);
    EXPECT_EQ(u.Geld(), f.geld);
    EXPECT_EQ(u.Belege(), f.belegeDanach);
    EXPECT_EQ(u.tse.aufrufe, f.tse);
    EXPECT_EQ(u.druck.zeilen, f.druck);
    // Every transaction started is finished, once.
    for (const auto& [nr, starts] : u.tse.starts) {
        EXPECT_EQ(starts, 1) << nr;
        EXPECT_EQ(u.tse.Abschluesse(nr), 1) << nr;
    }
    // Each transaction takes a number of its own, so the counter ends at the last one plus one.
    EXPECT_EQ(u.Kv("BELEGNR"), f.letzte + 1);
    EXPECT_EQ(u.Kv("INPROGRESS"), 0);
}

// The finishing texts of deposit and withdrawal transactions, which the slip run's expected calls
// reuse.
const QString kEin = "\"Art\": \"Korrektur\",\"Funktion\": \"Einlage\"";
const QString kEnt = "\"Art\": \"Korrektur\",\"Funktion\": \"Entnahme\"";

// Case 1: "Einlage" and "EINLAGE" both count as deposits and share transaction 41. Case 2: 41
// takes the deposit and the withdrawal; the transfer of 30 uses 42 for the cheque withdrawal and
// 43 for the cash deposit; the later deposit gets 44. Case 3: moving 20 from cash to card uses 41
// and 42, and writes a new card slip under 42.
INSTANTIATE_TEST_SUITE_P(Faelle, BelegLauf,
    ::testing::Values(
        BelegeFall {
            .name = "EinlagenTeilenEineTransaktion",
            .belege = { { "Einlage", "Karte", 10 }, { "EINLAGE", "Scheck", 5 } },
            .geld = { "41|Einlage|Karte|10|||", "41|Einlage|Scheck|5|||" },
            .belegeDanach = { "41||Karte|10|EC|F", "41||Scheck|5|EC|F", "29||Karte|99|EC|T" },
            .tse = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 10,00 41",
                "UpTransZahl OTHER NON_CASH 10,00 41", "UpTransMwst OTHER 0 0,00 5,00 41",
                "UpTransZahl OTHER NON_CASH 5,00 41", "FinishTrans OTHER 41 " + kEin },
            .druck = { "Vorschau leeren", "BELEGE", "FUSSTSE" },
            .letzte = 41,
        },
        BelegeFall {
            // Deposits, then a transfer: the deposits' transaction is finished before the
            // transfer's begins; a deposit after the transfer gets its own, finished at the end.
            .name = "UmbuchungNachEinlagenUndEinlageDanach",
            .belege = { { "Einlage", "Karte", 10 }, { "Entnahme", "Scheck", 5 },
                { "Umbuchen in Bargeld", "Scheck", 30 }, { "Einlage", "Karte", 7 } },
            .geld = { "41|Einlage|Karte|10|||", "41|Entnahme|Scheck|-5|||", "42|Entnahme|Scheck|-30|||",
                "43|Einlage|Bar|30|||", "44|Einlage|Karte|7|||" },
            .belegeDanach = { "41||Karte|10|EC|F", "44||Karte|7|EC|F", "29||Karte|99|EC|T" },
            .tse = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 10,00 41",
                "UpTransZahl OTHER NON_CASH 10,00 41", "UpTransMwst OTHER 0 0,00 -5,00 41",
                "UpTransZahl OTHER NON_CASH -5,00 41", "FinishTrans OTHER 41 " + kEnt, "StartTrans OTHER 42",
                "UpTransMwst OTHER 0 0,00 -30,00 42", "UpTransZahl OTHER NON_CASH -30,00 42",
                "FinishTrans OTHER 42 " + kEnt, "StartTrans OTHER 43", "UpTransMwst OTHER 0 0,00 30,00 43",
                "UpTransZahl OTHER CASH 30,00 43", "FinishTrans OTHER 43 " + kEin, "StartTrans OTHER 44",
                "UpTransMwst OTHER 0 0,00 7,00 44", "UpTransZahl OTHER NON_CASH 7,00 44",
                "FinishTrans OTHER 44 " + kEin },
            .druck = { "Vorschau leeren", "BELEGE", "FUSSTSE", "Vorschau leeren", "BELEGEUMBENT", "FUSSTSE",
                "BELEGEUMBEIN", "FUSSTSE", "Vorschau leeren", "BELEGEUMBENT", "FUSSTSE" },
            .letzte = 44,
        },
        BelegeFall {
            .name = "UmbuchungInKarteSchreibtEinenNeuenBeleg",
            .belege = { { "Umbuchen in Karte", "Bar", 20 } },
            .geld = { "41|Entnahme|Bar|-20|||", "42|Einlage|Karte|20|||" },
            .belegeDanach = { "29||Karte|99|EC|T", "42||Karte|20|EC|F" },
            .tse = { "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 -20,00 41",
                "UpTransZahl OTHER CASH -20,00 41", "FinishTrans OTHER 41 " + kEnt, "StartTrans OTHER 42",
                "UpTransMwst OTHER 0 0,00 20,00 42", "UpTransZahl OTHER NON_CASH 20,00 42",
                "FinishTrans OTHER 42 " + kEin },
            .druck = { "Vorschau leeren", "BELEGEUMBENT", "FUSSTSE", "BELEGEUMBEIN", "FUSSTSE" },
            .letzte = 42,
        }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
