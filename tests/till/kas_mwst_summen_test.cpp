// The VAT accumulator: gross per VAT code or rate in whole cents, slots in the order their
// keys first come, a limit of slots, and the VAT a slot's gross contains.
#include "till/regeln/kas_mwst_summen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using till::MwstSummen;
using S = MwstSummen::Schluessel;

// Tests MwstSummen and MwstAusBrutto. MwstSummen gathers lines' gross in cents into slots keyed by
// trimmed VAT code or by rate, up to a slot limit, and MwstAusBrutto gives the VAT a gross
// contains. Zeile feeds one line and returns its slot or null. A line that gets null adds its
// gross to Rest, while Summe counts every line. Each slot keeps its first line's rate and splits
// its gross into two columns, and Steuer computes the VAT from the slot's summed gross rather than
// per line.
struct Zeile {
    const char* kz;
    double satz;
    std::int64_t brutto;
    // Column 0 is compared with the expected bar amount and column 1 with karte; a line defaults
    // to column 0.
    int spalte = 0;
};

struct Platz {
    const char* kz;
    double satz;
    std::int64_t brutto, steuer, bar, karte;
};

struct Fall {
    const char* name;
    S schluessel;
    int plaetze;
    std::vector<Zeile> zeilen;
    std::vector<Platz> erwartet;
    // Gross of the lines that got no slot, either because they have no code or because the limit
    // was reached.
    std::int64_t rest;
};

TEST(MwstSummen, SlotsByCodeOrRateUpToTheLimit)
{
    // Traced for limit 2: "2" and "1" fill both slots, and "3" finds none, so its 500 goes to the
    // rest. "2" −200 still nets into its slot (1198 − 200 = 998, VAT 998 × 19 / 119 ≈ 159,3 →
    // 159). The blank line adds 100, giving a rest of 600.
    const Fall faelle[] = {
        { "two codes in the order they first come", S::Kennzeichen, 9,
            { { "2", 19, 1198 }, { "1", 7, 414 }, { "2", 19, 500 } },
            { { "2", 19, 1698, 271, 1698, 0 }, { "1", 7, 414, 27, 414, 0 } }, 0 },
        { "the code is trimmed and compared exactly", S::Kennzeichen, 9,
            { { " 2 ", 19, 100 }, { "2", 19, 100 }, { "a", 7, 100 }, { "A", 7, 100 } },
            { { "2", 19, 200, 32, 200, 0 }, { "a", 7, 100, 7, 100, 0 }, { "A", 7, 100, 7, 100, 0 } }, 0 },
        { "the first line's rate is the slot's", S::Kennzeichen, 9, { { "2", 16, 1160 }, { "2", 19, 1190 } },
            { { "2", 16, 2350, 324, 2350, 0 } }, 0 },
        { "a line without a code takes no slot", S::Kennzeichen, 9,
            { { "", 0, 500 }, { "  ", 0, 100 }, { "2", 19, 1190 } }, { { "2", 19, 1190, 190, 1190, 0 } },
            600 },
        { "the limit reached: a new code adds to no slot, the slots' codes still add", S::Kennzeichen, 2,
            { { "2", 19, 1198 }, { "1", 7, 414 }, { "3", 0, 500 }, { "2", 19, -200 }, { "", 0, 100 } },
            { { "2", 19, 998, 159, 998, 0 }, { "1", 7, 414, 27, 414, 0 } }, 600 },
        { "a return nets out and its slot stays in place", S::Kennzeichen, 9,
            { { "1", 7, 460 }, { "2", 19, 1999 }, { "1", 7, -460 } },
            { { "1", 7, 0, 0, 0, 0 }, { "2", 19, 1999, 319, 1999, 0 } }, 0 },
        { "a receipt of returns only has negative gross and VAT", S::Kennzeichen, 9,
            { { "2", 19, -1999 }, { "2", 19, -1 } }, { { "2", 19, -2000, -319, -2000, 0 } }, 0 },
        { "VAT rounds half a cent away from zero", S::Kennzeichen, 9,
            { { "A", 20, 3 }, { "B", 20, -3 }, { "C", 7, 7 } },
            { { "A", 20, 3, 1, 3, 0 }, { "B", 20, -3, -1, -3, 0 }, { "C", 7, 7, 0, 7, 0 } }, 0 },
        { "VAT of the slot's sum, not the sum of each line's rounded VAT", S::Kennzeichen, 9,
            { { "1", 7, 7 }, { "1", 7, 7 }, { "1", 7, 7 } }, { { "1", 7, 21, 1, 21, 0 } }, 0 },
        { "by rate: codes of one rate are one slot, a line without a code too", S::Satz, 5,
            { { "2", 19, 1000 }, { "", 0, 300 }, { "9", 19, 190 }, { "1", 7, 107 } },
            { { "2", 19, 1190, 190, 1190, 0 }, { "", 0, 300, 0, 300, 0 }, { "1", 7, 107, 7, 107, 0 } }, 0 },
        { "by rate: a sixth rate adds to none", S::Satz, 5,
            { { "", 19, 100 }, { "", 7, 100 }, { "", 0, 100 }, { "", 16, 100 }, { "", 5, 100 },
                { "", 10, 100 }, { "", 7, 100 } },
            { { "", 19, 100, 16, 100, 0 }, { "", 7, 200, 13, 200, 0 }, { "", 0, 100, 0, 100, 0 },
                { "", 16, 100, 14, 100, 0 }, { "", 5, 100, 5, 100, 0 } },
            100 },
        { "columns: cash and card of one slot, in the order the rate first came in either", S::Satz, 5,
            { { "", 7, 214, 1 }, { "", 19, 1190, 0 }, { "", 7, 107, 0 }, { "", 19, -119, 1 } },
            { { "", 7, 321, 21, 107, 214 }, { "", 19, 1071, 171, 1190, -119 } }, 0 },
    };
    for (const Fall& f : faelle) {
        MwstSummen s(f.schluessel, f.plaetze);
        std::int64_t summe = 0, ohnePlatz = 0;
        for (const Zeile& z : f.zeilen) {
            // The slot returned is the line's own; a line without one is in the rest.
            const till::MwstSumme* p = s.Zeile(QString::fromUtf8(z.kz), z.satz, z.brutto, z.spalte);
            if (!p) {
                ohnePlatz += z.brutto;
            } else {
                // Under the rate key a slot keeps its first line's code ("9" lands in slot "2"),
                // so only the rate is compared; under the code key the slot's code is the trimmed
                // line code.
                EXPECT_TRUE(
                    f.schluessel == S::Satz ? p->satz == z.satz : p->kz == QString::fromUtf8(z.kz).trimmed())
                    << f.name;
            }
            summe += z.brutto;
        }
        // ASSERT stops the test when the slot count differs, since the loop below indexes both
        // lists with the same i.
        ASSERT_EQ(s.Plaetze().size(), f.erwartet.size()) << f.name;
        for (std::size_t i = 0; i < f.erwartet.size(); ++i) {
            const till::MwstSumme& p = s.Plaetze()[i];
            const Platz& e = f.erwartet[i];
            EXPECT_EQ(p.kz, QString::fromUtf8(e.kz)) << f.name << ", slot " << i;
            EXPECT_EQ(p.satz, e.satz) << f.name << ", slot " << i;
            EXPECT_EQ(p.brutto, e.brutto) << f.name << ", slot " << i;
            EXPECT_EQ(p.Steuer(), e.steuer) << f.name << ", slot " << i;
            EXPECT_EQ(p.spalten[0], e.bar) << f.name << ", slot " << i;
            EXPECT_EQ(p.spalten[1], e.karte) << f.name << ", slot " << i;
        }
        EXPECT_EQ(s.Rest(), f.rest) << f.name;
        // Rest is checked both against the case and against the lines Zeile returned null for, and
        // Summe against all lines, rest included.
        EXPECT_EQ(s.Rest(), ohnePlatz) << f.name;
        EXPECT_EQ(s.Summe(), summe) << f.name;
    }
}

TEST(MwstSummen, TheVatAGrossContains)
{
    const struct {
        const char* name;
        std::int64_t brutto;
        double satz;
        std::int64_t steuer;
    } faelle[] = {
        { "19 % of 10,00", 1000, 19, 160 },
        { "7 % of 10,70", 1070, 7, 70 },
        { "0 %", 1000, 0, 0 },
        { "a negative gross", -1000, 19, -160 },
        { "half a cent rounds up", 3, 20, 1 },
        { "below half a cent rounds down", 2, 20, 0 },
        { "a large gross keeps its cents", 123456789, 19, 19711588 },
    };
    // Traced: 1070 at 7 % is 1070 × 7 / 107 = 70. 3 at 20 % is 3 × 20 / 120 = 0,5 cent, rounded
    // away from zero to 1, while 2 gives 0,33 and rounds to 0.
    for (const auto& f : faelle)
        EXPECT_EQ(till::MwstAusBrutto(f.brutto, f.satz), f.steuer) << f.name;
}

} // namespace
