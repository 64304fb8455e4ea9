// The structure update keeps every record and value, leaves current tables alone and,
// when something fails, keeps the data and says where the backup is.
#include "struktur_test_helpers.h"

#include "core/kb_struktur.h"
#include "xbase/error.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace strukturtest;
using Ergebnis = core::TStrukturUpdate::Ergebnis;

// Reduces tag definitions to their names, which is the form TableChanged expects.
QStringList tagNamen(const std::vector<xb::TagDef>& tags)
{
    QStringList l;
    for (const auto& t : tags)
        l << t.name;
    return l;
}

// Opens a table in the given folder. An empty password, the default, means no password is set. The
// returned pointer is just the table passed in.
xb::Table* oeffne(xb::Table& t, const QString& folder, const QString& datei, const QString& password = {})
{
    t.setDatabaseName(folder);
    t.setTableName(datei);
    t.setPassword(password);
    t.open();
    return &t;
}

// ---- when is a table rebuilt

struct Vergleich {
    const char* name;
    const char* tabelle;
    std::function<xb::FieldList()> felder;
    std::function<std::vector<xb::TagDef>()> tags;
    bool neu;
};
void PrintTo(const Vergleich& v, std::ostream* os)
{
    *os << v.name;
}

class TableChangedFall : public ::testing::TestWithParam<Vergleich> { };

// Lays down a table with the case's fields and tags, then loads the program's own field
// definitions into upd through InitFD/AddFD, so TableChanged compares the file on disk against
// that list.
TEST_P(TableChangedFall, EntscheidetUeberDenNeuaufbau)
{
    const Vergleich& v = GetParam();
    StrukturLauf u;
    const QString datei = QString::fromLatin1(v.tabelle) + QStringLiteral(".DBF");
    legeAn(u.dir.path(), datei, v.felder(), v.tags());
    xb::FieldList soll;
    std::vector<xb::TagDef> sollTags;
    core::EigeneStruktur(QString::fromLatin1(v.tabelle), &soll, &sollTags);
    u.upd.InitFD();
    for (const auto& f : soll)
        u.upd.AddFD(f.name, f.type, f.width, f.decimals);
    // The file is created upper case but named here in lower case. Because a missing file also
    // yields true, the "Gleich" case returning false proves the lookup ignores case.
    EXPECT_EQ(u.upd.TableChanged(u.dir.path(), datei.toLower(), tagNamen(sollTags)), v.neu);
    // TableChanged must leave the temp table closed, and it must show no message.
    EXPECT_FALSE(u.temp.active());
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

// An empty tag list, shared by every case that needs no index.
const auto keineTags = [] { return std::vector<xb::TagDef> {}; };

INSTANTIATE_TEST_SUITE_P(Regeln, TableChangedFall,
    ::testing::Values(Vergleich { "Gleich", "KVARDAT", core::KvardatFelder, keineTags, false },
        Vergleich { "AndereDezimalen", "KVARDAT",
            [] { return mitBreite(core::KvardatFelder(), "WKURS", 9, 2); }, keineTags, false },
        Vergleich { "SchmaleresFeld", "KVARDAT",
            [] { return mitBreite(core::KvardatFelder(), "KDZEILE1", 80, 0); }, keineTags, true },
        Vergleich { "FeldFehlt", "KVARDAT", [] { return ohneFeld(core::KvardatFelder(), "GRABTEXT"); },
            keineTags, true },
        Vergleich { "AndererTyp", "KVARDAT",
            [] {
                auto f = core::KvardatFelder();
                // Field index 10 gets type 'N' while keeping its name, so only the type differs.
                f[10].type = 'N';
                return f;
            },
            keineTags, true },
        Vergleich { "AndereReihenfolge", "KVARDAT",
            [] {
                auto f = core::KvardatFelder();
                // Swapping two neighbouring fields keeps every definition intact; only the order
                // changes, and that alone forces a rebuild.
                std::swap(f[3], f[4]);
                return f;
            },
            keineTags, true },
        Vergleich { "TagFehlt", "KVARIABLE", core::KvariableFelder, keineTags, true },
        Vergleich { "TagMitAnderemAusdruck", "KVARIABLE", core::KvariableFelder,
            [] {
                // A tag under the lower-case name "typkznc" with a different expression still
                // counts as present: tags are matched by name without regard to case, and the
                // expression is not compared.
                return std::vector<xb::TagDef> { { QStringLiteral("typkznc"), QStringLiteral("KZC"),
                    QString(), false } };
            },
            false },
        Vergleich { "DsfvAbGleich", "DSFV_AB", core::DsfvAbFelder, core::DsfvAbTags, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableChanged, FehlendeDateiWirdAngelegt)
{
    StrukturLauf u;
    // A missing file means the table has to be created. LetzterOeffnungsFehler staying false tells
    // this case apart from a file that exists but could not be opened.
    EXPECT_TRUE(u.upd.TableChanged(u.dir.path(), QStringLiteral("KVARDAT.DBF"), {}));
    EXPECT_FALSE(u.upd.LetzterOeffnungsFehler());
}

// ---- one record field by field

struct Kopie {
    const char* name;
    xb::FieldDef quelle;
    std::function<void(xb::Table&)> setze; // sets the source field "F"
    xb::FieldDef ziel;
    QString erwartet; // target "F" as text, trimmed; empty: blank
    // True when copying the record must show exactly one "cannot be taken over completely"
    // message.
    bool meldung;
};
void PrintTo(const Kopie& k, std::ostream* os)
{
    *os << k.name;
}

class FeldRausReinFall : public ::testing::TestWithParam<Kopie> { };

TEST_P(FeldRausReinFall, UebernimmtDenWert)
{
    const Kopie& k = GetParam();
    StrukturLauf u;
    // Both definitions are renamed "F", so each case only has to give type, width and decimals.
    xb::FieldDef q = k.quelle;
    q.name = QStringLiteral("F");
    xb::FieldDef z = k.ziel;
    z.name = QStringLiteral("F");
    // In the source, "F" follows a 5-wide text field "A"; in the target, "F" comes first. Values
    // must therefore be matched by field name, not by position.
    legeAn(u.dir.path(), QStringLiteral("Q.DBF"), { xb::field("A", 'C', 5), q }, {}, {}, [&](xb::Table& t) {
        t.append();
        t.setString("A", "x");
        k.setze(t);
        t.post();
    });
    legeAn(u.dir.path(), QStringLiteral("Z.DBF"), { z, xb::field("A", 'C', 5) });
    xb::Table quelle;
    xb::Table ziel;
    oeffne(quelle, u.dir.path(), QStringLiteral("Q.DBF"));
    oeffne(ziel, u.dir.path(), QStringLiteral("Z.DBF"));
    // FeldRausRein copies every record of quelle into ziel. It returns true even when a value does
    // not fit and a message is shown.
    ASSERT_TRUE(u.upd.FeldRausRein(quelle, ziel, true));
    ziel.first();
    ASSERT_EQ(ziel.recordCount(), 1u);
    EXPECT_EQ(ziel.asString("A").trimmed(), QStringLiteral("x")); // found by name at another position
    // An empty expected value means the target field must be blank, not zero or spaces that count
    // as a value.
    if (k.erwartet.isEmpty())
        EXPECT_TRUE(ziel.isEmptyField("F")) << ziel.asString("F").toStdString();
    else
        EXPECT_EQ(ziel.asString("F").trimmed(), k.erwartet);
    if (k.meldung) {
        ASSERT_EQ(u.boxen.shown().size(), 1);
        // The record number in the message is 1-based; the only record is number 1.
        EXPECT_EQ(u.boxTexte().first(),
            QStringLiteral("Update - Fehler | Datensatz Nummer 1 kann nicht vollständig übernommen werden!"));
    } else
        EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.boxTexte().join('\n').toStdString();
}

// Text too long is cut to the target width ("ABCDEF" into 3 gives "ABC") and reported. A number
// that does not fit (1234567 into 4) is left blank and reported. A text is parsed with a decimal
// comma ("12,5" into N 10.2 gives "12,50"), and text that is not a number leaves a blank and a
// message. Dates read back as dd.MM.yyyy and can be parsed from that form. Memo contents are
// copied as they are.
INSTANTIATE_TEST_SUITE_P(Felder, FeldRausReinFall,
    ::testing::Values(
        Kopie { "TextBreiter", xb::field("F", 'C', 5), [](xb::Table& t) { t.setString("F", "Kasse"); },
            xb::field("F", 'C', 10), QStringLiteral("Kasse"), false },
        Kopie { "TextMitUmlauten", xb::field("F", 'C', 20),
            [](xb::Table& t) { t.setString("F", "Grüße Öl"); }, xb::field("F", 'C', 20),
            QStringLiteral("Grüße Öl"), false },
        Kopie { "TextZuLang", xb::field("F", 'C', 10), [](xb::Table& t) { t.setString("F", "ABCDEF"); },
            xb::field("F", 'C', 3), QStringLiteral("ABC"), true },
        Kopie { "ZahlBreiter", xb::field("F", 'N', 8), [](xb::Table& t) { t.setNumber("F", 12345678); },
            xb::field("F", 'N', 10), QStringLiteral("12345678"), false },
        Kopie { "ZahlMitDezimalen", xb::field("F", 'N', 9, 5),
            [](xb::Table& t) { t.setNumber("F", 1.95583); }, xb::field("F", 'N', 20, 4),
            QStringLiteral("1,9558"), false },
        Kopie { "ZahlPasstNicht", xb::field("F", 'N', 10), [](xb::Table& t) { t.setNumber("F", 1234567); },
            xb::field("F", 'N', 4), QString(), true },
        Kopie { "LeereZahlBleibtLeer", xb::field("F", 'N', 8), [](xb::Table&) {}, xb::field("F", 'N', 8),
            QString(), false },
        Kopie { "ZahlInText", xb::field("F", 'N', 8), [](xb::Table& t) { t.setNumber("F", 42); },
            xb::field("F", 'C', 10), QStringLiteral("42"), false },
        Kopie { "TextInZahl", xb::field("F", 'C', 10), [](xb::Table& t) { t.setString("F", "12,5"); },
            xb::field("F", 'N', 10, 2), QStringLiteral("12,50"), false },
        Kopie { "KeineZahlImText", xb::field("F", 'C', 10), [](xb::Table& t) { t.setString("F", "abc"); },
            xb::field("F", 'N', 10), QString(), true },
        Kopie { "Logisch", xb::field("F", 'L', 1), [](xb::Table& t) { t.setBool("F", true); },
            xb::field("F", 'L', 1), QStringLiteral("T"), false },
        Kopie { "Datum", xb::field("F", 'D', 8), [](xb::Table& t) { t.setDate("F", QDate(2024, 2, 29)); },
            xb::field("F", 'D', 8), QStringLiteral("29.02.2024"), false },
        Kopie { "TextInDatum", xb::field("F", 'C', 10), [](xb::Table& t) { t.setString("F", "31.12.2023"); },
            xb::field("F", 'D', 8), QStringLiteral("31.12.2023"), false },
        Kopie { "Memo", xb::field("F", 'M', 10),
            [](xb::Table& t) { t.setMemoText("F", "/pfad/zum/abschluss.json"); }, xb::field("F", 'M', 10),
            QStringLiteral("/pfad/zum/abschluss.json"), false }),
    [](const auto& info) { return std::string(info.param.name); });

// NUMMER is never copied: even when both tables have the field, the target stays blank while X is
// copied.
TEST(FeldRausRein, NummerWirdNieUebernommen)
{
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("Q.DBF"), { xb::field("NUMMER", 'N', 5), xb::field("X", 'C', 3) }, {},
        {}, [](xb::Table& t) {
            t.append();
            t.setNumber("NUMMER", 7);
            t.setString("X", "abc");
            t.post();
        });
    legeAn(u.dir.path(), QStringLiteral("Z.DBF"), { xb::field("NUMMER", 'N', 5), xb::field("X", 'C', 3) });
    xb::Table quelle;
    xb::Table ziel;
    oeffne(quelle, u.dir.path(), QStringLiteral("Q.DBF"));
    oeffne(ziel, u.dir.path(), QStringLiteral("Z.DBF"));
    ASSERT_TRUE(u.upd.FeldRausRein(quelle, ziel, true));
    ziel.first();
    EXPECT_TRUE(ziel.isEmptyField("NUMMER"));
    EXPECT_EQ(ziel.asString("X"), QStringLiteral("abc"));
}

// ---- the update of one table

const QString kKopf
    = QStringLiteral("Bäckerei Müller, Hauptstraße 1, 12345 Öhringen - Öffnungszeiten Mo-Fr 7-18 Uhr!!");

// The layout an older program version would have: KDZEILE1 only 80 wide, BELEGNR 8 wide, GRABTEXT
// and ZARABTEXT missing, and an extra ALTFELD that the update has to drop.
xb::FieldList alteKvardatFelder()
{
    auto f = mitBreite(core::KvardatFelder(), "KDZEILE1", 80, 0);
    f = mitBreite(f, "BELEGNR", 8, 0);
    f = ohneFeld(ohneFeld(f, "GRABTEXT"), "ZARABTEXT");
    f.push_back(xb::field("ALTFELD", 'C', 5));
    return f;
}

// One record that fills old fields of every kind: text, a full-width number, five decimals, a
// logical, an 80-character header and the field that will disappear.
void fuelleAlteKvardat(xb::Table& t)
{
    t.append();
    t.setString("FILIALE", "Filiale 1");
    t.setString("KASSNR", "K1");
    t.setNumber("BELEGNR", 12345678);
    t.setNumber("WKURS", 1.95583);
    t.setBool("LOEBEZLI", true);
    t.setString("KDZEILE1", kKopf);
    t.setString("KOZ7", "Kopfzeile 7");
    t.setString("ALTFELD", "weg");
    t.post();
}

TEST(StrukturUpdate, KvardatWirdUmgestelltUndBehaeltJedenWert)
{
    // The header has to fill the old 80-character field exactly, so a cut during the copy to the
    // 120-wide field would show.
    ASSERT_EQ(kKopf.size(), 80);
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("kvardat.dbf"), alteKvardatFelder(), {}, {}, fuelleAlteKvardat);
    const QByteArray vorher = inhalt(u.dir.file(QStringLiteral("kvardat.dbf")));
    std::vector<std::pair<int, int>> fortschritt;
    // DatPBar receives (position, maximum). For one record the expected calls are (0,1) before the
    // copy and (1,1) after it.
    u.upd.DatPBar = [&](int p, int m) { fortschritt.emplace_back(p, m); };

    // The folder is passed as the table name in lower case, without extension. The file on disk
    // was created lower case too.
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvardat"), u.alt()), Ergebnis::Umgestellt);
    EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.boxTexte().join('\n').toStdString();
    EXPECT_EQ(fortschritt, (std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 1 } }));

    // The file keeps its name on disk; no second file under another case, no work folder.
    EXPECT_EQ(QDir(u.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("alt"), QStringLiteral("kvardat.dbf") }));
    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("kvardat.dbf"));
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(core::KvardatFelder()));
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.asString("FILIALE").trimmed(), QStringLiteral("Filiale 1"));
    EXPECT_EQ(t.asString("KASSNR").trimmed(), QStringLiteral("K1"));
    EXPECT_EQ(t.asNumber("BELEGNR"), 12345678.0);
    EXPECT_DOUBLE_EQ(t.asNumber("WKURS"), 1.95583);
    EXPECT_TRUE(t.asBool("LOEBEZLI"));
    EXPECT_EQ(t.asString("KDZEILE1").trimmed(), kKopf);
    // The copied header is compared together with its new width of 120, so the widening is checked
    // as well as the value.
    EXPECT_EQ(t.fields()[std::size_t(t.fieldIndex("KDZEILE1"))].width, 120);
    EXPECT_EQ(t.asString("KOZ7").trimmed(), QStringLiteral("Kopfzeile 7"));
    // Fields that are new in the structure start out blank.
    EXPECT_TRUE(t.isEmptyField("GRABTEXT"));
    EXPECT_TRUE(t.isEmptyField("INPROGRESS"));
    EXPECT_FALSE(t.hasField("ALTFELD"));
    t.close();

    // The backup is the old table, byte for byte.
    EXPECT_EQ(inhalt(u.alt() + QStringLiteral("/kvardat.dbf")), vorher);
}

TEST(StrukturUpdate, KvariableBehaeltAlleZeilenUndBekommtIhrenTag)
{
    StrukturLauf u;
    // The old KVARIABLE has a 10-wide KZC and no GESPERRT field, so it differs from the program's
    // own structure and must be converted.
    auto alt = mitBreite(core::KvariableFelder(), "KZC", 10, 0);
    alt = ohneFeld(alt, "GESPERRT");
    // 300 records, enough that record order and the contents of every row are checked over many
    // rows, not just one.
    const int zeilen = 300;
    legeAn(u.dir.path(), QStringLiteral("KVARIABLE.DBF"), alt, {}, {}, [&](xb::Table& t) {
        for (int i = 0; i < zeilen; ++i) {
            t.append();
            t.setNumber("TYPE", i % 2 ? 103 : 110);
            t.setNumber("KZN", i);
            t.setString("KZC", QStringLiteral("K%1").arg(i));
            t.setString("BEZEICH", QStringLiteral("Bedienerin Nr. %1 – Jürgen").arg(i));
            t.setNumber("WERT1", i * 1.25);
            t.setBool("LOG1", i % 3 == 0);
            t.post();
        }
    });
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvariable"), u.alt()), Ergebnis::Umgestellt);
    EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.boxTexte().join('\n').toStdString();

    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("KVARIABLE.DBF"));
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(core::KvariableFelder()));
    EXPECT_TRUE(t.hasTag(QStringLiteral("TYPKZNC")));
    ASSERT_EQ(t.recordCount(), std::uint32_t(zeilen));
    int i = 0;
    for (t.first(); !t.eof(); t.next(), ++i) {
        // Record numbers must run 1..300 in the original order, so the copy neither reorders nor
        // skips records.
        EXPECT_EQ(t.recNo(), std::uint32_t(i + 1));
        EXPECT_EQ(t.asNumber("TYPE"), i % 2 ? 103.0 : 110.0);
        EXPECT_EQ(t.asNumber("KZN"), double(i));
        EXPECT_EQ(t.asString("KZC").trimmed(), QStringLiteral("K%1").arg(i));
        EXPECT_EQ(t.asString("BEZEICH").trimmed(), QStringLiteral("Bedienerin Nr. %1 – Jürgen").arg(i));
        EXPECT_DOUBLE_EQ(t.asNumber("WERT1"), i * 1.25);
        EXPECT_EQ(t.asBool("LOG1"), i % 3 == 0);
        EXPECT_TRUE(t.isEmptyField("GESPERRT"));
    }
    EXPECT_EQ(i, zeilen);
    t.setTag(QStringLiteral("TYPKZNC"));
    // For i = 11 (odd), TYPE is 103, KZN is 11 and KZC is "K11", giving the key "103" + "  11" +
    // "K11". The tag therefore indexes the copied rows.
    EXPECT_TRUE(t.seek(QStringLiteral("103  11K11")));
    EXPECT_EQ(t.asNumber("KZN"), 11.0);
}

TEST(StrukturUpdate, AktuelleTabelleBleibtUnberuehrt)
{
    StrukturLauf u;
    // This table already has the program's own fields and tags, so StrukturUpdate must find
    // nothing to do.
    legeAn(u.dir.path(), QStringLiteral("KVARIABLE.DBF"), core::KvariableFelder(), core::KvariableTags(), {},
        [](xb::Table& t) {
            t.append();
            t.setNumber("TYPE", 103);
            t.post();
        });
    const QString dbf = u.dir.file(QStringLiteral("KVARIABLE.DBF"));
    const QByteArray vorher = inhalt(dbf);
    // Both the bytes and the modification time are kept, so that even an identical rewrite would
    // be noticed.
    const QDateTime zeit = QFileInfo(dbf).lastModified();
    EXPECT_EQ(
        u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvariable"), u.alt()), Ergebnis::Unveraendert);
    EXPECT_TRUE(u.boxen.shown().isEmpty());
    EXPECT_EQ(inhalt(dbf), vorher);
    EXPECT_EQ(QFileInfo(dbf).lastModified(), zeit);
    EXPECT_FALSE(QFileInfo::exists(u.alt() + QStringLiteral("/KVARIABLE.DBF")));
    // Neither a backup nor a work folder for the new table may be created when nothing changes.
    EXPECT_FALSE(
        QFileInfo::exists(core::TStrukturUpdate::NeuOrdner(u.dir.path(), QStringLiteral("KVARIABLE"))));
}

TEST(StrukturUpdate, FehlendeTabelleWirdLeerAngelegtOhneAlteSicherung)
{
    StrukturLauf u;
    // A backup of an earlier run is not taken for the table's present state.
    QDir().mkpath(u.alt());
    legeAn(u.alt(), QStringLiteral("KVARDAT.DBF"), core::KvardatFelder(), {}, {}, [](xb::Table& t) {
        t.append();
        t.setNumber("BELEGNR", 500);
        t.post();
    });
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvardat"), u.alt()), Ergebnis::Umgestellt);
    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("KVARDAT.DBF"));
    EXPECT_EQ(t.recordCount(), 0u);
    // The earlier backup is left where it was.
    EXPECT_TRUE(QFileInfo::exists(u.alt() + QStringLiteral("/KVARDAT.DBF")));
}

// ---- faults: the data stays where it was, and the message says where the backup is

struct Fehlerfall {
    const char* name;
    // Puts one fault in place before the update runs.
    std::function<void(StrukturLauf&)> stoere;
    QStringList meldungen; // captions and the first line of each text
    // When true, the last message must name the backup folder, and the backup must match the
    // original byte for byte.
    bool sicherung; // a backup has been written
};
void PrintTo(const Fehlerfall& f, std::ostream* os)
{
    *os << f.name;
}

class StrukturUpdateFehler : public ::testing::TestWithParam<Fehlerfall> { };

const QString kUmstellCaption = QStringLiteral("Update - Fehler in Datei kvardat.dbf");
const QString kUmstellZeile = QStringLiteral("DATENSÄTZE KONNTEN NICHT IN NEUE STRUKTUR ÜBERNOMMEN WERDEN");

TEST_P(StrukturUpdateFehler, DatenBleibenErhalten)
{
    const Fehlerfall& f = GetParam();
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("KVARDAT.DBF"), alteKvardatFelder(), {}, {}, fuelleAlteKvardat);
    const QString dbf = u.dir.file(QStringLiteral("KVARDAT.DBF"));
    const QByteArray vorher = inhalt(dbf);
    // The fault is set up after the original bytes are taken, so the final comparison checks the
    // update alone.
    f.stoere(u);

    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvardat"), u.alt()), Ergebnis::Fehler);
    QStringList gezeigt;
    for (const auto& b : u.boxen.shown())
        gezeigt << b.caption + QStringLiteral(" | ") + b.text.section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_EQ(gezeigt, f.meldungen);
    // The last box carries the warning not to repeat the update at once and names the unchanged
    // table by its full path.
    const QString letzte = u.boxen.shown().isEmpty() ? QString() : u.boxen.shown().last().text;
    EXPECT_TRUE(
        letzte.contains(QStringLiteral("Führen Sie das Update AUF KEINEN FALL sofort noch einmal durch")));
    EXPECT_TRUE(letzte.contains(QStringLiteral("Die Datei %1 ist unverändert geblieben").arg(dbf)))
        << letzte.toStdString();
    if (f.sicherung) {
        EXPECT_TRUE(letzte.contains(u.alt())) << letzte.toStdString();
        EXPECT_EQ(inhalt(u.alt() + QStringLiteral("/KVARDAT.DBF")), vorher);
    }
    EXPECT_EQ(inhalt(dbf), vorher);
    // After the failure, both the temp table and struUp must be closed.
    EXPECT_FALSE(u.temp.active());
    EXPECT_FALSE(u.struUp.active());
}

INSTANTIATE_TEST_SUITE_P(Faelle, StrukturUpdateFehler,
    ::testing::Values(
        Fehlerfall { "NeueDateiNichtErstellbar",
            [](StrukturLauf& u) {
                // A plain file at the work-folder path blocks the creation of the new table. The
                // QFile closes at the end of the lambda, but the file stays on disk. The backup
                // has already been written when this fails, so sicherung is true.
                QFile blocker(core::TStrukturUpdate::NeuOrdner(u.dir.path(), QStringLiteral("KVARDAT")));
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            },
            { QStringLiteral("Update - Fehler | DATEI KONNTE NICHT ERSTELLT WERDEN, DIE DATEI IM ZUGRIFF"),
                kUmstellCaption + QStringLiteral(" | ") + kUmstellZeile },
            true },
        Fehlerfall { "SicherungNichtSchreibbar",
            [](StrukturLauf& u) {
                // A file in place of the backup folder makes moving the old table into the backup
                // fail, so no backup exists.
                QFile blocker(u.alt());
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            },
            { QStringLiteral("Update - Fehler | FEHLER BEIM VERSCHIEBEN"),
                kUmstellCaption + QStringLiteral(" | ") + kUmstellZeile },
            false },
        Fehlerfall { "SatzNichtAnhaengbar",
            [](StrukturLauf& u) {
                // The hook throws an I/O error as the new table gets a record appended. The
                // message about the failed record is followed by the general conversion failure.
                u.temp.onNewRecord = [](xb::Table&) {
                    throw xb::XBaseError(
                        xb::ErrorKind::Io, QStringLiteral("KVARDAT.DBF"), QStringLiteral("disk full"));
                };
            },
            { QStringLiteral("Update - Fehler | Es konnte kein neuer Datensatz angelegt werden"),
                kUmstellCaption + QStringLiteral(" | ") + kUmstellZeile },
            true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrukturUpdate, TabelleInFremdemExklusivZugriffBleibtUnveraendert)
{
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("KVARDAT.DBF"), alteKvardatFelder(), {}, {}, fuelleAlteKvardat);
    const QByteArray vorher = inhalt(u.dir.file(QStringLiteral("KVARDAT.DBF")));
    xb::Table anderer;
    // Another Table holds the file exclusively. StrukturUpdate must fail at opening, show a single
    // message and create no backup folder.
    anderer.setExclusive(true);
    oeffne(anderer, u.dir.path(), QStringLiteral("KVARDAT.DBF"));
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvardat"), u.alt()), Ergebnis::Fehler);
    ASSERT_EQ(u.boxen.shown().size(), 1);
    EXPECT_TRUE(
        u.boxen.shown()[0].text.startsWith(QStringLiteral("Fehler beim öffnen der Datei KVARDAT.DBF")));
    anderer.close();
    EXPECT_EQ(inhalt(u.dir.file(QStringLiteral("KVARDAT.DBF"))), vorher);
    EXPECT_FALSE(QFileInfo::exists(u.alt()));
}

// A rejected folder setting: the table folder, the backup folder and a fragment the first message
// must contain.
struct Ordnerfall {
    const char* name;
    QString ordner;
    QString alt;
    const char* meldung;
};
void PrintTo(const Ordnerfall& f, std::ostream* os)
{
    *os << f.name;
}

class OrdnerAbgelehnt : public ::testing::TestWithParam<Ordnerfall> { };

TEST_P(OrdnerAbgelehnt, VorJederDateioperation)
{
    const Ordnerfall& f = GetParam();
    StrukturLauf u;
    const QString cwdVorher = QDir::currentPath();
    // The working directory becomes the test folder, so relative paths such as "." point there.
    // The empty-folder check at the end would also catch stray files.
    QDir::setCurrent(u.dir.path());
    const QString ordner
        = f.ordner == QLatin1String("<fehlt>") ? u.dir.file(QStringLiteral("gibtesnicht")) : f.ordner;
    const QString alt = f.alt == QLatin1String("<alt>") ? u.alt() : f.alt;
    EXPECT_EQ(u.upd.StrukturUpdate(ordner, QStringLiteral("kvardat"), alt), Ergebnis::Fehler);
    if (!f.alt.isEmpty()) {
        // With a backup folder given, ErstelleDatei must refuse the same bad table folder.
        EXPECT_FALSE(u.upd.ErstelleDatei(ordner, QStringLiteral("kvardat"), true));
    }
    // The working directory is restored before the ASSERT below, which would otherwise return
    // early and leave it changed.
    QDir::setCurrent(cwdVorher);
    ASSERT_FALSE(u.boxen.shown().isEmpty());
    EXPECT_TRUE(u.boxen.shown()[0].text.contains(QString::fromUtf8(f.meldung)))
        << u.boxTexte().join('\n').toStdString();
    EXPECT_EQ(
        QDir(u.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Faelle, OrdnerAbgelehnt,
    ::testing::Values(Ordnerfall { "LeererOrdner", QString(), QStringLiteral("<alt>"),
                          "KEIN ORDNER FÜR DATEI KVARDAT.DBF" },
        Ordnerfall {
            "NurLeerzeichen", QStringLiteral("  "), QStringLiteral("<alt>"), "KEIN ORDNER FÜR DATEI" },
        Ordnerfall {
            "FehlenderOrdner", QStringLiteral("<fehlt>"), QStringLiteral("<alt>"), "NICHT VORHANDEN" },
        Ordnerfall { "LeererSicherungsordner", QStringLiteral("."), QString(), "KEIN SICHERUNGSORDNER" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErstelleDatei, ErsetztKeineTabelleMitDatensaetzen)
{
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("KVARDAT.DBF"), alteKvardatFelder(), {}, {}, fuelleAlteKvardat);
    const QByteArray vorher = inhalt(u.dir.file(QStringLiteral("KVARDAT.DBF")));
    // With false, ErstelleDatei only checks and reports true. With true, it must refuse to
    // overwrite a table that holds records, showing one message and leaving the bytes unchanged.
    EXPECT_TRUE(u.upd.ErstelleDatei(u.dir.path(), QStringLiteral("KVARDAT"), false)); // only the check
    EXPECT_FALSE(u.upd.ErstelleDatei(u.dir.path(), QStringLiteral("KVARDAT"), true));
    ASSERT_EQ(u.boxen.shown().size(), 1);
    EXPECT_EQ(inhalt(u.dir.file(QStringLiteral("KVARDAT.DBF"))), vorher);
}

// ---- the credential table

TEST(StrukturUpdate, Kvar2WirdVerschluesseltAngelegt)
{
    StrukturLauf u;
    // KVAR2 does not exist yet, so the update creates it empty and encrypted with the table
    // password.
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvar2"), u.alt()), Ergebnis::Umgestellt);
    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("KVAR2.DBF"), core::TabellenPasswort());
    EXPECT_TRUE(t.isEncrypted());
    EXPECT_EQ(t.recordCount(), 0u);
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(core::Kvar2Felder()));
}

struct Kvar2Fall {
    const char* name;
    bool alteVerschluesselt;
};
void PrintTo(const Kvar2Fall& f, std::ostream* os)
{
    *os << f.name;
}

class Kvar2Update : public ::testing::TestWithParam<Kvar2Fall> { };

TEST_P(Kvar2Update, SatzUeberstehtUndBleibtVerschluesselt)
{
    StrukturLauf u;
    const QString pw = core::TabellenPasswort();
    const QString geheim = QStringLiteral("geheimes-api-secret-4711");
    // The old credential table has a 30-wide APISECRET and no V2STZEIT field.
    auto alt = ohneFeld(mitBreite(core::Kvar2Felder(), "APISECRET", 30, 0), "V2STZEIT");
    // The old file is encrypted or not, depending on the parameter; either way the converted table
    // must end up encrypted.
    legeAn(u.dir.path(), QStringLiteral("KVAR2.DBF"), alt, {}, GetParam().alteVerschluesselt ? pw : QString(),
        [&](xb::Table& t) {
            t.append();
            t.setString("CLIENT", "c-1");
            t.setString("APISECRET", geheim);
            t.setNumber("ABSCHLNR", 17);
            t.setDate("V2STDAT", QDate(2024, 5, 1));
            t.post();
        });
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvar2"), u.alt()), Ergebnis::Umgestellt);
    EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.boxTexte().join('\n').toStdString();

    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("KVAR2.DBF"), pw);
    EXPECT_TRUE(t.isEncrypted());
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(core::Kvar2Felder()));
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.asString("CLIENT").trimmed(), QStringLiteral("c-1"));
    EXPECT_EQ(t.asString("APISECRET").trimmed(), geheim);
    EXPECT_EQ(t.asNumber("ABSCHLNR"), 17.0);
    EXPECT_EQ(t.asDate("V2STDAT"), QDate(2024, 5, 1));
    t.close();
    // Neither the table nor its backup holds the secret in the clear.
    EXPECT_FALSE(inhalt(u.dir.file(QStringLiteral("KVAR2.DBF"))).contains(geheim.toLatin1()));
    // The backup must exist, yet it may not hold the secret in the clear even when the old table
    // was unencrypted. In that case, the backup cannot be a plain copy of the old file.
    const QByteArray sicherung = inhalt(u.alt() + QStringLiteral("/KVAR2.DBF"));
    EXPECT_FALSE(sicherung.isEmpty());
    EXPECT_FALSE(sicherung.contains(geheim.toLatin1()));
}

INSTANTIATE_TEST_SUITE_P(Faelle, Kvar2Update,
    ::testing::Values(Kvar2Fall { "AltVerschluesselt", true }, Kvar2Fall { "AltUnverschluesselt", false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- an interrupted run

TEST(StrukturUpdate, UnterbrochenerTauschWirdAbgeschlossen)
{
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("KVARDAT.DBF"), alteKvardatFelder(), {}, {}, fuelleAlteKvardat);
    // The new table was complete and marked for the replacement when the run stopped.
    const QString neu = core::TStrukturUpdate::NeuOrdner(u.dir.path(), QStringLiteral("KVARDAT"));
    QDir().mkpath(neu);
    legeAn(neu, QStringLiteral("KVARDAT.DBF"), core::KvardatFelder(), {}, {}, [](xb::Table& t) {
        t.append();
        t.setString("FILIALE", "neu");
        t.post();
    });
    QFile marke(neu + QStringLiteral("/TAUSCH"));
    ASSERT_TRUE(marke.open(QIODevice::WriteOnly));
    marke.close();

    // With the marker present, the update only completes the replacement. It reports Unveraendert
    // and removes the work folder. The table then holds the work folder's record, not the old one.
    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvardat"), u.alt()), Ergebnis::Unveraendert);
    EXPECT_FALSE(QFileInfo::exists(neu));
    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("KVARDAT.DBF"));
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(core::KvardatFelder()));
    EXPECT_EQ(t.asString("FILIALE").trimmed(), QStringLiteral("neu"));
}

// A run that stopped inside the replacement, after a companion file of the new table had
// been moved over the old one and before the table file followed: the next run completes the
// replacement and keeps the file that was moved already (a memo file without which DSFV_AB
// never opens; an index without which KVARIABLE would be converted again, over its backup).
struct TauschFall {
    const char* name;
    const char* tabelle;
    // The file extension of that companion, for example SMT or NSX.
    const char* verschoben; // the companion file already in place
    std::function<xb::FieldList()> alteFelder;
    std::function<xb::FieldList()> felder;
    std::function<std::vector<xb::TagDef>()> tags;
    const char* feld; // a field whose value tells the new table from the old
};
void PrintTo(const TauschFall& f, std::ostream* os)
{
    *os << f.name;
}

class UnterbrochenerTausch : public ::testing::TestWithParam<TauschFall> { };

TEST_P(UnterbrochenerTausch, EineSchonVerschobeneBegleitdateiBleibt)
{
    const TauschFall& f = GetParam();
    StrukturLauf u;
    const QString ordner = u.dir.path();
    const QString datei = QString::fromLatin1(f.tabelle) + ".DBF";
    // Builds a filler that writes three records: the distinguishing field gets "<wert> <i>", and
    // every memo field gets "Pfad <wert><i>". Both f and the literal wert outlive the returned
    // lambda.
    const auto fuelle = [&](const char* wert) {
        return [&f, wert](xb::Table& t) {
            for (int i = 0; i < 3; ++i) {
                t.append();
                t.setString(f.feld, QStringLiteral("%1 %2").arg(wert).arg(i));
                for (const auto& d : t.fields())
                    if (d.isMemo())
                        t.setBlob(d.name, QByteArray("Pfad ") + wert + QByteArray::number(i));
                t.post();
            }
        };
    };
    legeAn(ordner, datei, f.alteFelder(), f.tags(), {}, fuelle("alt"));
    const QString neu = core::TStrukturUpdate::NeuOrdner(ordner, f.tabelle);
    QDir().mkpath(neu);
    legeAn(neu, datei, f.felder(), f.tags(), {}, fuelle("neu"));
    // Marked as the earlier run marked it (the table's name), then the companion moved.
    QFile marke(neu + "/TAUSCH");
    ASSERT_TRUE(marke.open(QIODevice::WriteOnly));
    marke.write(f.tabelle);
    marke.close();
    const QString begleit = QString::fromLatin1(f.tabelle) + "." + f.verschoben;
    ASSERT_TRUE(QFile::exists(neu + "/" + begleit));
    // The old companion is deleted and the new one moved over it, imitating a run that stopped
    // between the two moves.
    QFile::remove(ordner + "/" + begleit);
    ASSERT_TRUE(QFile::rename(neu + "/" + begleit, ordner + "/" + begleit));

    EXPECT_EQ(u.upd.StrukturUpdate(ordner, f.tabelle, u.alt()), Ergebnis::Unveraendert);
    EXPECT_TRUE(u.boxen.shown().isEmpty()) << u.boxTexte().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(neu));
    EXPECT_TRUE(QFile::exists(ordner + "/" + begleit));
    // Nothing was backed up again: the backup folder was never written.
    EXPECT_FALSE(QFileInfo::exists(u.alt() + "/" + datei));
    xb::Table t;
    // The tag definitions are set on the table before it is opened.
    t.setTagDefs(f.tags());
    oeffne(t, ordner, datei);
    EXPECT_EQ(beschreibe(t.fields()), beschreibe(f.felder()));
    for (const auto& tag : f.tags())
        EXPECT_TRUE(t.hasTag(tag.name)) << tag.name.toStdString();
    ASSERT_EQ(t.recordCount(), 3u);
    t.first();
    // Both the first record and its memo text must come from the new table, so the moved companion
    // matches the table file that followed it.
    EXPECT_EQ(t.asString(f.feld).trimmed(), "neu 0");
    for (const auto& d : t.fields())
        if (d.isMemo()) {
            EXPECT_EQ(t.blob(d.name), "Pfad neu0");
        }
}

INSTANTIATE_TEST_SUITE_P(Faelle, UnterbrochenerTausch,
    ::testing::Values(TauschFall { "DsfvAbMemo", "DSFV_AB", "SMT",
                          [] { return mitBreite(core::DsfvAbFelder(), "FNAME", 30, 0); }, core::DsfvAbFelder,
                          core::DsfvAbTags, "FNAME" },
        TauschFall { "KvariableIndex", "KVARIABLE", "NSX",
            [] { return mitBreite(core::KvariableFelder(), "BEZEICH", 100, 0); }, core::KvariableFelder,
            core::KvariableTags, "BEZEICH" }),
    [](const auto& i) { return std::string(i.param.name); });

TEST(StrukturUpdate, UnfertigeNeueTabelleWirdVerworfen)
{
    StrukturLauf u;
    legeAn(u.dir.path(), QStringLiteral("KVARDAT.DBF"), alteKvardatFelder(), {}, {}, fuelleAlteKvardat);
    const QString neu = core::TStrukturUpdate::NeuOrdner(u.dir.path(), QStringLiteral("KVARDAT"));
    QDir().mkpath(neu);
    // The work folder has a new, empty KVARDAT but no TAUSCH marker. The update discards it,
    // converts the old table again and keeps its record.
    legeAn(neu, QStringLiteral("KVARDAT.DBF"), core::KvardatFelder()); // empty: the copy had not finished

    EXPECT_EQ(u.upd.StrukturUpdate(u.dir.path(), QStringLiteral("kvardat"), u.alt()), Ergebnis::Umgestellt);
    xb::Table t;
    oeffne(t, u.dir.path(), QStringLiteral("KVARDAT.DBF"));
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.asString("KDZEILE1").trimmed(), kKopf);
}

} // namespace
