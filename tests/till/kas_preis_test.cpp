// Pricing rules: line amount, cash rounding, price lists, quantity scales, promotions,
// customer special prices, the receipt total.
#include "preis_fixture.h"

#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_zustand.h"

#include <cmath>

using namespace preistest;
using till::KassZeile;

namespace {

// One row of the line-amount table. The rows use rab as a percent discount, vk as the unit price,
// menge as the quantity and pp as the price unit. erwartet is the cent amount PosBetrag must
// return.
struct BetragFall {
    const char* name;
    double rab, vk, menge, pp, erwartet;
};

TEST(PosBetrag, LineAmountByDiscountPriceUnitAndQuantity)
{
    const BetragFall faelle[] = {
        { "plain", 0, 1.99, 3, 0, 5.97 },
        { "discount ten percent", 10, 9.99, 1, 0, 8.99 },
        { "price unit one is per piece", 0, 2.50, 4, 1, 10.00 },
        { "pack of six bought twice", 0, 3.00, 12, 6, 6.00 },
        { "price per hundred", 0, 4.99, 250, 100, 12.48 },
        { "half cent rounds away from zero", 0, 0.335, 3, 0, 1.01 },
        { "negative quantity", 10, 9.99, -1, 0, -8.99 },
        { "negative half cent rounds away from zero", 0, 0.335, -3, 0, -1.01 },
        { "negative price unit means per piece", 0, 2.00, 3, -1, 6.00 },
        { "zero quantity", 0, 2.00, 0, 0, 0 },
    };
    // EXPECT_DOUBLE_EQ allows only a few ulps of error, so PosBetrag must hit the two-decimal
    // value itself, not merely come close to it.
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(till::PosBetrag(f.rab, f.vk, f.menge, f.pp), f.erwartet) << f.name;
}

TEST(Preiseinheit, WholeUnitsOfTheLineOrTheArticleAndNoneWithoutArticle)
{
    const struct {
        const char* name;
        bool artikel;
        double zeilenPP, artikelPP, erwartet;
    } faelle[] = {
        { "line's price unit", true, 6, 100, 6 },
        { "article's when the line has none", true, 0, 100, 100 },
        { "neither: per unit", true, 0, 0, 0 },
        { "one is per unit", true, 1, 100, 0 },
        { "a fraction counts as the whole unit stored", true, 0, 2.5, 3 },
        { "below one half is per unit", true, 0, 0.4, 0 },
        { "no article: none, whatever the line holds", false, 100, 100, 0 },
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(till::Preiseinheit(f.artikel, f.zeilenPP, f.artikelPP), f.erwartet) << f.name;
}

// In every row betrag plus abzug equals the original amount. For 9.99 at 10 percent, 8.991 becomes
// 8.99 and the deduction is the remaining 1.00. For 0.05 at 50 percent, the amount 0.025 rounds up
// to 0.03 and the deduction is 0.02, so the reduced amount is the rounded value. Discounts of zero
// or below leave the line unchanged.
TEST(MitGesamtRabatt, ReducesALineAndTellsWhatItTookOff)
{
    const struct {
        const char* name;
        double p, rabGes, betrag, abzug;
    } faelle[] = {
        { "ten percent of 9.99", 9.99, 10, 8.99, 1.00 },
        { "a return", -9.99, 10, -8.99, -1.00 },
        { "half a cent rounds away from zero", 0.05, 50, 0.03, 0.02 },
        { "no discount", 9.99, 0, 9.99, 0 },
        { "a negative discount is none", 9.99, -10, 9.99, 0 },
    };
    for (const auto& f : faelle) {
        const till::GesamtRabattAnteil a = till::MitGesamtRabatt(f.p, f.rabGes);
        EXPECT_DOUBLE_EQ(a.betrag, f.betrag) << f.name;
        EXPECT_DOUBLE_EQ(a.abzug, f.abzug) << f.name;
    }
}

// One cash-rounding case: the input amount, the variant number passed as version, and the expected
// result.
struct RundFall {
    const char* name;
    double ein;
    int version;
    double aus;
};

// Under variant 72 the last cent digit decides. A 1 or 2 drops to 0, 3 to 7 become 5, and 8 or 9
// carry to the next ten. So 1.13 becomes 1.15, 1.18 becomes 1.20 and 1.98 becomes 2.00. Signs are
// mirrored, so -0.08 gives -0.10, while -1.96 gives -1.95 because its last digit is 6. Any other
// variant returns the amount as given.
TEST(RundenHolland, FiveCentCashRoundingOfVariant72)
{
    const RundFall faelle[] = {
        { "1.12 down", 1.12, 72, 1.10 },
        { "1.13 up to five", 1.13, 72, 1.15 },
        { "1.17 down to five", 1.17, 72, 1.15 },
        { "1.18 up to twenty", 1.18, 72, 1.20 },
        { "1.98 carries a unit", 1.98, 72, 2.00 },
        { "-0.08 away from zero", -0.08, 72, -0.10 },
        { "0.01 to nothing", 0.01, 72, 0.00 },
        { "0.02 to nothing", 0.02, 72, 0.00 },
        { "0.03 to five cents", 0.03, 72, 0.05 },
        { "-1.18 to -1.20", -1.18, 72, -1.20 },
        { "five cents stay", 1.15, 72, 1.15 },
        { "ten cents stay", 1.10, 72, 1.10 },
        { "whole amount stays", 2, 72, 2 },
        { "0.95 stays", 0.95, 72, 0.95 },
        { "1.99 carries a unit", 1.99, 72, 2.00 },
        { "fraction rounding up to a unit", 1.999, 72, 2.00 },
        { "-1.96 to -1.95: a last cent digit 6 rounds to 5", -1.96, 72, -1.95 },
        { "other variant unchanged", 1.12, 0, 1.12 },
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(till::RundenHolland(f.ein, f.version), f.aus) << f.name;
}

// A NaN amount must produce exactly one warning box, captioned "Kasse", and come back still NaN
// instead of being rounded.
TEST(RundenHolland, AnAmountThatIsNoNumberIsReportedAndReturnedUnrounded)
{
    // Records each message box that the code under test shows, so the test can inspect its caption
    // and text afterwards.
    vdsys::ScriptedMessageService boxes;
    vdsys::ScopedMessageService s(boxes);
    // Announces the single warning this call is meant to raise.
    boxes.expectWarning();
    EXPECT_TRUE(std::isnan(till::RundenHolland(std::nan(""), 72)));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Kasse");
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Fehler bei Rundung: "));
}

// ---------------------------------------------------------------- price lists

class FindPrice : public PreisFixture { };

// Article P1 has prices in lists 2, 3 and b, and P0 has none. The expectations show that list and
// article are upper-cased before lookup. An unknown list falls back to the lowest list price,
// 2.50. Under variant 56 that fallback still writes the price but returns false. Without any price
// row, the typed VK of 5.55 stays and the result is false.
TEST_F(FindPrice, ListRowLowestListOrTypedPrice)
{
    Artikel("P1", "Preisartikel");
    Preis("P1", "2", 2.50);
    Preis("P1", "3", 3.00);
    Preis("P1", "b", 4.44);
    Artikel("P0", "ohne Preis");
    struct Fall {
        const char* name;
        int version;
        const char* arnr;
        const char* pli;
        bool ergebnis;
        double vk;
    };
    const Fall faelle[] = {
        { "row of the list", 0, "P1", "3", true, 3.00 },
        { "list and article upper-cased", 0, "p1", "B", true, 4.44 },
        { "missing list takes the lowest list", 0, "P1", "7", true, 2.50 },
        { "variant 56: lowest list but false", 56, "P1", "7", false, 2.50 },
        { "no price row keeps the typed price", 0, "P0", "1", false, 5.55 },
        { "unknown article keeps the typed price", 0, "NIX", "1", false, 5.55 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The variant is set before Neu() so that each case prices with its own version.
        e.version = f.version;
        Neu();
        KassZeile z;
        // The typed price is preset so that cases finding no price can show that VK was left
        // untouched.
        z.VK = 5.55;
        EXPECT_EQ(preis->FindPrice(z, f.arnr, f.pli), f.ergebnis) << f.name;
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.name;
    }
}

// ---------------------------------------------------------------- settings

class PreisSettings : public PreisFixture { };

// The settings come from the till's settings record and the run-time state alone: no main
// window exists, and none is needed to price a line.
TEST_F(PreisSettings, ComeFromKvardatAndTheRunTimeStateWithoutAMainWindow)
{
    // Confirms that no main window exists, so every setting below must come from the table and the
    // state passed in.
    ASSERT_EQ(core::fokbhau(), nullptr);
    ASSERT_TRUE(core::OeffneTabellen({ &dm->tabVardat }, true));
    core::Kvardat kv(dm->tabVardat);
    kv.SatzSichern();
    dm->tabVardat.edit();
    // The list is stored with a leading blank, and the read value is checked as "3", so Lesen
    // trims it.
    kv.setzPLI(" 3");
    kv.setzGSCHGRU("GS");
    kv.setzSEARCHFIELD("N");
    kv.setzMINBESTOK(true);
    dm->tabVardat.post();
    Artikel("P1", "Preisartikel");
    Preis("P1", "2", 2.50);
    Preis("P1", "3", 3.00);

    // Only the flags set here should come back true. wg is never set and is expected to be false.
    core::Laufzeitzustand zustand;
    zustand.VAR_GUTVW = true;
    zustand.VAR_BESTAND = true;
    const auto gelesen = till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, &zustand);
    EXPECT_EQ(gelesen.pli, "3");
    EXPECT_EQ(gelesen.gschgru, "GS");
    EXPECT_EQ(gelesen.searchfield, "N");
    EXPECT_TRUE(gelesen.minbestok);
    EXPECT_FALSE(gelesen.wg);
    EXPECT_TRUE(gelesen.gutvw);
    EXPECT_TRUE(gelesen.bestand);

    // The pricing object gets its tables, the settings just read and the test clock. An empty
    // receipt state then yields the settings' list "3", and in that list P1 costs 3.00.
    till::Preisfindung regel(till::PreisTabellen::AusModul(*dm), gelesen, uhr);
    const QString liste = regel.KundenPreisliste(till::BelegZustand {});
    EXPECT_EQ(liste, "3");
    KassZeile z;
    EXPECT_TRUE(regel.FindPrice(z, "P1", liste));
    EXPECT_DOUBLE_EQ(z.VK, 3.00);

    // With a null state the two run-time flags read as false, but the table-based settings such as
    // the list are still read.
    const auto ohneZustand = till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, nullptr);
    EXPECT_FALSE(ohneZustand.gutvw);
    EXPECT_FALSE(ohneZustand.bestand);
    EXPECT_EQ(ohneZustand.pli, "3");
    core::OeffneTabellen({ &dm->tabVardat }, false);
}

// ---------------------------------------------------------------- quantity scales

class ArtStaffel : public PreisFixture { };

// Base price 10.00. The Z row adds 20 percent up to quantity 3, so 1 and 3 give 12.00 and 4
// matches no row. Discounts apply from their quantity: 10 gives 9.50, 20 gives 9.00, and from 50 a
// fixed 7.00 applies. For customer L2 (list 2), 5 gives 5.00. At 10 the every-list row wins
// because its quantity is higher. A return of -1 prices like 1. With pruef set the result is still
// true but VK stays 10.00.
TEST_F(ArtStaffel, SurchargesUpToTheirQuantityDiscountsAndScalePricesFromTheirQuantity)
{
    Artikel("ST", "Staffelartikel");
    Staffel("ST", "Z", 3, "1", 20, 0); // +20 % up to 3
    Staffel("ST", "", 10, "APL", 5, 0); // -5 % from 10, every list
    Staffel("ST", "", 20, "1", 10, 0); // -10 % from 20
    Staffel("ST", "", 50, "1", 0, 7.00); // 7.00 from 50
    Staffel("ST", "", 5, "2", 50, 0); // list 2 only: -50 % from 5
    Artikel("SJ", "rabattfrei", Art { .rabjn = "J" });
    Staffel("SJ", "", 1, "1", 10, 0);
    Kunde(900, "L2", "2");
    struct Fall {
        const char* name;
        const char* arnr;
        const char* kunde;
        double menge;
        bool pruef;
        bool ergebnis;
        double vk;
    };
    const Fall faelle[] = {
        { "surcharge below its quantity", "ST", "", 1, false, true, 12.00 },
        { "surcharge at its quantity", "ST", "", 3, false, true, 12.00 },
        { "between the scales", "ST", "", 4, false, false, 10.00 },
        { "just below the discount", "ST", "", 9.999, false, false, 10.00 },
        { "discount at its quantity", "ST", "", 10, false, true, 9.50 },
        { "higher discount at its quantity", "ST", "", 20, false, true, 9.00 },
        { "scale price beyond the discounts", "ST", "", 50, false, true, 7.00 },
        { "scale price far beyond", "ST", "", 500, false, true, 7.00 },
        { "customer list takes its own rows", "ST", "L2", 5, false, true, 5.00 },
        { "highest quantity wins whatever the row order", "ST", "L2", 10, false, true, 9.50 },
        { "return of one piece is priced like a sale of one", "ST", "", -1, false, true, 12.00 },
        { "check only writes nothing", "ST", "", 20, true, true, 10.00 },
        { "RABJN J has no scales", "SJ", "", 5, false, false, 10.00 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        KassZeile z;
        z.ISBN = f.arnr;
        z.VK = 10.00;
        z.MENGE = f.menge;
        till::BelegZustand b;
        b.kunde = f.kunde;
        EXPECT_EQ(preis->ArtStaffel(z, b, f.arnr, f.pruef, f.menge), f.ergebnis) << f.name;
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.name;
    }
    // ArtStaffel must close the scale table before returning.
    EXPECT_FALSE(dm->AStTable.active()) << "the scale table is closed again";
}

// ---------------------------------------------------------------- promotions

class ArtAktion : public PreisFixture { };

// Start and end dates are inclusive, and an empty date leaves that side open. A BVK of 0 sets the
// price to 0, and a promotion discount goes into RABATT. The quantity limit applies from its own
// value. Customers 910 and 911 are in groups A and B. A group-B promotion skips GA, applies to GB
// and also applies when there is no customer.
TEST_F(ArtAktion, PromotionsByDateCustomerGroupAndQuantity)
{
    const QDate h = Heute();
    Kunde(910, "GA", "1", 0, "A");
    Kunde(911, "GB", "1", 0, "B");
    struct Fall {
        const char* name;
        Akt aktion;
        const char* kunde;
        double menge;
        double vk, rabatt;
    };
    const Fall faelle[] = {
        { "within its dates", { h.addDays(-3), h.addDays(3), "", 0, 0, 8.00 }, "", 1, 8.00, 0 },
        { "starting tomorrow", { h.addDays(1), h.addDays(9), "", 0, 0, 8.00 }, "", 1, 10.00, 0 },
        { "starting today", { h, h.addDays(9), "", 0, 0, 8.00 }, "", 1, 8.00, 0 },
        { "ending today", { h.addDays(-9), h, "", 0, 0, 8.00 }, "", 1, 8.00, 0 },
        { "ended yesterday", { h.addDays(-9), h.addDays(-1), "", 0, 0, 8.00 }, "", 1, 10.00, 0 },
        { "without an end", { h.addDays(-9), QDate(), "", 0, 0, 8.00 }, "", 1, 8.00, 0 },
        { "without any date", { QDate(), QDate(), "", 0, 0, 8.00 }, "", 1, 8.00, 0 },
        { "BVK 0 makes the line free", { h, h, "", 0, 0, 0 }, "", 1, 0, 0 },
        { "its discount", { h, h, "", 0, 15, 9.00 }, "", 1, 9.00, 15 },
        { "below its quantity", { h, h, "", 5, 0, 8.00 }, "", 4, 10.00, 0 },
        { "at its quantity", { h, h, "", 5, 0, 8.00 }, "", 5, 8.00, 0 },
        { "other customer group", { h, h, "B", 0, 0, 8.00 }, "GA", 1, 10.00, 0 },
        { "the customer's group", { h, h, "B", 0, 0, 8.00 }, "GB", 1, 8.00, 0 },
        { "group without a customer", { h, h, "B", 0, 0, 8.00 }, "", 1, 8.00, 0 },
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case gets a fresh article number, so promotions stored by earlier cases cannot
        // match this line.
        const QString arnr = QStringLiteral("AK%1").arg(++n);
        Artikel(arnr, f.name);
        Aktion(arnr, f.aktion);
        KassZeile z;
        z.ISBN = arnr;
        z.VK = 10.00;
        z.MENGE = f.menge;
        till::BelegZustand b;
        b.kunde = f.kunde;
        preis->ArtAktion(z, b);
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.name;
        EXPECT_DOUBLE_EQ(z.RABATT, f.rabatt) << f.name;
    }
}

// Both promotions cover 15 May, and the row stored later gives 7.00. On 25 May only the first
// applies, giving 8.00. On 1 June neither applies and the typed 10.00 stays. The date comes from
// the test clock set on each pass.
TEST_F(ArtAktion, TheLastApplyingRowWinsAndTheClockDecides)
{
    Artikel("AKL", "zwei Aktionen");
    Aktion("AKL", { QDate(2024, 5, 1), QDate(2024, 5, 31), "", 0, 0, 8.00 });
    Aktion("AKL", { QDate(2024, 5, 10), QDate(2024, 5, 20), "", 0, 0, 7.00 });
    struct Fall {
        QDate heute;
        double vk;
    };
    for (const Fall f : { Fall { QDate(2024, 5, 15), 7.00 }, Fall { QDate(2024, 5, 25), 8.00 },
             Fall { QDate(2024, 6, 1), 10.00 } }) {
        uhr.setNow(QDateTime(f.heute, QTime(12, 0)));
        KassZeile z;
        z.ISBN = "AKL";
        z.VK = 10.00;
        z.MENGE = 1;
        preis->ArtAktion(z, {});
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.heute.toString().toStdString();
    }
}

// ---------------------------------------------------------------- customer special prices

class KuSondPreis : public PreisFixture { };

// Each case stores its rows for customer 501 and its own article, which also has 3.33 in list 3.
// Expectations: the highest reached quantity wins, and a later valid-from date wins at equal
// quantity. An unreached lot size warns and leaves the price, but quantity 0 stays silent. A row
// without a price takes its list's price. A row discount is capped by MAXRAB and cleared by RABJN
// J or by the gs entry.
TEST_F(KuSondPreis, RowsByQuantityDateLotSizeListAndDiscount)
{
    const QDate h = Heute();
    struct Fall {
        const char* name;
        bool kusvkjn;
        Art art;
        std::vector<KuP> zeilen;
        const char* eingabe;
        double menge;
        double vk, rabatt;
        const char* warnung;
    };
    const Fall faelle[] = {
        { "switched off", false, {}, { { 0, {}, 0, 8.00 } }, "", 1, 10.00, 0, nullptr },
        { "its price", true, {}, { { 0, {}, 0, 8.00 } }, "", 1, 8.00, 0, nullptr },
        { "below the second quantity", true, {}, { { 0, {}, 0, 8.00 }, { 10, {}, 0, 7.00 } }, "", 9, 8.00, 0,
            nullptr },
        { "at the second quantity", true, {}, { { 0, {}, 0, 8.00 }, { 10, {}, 0, 7.00 } }, "", 10, 7.00, 0,
            nullptr },
        { "below its only quantity", true, {}, { { 10, {}, 0, 7.00 } }, "", 9, 10.00, 0, nullptr },
        { "valid from today", true, {}, { { 0, h, 0, 8.00 } }, "", 1, 8.00, 0, nullptr },
        { "valid only from tomorrow", true, {}, { { 0, h.addDays(1), 0, 8.00 } }, "", 1, 10.00, 0, nullptr },
        { "newer row of the same quantity", true, {},
            { { 0, h.addDays(-9), 0, 8.00 }, { 0, h.addDays(-1), 0, 7.50 } }, "", 1, 7.50, 0, nullptr },
        { "lot size not reached warns", true, {}, { { 0, {}, 10, 6.00 } }, "", 5, 10.00, 0,
            "ACHTUNG|Mindestmenge (=Losgröße) von 10 Einheiten unterschritten!" },
        { "lot size reached", true, {}, { { 0, {}, 10, 6.00 } }, "", 10, 6.00, 0, nullptr },
        { "lot size with quantity 0 is silent", true, {}, { { 0, {}, 10, 6.00 } }, "", 0, 10.00, 0, nullptr },
        { "price of its list", true, {}, { { 0, {}, 0, 0, "3" } }, "", 1, 3.33, 0, nullptr },
        { "its discount", true, {}, { { 0, {}, 0, 0, {}, 12 } }, "", 1, 10.00, 12, nullptr },
        { "discount cut to MAXRAB", true, Art { .maxrab = 5 }, { { 0, {}, 0, 0, {}, 12 } }, "", 1, 10.00, 5,
            nullptr },
        { "RABJN J clears the discount", true, Art { .rabjn = "J" }, { { 0, {}, 0, 0, {}, 12 } }, "", 1,
            10.00, 0, nullptr },
        { "voucher group entry clears it", true, {}, { { 0, {}, 0, 0, {}, 12 } }, "gs", 1, 10.00, 0,
            nullptr },
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString arnr = QStringLiteral("KP%1").arg(++n);
        Artikel(arnr, f.name, f.art);
        Preis(arnr, "3", 3.33);
        for (const KuP& k : f.zeilen)
            KuPreis(501, arnr, k);
        // The switch is set before Neu() so that each case is priced with its own setting.
        e.kusvkjn = f.kusvkjn;
        Neu();
        KassZeile z;
        z.ISBN = arnr;
        z.VK = 10.00;
        // The discount is preset to 3 so that cases whose rows carry no discount can show it was
        // left alone.
        z.RABATT = 3;
        z.MENGE = f.menge;
        if (f.warnung)
            boxes.expectWarning();
        // Only boxes shown after this point belong to the current case, because earlier warnings
        // stay in the recorded list.
        const int vorher = int(boxes.shown().size());
        preis->GibKuSondPreis(z, f.eingabe, 501, arnr, f.menge);
        EXPECT_DOUBLE_EQ(z.VK, f.vk) << f.name;
        // Rows carrying a discount check the resulting RABATT, including the cleared and capped
        // cases. All others must keep the preset 3.
        if (f.zeilen[0].rabatt != 0)
            EXPECT_DOUBLE_EQ(z.RABATT, f.rabatt) << f.name;
        else
            EXPECT_DOUBLE_EQ(z.RABATT, 3) << f.name;
        const QStringList neu = Boxen().mid(vorher);
        EXPECT_EQ(neu, f.warnung ? QStringList { QString::fromUtf8(f.warnung) } : QStringList()) << f.name;
    }
    // GibKuSondPreis must close the customer-price table again.
    EXPECT_FALSE(dm->KuPreisTable.active()) << "the customer-price table is closed again";
}

// ---------------------------------------------------------------- line amount and receipt total

class Betraege : public PreisFixture {
protected:
    // Receipt lines kept in a DBF file in the test directory. The fields match those the line and
    // total methods read.
    std::unique_ptr<xb::Table> kasse;
    void SetUp() override
    {
        PreisFixture::SetUp();
        const QString datei = dir.file("kasse.dbf");
        xb::Table::createTable(datei,
            { xb::field("ISBN", 'C', 30), xb::field("GRU", 'C', 4), xb::field("MENGE", 'N', 12, 3),
                xb::field("VK", 'N', 12, 2), xb::field("RABATT", 'N', 6, 2), xb::field("PP", 'N', 12, 2) });
        kasse = std::make_unique<xb::Table>();
        kasse->setDatabaseName(dir.path() + "/");
        kasse->setTableName("kasse.dbf");
        kasse->open();
    }
    // The receipt table is closed before the fixture's own teardown runs.
    void TearDown() override
    {
        kasse->close();
        PreisFixture::TearDown();
    }
    // Appends and posts one receipt row. Discount and price unit default to 0.
    void Pos(
        const QString& isbn, const QString& gru, double menge, double vk, double rabatt = 0, double pp = 0)
    {
        kasse->append();
        kasse->setString("ISBN", isbn);
        kasse->setString("GRU", gru);
        kasse->setNumber("MENGE", menge);
        kasse->setNumber("VK", vk);
        kasse->setNumber("RABATT", rabatt);
        kasse->setNumber("PP", pp);
        kasse->post();
    }
};

// The in-memory line and the stored row must price alike. Article PP100 gives 250 at 4.99 as
// 12.475, which becomes 12.48. The line's 6 overrides the article's 100, so 12/6*3.00 = 6.00. For
// OB, a goods group, the line's 6 is ignored, giving 12*3.00 = 36.00.
TEST_F(Betraege, PriceUnitComesFromTheLineOrTheArticle)
{
    Artikel("PP100", "je hundert", Art { .pp = 100 });
    Artikel("PP0", "je Stück");
    struct Fall {
        const char* name;
        const char* isbn;
        double linePP, menge, vk, erwartet;
    };
    const Fall faelle[] = {
        { "article's price unit", "PP100", 0, 250, 4.99, 12.48 },
        { "line's price unit before the article's", "PP100", 6, 12, 3.00, 6.00 },
        { "article without price unit", "PP0", 0, 3, 2.00, 6.00 },
        { "goods-group line ignores a price unit", "OB", 6, 12, 3.00, 36.00 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        KassZeile z;
        z.ISBN = f.isbn;
        z.PP = f.linePP;
        EXPECT_DOUBLE_EQ(preis->PosPreis(z, 0, f.vk, f.menge), f.erwartet) << f.name;
        // The same values are also stored as a receipt row, so that PosPreisZeile is checked
        // against PosPreis on identical input.
        Pos(f.isbn, "", f.menge, f.vk, 0, f.linePP);
        EXPECT_DOUBLE_EQ(preis->PosPreisZeile(*kasse, 0, f.vk, f.menge), f.erwartet) << f.name << " (row)";
    }
}

// Price units of 0 and 0.5 leave 12 at 3.00 as 36.00. A unit of 1 also gives 36.00, and a unit of
// 6 gives 12/6*3.00 = 6.00.
TEST_F(Betraege, TurnoverRowsDivideOnlyByAPriceUnitOfAtLeastOne)
{
    const QString datei = dir.file("umsatz.dbf");
    xb::Table::createTable(datei, { xb::field("ANR", 'C', 20), xb::field("PP", 'N', 12, 2) });
    xb::Table u;
    u.setDatabaseName(dir.path() + "/");
    u.setTableName("umsatz.dbf");
    u.open();
    for (const double pp : { 0.0, 0.5, 1.0, 6.0 }) {
        u.append();
        u.setNumber("PP", pp);
        u.post();
        EXPECT_DOUBLE_EQ(
            preis->UmsatzPosPreis(u, 0, 3.00, 12), pp >= 1 ? core::RundeBetrag(12 / pp * 3.00) : 36.00)
            << pp;
    }
    u.close();
}

// The rows counted are 9.99, RN 2*1.01 = 2.02 and the return -2.02. The rows with quantity 0 or
// price 0 are left out. A 10 percent discount turns 9.99 into 8.99 and 2.02 into 1.82 (from
// 1.818), and the deductions are summed into nRabBetr. Under variant 72 only the rounding lines,
// 9.99 - 2.02 = 7.97, are summed and then rounded to 7.95. Rounding each line first would give
// 8.00.
TEST_F(Betraege, ReceiptTotalWithOverallDiscountAndCashRoundingSum)
{
    Gruppe("RN", "ohne Rundung", 0, "2", "N");
    Artikel("T1", "Artikel eins");
    Pos("T1", "OB", 1, 9.99);
    Pos("T1", "OB", 0, 5.00); // not counted: quantity 0
    Pos("", "", 1, 0); // not counted: price 0
    Pos("T1", "RN", 2, 1.01); // goods group outside the cash rounding
    Pos("T1", "OB", -1, 2.02); // a return
    struct Fall {
        const char* name;
        int version;
        double rabGes, total, rabBetr, rmSumme;
    };
    const Fall faelle[] = {
        { "without overall discount", 0, 0, 9.99 + 2.02 - 2.02, 0, 0 },
        { "overall discount 10 percent", 0, 10, 8.99 + 1.82 - 1.82, 1.00 + 0.20 - 0.20, 0 },
        { "variant 72 sums the rounding lines", 72, 0, 9.99, 0, 7.95 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        e.version = f.version;
        Neu();
        // The cursor is placed on row 2 so that the test can check that GesamtBetrag restores it
        // after walking the rows.
        kasse->goTo(2);
        till::BelegZustand b;
        b.nRabGes = f.rabGes;
        EXPECT_NEAR(preis->GesamtBetrag(*kasse, b), f.total, 1e-9) << f.name;
        EXPECT_NEAR(b.nRabBetr, f.rabBetr, 1e-9) << f.name;
        EXPECT_NEAR(b.nRMSumme, f.rmSumme, 1e-9) << f.name;
        EXPECT_EQ(kasse->recNo(), 2u) << f.name << ": the current row is kept";
    }
}

} // namespace
