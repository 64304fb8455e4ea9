// The rules of a payment without window: tender slots, tender texts, the discount cap, the
// amount typed, voucher numbers, display lines; and the tender record and value-reduction
// line on real tables.
#include "support/temp_dir.h"
#include "till/kas_tabellen.h"
#include "till/regeln/kas_zahlregeln.h"
#include "till/regeln/kas_zahlsatz.h"
#include "xbase/table.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace till;

namespace {

// Returns slot amounts whose first n slots hold 1.5 and whose other slots are 0, because the empty
// braces set every element to zero. The largest n used is 21.
SlotBetraege belegt(int n)
{
    SlotBetraege b {};
    for (int i = 0; i < n; ++i)
        b[std::size_t(i)] = 1.5;
    return b;
}

// benutzt is the number of leading used slots. naechsterFreier is what GibZahlPos must give with
// true, and letzterBenutzter is what it must give with false. Both count from 1.
struct PosFall {
    const char* name;
    int benutzt;
    int naechsterFreier;
    int letzterBenutzter;
};

// Lets gtest print the case's name in failure messages instead of its raw bytes.
void PrintTo(const PosFall& c, std::ostream* os)
{
    *os << c.name;
}

class ZahlPos : public ::testing::TestWithParam<PosFall> { };

TEST_P(ZahlPos, WalksTheSlotsFromOne)
{
    const PosFall& f = GetParam();
    // With n leading slots used, the next free slot is n + 1 and the last used slot is n. For
    // example, "Two" gives 3 and 2, and "AllTwentyOne" gives 22, one past the last slot.
    EXPECT_EQ(GibZahlPos(belegt(f.benutzt), true), f.naechsterFreier);
    EXPECT_EQ(GibZahlPos(belegt(f.benutzt), false), f.letzterBenutzter);
}

// The fourth argument names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(Zahlregeln, ZahlPos,
    ::testing::Values(PosFall { "None", 0, 1, 0 }, PosFall { "Two", 2, 3, 2 },
        PosFall { "Twenty", 20, 21, 20 }, PosFall { "AllTwentyOne", 21, 22, 21 }),
    [](const auto& info) { return std::string(info.param.name); });

// Any slot other than 0 counts as used, and the walk ends at the first 0. So b[2] behind the gap
// is never seen: the next free slot is 2 and the last used is 1. Once b[1] is set, slots 1 to 3
// are used in a row, so the next free slot becomes 4.
TEST(Zahlregeln, ZahlPosStopsAtTheFirstUnusedSlot)
{
    SlotBetraege b {};
    b[0] = 5;
    b[2] = 7; // behind a gap: not reached
    EXPECT_EQ(GibZahlPos(b, true), 2);
    EXPECT_EQ(GibZahlPos(b, false), 1);
    b[1] = -3; // a negative amount is used, too
    EXPECT_EQ(GibZahlPos(b, true), 4);
}

// rueckgabe is the text expected when GibZahlArt is asked for change (second argument true). An
// empty string means that index has no text there.
struct ArtFall {
    int index;
    const char* tender;
    const char* rueckgabe;
};

// A case is named after the index it tests: IndexMinus1, Index0, Index1, ...
std::string ArtFallName(int index)
{
    // gtest test names allow only letters, digits and underscores, so a negative index spells out
    // the minus: -1 gives "IndexMinus1".
    return index < 0 ? "IndexMinus" + std::to_string(-index) : "Index" + std::to_string(index);
}

void PrintTo(const ArtFall& c, std::ostream* os)
{
    *os << ArtFallName(c.index);
}

class ZahlArt : public ::testing::TestWithParam<ArtFall> { };

TEST_P(ZahlArt, TextsOfTenderAndChange)
{
    const ArtFall& f = GetParam();
    EXPECT_EQ(GibZahlArt(f.index, false), QString::fromUtf8(f.tender));
    EXPECT_EQ(GibZahlArt(f.index, true), QString::fromUtf8(f.rueckgabe));
}

// Index -1 reads like 0 ("Bar"). Only Bar and Gutschein have a change text. Indexes 5 and -2 give
// empty texts both ways.
INSTANTIATE_TEST_SUITE_P(Zahlregeln, ZahlArt,
    ::testing::Values(ArtFall { -1, "Bar", "Bar" }, ArtFall { 0, "Bar", "Bar" }, ArtFall { 1, "Karte", "" },
        ArtFall { 2, "Scheck", "" }, ArtFall { 3, "Gutschein", "Gutschein" }, ArtFall { 4, "Rabatt", "" },
        ArtFall { 5, "", "" }, ArtFall { -2, "", "" }),
    [](const auto& info) { return ArtFallName(info.param.index); });

// Trailing blanks are ignored, but case is not: "bar" is NON_CASH.
TEST(Zahlregeln, TsePaymentTypeIsCashOnlyForBar)
{
    EXPECT_EQ(GibKSVZahlArt("Bar"), "CASH");
    // As a character field of zahlung.dbf or GELDEA_ gives it.
    EXPECT_EQ(GibKSVZahlArt("Bar       "), "CASH");
    for (const char* a : { "Karte", "Scheck", "Gutschein", "Rabatt", "", "bar" })
        EXPECT_EQ(GibKSVZahlArt(a), "NON_CASH") << a;
}

// faellig is the amount due, rabatt the discount asked for, and erlaubt the expected answer of
// RabattErlaubt.
struct RabattFall {
    const char* name;
    double faellig;
    double rabatt;
    bool erlaubt;
};

void PrintTo(const RabattFall& c, std::ostream* os)
{
    *os << c.name;
}

class RabattGrenze : public ::testing::TestWithParam<RabattFall> { };

TEST_P(RabattGrenze, ComparesWholeCents)
{
    const RabattFall& f = GetParam();
    EXPECT_EQ(RabattErlaubt(f.faellig, f.rabatt), f.erlaubt);
}

INSTANTIATE_TEST_SUITE_P(Zahlregeln, RabattGrenze,
    ::testing::Values(RabattFall { "ExactlyTenPerCent", 10.00, 1.00, true },
        RabattFall { "OneCentMore", 10.00, 1.01, false },
        // 0.1 * 35.30 is 3.5300000000000002 in binary: the cents decide, not the float.
        RabattFall { "ExactlyTenPerCentOfAnAwkwardAmount", 35.30, 3.53, true },
        RabattFall { "OneCentMoreOfAnAwkwardAmount", 35.30, 3.54, false },
        RabattFall { "BelowTenPerCentOfOddCents", 10.01, 1.00, true },
        RabattFall { "TenPerCentOfOddCentsRoundedUp", 10.01, 1.01, false },
        RabattFall { "NoDiscountOfZero", 10.00, 0, false }, RabattFall { "NothingDue", 0, 0.01, false }),
    [](const auto& info) { return std::string(info.param.name); });

// On Ungueltig and Leer the expected wert is 0.
struct BetragsFall {
    const char* name;
    const char* text;
    BetragsEingabe art;
    double wert;
};

void PrintTo(const BetragsFall& c, std::ostream* os)
{
    *os << c.name;
}

class Zahlbetraege : public ::testing::TestWithParam<BetragsFall> { };

TEST_P(Zahlbetraege, ReadsTheGermanForm)
{
    const BetragsFall& f = GetParam();
    const Zahlbetrag z = LiesZahlbetrag(QString::fromUtf8(f.text));
    EXPECT_EQ(z.art, f.art);
    EXPECT_DOUBLE_EQ(z.wert, f.wert);
}

// The cases accept comma or a single point as the decimal mark, at most two decimals, and a value
// above 0 and at most 10000. Blank input is Leer, not Ungueltig. Signs, exponents, thousands
// separators and non-ASCII digits are refused.
INSTANTIATE_TEST_SUITE_P(Zahlregeln, Zahlbetraege,
    ::testing::Values(BetragsFall { "Comma", "12,50", BetragsEingabe::Gueltig, 12.5 },
        BetragsFall { "PointTakenAsComma", "12.50", BetragsEingabe::Gueltig, 12.5 },
        BetragsFall { "Whole", "12", BetragsEingabe::Gueltig, 12 },
        BetragsFall { "OneDecimal", "0,5", BetragsEingabe::Gueltig, 0.5 },
        BetragsFall { "LeadingComma", ",99", BetragsEingabe::Gueltig, 0.99 },
        BetragsFall { "Blanks", "  7,10 ", BetragsEingabe::Gueltig, 7.1 },
        BetragsFall { "TenThousand", "10000", BetragsEingabe::Gueltig, 10000 },
        BetragsFall { "Empty", "", BetragsEingabe::Leer, 0 },
        BetragsFall { "OnlyBlanks", "   ", BetragsEingabe::Leer, 0 },
        BetragsFall { "AboveTenThousand", "10000,01", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "Zero", "0", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "ZeroCents", "0,00", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "Negative", "-1", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "Plus", "+1", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "ThreeDecimals", "1,005", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "ThousandsSeparator", "1.234,50", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "TwoCommas", "1,2,3", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "OnlyComma", ",", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "Letters", "12a", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "Exponent", "1e3", BetragsEingabe::Ungueltig, 0 },
        BetragsFall { "ArabicIndicDigits", "\u0661\u0662", BetragsEingabe::Ungueltig, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// The test compares value_or(0), so 0 stands for a refused text, and a valid number 0 is never
// expected.
struct NummerFall {
    const char* name;
    const char* text;
    qint64 nummer; // 0: refused
};

void PrintTo(const NummerFall& c, std::ostream* os)
{
    *os << c.name;
}

class GutscheinNummern : public ::testing::TestWithParam<NummerFall> { };

TEST_P(GutscheinNummern, TakeOnlyWholeNumbersAboveZero)
{
    const NummerFall& f = GetParam();
    const std::optional<qint64> n = LiesGutscheinNummer(QString::fromUtf8(f.text));
    EXPECT_EQ(n.value_or(0), f.nummer);
}

// Unlike amounts, a voucher number takes a leading plus and ",0", but not ".0". Ten digits are the
// most: 9999999999 passes, 10000000000 is refused.
INSTANTIATE_TEST_SUITE_P(Zahlregeln, GutscheinNummern,
    ::testing::Values(NummerFall { "Plain", "4711", 4711 }, NummerFall { "Blanks", " 12 ", 12 },
        NummerFall { "WithPlus", "+5", 5 }, NummerFall { "WholeWithComma", "12,0", 12 },
        NummerFall { "TenDigits", "9999999999", 9999999999LL }, NummerFall { "Empty", "", 0 },
        NummerFall { "Zero", "0", 0 }, NummerFall { "Letters", "47a1", 0 },
        NummerFall { "Negative", "-5", 0 }, NummerFall { "Fraction", "12,5", 0 },
        NummerFall { "MinusInside", "1-2", 0 }, NummerFall { "Point", "12.0", 0 },
        NummerFall { "ElevenDigits", "10000000000", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Zahlregeln, VoucherRestIsTheValueLessTheRedemptions)
{
    EXPECT_DOUBLE_EQ(GutscheinRestwert(50, 20, 30, 0), 0);
    EXPECT_DOUBLE_EQ(GutscheinRestwert(50, 10, 0, 0), 40);
    EXPECT_DOUBLE_EQ(GutscheinRestwert(25.5, 0.1, 0.2, 0), 25.2);
}

// v72 switches the label to the second set of texts (Bedrag, Gegeven, Retour).
struct DisplayFall {
    const char* name;
    DisplayText art;
    double betrag;
    bool v72;
    const char* zeile;
};

void PrintTo(const DisplayFall& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayZeilen : public ::testing::TestWithParam<DisplayFall> { };

// The expected lines have the label left and the amount right with a comma and two decimals. The
// length is counted in QChars, so "Zurück" also fills exactly 20. -0.0 must show as 0,00 without a
// minus.
TEST_P(DisplayZeilen, TwentyCharactersWithTheAmountOnTheRight)
{
    const DisplayFall& f = GetParam();
    const QString z = DisplayZeile(f.art, f.betrag, f.v72);
    EXPECT_EQ(z, QString::fromUtf8(f.zeile));
    EXPECT_EQ(z.size(), 20);
}

INSTANTIATE_TEST_SUITE_P(Zahlregeln, DisplayZeilen,
    ::testing::Values(DisplayFall { "Gesamt", DisplayText::Gesamt, 12.5, false, "Gesamt         12,50" },
        DisplayFall { "Bedrag", DisplayText::Gesamt, 12.5, true, "Bedrag         12,50" },
        DisplayFall { "Gegeben", DisplayText::Gegeben, 1234.5, false, "Gegeben      1234,50" },
        DisplayFall { "Gegeven", DisplayText::Gegeben, 0, true, "Gegeven         0,00" },
        DisplayFall { "Zurueck", DisplayText::Zurueck, 14.5, false, "Zurück         14,50" },
        DisplayFall { "Retour", DisplayText::Zurueck, 0.05, true, "Retour          0,05" },
        DisplayFall { "NoMinusZero", DisplayText::Zurueck, -0.0, false, "Zurück          0,00" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Zahlregeln, EmptyDisplayLineIsTwentyBlanks)
{
    EXPECT_EQ(DisplayLeer(), QString(20, ' '));
}

// BetragAusText reads the comma form with a sign. Empty or unreadable text gives 0.
TEST(Zahlregeln, AmountTextReadsBack)
{
    EXPECT_DOUBLE_EQ(BetragAusText("12,50"), 12.5);
    EXPECT_DOUBLE_EQ(BetragAusText("-3,00"), -3);
    EXPECT_DOUBLE_EQ(BetragAusText(""), 0);
    EXPECT_DOUBLE_EQ(BetragAusText("x"), 0);
}

// ---------------------------------------------------------------- on tables

class ZahlTabellen : public ::testing::Test {
protected:
    // Each test gets a fresh folder. Both tables are created and opened there in SetUp.
    vdtest::TempDir dir;
    xb::Table kasse, zahlung;

    void SetUp() override
    {
        xb::Table::createTable(dir.file(kKasseDatei), KasseFelder(3));
        xb::Table::createTable(dir.file(kZahlungDatei), ZahlungFelder());
        // Binds each table object to the folder and its file name and opens it, so every test
        // starts with both tables open and empty.
        for (auto [t, name] : { std::pair { &kasse, kKasseDatei }, std::pair { &zahlung, kZahlungDatei } }) {
            t->setDatabaseName(dir.path());
            t->setTableName(QString::fromLatin1(name));
            t->open();
        }
    }
    // SOKZ and ZEITEAN are built from the ISBN with the prefixes S and Z. This lets a test see
    // which line a copied value came from, for example "SD" from line D. RECHNR and KDNR are the
    // same on every line.
    void zeile(const char* isbn, double menge, double vk, const char* mwst, const char* gru = "")
    {
        kasse.append();
        kasse.setString("ISBN", isbn);
        kasse.setString("BEZ", isbn);
        kasse.setString("GRU", gru);
        kasse.setNumber("MENGE", menge);
        kasse.setNumber("VK", vk);
        kasse.setString("MWST", mwst);
        kasse.setString("SOKZ", QString("S") + isbn);
        kasse.setNumber("RECHNR", 42);
        kasse.setString("KDNR", "K7");
        kasse.setString("ZEITEAN", QString("Z") + isbn);
        kasse.post();
    }
    // Appends a blank record, the entry line the till keeps at the end.
    void leer()
    {
        kasse.append();
        kasse.post();
    }
    int zeilen()
    {
        int n = 0;
        // The isEmpty check makes an empty table count as 0 without relying on eof after first().
        for (kasse.first(); !kasse.isEmpty() && !kasse.eof(); kasse.next())
            ++n;
        return n;
    }
    static double satz(const QString& kz)
    {
        // Maps the VAT code to its rate. Any code not listed, "" among them, gives 0 through the
        // default of value().
        static const QMap<QString, double> saetze { { "0", 0 }, { "1", 7 }, { "2", 19 }, { "9", 99 } };
        return saetze.value(kz, 0);
    }
};

TEST_F(ZahlTabellen, ValueReductionTakesTheLowestRateAndTheLastLinesData)
{
    // Rates are 19, 7, 7 and 19. The lowest, 7, first appears on line B, so its code "1" is taken.
    zeile("A", 1, 10, "2");
    zeile("B", 2, 3, "1");
    zeile("C", 1, 4, "1");
    zeile("D", 1, 5, "2");
    leer();
    BuchUmsMinderung(kasse, 2.50, "EUR", 4, satz);
    // Five records before, six after: the empty entry line gives way to the reduction line
    // followed by a fresh entry line.
    ASSERT_EQ(zeilen(), 6);
    kasse.last();
    EXPECT_TRUE(kasse.asString("ISBN").trimmed().isEmpty()); // a new entry line
    kasse.prior();
    EXPECT_TRUE(IstWertminderung(kasse));
    EXPECT_EQ(kasse.asString("BEZ").trimmed(), "** Wertminderung **");
    EXPECT_EQ(kasse.asString("ORGIBEZ").trimmed(), "** Wertminderung **");
    EXPECT_EQ(kasse.asString("LAGBES"), "L");
    EXPECT_EQ(kasse.asNumber("MENGE"), 1);
    // The amount goes in negated as VK at quantity 1, and LASTREV takes the fourth argument, 4.
    EXPECT_EQ(kasse.asNumber("VK"), -2.50);
    EXPECT_EQ(kasse.asString("MWST").trimmed(), "1"); // the 7 % code of line B
    EXPECT_EQ(kasse.asString("WKZ"), "EUR");
    // Unlike MWST, which came from line B, these come from D, the last line with data.
    EXPECT_EQ(kasse.asString("SOKZ").trimmed(), "SD"); // from the line before
    EXPECT_EQ(kasse.asString("ZEITEAN").trimmed(), "ZD");
    EXPECT_EQ(kasse.asNumber("RECHNR"), 42);
    EXPECT_EQ(kasse.asString("KDNR").trimmed(), "K7");
    EXPECT_EQ(kasse.asNumber("LASTREV"), 4);
}

TEST_F(ZahlTabellen, ValueReductionKeepsTheLastCodeWhenNoRateIsBelow99)
{
    // Line A's empty code maps to 0 and B's code 9 to 99. The result is still the last line's
    // code, "9".
    zeile("A", 1, 10, "");
    zeile("B", 1, 3, "9");
    leer();
    BuchUmsMinderung(kasse, 1, "EUR", 1, satz);
    kasse.last();
    kasse.prior();
    EXPECT_EQ(kasse.asString("MWST").trimmed(), "9");
}

TEST_F(ZahlTabellen, ValueReductionKeepsAnEntryLineThatHoldsSomething)
{
    zeile("A", 1, 10, "2");
    // An entry line that holds an ISBN is kept. The reduction follows it with a new entry line, so
    // two records become four.
    zeile("UNFERTIG", 1, 0, ""); // typed, never completed
    BuchUmsMinderung(kasse, 1, "EUR", 1, satz);
    ASSERT_EQ(zeilen(), 4);
    kasse.first();
    kasse.next();
    EXPECT_EQ(kasse.asString("ISBN").trimmed(), "UNFERTIG");
    kasse.next();
    EXPECT_TRUE(IstWertminderung(kasse));
}

TEST_F(ZahlTabellen, ValueReductionLinesAreDeletedAndNothingElse)
{
    zeile("A", 1, 10, "2");
    leer();
    // After the first call: A, reduction, entry line. The second call replaces that empty entry
    // line, giving A, two reductions and an entry line. zeile then adds the fifth record.
    BuchUmsMinderung(kasse, 1, "EUR", 1, satz);
    BuchUmsMinderung(kasse, 0.5, "EUR", 1, satz);
    zeile("** Wertminderung **", 1, -1, "1", "XX"); // same text, other goods group: kept
    ASSERT_EQ(zeilen(), 5);
    // Returns how many lines were deleted. The line with the same text but GRU "XX" is not
    // counted.
    EXPECT_EQ(WertminderungenLoeschen(kasse), 2);
    QStringList rest;
    for (kasse.first(); !kasse.eof(); kasse.next())
        rest << kasse.asString("ISBN").trimmed() + "/" + kasse.asString("GRU").trimmed();
    EXPECT_EQ(rest, QStringList({ "A/", "/", "** Wertminderung **/XX" }));
}

TEST_F(ZahlTabellen, TenderRecordSlotsSumsAndEmptying)
{
    // Slot 2 holds the discount, and slots 3 and 4 are both tied to voucher 4711.
    SchreibeSlot(zahlung, 1, "Bar", 10);
    SchreibeSlot(zahlung, 2, "Rabatt", 1);
    SchreibeSlot(zahlung, 3, "Gutschein", 5);
    SchreibeSlotGutNr(zahlung, 3, 4711);
    SchreibeSlot(zahlung, 4, "Gutschein", 2.5);
    SchreibeSlotGutNr(zahlung, 4, 4711);
    // The table overload numbers slots as the array overload does: four used, so 5 is next.
    EXPECT_EQ(GibZahlPos(zahlung, true), 5);
    EXPECT_EQ(GibZahlPos(zahlung, false), 4);
    // 10 + 1 + 5 + 2.5 = 18.5 over all slots. Without the Rabatt slot it is 17.5. Voucher 4711
    // takes 5 + 2.5 = 7.5, and an unknown number 0.
    EXPECT_DOUBLE_EQ(SummeAllerSlots(zahlung), 18.5);
    EXPECT_DOUBLE_EQ(SummeErfassterZahlungen(zahlung), 17.5); // the discount is in the lines
    EXPECT_DOUBLE_EQ(SummeFuerGutschein(zahlung, 4711), 7.5);
    EXPECT_DOUBLE_EQ(SummeFuerGutschein(zahlung, 4712), 0);
    // Afterwards exactly one record remains, with blank tender texts and voucher numbers 0, so
    // slot 1 is free again.
    ZahlSatzLeeren(zahlung);
    int saetze = 0;
    for (zahlung.first(); !zahlung.eof() && !zahlung.isEmpty(); zahlung.next())
        ++saetze;
    EXPECT_EQ(saetze, 1);
    EXPECT_EQ(GibZahlPos(zahlung, true), 1);
    EXPECT_EQ(zahlung.asString("ZAHLART1").trimmed(), "");
    EXPECT_EQ(zahlung.asNumber("GUTNR3"), 0);
}

TEST_F(ZahlTabellen, EmptyTenderRecordReadsAsNoTenders)
{
    // A table without records reads as no slot used.
    EXPECT_EQ(GibZahlPos(zahlung, true), 1);
    EXPECT_EQ(SummeAllerSlots(zahlung), 0);
    zahlung.close();
    // A closed table gives 0 as the last used slot.
    EXPECT_EQ(GibZahlPos(zahlung, false), 0);
}

} // namespace
