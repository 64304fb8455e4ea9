// Stored form of operator passwords and the search of the operator a typed password belongs
// to, on a real KVARIABLE table.
#include "core/kb_passwort.h"
#include "core/kb_struktur.h"
#include "support/temp_dir.h"
#include "xbase/table.h"

#include <functional>
#include <gtest/gtest.h>

using namespace core;

namespace {

// The digest computed independently (Python's hashlib.pbkdf2_hmac, same layout).
TEST(KennwortDigestForm, MatchesAnIndependentComputation)
{
    // With a fixed salt the digest is repeatable. The result is '$', the five salt characters and
    // 14 digest characters, 20 in all. The first input is a four-digit text padded with blanks to
    // 20, as form 1 stores it.
    EXPECT_EQ(KennwortDigest("1111" + QString(16, ' '), "abcde"), "$abcde0PU50boHt3FJeH");
    EXPECT_EQ(KennwortDigest(QStringLiteral("Grüße"), "Z.9x/"), "$Z.9x/TZCQDODt0vLnGW");
}

// Form 1 upper-cases each character on its own, so 'ß' stays one character, and it pads with
// blanks to 20. A text of 22 characters is upper-cased in full and not cut to 20.
TEST(KennwortDigestForm, Form1UpperCasesCharacterByCharacter)
{
    EXPECT_EQ(Kennwort1Form(QStringLiteral("straße")), QStringLiteral("STRAßE") + QString(14, ' '));
    EXPECT_EQ(Kennwort1Form(QStringLiteral("grüße1")), QStringLiteral("GRÜßE1") + QString(14, ' '));
    EXPECT_EQ(Kennwort1Form(QString(22, 'a')), QString(22, 'A'));
}

// Without a given salt each call draws a new one, so two digests of the same text differ, yet both
// are 20 characters long and check against the exact text only. A salt shorter than five
// characters, or one holding a blank, throws invalid_argument.
TEST(KennwortDigestForm, FreshSaltEachTimeAndFitsTheField)
{
    const QString a = KennwortDigest("geheim");
    const QString b = KennwortDigest("geheim");
    EXPECT_NE(a, b);
    for (const QString& d : { a, b }) {
        EXPECT_EQ(d.size(), 20);
        EXPECT_TRUE(IstKennwortDigest(d));
        EXPECT_TRUE(PasstForm2(d, "geheim"));
        EXPECT_FALSE(PasstForm2(d, "GEHEIM"));
    }
    EXPECT_THROW(KennwortDigest("x", "abc"), std::invalid_argument);
    EXPECT_THROW(KennwortDigest("x", "ab de"), std::invalid_argument);
}

// A digest is recognised by the leading '$' and 20 characters once trailing blanks are dropped,
// with no blank inside. Shorter texts, another first character and the empty text count as plain.
TEST(KennwortDigestForm, ToldApartFromPlainText)
{
    struct Fall {
        const char* kzc;
        bool digest;
    } faelle[] = {
        { "$abcde0PU50boHt3FJeH", true },
        { "$abcde0PU50boHt3FJeH   ", true }, // as the field gives it back, padded
        { "1111", false },
        { "$abcde", false }, // too short
        { "$abcde0PU50boHt3FJ H", false }, // a blank inside
        { "#abcde0PU50boHt3FJeH", false }, // another marker
        { "", false },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(IstKennwortDigest(f.kzc), f.digest) << f.kzc;
}

// ---- the search over operator rows

struct Zeile {
    QString kzc;
    double kzn = 0;
    // 103 is the type of the operator rows. Rows of any other type are skipped by the search.
    int typ = 103;
};

class Bedienersuche : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    xb::Table t;

    // Recreates KVARIABLE.DBF on every call, so a second call in one test replaces the rows
    // written before. Rows are numbered from 1 in WERT4 and BEZEICH, and a hit reports these back
    // as its nummer and name.
    void schreibe(const std::vector<Zeile>& zeilen)
    {
        t.close();
        const QString pfad = dir.file("KVARIABLE.DBF");
        xb::Table::createTable(pfad, KvariableFelder(), KvariableTags());
        t.setDatabaseName(dir.path());
        t.setTableName("KVARIABLE.DBF");
        t.setTagDefs(KvariableTags());
        t.setIndexName("TYPKZNC");
        t.open();
        int nr = 1;
        for (const Zeile& z : zeilen) {
            t.append();
            t.setNumber("TYPE", z.typ);
            t.setNumber("KZN", z.kzn);
            t.setString("KZC", z.kzc);
            t.setString("WERT4", QString::number(nr));
            t.setString("BEZEICH", QStringLiteral("Bediener %1").arg(nr));
            t.post();
            ++nr;
        }
    }
    // Moves the table's cursor to record satz and gives that row's stored KZC with its padding.
    QString kzc(std::uint32_t satz)
    {
        t.goTo(satz);
        return t.asString("KZC");
    }
};

struct SuchFall {
    const char* name;
    std::function<QString()> gespeichert; // KZC of the only operator row
    double kzn;
    const char* getippt;
    bool gefunden;
    bool danachDigest; // KZC is a digest after the search
    // After the search: texts the row now accepts and refuses at the login.
    std::vector<const char*> danachGefunden;
    std::vector<const char*> danachNicht;
};

// Lets gtest print the case's name in failure messages instead of the bytes of the struct.
void PrintTo(const SuchFall& f, std::ostream* os)
{
    *os << f.name;
}

class Kennwortformen : public Bedienersuche, public ::testing::WithParamInterface<SuchFall> { };

// One operator row holds the stored KZC. After the search the test also checks whether that KZC
// was rewritten as a digest, and which typed texts the row now accepts or refuses.
TEST_P(Kennwortformen, FindsTheOperatorAsTheLoginDoes)
{
    const SuchFall& f = GetParam();
    schreibe({ { f.gespeichert(), f.kzn } });
    const BedienerTreffer treffer = SucheBediener(t, f.getippt);
    EXPECT_EQ(bool(treffer), f.gefunden);
    if (f.gefunden) {
        EXPECT_EQ(treffer.satz, 1u);
        EXPECT_EQ(treffer.nummer, "1");
        EXPECT_EQ(treffer.name, "Bediener 1");
    }
    EXPECT_EQ(IstKennwortDigest(kzc(1)), f.danachDigest) << kzc(1).toStdString();
    for (const char* e : f.danachGefunden)
        EXPECT_TRUE(SucheBediener(t, e)) << "entry " << e;
    for (const char* e : f.danachNicht)
        EXPECT_FALSE(SucheBediener(t, e)) << "entry " << e;
}

// Digest of the padded, upper-cased text, so a later login matches in any letter case.
QString digest1(const char* s)
{
    return KennwortDigest(Kennwort1Form(s));
}
// Digest of the text exactly as typed, so a later login matches only in that same case.
QString digest2(const char* s)
{
    return KennwortDigest(s);
}

// Plain upper-case or digit passwords are found from any case and rewritten as form-1 digests. A
// plain mixed-case password typed exactly becomes a form-2 digest. Plain lower-case passwords, and
// rows with KZN 1, are found only when typed exactly and stay plain. Empty and all-blank stored
// values match nothing.
INSTANTIATE_TEST_SUITE_P(Gespeichert, Kennwortformen,
    ::testing::Values(SuchFall { "DigestOfPaddedUpperTypedLower", [] { return digest1("geheim"); }, 0,
                          "geheim", true, true, { "GEHEIM", "GeHeIm" }, { "geheim1", "" } },
        SuchFall { "DigestOfExactTextOnlyInItsCase", [] { return digest2("GeHeim"); }, 0, "GeHeim", true,
            true, {}, { "geheim", "GEHEIM" } },
        SuchFall { "PlainUpperTypedLowerIsConverted", [] { return QString("ABCD"); }, 0, "abcd", true, true,
            { "ABCD", "abcd" }, { "abc" } },
        SuchFall { "PlainDigitsConverted", [] { return QString("1111"); }, 0, "1111", true, true, { "1111" },
            { "111" } },
        SuchFall { "PlainMixedTypedExactConvertedInItsCase", [] { return QString("AbCd"); }, 0, "AbCd", true,
            true, { "AbCd" }, { "abcd", "ABCD" } },
        SuchFall { "PlainMixedTypedOtherCaseStaysPlain", [] { return QString("AbCd"); }, 0, "abcd", false,
            false, {}, {} },
        SuchFall { "PlainLowerFoundOnlyExactly", [] { return QString("abcd"); }, 0, "ABCD", false, false,
            { "abcd" }, { "ABCD" } },
        SuchFall { "PlainUpperWithKznFoundOnlyExactly", [] { return QString("ABCD"); }, 1, "abcd", false,
            false, { "ABCD" }, {} },
        SuchFall { "EmptyStoredNeverMatchesBlanks", [] { return QString(); }, 0, "    ", false, false, {},
            { "", " ", "                    " } },
        SuchFall { "BlankStoredNeverMatchesEmpty", [] { return QString(20, ' '); }, 0, "", false, false, {},
            { " " } },
        SuchFall { "WrongPassword", [] { return digest1("geheim"); }, 0, "falsch", false, true, {}, {} },
        SuchFall { "WrongPlainPassword", [] { return QString("1111"); }, 0, "2222", false, false, {}, {} },
        SuchFall { "PlainSharpSUpperTypedLower", [] { return QStringLiteral("STRAßE"); }, 0, "straße", true,
            true, { "STRAßE", "Straße" }, { "STRASSE", "strasse" } },
        SuchFall { "DigestOfSharpSTakenOfTheWholeTextUpperCased",
            [] { return KennwortDigest(QStringLiteral("straße").leftJustified(20).toUpper()); }, 0, "straße",
            true, true, { "STRAßE" }, { "strase", "STRASSE" } }),
    [](const auto& info) { return std::string(info.param.name); });

// Row 1 has type 7 and is ignored. For "AbCd", row 3 ("ABCD") wins over the exact row 2, because
// the form-1 match is tried over all rows first.
TEST_F(Bedienersuche, Form1RowsComeBeforeExactRowsAndOtherTypesAreSkipped)
{
    schreibe({ { "1111", 0, 7 }, { "AbCd", 0 }, { "ABCD", 0 }, { "", 0 } });
    EXPECT_FALSE(SucheBediener(t, "1111")); // a row of another type is no operator
    EXPECT_EQ(SucheBediener(t, "AbCd").satz, 3u); // found in form 1 by the upper-case row first
    EXPECT_TRUE(EinBedienerHatKennwort(t));
}

// Rows whose KZC is empty or all blanks do not count as a password, and neither do rows of another
// type. One digest row is enough.
TEST_F(Bedienersuche, SomeoneHasAPassword)
{
    schreibe({ { "", 0 }, { QString(20, ' '), 0 }, { "1111", 0, 7 } });
    EXPECT_FALSE(EinBedienerHatKennwort(t));
    schreibe({ { "", 0 }, { digest1("x"), 0 } });
    EXPECT_TRUE(EinBedienerHatKennwort(t));
}

// The search walks the rows in its own way, but afterwards the cursor stands on record 2 again,
// with the TYPKZNC tag and the filter still active.
TEST_F(Bedienersuche, KeepsCursorTagAndFilter)
{
    schreibe({ { "1111", 0 }, { "2222", 0 }, { "3333", 0 } });
    t.setFilter("type = 103");
    t.setFiltered(true);
    t.goTo(2);
    ASSERT_TRUE(SucheBediener(t, "3333"));
    EXPECT_EQ(t.recNo(), 2u);
    EXPECT_EQ(t.tag(), "TYPKZNC");
    EXPECT_TRUE(t.filtered());
}

// A password counts as taken when it would find the operator of another row than fuer at the
// login. Because "abcd" typed in that other row would be stored in form 1, it would shadow the
// plain "AbCd" row.
TEST_F(Bedienersuche, PasswordTakenByAnotherOperator)
{
    schreibe({ { digest1("geheim"), 0 }, { "AbCd", 0 }, { "", 0 } });
    struct Fall {
        const char* kennwort;
        std::uint32_t fuer;
        bool vergeben;
    } faelle[] = {
        { "GEHEIM", 3, true }, // found in any case at the login
        { "geheim", 1, false }, // its own row
        { "abcd", 3, true }, // would hide the plain mixed-case one
        { "AbCd", 1, true },
        { "neu", 3, false },
        { "", 1, false },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(KennwortVergeben(t, f.kennwort, f.fuer), f.vergeben) << f.kennwort;
}

} // namespace
