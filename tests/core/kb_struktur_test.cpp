// The program's own tables are created with exactly their fields and tags, and their key
// expressions give the keys the program seeks.
#include "struktur_test_helpers.h"

#include "core/kb_struktur.h"
#include "xbase/error.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace strukturtest;

// One expected table layout: the table's name, its file name on disk, the number of fields, the
// first and last field names, and the tag names in the order the structure lists them.
struct Struktur {
    const char* name;
    const char* datei;
    std::size_t felder;
    const char* erstesFeld;
    const char* letztesFeld;
    std::vector<const char*> tags;
};

// Each entry feeds both parameterized tests below. An empty tag list means the table must be
// created with no index tags at all.
const Struktur kStrukturen[] = {
    { "KVARDAT", "KVARDAT.DBF", 92, "MW0", "GRABTEXT", {} },
    { "KVAR2", "KVAR2.DBF", 7, "CLIENT", "V2STZEIT", {} },
    { "KVARIABLE", "KVARIABLE.DBF", 25, "TYPE", "GESPERRT", { "TYPKZNC" } },
    { "FKONTEN", "FKONTEN.DBF", 5, "ART", "SKZRHV", { "KONTO", "OTEXT" } },
    { "DSFV_AB", "DSFV_AB.DBF", 15, "FILIALE", "DSFINID", { "DATZEIT", "ABSCHL", "STDZ", "BELEG" } },
};

// Makes GoogleTest print a parameter as its table name instead of a raw byte dump of the struct.
void PrintTo(const Struktur& s, std::ostream* os)
{
    *os << s.name;
}

class EigeneTabelle : public ::testing::TestWithParam<Struktur> { };

TEST_P(EigeneTabelle, StrukturHatDieFelderUndTags)
{
    const Struktur& s = GetParam();
    xb::FieldList felder;
    std::vector<xb::TagDef> tags;
    // The name is passed in lower case with a ".dbf" suffix, so EigeneStruktur must accept that
    // spelling as well as the bare upper-case name used further down.
    ASSERT_TRUE(
        core::EigeneStruktur(QString::fromLatin1(s.name).toLower() + QStringLiteral(".dbf"), &felder, &tags));
    ASSERT_EQ(felder.size(), s.felder);
    EXPECT_EQ(felder.front().name, QString::fromLatin1(s.erstesFeld));
    EXPECT_EQ(felder.back().name, QString::fromLatin1(s.letztesFeld));
    QSet<QString> namen;
    for (const auto& f : felder) {
        // Ten characters is the field-name limit this check enforces; the field name is streamed
        // so a failure shows which field is too long.
        EXPECT_LE(f.name.size(), 10) << f.name.toStdString();
        // Duplicate names are caught by remembering every name already seen in the set.
        EXPECT_FALSE(namen.contains(f.name)) << f.name.toStdString();
        namen.insert(f.name);
    }
    // ASSERT rather than EXPECT, because the loop below indexes both vectors with the same index.
    ASSERT_EQ(tags.size(), s.tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i)
        EXPECT_EQ(tags[i].name, QString::fromLatin1(s.tags[i]));
}

TEST_P(EigeneTabelle, ErstelleDateiLegtSieGenauSoAn)
{
    const Struktur& s = GetParam();
    StrukturLauf u;
    // A lower-case name is also accepted here. Afterwards the helper's temp table is left open,
    // and it is opened shared, not exclusive.
    ASSERT_TRUE(u.upd.ErstelleDatei(u.dir.path(), QString::fromLatin1(s.name).toLower(), true));
    EXPECT_TRUE(u.temp.active());
    EXPECT_FALSE(u.temp.exclusive());
    u.temp.close();
    // On failure, the texts of all message boxes shown are printed, one per line.
    EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.boxTexte().join('\n').toStdString();

    xb::FieldList erwartet;
    // Passing nullptr for the tags asks only for the field list.
    core::EigeneStruktur(QString::fromLatin1(s.name), &erwartet, nullptr);
    xb::Table t;
    t.setDatabaseName(u.dir.path());
    t.setTableName(QString::fromLatin1(s.datei));
    // Only encrypted tables need the table password to open; the others are opened without one.
    if (core::IstVerschluesselteTabelle(QString::fromLatin1(s.name)))
        t.setPassword(core::TabellenPasswort());
    t.open();
    // Comparing the beschreibe() texts checks name, type, width and decimals of every field in
    // order, not just the count.
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(erwartet));
    for (const char* tag : s.tags)
        EXPECT_TRUE(t.hasTag(QString::fromLatin1(tag))) << tag;
    EXPECT_EQ(t.recordCount(), 0u);
    // Created again at once, the table is current and stays as it is.
    t.close();
    // The upper-case name must give the same result as the lower-case one used at creation.
    EXPECT_FALSE(u.upd.ErstelleDatei(u.dir.path(), QString::fromLatin1(s.name), true));
}

// The parameter name becomes the test name, so each case shows up as, for example,
// Tabellen/EigeneTabelle.KVAR2.
INSTANTIATE_TEST_SUITE_P(Tabellen, EigeneTabelle, ::testing::ValuesIn(kStrukturen),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EigeneTabelle, AndereNamenWerdenNichtAngelegt)
{
    StrukturLauf u;
    // A name with no structure of its own is refused, and no file is left behind.
    EXPECT_FALSE(u.upd.ErstelleDatei(u.dir.path(), QStringLiteral("ARTIKEL"), true));
    EXPECT_FALSE(QFileInfo::exists(u.dir.file(QStringLiteral("ARTIKEL.DBF"))));
    EXPECT_FALSE(core::EigeneStruktur(QStringLiteral("kv2stamm"), nullptr, nullptr));
}

// Each tag's key as the program seeks it.
struct Schluessel {
    const char* name;
    const char* tabelle;
    const char* tag;
    // Writes the values of the single test record into the freshly appended row.
    std::function<void(xb::Table&)> fuelle;
    // The exact key text the tag must hold for that record, padded as the index pads it.
    QString suche;
};

void PrintTo(const Schluessel& s, std::ostream* os)
{
    *os << s.name;
}

class TagSchluessel : public ::testing::TestWithParam<Schluessel> { };

TEST_P(TagSchluessel, DerSatzWirdUnterSeinemSchluesselGefunden)
{
    const Schluessel& s = GetParam();
    StrukturLauf u;
    // Upd creates the table, and the helper's temp table is left open on it, so the record goes
    // straight into the new file.
    ASSERT_TRUE(u.upd.ErstelleDatei(u.dir.path(), QString::fromLatin1(s.tabelle), true));
    u.temp.append();
    s.fuelle(u.temp);
    u.temp.post();
    // The tag is selected only after post(), so the seek runs against the index entry written for
    // this record.
    u.temp.setTag(QString::fromLatin1(s.tag));
    EXPECT_TRUE(u.temp.seek(s.suche)) << s.suche.toStdString();
    u.temp.close();
}

INSTANTIATE_TEST_SUITE_P(Tags, TagSchluessel,
    ::testing::Values(Schluessel { "TypKznKzc", "KVARIABLE", "TYPKZNC",
                          [](xb::Table& t) {
                              // Here the key joins TYPE in three characters, KZN right-aligned in
                              // four ("   5") and KZC, which gives "103   5ANNA".
                              t.setNumber("TYPE", 103);
                              t.setNumber("KZN", 5);
                              t.setString("KZC", "ANNA");
                          },
                          QStringLiteral("103   5ANNA") },
        Schluessel { "AbschlussNummer", "DSFV_AB", "ABSCHL",
            [](xb::Table& t) { t.setNumber("ABSCHLNR", 42); }, QStringLiteral("        42") },
        Schluessel { "DatumZeit", "DSFV_AB", "DATZEIT",
            [](xb::Table& t) {
                // The DATZEIT key is the date as yyyyMMdd followed by the time text, which gives
                // "20240131" + "13:05:00".
                t.setDate("DATUM", QDate(2024, 1, 31));
                t.setString("ZEIT", "13:05:00");
            },
            QStringLiteral("2024013113:05:00") },
        Schluessel { "StartDatumZeit", "DSFV_AB", "STDZ",
            [](xb::Table& t) {
                // STDZ is built the same way from STDATUM and STZEIT.
                t.setDate("STDATUM", QDate(2023, 12, 1));
                t.setString("STZEIT", "08:00:00");
            },
            QStringLiteral("2023120108:00:00") },
        Schluessel { "BelegVon", "DSFV_AB", "BELEG", [](xb::Table& t) { t.setNumber("BELVON", 1234); },
            QStringLiteral("      1234") },
        Schluessel { "AuszahlGrund", "FKONTEN", "OTEXT",
            [](xb::Table& t) { t.setString("OTEXT", "BARAUSGABE"); }, QStringLiteral("BARAUSGABE     ") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EigeneTabelle, KontoTagIstNumerisch)
{
    StrukturLauf u;
    ASSERT_TRUE(u.upd.ErstelleDatei(u.dir.path(), QStringLiteral("FKONTEN"), true));
    // 4711 is appended before 1000, so record order and key order differ.
    for (double konto : { 4711.0, 1000.0 }) {
        u.temp.append();
        u.temp.setNumber("KONTO", konto);
        u.temp.post();
    }
    u.temp.setTag(QStringLiteral("KONTO"));
    // first() under the KONTO tag landing on 1000 shows the index sorts numerically, and seek
    // takes a number rather than text.
    u.temp.first();
    EXPECT_EQ(u.temp.asNumber("KONTO"), 1000.0);
    EXPECT_TRUE(u.temp.seek(4711.0));
    u.temp.close();
}

TEST(EigeneTabelle, DbfreadLiestDieFelderVonKvardat)
{
    StrukturLauf u;
    ASSERT_TRUE(u.upd.ErstelleDatei(u.dir.path(), QStringLiteral("KVARDAT"), true));
    u.temp.append();
    // Umlauts must survive in the cp1252 encoding that dbfread is told to use.
    u.temp.setString("KDZEILE1", QStringLiteral("Bäckerei Müller"));
    u.temp.setNumber("WKURS", 1.95583);
    u.temp.post();
    u.temp.close();
    // The script prints one line describing the fields as "name type width.decimals", joined by ",
    // ", and then one line per record. The first line can only equal beschreibe() if both use that
    // same layout.
    const char* script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1252')
print(', '.join('%s %s %d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
for r in t:
    print('%s|%.5f' % (r['KDZEILE1'], r['WKURS']))
)";
    QString out;
    QString err;
    // The DBF path is passed as the script's first argument. A nonzero exit code fails the test
    // and shows the Python error output.
    ASSERT_EQ(vdtest::runPython(
                  QString::fromLatin1(script), { u.dir.file(QStringLiteral("KVARDAT.DBF")) }, &out, &err),
        0)
        << err.toStdString();
    const QStringList zeilen = out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(zeilen.size(), 2) << out.toStdString();
    EXPECT_EQ(zeilen[0], beschreibe(core::KvardatFelder()));
    // 1.95583 printed with five decimals shows that WKURS stores at least five decimal places.
    EXPECT_EQ(zeilen[1], QStringLiteral("Bäckerei Müller|1.95583"));
}

TEST(EigeneTabelle, Kvar2IstVerschluesseltUndOhnePasswortNichtLesbar)
{
    StrukturLauf u;
    ASSERT_TRUE(u.upd.ErstelleDatei(u.dir.path(), QStringLiteral("KVAR2"), true));
    // Encryption is already reported on the table that ErstelleDatei left open.
    EXPECT_TRUE(u.temp.isEncrypted());
    u.temp.close();
    xb::Table t;
    t.setDatabaseName(u.dir.path());
    t.setTableName(QStringLiteral("KVAR2.DBF"));
    // Opening without setPassword must throw. If open() returns normally, FAIL() marks the test as
    // failed.
    try {
        t.open();
        FAIL() << "opened without the table password";
    } catch (const xb::XBaseError& e) {
        // Only a WrongPassword error counts; any other XBaseError kind fails the expectation.
        EXPECT_EQ(e.kind(), xb::ErrorKind::WrongPassword);
    }
}

} // namespace
