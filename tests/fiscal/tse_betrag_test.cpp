// Rounding and amount texts of the TSE transactions.
#include "fiscal/tse_betrag.h"

#include <gtest/gtest.h>

using namespace fiscal;

namespace {

// From the cases: with waehrung set, only three decimals are read (1.2349 gives 1.23); without it,
// all digits count (1.2349 gives 1.24).
struct RundFall {
    const char* name;
    double ein;
    bool waehrung;
    double aus;
};

// Makes gtest print the case name instead of a byte dump of the struct.
void PrintTo(const RundFall& c, std::ostream* os)
{
    *os << c.name;
}

class Runden2NKTest : public ::testing::TestWithParam<RundFall> { };

TEST_P(Runden2NKTest, RundetUeberDenDezimaltext)
{
    const RundFall& f = GetParam();
    EXPECT_DOUBLE_EQ(Runden2NK(f.ein, f.waehrung), f.aus);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Runden2NKTest,
    ::testing::Values(RundFall { "DreiNachkommaFuenfAufgerundet", 2.675, true, 2.68 },
        RundFall { "BinaerUnterHalbDennochAuf", 1.005, true, 1.01 },
        RundFall { "NegativWieBetrag", -2.675, true, -2.68 }, RundFall { "GanzeZahl", 12, true, 12 },
        RundFall { "ZweiStellenUnveraendert", 11.9, true, 11.9 },
        RundFall { "DritteStelleAb", 1.234, true, 1.23 },
        RundFall { "NurDreiStellenGelesen", 1.2349, true, 1.23 },
        RundFall { "AlleStellenOhneWaehrung", 1.2349, false, 1.24 },
        RundFall { "FuenfHinterDerZweitenWirdSechs", 0.125, true, 0.13 },
        RundFall { "SummeMitBinaerrest", 0.1 + 0.2, true, 0.3 }, RundFall { "Null", 0, true, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

struct TextFall {
    const char* name;
    double wert;
    const char* text;
};

void PrintTo(const TextFall& c, std::ostream* os)
{
    *os << c.name;
}

class BetragTextTest : public ::testing::TestWithParam<TextFall> { };

TEST_P(BetragTextTest, ZweiNachkommastellenMitPunkt)
{
    EXPECT_EQ(BetragText(GetParam().wert).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Faelle, BetragTextTest,
    ::testing::Values(TextFall { "Einfach", 11.9, "11.90" }, TextFall { "Negativ", -5, "-5.00" },
        TextFall { "HalbAufgerundet", 2.675, "2.68" }, TextFall { "NullOhneVorzeichen", -0.001, "0.00" },
        TextFall { "Gross", 123456.78, "123456.78" },
        TextFall { "SehrGrossBleibtFest", 12345678.9, "12345678.90" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummeDerListe, LiestJedesAmountDerListe)
{
    const QString liste = QStringLiteral("{\"vat_rate\": \"NORMAL\",\"amount\": \"7.00\"},{\"vat_rate\": "
                                         "\"REDUCED_1\",\"amount\": \"-3.25\"}");
    // Adds every amount in the list: 7.00 plus -3.25 gives 3.75.
    EXPECT_DOUBLE_EQ(SummeDerListe(liste), 3.75);
    EXPECT_DOUBLE_EQ(SummeDerListe(QString()), 0);
    // An amount that cannot be read, here "x", counts as 0.
    EXPECT_DOUBLE_EQ(GibTransSumAmount(QStringLiteral("{\"payment_type\": \"CASH\",\"amount\": \"x\"")), 0);
}

} // namespace
