// Building blocks of the cash point closing text: exact texts.
#include "fiscal/dsf_bausteine.h"
#include "fiscal/dsf_json.h"
#include "fiscal/tse_betrag.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fiscal;

namespace {

// Converts to std::string so that gtest prints the texts on failure.
std::string s(const QString& q)
{
    return q.toStdString();
}

struct KzFall {
    const char* name;
    double satz;
    int id;
};

void PrintTo(const KzFall& c, std::ostream* os)
{
    *os << c.name;
}

class GibBCMwKzTest : public ::testing::TestWithParam<KzFall> { };

TEST_P(GibBCMwKzTest, OrdnetDenSatzZu)
{
    EXPECT_EQ(GibBCMwKz(GetParam().satz), GetParam().id);
}

// 19 and 16 give 1, 7 and 5 give 2, 10.7 gives 3, 5.5 gives 4, 99 gives 5 and 0 gives 6; any other
// rate gives 0. The case 10.700000000001 shows that a binary rest still matches 10.7.
INSTANTIATE_TEST_SUITE_P(Faelle, GibBCMwKzTest,
    ::testing::Values(KzFall { "Normal19", 19, 1 }, KzFall { "Normal16", 16, 1 },
        KzFall { "Ermaessigt7", 7, 2 }, KzFall { "Ermaessigt5", 5, 2 }, KzFall { "Durchschnitt107", 10.7, 3 },
        KzFall { "Durchschnitt55", 5.5, 4 }, KzFall { "MarkerRechnung99", 99, 5 }, KzFall { "Null", 0, 6 },
        KzFall { "Binaerrest107", 10.700000000001, 3 }, KzFall { "UnbekanntZwoelfEinhalb", 12.5, 0 },
        KzFall { "UnbekanntNegativ", -7, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeineMwKzMeldung, NenntDenSatzMitKomma)
{
    // The message writes the rate with a decimal comma.
    EXPECT_EQ(s(KeineMwKzMeldung(12.5)), "Der Steuersatz 12,5 % hat keine DSFinV-K-USt-ID.");
}

TEST(GibBCMwExcl, NettoUndSteuer)
{
    // 11.90 at 19 % splits into 10.00 net and 1.90 VAT. 10.00 at 7 % gives 9.35, since 10 / 1.07 =
    // 9.3458 is rounded to cents.
    EXPECT_DOUBLE_EQ(GibBCMwExcl(19, 11.90, true), 10.00);
    EXPECT_DOUBLE_EQ(GibBCMwVAT(19, 11.90, true), 11.90 - 10.00);
    EXPECT_DOUBLE_EQ(GibBCMwExcl(7, 10.00, true), 9.35);
    // The marker rate of settled invoices carries no VAT.
    EXPECT_DOUBLE_EQ(GibBCMwExcl(99, 50.00, false), 50.00);
    EXPECT_DOUBLE_EQ(GibBCMwVAT(99, 50.00, false), 0.0);
}

TEST(BuCase, OeffnetUndSchliesst)
{
    // StartBuCase opens the object and its array, and EndBuCase closes both.
    EXPECT_EQ(s(StartBuCase("Umsatz")), R"({"type": "Umsatz","amounts_per_vat_id":[)");
    EXPECT_EQ(s(EndBuCase()), "]}");
}

TEST(BuCase, TypWirdAlsJsonTextGeschrieben)
{
    // The type is escaped as a JSON string: both the quote and the backslash get a backslash.
    EXPECT_EQ(s(StartBuCase(QStringLiteral("A\"b\\c"))), R"({"type": "A\"b\\c","amounts_per_vat_id":[)");
}

TEST(BuCaseVatId, SchreibtDieVierZahlen)
{
    // The last argument sets the decimal places: 2 gives 11.90 and 5 gives -1.00000.
    EXPECT_EQ(s(BuCaseVatId(1, 11.90, 10.00, 1.90, 10, 2)),
        R"({"vat_definition_export_id": 1,"incl_vat": 11.90,"excl_vat": 10.00,"vat": 1.90})");
}

TEST(BuCaseVatId, BruttoUngleichNettoPlusSteuerGibtPlatzhalter)
{
    // 10.01 + 1.90 = 11.91 differs from 11.90, so the gross amount is written as 9999999.00 and
    // net and VAT stay as given.
    EXPECT_EQ(s(BuCaseVatId(1, 11.90, 10.01, 1.90, 10, 2)),
        R"({"vat_definition_export_id": 1,"incl_vat": 9999999.00,"excl_vat": 10.01,"vat": 1.90})");
}

TEST(BuCaseVatId, GleitkommarestIstKeinPlatzhalter)
{
    // 1.005 as net 0.845 + VAT 0.16 is 1.0050000000000001 (or 1.0049999...) in binary.
    const double netto = GibBCMwExcl(19, 1.005, false);
    // Sums that differ from the gross amount only by a binary rest get no placeholder; 0.1 + 0.2
    // is written as 0.30.
    EXPECT_EQ(s(BuCaseVatId(1, 1.005, netto, 1.005 - netto, 10, 2)).find("9999999"), std::string::npos);
    EXPECT_EQ(s(BuCaseVatId(2, 0.1 + 0.2, 0.28, 0.02, 10, 2)),
        R"({"vat_definition_export_id": 2,"incl_vat": 0.30,"excl_vat": 0.28,"vat": 0.02})");
}

TEST(BuCaseVatId, NegativeBetraegeUndFuenfStellen)
{
    // -1 / 1.19 = -0.840336 is written as -0.84034, and the VAT is the remainder -0.15966.
    EXPECT_EQ(s(BuCaseVatId(1, -1.0, -1.0 / 1.19, -1.0 + 1.0 / 1.19, 12, 5)),
        R"({"vat_definition_export_id": 1,"incl_vat": -1.00000,"excl_vat": -0.84034,"vat": -0.15966})");
}

TEST(BuCaseVatId, GrosseBetraegeVerlierenKeineStelle)
{
    // All twelve integer digits are kept, although the width given is 10.
    EXPECT_EQ(s(BuCaseVatId(6, 123456789012.5, 123456789012.5, 0, 10, 2)),
        R"({"vat_definition_export_id": 6,"incl_vat": 123456789012.50,"excl_vat": 123456789012.50,"vat": 0.00})");
}

TEST(BuCaseItemLine, RabattWoDieSummeUnterDerBasisLiegt)
{
    // 2 x 5.00 gives a base of 10.00 and the total is 9.00. The price per unit becomes 9.00 / 2 =
    // 4.50, and the difference of -1.00 goes into discounts with net -0.84034 at 19 %.
    EXPECT_EQ(s(BuCaseItemLine("4711", 2, 5.00, 1, 9.00, 19)),
        R"("item":{"number": "4711","quantity": 2.00000,"price_per_unit": 4.50,"quantity_factor": 1.000,)"
        R"("base_amounts_per_vat_id":[{"vat_definition_export_id": 1,"incl_vat": 10.00000,"excl_vat": 8.40336,"vat": 1.59664}],)"
        R"("discounts_per_vat_id":[{"vat_definition_export_id": 1,"incl_vat": -1.00000,"excl_vat": -0.84034,"vat": -0.15966}]})");
}

TEST(BuCaseItemLine, OhneAbweichungKeinZusatz)
{
    // When the total equals the base, no discounts or extras member is written.
    EXPECT_EQ(s(BuCaseItemLine("4711", 2, 5.00, 1, 10.00, 19)),
        R"("item":{"number": "4711","quantity": 2.00000,"price_per_unit": 5.00,"quantity_factor": 1.000,)"
        R"("base_amounts_per_vat_id":[{"vat_definition_export_id": 1,"incl_vat": 10.00000,"excl_vat": 8.40336,"vat": 1.59664}]})");
}

TEST(BuCaseItemLine, AufschlagWoDieSummeUeberDerBasisLiegt)
{
    const std::string t = s(BuCaseItemLine("1", 1, 10.00, 1, 12.00, 7));
    // 12.00 against a base of 10.00 at 7 % gives an extra of +2.00 under id 2, and no discounts
    // member.
    EXPECT_NE(t.find(R"(,"extra_amounts_per_vat_id":[{"vat_definition_export_id": 2,"incl_vat": 2.00000,)"),
        std::string::npos)
        << t;
    EXPECT_EQ(t.find("discounts"), std::string::npos);
}

TEST(BuCaseItemLine, RetoureMitRabatt)
{
    // A return of -2 at 5.00 with total -9.00: nearer to zero than the base -10.00.
    const std::string t = s(BuCaseItemLine("1", -2, 5.00, 1, -9.00, 19));
    // A total of -9.00 lies nearer to zero than -10.00, so the discount is +1.00, and the price
    // per unit is -9.00 / -2 = 4.50.
    EXPECT_NE(t.find(R"("quantity": -2.00000,"price_per_unit": 4.50,)"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("discounts_per_vat_id":[{"vat_definition_export_id": 1,"incl_vat": 1.00000,)"),
        std::string::npos)
        << t;
}

TEST(BuCaseItemLine, MengeNullGibtBasisNullUndPreisGleichSumme)
{
    const std::string t = s(BuCaseItemLine("9", 0, 3.00, 1, 4.20, 19));
    // With quantity zero the base is zero, the price per unit is the total 4.20, and the whole
    // total becomes an extra.
    EXPECT_NE(t.find(R"("quantity": 0.00000,"price_per_unit": 4.20,)"), std::string::npos) << t;
    EXPECT_NE(
        t.find(
            R"("base_amounts_per_vat_id":[{"vat_definition_export_id": 1,"incl_vat": 0.00000,"excl_vat": 0.00000,"vat": 0.00000}])"),
        std::string::npos)
        << t;
    EXPECT_NE(t.find(R"("extra_amounts_per_vat_id":[{"vat_definition_export_id": 1,"incl_vat": 4.20000,)"),
        std::string::npos)
        << t;
}

TEST(BuCaseItemLine, PreiseinheitUndNachkommaMenge)
{
    // 2.5 kg at 3.00 per 100 (price unit 100): base 0.075, unit price 0.075 * 100 / 2.5.
    const std::string t = s(BuCaseItemLine("K1", 2.5, 3.00, 100, 0.08, 7));
    // The price per unit 3.20 is the total 0.08 * 100 / 2.5, and the quantity factor 0.010 is 1 /
    // 100.
    EXPECT_NE(
        t.find(R"("quantity": 2.50000,"price_per_unit": 3.20,"quantity_factor": 0.010,)"), std::string::npos)
        << t;
}

TEST(BuCaseItemLine, PreiseinheitUnterEinsZaehltEins)
{
    // A price unit of 0 gives the same text as a price unit of 1.
    EXPECT_EQ(BuCaseItemLine("1", 1, 2, 0, 2, 19), BuCaseItemLine("1", 1, 2, 1, 2, 19));
}

TEST(BuCaseItemLine, NummerEscapedUndOhneEndBlanks)
{
    const std::string t = s(BuCaseItemLine(QStringLiteral("A\"1   "), 1, 1, 1, 1, 0));
    // Trailing blanks are trimmed from the number and the quote is escaped.
    EXPECT_EQ(t.rfind(R"("item":{"number": "A\"1","quantity": 1.00000,)", 0), 0u) << t;
}

TEST(DsfJson, EinrueckungFuerDieProtokolle)
{
    // Each level of nesting indents by five spaces, and every line starts with CRLF.
    EXPECT_EQ(s(dsf::Eingerueckt(R"({"a": 1,"b":[2]})")),
        "\r\n{\"a\": 1\r\n     ,\"b\":\r\n     [2\r\n          ]\r\n     }");
    // Unbalanced text does not indent below zero.
    EXPECT_EQ(s(dsf::Eingerueckt("}}x")), "\r\n}\r\n}x");
}

TEST(DsfJson, TextZuCentWieCent)
{
    struct {
        const char* text;
        bool ok;
        qint64 cent;
    } const faelle[] = { { "11.90000", true, 1190 }, { "-2.675", true, -268 }, { "0.125", true, 13 },
        { "2.67499", true, 267 }, { "9999999.00", true, 999999900 }, { "7", true, 700 }, { ".5", true, 50 },
        { "-0.004", true, 0 }, { "1e2", true, 10000 }, { "1.0049999999999999", true, 101 },
        { "abc", false, 0 }, { "", false, 0 }, { "-", false, 0 }, { "1.2.3", false, 0 } };
    for (const auto& f : faelle) {
        qint64 c = -1;
        EXPECT_EQ(dsf::TextZuCent(QString::fromLatin1(f.text), &c), f.ok) << f.text;
        if (f.ok) {
            EXPECT_EQ(c, f.cent) << f.text;
            EXPECT_EQ(c, dsf::Cent(QString::fromLatin1(f.text).toDouble())) << f.text;
        }
    }
}

TEST(DsfJson, FestText)
{
    // Negative zero and small negatives that round to zero are written without a sign, halves
    // round away from zero, a value wider than the width keeps all its digits, and NaN is written
    // as 0.00.
    struct {
        const char* name;
        double wert;
        int stellen, nachkomma;
        const char* text;
    } const faelle[] = {
        { "Betrag", 11.9, 10, 2, "11.90" },
        { "NegativerBetrag", -20, 10, 2, "-20.00" },
        { "SummeMitGleitkommarest", 10.00 + 1.90, 10, 2, "11.90" },
        { "NullOhneVorzeichen", -0.0, 10, 2, "0.00" },
        { "KleinNegativGerundetNull", -0.004, 10, 2, "0.00" },
        { "FuenfNachkommastellen", 8.4, 12, 5, "8.40000" },
        { "Mengenfaktor", 1.0, 10, 3, "1.000" },
        { "HalbVonNullWeg", 2.675, 10, 2, "2.68" },
        { "HalbVonNullWegNegativ", -2.675, 10, 2, "-2.68" },
        { "KeinGanzerCent", 8.403361344537815, 12, 5, "8.40336" },
        { "NettoNegativ", -0.840336134453781, 12, 5, "-0.84034" },
        { "UeberZehnMillionen", 12345678.9, 10, 2, "12345678.90" },
        { "BreiterAlsDieStellen", 123456789012.25, 10, 2, "123456789012.25" },
        { "Platzhalter", 9999999.0, 12, 5, "9999999.00000" },
        { "KeineZahl", std::nan(""), 10, 2, "0.00" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(s(dsf::FestText(f.wert, f.stellen, f.nachkomma)), f.text) << f.name;
}

// Whole cents are written from their integer; the text is the value's own fixed text.
TEST(DsfJson, FestTextGanzerCentWieDerFesteTextDesWertes)
{
    // Steps of 102947 cents cover plus and minus 9,999,999.99 in about 19,400 values.
    for (qint64 c = -999999999; c <= 999999999; c += 7919 * 13) {
        const double wert = double(c) / 100.0;
        for (int n : { 2, 3, 5, 8 })
            ASSERT_EQ(s(dsf::FestText(wert, 12, n)), s(QString::number(wert, 'f', n))) << c << " " << n;
    }
}

// Any other value is written from its rounded digits; the text is that of the rounded value.
TEST(DsfJson, FestTextWieDerFesteTextDesGerundetenWertes)
{
    for (int i = -6000; i <= 6000; ++i) {
        // Values with fractions that never end exercise the rounding. A rounded zero is compared
        // as 0.0, so negative zero is written without its sign.
        const double wert = i * 0.0137 + i / 7.0 + (i % 11) * 1e-7;
        for (int n : { 0, 2, 3, 5, 8, 15 })
            for (int stellen : { 10, 12, 15 }) {
                const double r = fiscal::RundeUeberText(wert, n, stellen);
                ASSERT_EQ(s(dsf::FestText(wert, stellen, n)), s(QString::number(r == 0 ? 0.0 : r, 'f', n)))
                    << i << " " << n << " " << stellen;
            }
    }
}

TEST(DsfJson, CentUndCentText)
{
    // 10.00 + 1.90 still gives 1190 despite the binary rest. CentText uses a decimal comma and
    // drops trailing zeros: 1190 gives "11,9" and -100 gives "-1".
    EXPECT_EQ(dsf::Cent(10.00 + 1.90), 1190);
    EXPECT_EQ(dsf::Cent(2.675), 268);
    EXPECT_EQ(dsf::Cent(-2.675), -268);
    EXPECT_EQ(s(dsf::CentText(1190)), "11,9");
    EXPECT_EQ(s(dsf::CentText(-100)), "-1");
    EXPECT_EQ(s(dsf::CentText(0)), "0");
}

} // namespace
