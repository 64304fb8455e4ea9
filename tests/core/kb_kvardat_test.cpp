// The typed accessor over the till's settings record.
#include "core/kb_kvardat.h"
#include "core/kb_struktur.h"
#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

// Checks that the accessor's field list and the table structure name the same fields in the same
// order. Each entry's feld value must equal its position, and its kind must follow the structure's
// type letter: 'N' reads as a number, 'L' as a logical, and every other letter as text.
TEST(Kvardat, ListAgreesWithTheTableStructureFieldForField)
{
    const xb::FieldList felder = KvardatFelder();
    const auto& liste = KvardatFeldliste();
    ASSERT_EQ(felder.size(), liste.size());
    for (std::size_t i = 0; i < felder.size(); ++i) {
        SCOPED_TRACE(felder[i].name.toStdString());
        EXPECT_EQ(QString::fromLatin1(liste[i].name), felder[i].name);
        EXPECT_EQ(static_cast<std::size_t>(liste[i].feld), i);
        const KvArt erwartet = felder[i].type == 'N' ? KvArt::Zahl
            : felder[i].type == 'L'                  ? KvArt::Logisch
                                                     : KvArt::Text;
        EXPECT_EQ(liste[i].art, erwartet);
    }
    // The enum name has eleven letters, but the column is expected under the ten-character dBase
    // field name, so the accessor must map SEARCHFIELD to SEARCHFIEL rather than use the enum's
    // spelling.
    EXPECT_EQ(KvardatFeldname(KvFeld::SEARCHFIELD), "SEARCHFIEL");
}

// Each test gets a fresh, empty KVARDAT.DBF in its own temporary folder, built from the same
// structure the accessor describes, and opened under the name tabVardat.
class KvardatTabelle : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    xb::Table t { "tabVardat" };
    void SetUp() override
    {
        xb::Table::createTable(dir.path() + "/KVARDAT.DBF", KvardatFelder());
        t.setDatabaseName(dir.path());
        t.setTableName("KVARDAT.DBF");
        t.open();
    }
};

// An empty table has no settings record, so every getter gives its type's default. SatzSichern
// appends the record only when none exists; the second call must leave the count at one.
TEST_F(KvardatTabelle, EmptyTableReadsAsDefaultsAndGetsItsRecord)
{
    Kvardat kd(t);
    EXPECT_FALSE(kd.HatSatz());
    EXPECT_EQ(kd.KASSNR(), "");
    EXPECT_EQ(kd.BELEGNR(), 0);
    EXPECT_FALSE(kd.AUTOSCAN());
    kd.SatzSichern();
    EXPECT_TRUE(kd.HatSatz());
    kd.SatzSichern();
    EXPECT_EQ(t.recordCount(), 1u) << "a second call appends nothing";
}

// Closing and reopening makes the getters read back what was written to the file, not what sits in
// the edit buffer. Texts are stored blank-padded to the field width, and the getter strips only
// trailing blanks.
TEST_F(KvardatTabelle, TypedValuesRoundTripAndTextsLoseTrailingBlanks)
{
    Kvardat kd(t);
    kd.SatzSichern();
    t.edit();
    kd.setzKASSNR("K7");
    kd.setzBELEGNR(4711);
    kd.setzAUTOSCAN(true);
    kd.setzSEARCHFIELD("B");
    kd.setzWKURS(1.95583);
    kd.setzKOZ1("  Laden  ");
    t.post();
    t.close();
    t.open();
    EXPECT_EQ(kd.KASSNR(), "K7");
    EXPECT_EQ(t.asString("KASSNR"), "K7        ") << "stored at the field's width";
    EXPECT_EQ(kd.BELEGNR(), 4711);
    EXPECT_TRUE(kd.AUTOSCAN());
    EXPECT_EQ(kd.SEARCHFIELD(), "B");
    EXPECT_EQ(t.asString("SEARCHFIEL"), "B");
    EXPECT_DOUBLE_EQ(kd.WKURS(), 1.95583);
    EXPECT_EQ(kd.KOZ1(), "  Laden") << "leading blanks are part of the text";
    EXPECT_EQ(kd.Breite(KvFeld::KDZEILE1), 120);
}

// The setters do not start an edit themselves; outside append or edit the table throws XBaseError.
TEST_F(KvardatTabelle, SettersOutsideAnEditAreRefusedByTheEngine)
{
    Kvardat kd(t);
    kd.SatzSichern();
    EXPECT_THROW(kd.setzKASSNR("1"), xb::XBaseError);
}

// A table that was never opened counts as having no record, and its field widths read as 0 instead
// of throwing.
TEST(Kvardat, ClosedTableReadsAsDefaults)
{
    xb::Table t;
    Kvardat kd(t);
    EXPECT_FALSE(kd.HatSatz());
    EXPECT_EQ(kd.FILIALE(), "");
    EXPECT_EQ(kd.Breite(KvFeld::FILIALE), 0);
}

// The cases accept one to ten characters made of letters, digits, '-' and '_'. They refuse an
// empty text, eleven characters, a slash, a backslash, "..", a blank and an umlaut.
TEST(Kvardat, TillIdentification)
{
    struct Fall {
        const char* name;
        QString kennung;
        bool gueltig;
    };
    const Fall faelle[] = {
        { "digit", "1", true },
        { "ten characters", "Kasse-01_x", true },
        { "empty", "", false },
        { "eleven characters", "Kasse-01_xy", false },
        { "slash", "a/b", false },
        { "dot dot", "..", false },
        { "blank", "K 1", false },
        { "umlaut", QString::fromUtf8("Küche"), false },
        { "backslash", "a\\b", false },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(GueltigeKassenIdentifikation(f.kennung), f.gueltig);
    }
}

} // namespace
