// The storno of a receipt that redeemed part of a voucher, through the real posting: the
// receipts are posted one after another as the payment posts them, the storno as the till
// rebuilds it from the journal (its lines and tenders negated). The voucher record keeps three
// redemption slots, the third summing every redemption from the fourth on under the number
// of the last; whatever the number of redemptions, and whatever another till left in the
// record, the storno gives the voucher back exactly what the cancelled receipt took.
#include "support/buchung_fixture.h"

#include "till/bildschirm/kb_kas.h"
#include "till/kas_register.h"

#include <functional>

using namespace buchtest;

namespace {

constexpr double kGutschein = 4711;

double Einloesen(BuchungsUmgebung& u, double betrag)
{
    return u.GutscheinEinloesen(kGutschein, betrag);
}

double Stornieren(BuchungsUmgebung& u, double von, double betrag)
{
    u.GutscheinStornoVorbereiten(kGutschein, betrag);
    BuchungsEingaben e;
    e.stornoVon = von;
    return u.engine().KassBuchen("BONSTORNO", {}, e);
}

struct StornoFall {
    const char* name;
    std::vector<double> einloesungen; // the amounts redeemed by receipts 41, 42, ... in turn
    double von; // the receipt cancelled
    double betrag; // what it redeemed
    // GSINFO as it stands before the storno: GSNR|WERT|AUSBELNR|EINWERT1|EINBELNR1|...
    QString vorher;
    QString nachher;
    // Writes of other tills (or of Ordavia) after the redemptions.
    std::function<void(BuchungsUmgebung&)> andere = {};
};
void PrintTo(const StornoFall& f, std::ostream* o)
{
    *o << f.name;
}

class GutscheinStorno : public ::testing::TestWithParam<StornoFall> { };

TEST_P(GutscheinStorno, GivesTheVoucherBackExactlyWhatTheReceiptRedeemed)
{
    const StornoFall& f = GetParam();
    BuchungsUmgebung u;
    u.hau->VAR_GUTVW = true;
    u.Gutschein(kGutschein, 50, 3);
    double nr = 41;
    for (double betrag : f.einloesungen)
        ASSERT_EQ(Einloesen(u, betrag), nr++);
    if (f.andere)
        f.andere(u);
    ASSERT_EQ(u.Gs(), QStringList { f.vorher });
    EXPECT_EQ(Stornieren(u, f.von, f.betrag), nr);
    EXPECT_EQ(u.Gs(), QStringList { f.nachher });
    // The storno's own voucher line and money record carry the amount given back.
    EXPECT_TRUE(u.Pos().contains(QStringLiteral("%1|Bon|Gutschein|Gutschein|1|%2||0|0|0|4711")
                                     .arg(N(nr), B(f.betrag).replace(",00", ""))))
        << T(u.Pos());
    EXPECT_TRUE(u.unerwartet.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faelle, GutscheinStorno,
    ::testing::Values(
        StornoFall {
            .name = "ErsteVonVierEinloesungenLeertIhrenSlot",
            .einloesungen = { 1, 1, 1, 1 },
            .von = 41,
            .betrag = 1,
            .vorher = "4711|50|3|1|41|1|42|2|44",
            .nachher = "4711|50|3|0|0|1|42|2|44",
        },
        StornoFall {
            // Its number was overwritten by the fourth: the amount comes out of slot 3.
            .name = "DritteVonVierEinloesungenOhneEigenenSlot",
            .einloesungen = { 1, 1, 1, 1 },
            .von = 43,
            .betrag = 1,
            .vorher = "4711|50|3|1|41|1|42|2|44",
            .nachher = "4711|50|3|1|41|1|42|1|44",
        },
        StornoFall {
            .name = "VierteVonVierEinloesungenAusDerSummeInSlotDrei",
            .einloesungen = { 1, 1, 1, 1 },
            .von = 44,
            .betrag = 1,
            .vorher = "4711|50|3|1|41|1|42|2|44",
            .nachher = "4711|50|3|1|41|1|42|1|44",
        },
        StornoFall {
            .name = "FuenfteVonSechsEinloesungen",
            .einloesungen = { 1, 2, 3, 4, 5, 6 },
            .von = 45,
            .betrag = 5,
            .vorher = "4711|50|3|1|41|2|42|18|46",
            .nachher = "4711|50|3|1|41|2|42|13|46",
        },
        StornoFall {
            .name = "EinzigeEinloesung",
            .einloesungen = { 5 },
            .von = 41,
            .betrag = 5,
            .vorher = "4711|50|3|5|41|0|0|0|0",
            .nachher = "4711|50|3|0|0|0|0|0|0",
        },
        StornoFall {
            // Another till's receipt 44 (0.50) in slot 1; this till's 44 (3.00) in the sum of
            // slot 3: the 0.50 under the number and the rest from slot 3.
            .name = "AndereKasseMitGleicherNummerUndKleineremBetrag",
            .einloesungen = { 2, 1, 1, 3 },
            .von = 44,
            .betrag = 3,
            .vorher = "4711|50|3|0,50|44|1|42|6|45",
            .nachher = "4711|50|3|0|0|1|42|3,50|45",
            .andere =
                [](BuchungsUmgebung& u) {
                    u.GutscheinSlots({ { 0.5, 44 }, { 1, 42 }, { 6, 45 } });
                },
        },
        StornoFall {
            // The record holds less than the receipt redeemed (changed outside the till): what
            // it holds goes back, no slot below 0.
            .name = "WenigerEingeloestAlsDerBelegNimmt",
            .einloesungen = { 5 },
            .von = 41,
            .betrag = 5,
            .vorher = "4711|50|3|2|41|0|0|0|0",
            .nachher = "4711|50|3|0|0|0|0|0|0",
            .andere =
                [](BuchungsUmgebung& u) {
                    u.GutscheinSlots({ { 2, 41 } });
                },
        }),
    [](const auto& info) { return std::string(info.param.name); });

// Every receipt of many that redeemed on the voucher cancelled, in any order: the voucher is
// whole again.
TEST(GutscheinStornoEinzeln, EveryRedemptionCancelledLeavesTheVoucherWhole)
{
    BuchungsUmgebung u;
    u.hau->VAR_GUTVW = true;
    u.Gutschein(kGutschein, 50, 3);
    const std::vector<double> betraege { 1.5, 2, 0.25, 3, 1, 4.75, 2.5 };
    for (std::size_t i = 0; i < betraege.size(); ++i)
        ASSERT_EQ(Einloesen(u, betraege[i]), 41 + double(i));
    double nr = 41 + double(betraege.size());
    for (std::size_t i : { 3u, 0u, 6u, 1u, 5u, 2u, 4u })
        ASSERT_EQ(Stornieren(u, 41 + double(i), betraege[i]), nr++);
    EXPECT_EQ(u.Gs(), QStringList { "4711|50|3|0|0|0|0|0|0" });
}

// A voucher this till sold on its receipt 41, redeemed since at another till under that
// till's receipt 41: the sale is not cancelled, and the voucher the customer still holds stays.
TEST(GutscheinStornoEinzeln, ASaleStornoKeepsAVoucherAnotherTillRedeemedUnderTheSameNumber)
{
    BuchungsUmgebung u;
    u.hau->VAR_GUTVW = true;
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "Kasse", u.dm->TempTable), TempErgebnis::Erzeugt);
    u.Zeilen({ { "GUT", 1, 25.00, "0", 0, {}, 5000, "GS" } });
    u.Zahlung({ { "Bar", 25 } }, {}, 0, 0, { { "0", 0, 25 } });
    u.VerkaufBegonnen();
    ASSERT_EQ(u.engine().KassBuchen("Kassieren", {}), 41);
    u.GutscheinSlots({ { 5, 41 } });
    // The till refuses the storno before anything is written.
    {
        Tfokbkas kasse;
        u.boxen.expectWarning();
        EXPECT_FALSE(kasse.BonVorschau(QString(), 41));
        ASSERT_FALSE(u.boxen.shown().isEmpty());
        EXPECT_EQ(u.boxen.shown().back().text,
            "Der Gutschein Nr. 5000 dieses Belegs wurde bereits eingelöst. Der Beleg kann nicht storniert "
            "werden.");
    }
    // A posting that comes through all the same (the redemption came in meanwhile) keeps it.
    ASSERT_EQ(TempTableErzeugen(*u.dm, *u.hau, "Kasse", u.dm->TempTable), TempErgebnis::Erzeugt);
    u.Zeilen({ { "GUT", -1, 25.00, "0", 0, {}, 5000, "GS" } }, false);
    u.Zahlung({ { "Bar", -25 } }, {}, 0, 0, { { "0", 0, -25 } });
    BuchungsEingaben e;
    e.stornoVon = 41;
    EXPECT_EQ(u.engine().KassBuchen("BONSTORNO", {}, e), 42);
    EXPECT_EQ(u.Gs(), QStringList { "5000|25|41|5|41|0|0|0|0" });
}

} // namespace
