// Code-list keys, lookups and the standard denominations on the demo installation's tables.
#include "core/kb_vardaten.h"
#include "vardaten_fixture.h"

#include <QLabel>

using namespace core;

namespace {

// One case for VarSchluessel. Its name is also the test name and is what PrintTo prints.
struct SchluesselFall {
    const char* name;
    int typ;
    const char* kzc;
    int kzn;
    const char* key;
};

// Lets gtest print only the case name when a case fails, instead of the raw bytes of the struct.
void PrintTo(const SchluesselFall& c, std::ostream* os)
{
    *os << c.name;
}

class VarSchluesselTest : public ::testing::TestWithParam<SchluesselFall> { };

TEST_P(VarSchluesselTest, BuildsTheKey)
{
    const auto& f = GetParam();
    EXPECT_EQ(VarSchluessel(f.typ, QString::fromUtf8(f.kzc), f.kzn), QString::fromUtf8(f.key));
}

// The expectations show the type padded to three characters. A text key, after trimming, gives the
// long padded form, and a single blank counts as no text key. A numeric key is appended in four
// characters, and one wider than four digits, including -1000, becomes four asterisks. Types 301
// and 801 come out as 3 and 8.
INSTANTIATE_TEST_SUITE_P(Faelle, VarSchluesselTest,
    ::testing::Values(SchluesselFall { "TextKey", 6, "1", 0, "  6   01                   " },
        SchluesselFall { "NumericKey", 8, "", 100, "  8 100" },
        SchluesselFall { "NeitherKey", 9, "", 0, "  9" },
        SchluesselFall { "SingleBlankIsNoTextKey", 9, " ", 0, "  9" },
        SchluesselFall { "SecondPaymentTermsAsThree", 301, "30T", 0, "  3   030T                 " },
        SchluesselFall { "PurchasePriceUnitsAsEight", 801, "", 5, "  8   5" },
        SchluesselFall { "OperatorType", 103, "1111", 0, "103   01111                " },
        SchluesselFall { "TextKeyTrimmedAndCut", 7, " STK ", 0, "  7   0STK                 " },
        SchluesselFall { "NumericKeyOfFourDigits", 8, "", 9999, "  89999" },
        SchluesselFall { "NumericKeyTooWideGivesAsterisks", 8, "", 12345, "  8****" },
        SchluesselFall { "NegativeNumericKeyTooWide", 8, "", -1000, "  8****" }),
    [](const auto& info) { return std::string(info.param.name); });

// VorDemStart adds nothing, so these tests run on the plain demo installation.
class VarDatenTest : public vdtest::DemoKasse {
protected:
    void VorDemStart() override { }
};

struct SuchFall {
    const char* name;
    int typ;
    const char* kzc;
    int kzn;
    bool gefunden;
    const char* bezeich; // of the row found
};

TEST_F(VarDatenTest, SucheVarDatenFindsRowsByTypeAndKey)
{
    xb::Table& v = dm->VariTable;
    // These three rows serve the cases for types 3 and 8. All other rows expected below come from
    // the demo data.
    Zeile(v, 3, 0, "30T", "30 Tage netto");
    Zeile(v, 8, 100, "", "per 100");
    Zeile(v, 8, 1, "", "per 1");
    const SuchFall faelle[] = {
        { "unit by text key", 7, "KG", 0, true, "Kilogramm" },
        { "VAT code 1", 6, "1", 0, true, "ermäßigter Satz" },
        { "first goods group", 9, "", 0, true, "Backwaren" },
        { "denomination by number", 100, "", 3, true, "100,00 EUR" },
        { "price unit by number", 8, "", 100, true, "per 100" },
        { "purchase price unit as 8", 801, "", 1, true, "per 1" },
        { "second payment terms as 3", 301, "30T", 0, true, "30 Tage netto" },
        { "unknown unit", 7, "XX", 0, false, "" },
        { "unknown type", 42, "", 0, false, "" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A scope and a filter left by someone else do not hide the row.
        v.setScope("100", "100");
        v.setFilter("TYPE = 100");
        v.setFiltered(true);
        EXPECT_EQ(SucheVarDaten(f.typ, QString::fromUtf8(f.kzc), f.kzn, v), f.gefunden);
        EXPECT_EQ(v.tag(), "TYPKZNC");
        EXPECT_FALSE(v.filtered());
        EXPECT_TRUE(v.scopeBegin().isEmpty());
        if (f.gefunden) {
            EXPECT_EQ(v.asString("BEZEICH").trimmed(), QString::fromUtf8(f.bezeich));
        } else {
            // A failed lookup is expected to leave the table at eof, not on a neighbouring row.
            EXPECT_TRUE(v.eof());
        }
    }
}

TEST_F(VarDatenTest, SucheVarDatenFindsANumericKeyOfFiveDigitsOnItsOwnRowOnly)
{
    xb::Table& v = dm->VariTable;
    // 23456 and 2345 share their last four digits with 12345 or with each other. The cases expect
    // each five-digit key to find only its own row, even though the key builder turns five digits
    // into asterisks.
    Zeile(v, 8, 23456, "", "per 23456");
    Zeile(v, 8, 2345, "", "per 2345");
    Zeile(v, 8, 12345, "", "per 12345");
    // The same number is stored under type 9, so a hit for type 8 with 54321 would mean the type
    // was ignored.
    Zeile(v, 9, 54321, "", "goods group 54321");
    const SuchFall faelle[] = {
        { "five digits", 8, "", 12345, true, "per 12345" },
        { "another five digits", 8, "", 23456, true, "per 23456" },
        { "its last four digits", 8, "", 2345, true, "per 2345" },
        { "five digits not stored", 8, "", 34567, false, "" },
        { "five digits of another type", 8, "", 54321, false, "" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(SucheVarDaten(f.typ, QString::fromUtf8(f.kzc), f.kzn, v), f.gefunden);
        if (f.gefunden)
            EXPECT_EQ(v.asString("BEZEICH").trimmed(), QString::fromUtf8(f.bezeich));
        else
            EXPECT_TRUE(v.eof());
    }
}

TEST_F(VarDatenTest, SucheVarDatenOpensAClosedTable)
{
    // The table is closed first. The lookup is expected to open it itself and show no box.
    dm->VariTable.close();
    EXPECT_TRUE(SucheVarDaten(7, "STK", 0, dm->VariTable));
    EXPECT_TRUE(dm->VariTable.active());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(VarDatenTest, OperatorsAreFoundInTheTillsCodeList)
{
    // Type 103 is looked up in tabVariable, not in VariTable.
    EXPECT_TRUE(SucheVarDaten(103, "2222", 0, dm->tabVariable));
    EXPECT_EQ(dm->tabVariable.asString("BEZEICH").trimmed(), "Kasse 1");
}

struct PruefFall {
    const char* name;
    const char* kzc;
    int kzn;
    bool meldung;
    bool ergebnis;
    const char* label;
    int boxen;
};

TEST_F(VarDatenTest, PruefVarDatenChecksAnEntry)
{
    // The columns are code, number, whether to warn, expected result, expected label text and
    // expected number of boxes. An unknown code shows a box only when meldung is true.
    const PruefFall faelle[] = {
        { "empty code succeeds without lookup", "", 0, true, true, "", 0 },
        { "known code shows its field", "2", 0, true, true, "voller Satz", 0 },
        { "unknown code with message", "9", 0, true, false, "", 1 },
        { "unknown code without message", "9", 0, false, false, "", 0 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Boxes are counted from here, because boxes keeps the boxes of all earlier cases.
        const int vorher = int(boxes.shown().size());
        for (int i = 0; i < f.boxen; ++i)
            boxes.expectWarning();
        // The label starts as "alt", so the check shows that the call overwrites it, with the
        // field or with nothing.
        QLabel label("alt");
        // The filter serves as a marker. The last check expects it to be switched off exactly when
        // kzc is not empty, that is, when a lookup took place.
        dm->tabVariable.setFilter("TYPE = 103");
        dm->tabVariable.setFiltered(true);
        EXPECT_EQ(PruefVarDaten(6, f.kzc, "BEZEICH", f.kzn, &label, dm->VariTable, f.meldung), f.ergebnis);
        EXPECT_EQ(label.text(), QString::fromUtf8(f.label));
        ASSERT_EQ(int(boxes.shown().size()) - vorher, f.boxen);
        if (f.boxen) {
            EXPECT_EQ(boxes.shown().last().caption, "Fehler");
            EXPECT_EQ(boxes.shown().last().text, "Ungültige Eingabe");
        }
        // Without a lookup nothing is switched off.
        EXPECT_EQ(dm->tabVariable.filtered(), QString::fromUtf8(f.kzc).isEmpty());
    }
}

// eurDanach and chfDanach are the row counts per currency expected afterwards. Writing EUR
// replaces the 15 demo rows and leaves the two CHF rows. Writing CHF replaces the two CHF rows
// with 15.
TEST_F(VarDatenTest, StandardDenominationsReplaceThoseOfTheCurrency)
{
    struct Fall {
        const char* name;
        const char* waehrung;
        int eurDanach;
        int chfDanach;
    };
    const Fall faelle[] = {
        // The demo's 15 euro rows carry numeric keys 1..15; they go too.
        { "EUR", "EUR", 15, 2 },
        { "CHF", "CHF", 15, 15 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case starts again from the 15 euro rows and adds two CHF rows with key 0.
        DemoSorten();
        Zeile(dm->VariTable, 100, 0, "CHF", "", 1000);
        Zeile(dm->VariTable, 100, 0, "CHF", "", 2000);
        ASSERT_TRUE(SchreibeStandardSorten(dm->VariTable, f.waehrung));
        int eur = 0, chf = 0;
        std::vector<double> werte;
        for (const auto& [w, n] : Sorten()) {
            eur += w == "EUR";
            chf += w == "CHF";
            if (w == f.waehrung)
                werte.push_back(n);
        }
        EXPECT_EQ(eur, f.eurDanach);
        EXPECT_EQ(chf, f.chfDanach);
        // The values of the chosen currency, in key order, must equal StandardSorten().
        EXPECT_EQ(werte, StandardSorten());
        // Other lists are untouched.
        EXPECT_TRUE(SucheVarDaten(7, "STK", 0, dm->VariTable));
    }
}

TEST_F(VarDatenTest, StandardDenominationsRefuseAnEmptyCurrency)
{
    const auto vorher = Sorten();
    // A currency made of blanks is refused, and the rows must stay exactly as before.
    EXPECT_FALSE(SchreibeStandardSorten(dm->VariTable, "  "));
    EXPECT_EQ(Sorten(), vorher);
}

struct MaskenFall {
    const char* name;
    const char* maske;
    const char* qt;
};

void PrintTo(const MaskenFall& c, std::ostream* os)
{
    *os << c.name;
}

class MaskenTest : public ::testing::TestWithParam<MaskenFall> { };

TEST_P(MaskenTest, TranslatesTheEditMask)
{
    EXPECT_EQ(QtEingabeMaske(GetParam().maske), QString::fromUtf8(GetParam().qt));
}

// As the expectations show: '>' is kept, 'a' becomes 'n', 'L' becomes 'A' and '0' becomes '9'. The
// ";0" or ";1" section is dropped, and the blank character after the last ';' is kept. An empty
// mask gives an empty mask.
INSTANTIATE_TEST_SUITE_P(Faelle, MaskenTest,
    ::testing::Values(MaskenFall { "UpperThree", ">aaa;0; ", ">nnn; " },
        MaskenFall { "PlainThree", "aaa;0; ", "nnn; " }, MaskenFall { "Empty", "", "" },
        MaskenFall { "LettersAndDigits", "LL00;1;_", "AA99;_" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
