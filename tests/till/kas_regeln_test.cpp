// The till screen's rules without a window: running total, TOTAL routing, closing, recovery
// plan and the text helpers.
#include "till/regeln/kas_regeln.h"

#include <gtest/gtest.h>

using namespace till;

namespace {

// One case for the running total: each price goes through AddiereZeile in order, under the overall
// discount rabGes and the inkrementell flag, and the resulting total, line count and discount
// amount are then compared.
struct ZeilenFall {
    const char* name;
    std::vector<double> preise;
    double rabGes;
    bool inkrementell;
    double total;
    int anzahl;
    double rabBetr;
};

// gtest uses this overload to print a parameter. Printing only the case name keeps failure output
// short; otherwise the struct would be dumped as raw bytes.
void PrintTo(const ZeilenFall& c, std::ostream* os)
{
    *os << c.name;
}

class Summen : public ::testing::TestWithParam<ZeilenFall> { };

TEST_P(Summen, AddsLinesUnderTheOverallDiscount)
{
    const ZeilenFall& f = GetParam();
    // A default Summe is the empty receipt. Every case starts from it and adds only its own
    // prices.
    Summe s;
    for (double p : f.preise)
        AddiereZeile(s, p, f.rabGes, f.inkrementell);
    // The tolerance is needed because sums such as 1.99 + 3.01 are not exactly 5.00 in double.
    EXPECT_NEAR(s.total, f.total, 1e-9);
    EXPECT_EQ(s.anzahl, f.anzahl);
    EXPECT_NEAR(s.rabBetr, f.rabBetr, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Kasse, Summen,
    ::testing::Values(ZeilenFall { "TwoLines", { 1.99, 3.01 }, 0, false, 5.00, 2, 0 },
        ZeilenFall { "TenPercentOf999", { 9.99 }, 10, false, 8.99, 1, 1.00 },
        ZeilenFall { "NegativeLineLowersCount", { 5.00, -2.00 }, 0, false, 3.00, 0, 0 },
        ZeilenFall { "ZeroLineCountsDownWhenAllAreSummed", { 5.00, 0 }, 0, false, 5.00, 0, 0 },
        ZeilenFall { "ZeroLineLeavesCountWhenAdded", { 5.00, 0 }, 0, true, 5.00, 1, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KasseZeilen, ALineCountsWithQuantityAndPrice)
{
    // A line counts only when both of its arguments are nonzero; a zero in either place excludes
    // it.
    EXPECT_TRUE(ZaehltMit(1, 2));
    EXPECT_FALSE(ZaehltMit(0, 2));
    EXPECT_FALSE(ZaehltMit(1, 0));
}

TEST(KasseTotal, RoutesByTheSignOfTheTotal)
{
    // Only the sign decides the route. One cent either way already leads to payment or refund, and
    // exactly zero goes straight through.
    EXPECT_EQ(WegDesTotals(0.01), TotalWeg::Zahlung);
    EXPECT_EQ(WegDesTotals(-0.01), TotalWeg::Rueckzahlung);
    EXPECT_EQ(WegDesTotals(0), TotalWeg::Direkt);
    // Amounts are written with a decimal comma and two places, and the sign is kept, as in -3
    // giving "-3,00".
    EXPECT_EQ(DisplayGesamt(12.5), "Gesamt         12,50");
    EXPECT_EQ(Betragstext(-3), "-3,00");
}

// One close request: open total, amount of a posting under way, terminal flag and whether closing
// is currently possible, with the decision expected.
struct SchliessFall {
    const char* name;
    double total;
    double inProgress;
    bool terminal;
    bool kann;
    SchliessErgebnis erwartet;
};

void PrintTo(const SchliessFall& c, std::ostream* os)
{
    *os << c.name;
}

class Schliessen : public ::testing::TestWithParam<SchliessFall> { };

TEST_P(Schliessen, DecidesTheCloseRequest)
{
    const SchliessFall& f = GetParam();
    EXPECT_EQ(PruefeSchliessen(f.total, f.inProgress, f.terminal, f.kann), f.erwartet);
}

// Only a positive total blocks as an open receipt; -1 still closes. A nonzero inProgress also
// blocks, a terminal must log off first, and a false kann means waiting.
INSTANTIATE_TEST_SUITE_P(Kasse, Schliessen,
    ::testing::Values(SchliessFall { "NothingOpen", 0, 0, false, true, SchliessErgebnis::Erlaubt },
        SchliessFall { "NegativeTotalMayClose", -1, 0, false, true, SchliessErgebnis::Erlaubt },
        SchliessFall { "OpenReceipt", 0.5, 0, false, true, SchliessErgebnis::OffenerBeleg },
        SchliessFall { "PostingUnderWay", 0, 7, false, true, SchliessErgebnis::OffenerBeleg },
        SchliessFall { "TerminalLogsOffFirst", 0, 0, true, true, SchliessErgebnis::TerminalAbmelden },
        SchliessFall { "LogOffPending", 0, 0, false, false, SchliessErgebnis::Warten }),
    [](const auto& info) { return std::string(info.param.name); });

// The expected plan for a table of line states: which lines to reprint, the index of the entry
// line (-1 means a new line is added) and which lines to remove.
struct PlanFall {
    const char* name;
    std::vector<ZeilenStand> zeilen;
    std::vector<int> nachdruck;
    int eingabe;
    std::vector<int> entfernen;
};

void PrintTo(const PlanFall& c, std::ostream* os)
{
    *os << c.name;
}

class Wiederherstellung : public ::testing::TestWithParam<PlanFall> { };

TEST_P(Wiederherstellung, PlansTheReprintAndTheEntryLine)
{
    const PlanFall& f = GetParam();
    const WiederherstellungsPlan p = PlaneWiederherstellung(f.zeilen);
    EXPECT_EQ(p.nachdruck, f.nachdruck);
    EXPECT_EQ(p.eingabeZeile, f.eingabe);
    EXPECT_EQ(p.entfernen, f.entfernen);
}

// In LinesAfterTheUnconfirmedOneGo, B at index 1 becomes the entry line, only A (index 0) is
// reprinted, and C and the trailing empty line (indices 2 and 3) are removed.
INSTANTIATE_TEST_SUITE_P(Kasse, Wiederherstellung,
    ::testing::Values(PlanFall { "UnconfirmedLineBecomesTheEntryLine",
                          { { "A", 1, 2, 1 }, { "B", 1, 3, 1 }, { "C", 3, 4, 0 } }, { 0, 1 }, 2, {} },
        PlanFall { "EmptyLastLineStays", { { "A", 1, 2, 1 }, { "", 1, 0, 0 } }, { 0 }, 1, {} },
        PlanFall { "AllConfirmedGetsANewLine", { { "A", 1, 2, 1 }, { "B", 2, 3, 2 } }, { 0, 1 }, -1, {} },
        PlanFall { "EmptyLinesBetweenAreSkipped",
            { { "A", 1, 2, 1 }, { "", 1, 0, 0 }, { "B", 1, 3, 1 }, { "", 1, 0, 0 } }, { 0, 2 }, 3, {} },
        PlanFall { "LinesAfterTheUnconfirmedOneGo",
            { { "A", 1, 2, 1 }, { "B", 1, 3, 0 }, { "C", 1, 4, 1 }, { "", 1, 0, 0 } }, { 0 }, 1, { 2, 3 } },
        PlanFall { "NothingConfirmed", { { "A", 2, 2, 0 } }, {}, 0, {} },
        PlanFall { "EmptyTable", {}, {}, -1, {} }),
    [](const auto& info) { return std::string(info.param.name); });

struct BuchbarFall {
    const char* name;
    const char* isbn;
    const char* gru;
    const char* mwst;
    const char* sokz;
    double vk;
    ZeilenPruefung erwartet;
};

void PrintTo(const BuchbarFall& c, std::ostream* os)
{
    *os << c.name;
}

class Buchbar : public ::testing::TestWithParam<BuchbarFall> { };

TEST_P(Buchbar, OnlyARecognisedLineIsConfirmed)
{
    const BuchbarFall& f = GetParam();
    EXPECT_EQ(PruefeZeile(f.isbn, f.gru, f.mwst, f.sokz, f.vk), f.erwartet);
}

// A recognised article stays bookable at price 0. An all-empty line is Leer at price 0 but
// OhneArtikel with a price. An unknown number with blank fields is never bookable. The two sokz
// cases book without group or VAT code.
INSTANTIATE_TEST_SUITE_P(Kasse, Buchbar,
    ::testing::Values(BuchbarFall { "Article", "10001", "OB", "1", "", 2.5, ZeilenPruefung::Buchbar },
        BuchbarFall { "FreeArticle", "10001", "OB", "1", "", 0, ZeilenPruefung::Buchbar },
        BuchbarFall { "GoodsGroupWithoutVatCode", "GE", "GE", "", "", 4.5, ZeilenPruefung::Buchbar },
        BuchbarFall { "EmptyLine", "", "", "", "", 0, ZeilenPruefung::Leer },
        BuchbarFall { "PriceWithoutAnything", "", "", "", "", 9999, ZeilenPruefung::OhneArtikel },
        BuchbarFall { "UnknownNumberWithAPrice", "XQ4711", " ", " ", "", 5, ZeilenPruefung::OhneArtikel },
        BuchbarFall { "UnknownNumberFree", "XQ4711", "", "", "", 0, ZeilenPruefung::OhneArtikel },
        BuchbarFall { "GroupButNoNumber", "", "OB", "1", "", 3, ZeilenPruefung::OhneArtikel },
        BuchbarFall { "InvoicePayment", "", "", "", "Rechbez", 120, ZeilenPruefung::Buchbar },
        BuchbarFall {
            "DeliveryNoteItemAsTheNoteGivesIt", "10003", "", "", "Liefbez", 1.15, ZeilenPruefung::Buchbar }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KasseTexte, StrTranCrLfAndTenderTexts)
{
    EXPECT_EQ(StrTran("1.234,56", ".", ""), "1234,56");
    // Every occurrence is removed, including adjacent ones, so "&&a&" keeps only "a".
    EXPECT_EQ(StrTran("&&a&", "&", ""), "a");
    EXPECT_EQ(StrTran("aa", "a", "aa"), "aa"); // would never end: unchanged
    EXPECT_EQ(CrLf(2), "\r\n\r\n");
    EXPECT_EQ(CrLf(0), "");
    // The texts are matched by position to Bar, Scheck, Karte, Gutschein and Rabatt. An empty or
    // blank text, as for Scheck and Gutschein, falls back to the key itself, and so does an
    // unknown key such as "Sonst".
    const ZahlArtTexte t { "Cash", "", "EC", " ", "Nachlass" };
    EXPECT_EQ(GibZahlArtTexte("Bar", t), "Cash");
    EXPECT_EQ(GibZahlArtTexte("Scheck", t), "Scheck");
    EXPECT_EQ(GibZahlArtTexte("Karte", t), "EC");
    EXPECT_EQ(GibZahlArtTexte("Gutschein", t), "Gutschein");
    EXPECT_EQ(GibZahlArtTexte("Rabatt", t), "Nachlass");
    EXPECT_EQ(GibZahlArtTexte("Sonst", t), "Sonst");
}

} // namespace
