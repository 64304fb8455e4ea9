// The archive selection: the limits as typed, the closings they choose (filtered through bound
// values), the archived days of the archive folder, the merge of a period across two days, and
// reports over the archive through the real report window: the financial report and the
// sell-off list of a period chosen by closings and by the archive folder, of one closing and of
// the first day of a till without network mode; the journal bound to the current day again
// after every report and every abandoned selection.

#include "ablage_fixture.h"

#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/buero/kb_abfrage.h"
#include "system/config.h"

namespace {

using ablagetest::Ablage;
using namespace closing;

// Joins message or preview lines with newlines into one std::string, so a failing expectation that
// streams it with << prints them as readable text.
std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

// ---------------------------------------------------------------- the limits

struct GrenzFall {
    // Name of the case, used both as the test name suffix by the name generator below and by
    // PrintTo.
    const char* name;
    QStringList eingabe; // date from, to, time from, to, receipt from, to
    // Expected return value of LiesAblageGrenzen; when false, only the error text is compared and
    // the read limits are ignored.
    bool ok;
    // Expected error text, compared exactly; the empty string in every accepted case proves that
    // success leaves the error untouched.
    const char* fehler;
    const char* von; // the limits read (dates dd.mm.yyyy, times, receipts "v-b" or "")
    const char* bis;
    // Time limits joined as "from-to"; untyped or blank times come back as the whole day,
    // 00:00-23:59, as the "leer" and "vertauscht" cases show.
    const char* zeiten;
    // Receipt range as "from-to", or "" when the read limits carry no receipt range (g.belege
    // false).
    const char* belege;
};

// Lets gtest print only the case name for a parameter instead of dumping the struct's bytes.
void PrintTo(const GrenzFall& f, std::ostream* os)
{
    *os << f.name;
}

// Fixture without state of its own; each GrenzFall of the instantiation below becomes one test.
class AblageGrenzenLesen : public ::testing::TestWithParam<GrenzFall> { };

TEST_P(AblageGrenzenLesen, Fall)
{
    const GrenzFall& f = GetParam();
    AblageGrenzen g;
    QString fehler;
    const QStringList& e = f.eingabe;
    // The six typed fields are passed in the order of eingabe: date from, to, time from, to,
    // receipt from, to.
    EXPECT_EQ(LiesAblageGrenzen(e[0], e[1], e[2], e[3], e[4], e[5], g, &fehler), f.ok);
    EXPECT_EQ(fehler, QString::fromUtf8(f.fehler));
    if (!f.ok)
        return;
    // A null QDate formats to an empty string, so an expected "" here means the date side is left
    // unlimited.
    EXPECT_EQ(g.von.toString("dd.MM.yyyy"), f.von);
    EXPECT_EQ(g.bis.toString("dd.MM.yyyy"), f.bis);
    EXPECT_EQ(g.zeitVon + "-" + g.zeitBis, f.zeiten);
    // A single typed receipt bound is used for both ends: "4" alone in the from field reads as
    // 4-4, "9" alone in the to field as 9-9.
    EXPECT_EQ(g.belege ? QString("%1-%2").arg(g.belVon).arg(g.belBis) : QString(), f.belege);
}

// "leer" feeds the blank input-mask texts (spaces, underscores, lone separators) and expects no
// limit at all; "alles" shows "5.3.2024" and "9:05" padded; "vertauscht" shows reversed dates and
// receipts put back in order; each refused case names the offending text in quotes, including a
// receipt number followed by text.
INSTANTIATE_TEST_SUITE_P(Faelle, AblageGrenzenLesen,
    ::testing::Values(GrenzFall { "leer", { "  .  .    ", "__.__.____", "  :  ", "", "", "" }, true, "", "",
                          "", "00:00-23:59", "" },
        GrenzFall { "alles", { "04.03.2024", "5.3.2024", "9:05", "17:30", "3", "8" }, true, "", "04.03.2024",
            "05.03.2024", "09:05-17:30", "3-8" },
        GrenzFall {
            "nurBelegVon", { "", "", "00:00", "23:59", "4", "" }, true, "", "", "", "00:00-23:59", "4-4" },
        GrenzFall {
            "nurBelegBis", { "", "", "00:00", "23:59", "", "9" }, true, "", "", "", "00:00-23:59", "9-9" },
        GrenzFall { "vertauscht", { "06.03.2024", "04.03.2024", "", "", "9", "3" }, true, "", "04.03.2024",
            "06.03.2024", "00:00-23:59", "3-9" },
        GrenzFall { "unmoeglichesDatum", { "31.02.2024", "", "", "", "", "" }, false,
            "\"31.02.2024\" ist kein gültiges Datum!", "", "", "", "" },
        GrenzFall { "halbesDatum", { "", "12.03.", "", "", "", "" }, false,
            "\"12.03.\" ist kein gültiges Datum!", "", "", "", "" },
        GrenzFall { "unmoeglicheZeit", { "", "", "25:00", "", "", "" }, false,
            "\"25:00\" ist keine gültige Uhrzeit!", "", "", "", "" },
        GrenzFall { "belegMitText", { "", "", "", "", "3 or 1=1", "" }, false,
            "\"3 or 1=1\" ist keine gültige Belegnummer!", "", "", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the closings chosen

struct FilterFall {
    const char* name;
    QStringList eingabe;
    // Closing numbers (ABSCHLNR) expected in the order the filtered table yields them.
    QList<int> abschluesse; // the closing numbers chosen
};

void PrintTo(const FilterFall& f, std::ostream* os)
{
    *os << f.name;
}

// Fixture without state of its own; each FilterFall below is one test.
class AbschluesseGewaehlt : public ::testing::TestWithParam<FilterFall> { };

TEST_P(AbschluesseGewaehlt, Fall)
{
    const FilterFall& f = GetParam();
    Ablage u;
    // Three closings, which the cases below show belong to 04.03. (1), 05.03. (2) and 06.03. (3).
    u.DreiAbschluesse();
    // A closing over midnight into 07.03.
    u.Abschluss(4, "20240306_200000", QDate(2024, 3, 6), "22:00:00", QDate(2024, 3, 7), "01:00:00", 7, 9);
    AblageGrenzen g;
    const QStringList& e = f.eingabe;
    // Every case here is valid input, so a refused read is a setup error and stops the test before
    // the filter is built.
    ASSERT_TRUE(LiesAblageGrenzen(e[0], e[1], e[2], e[3], e[4], e[5], g, nullptr));
    // AbschlussFilter turns the limits into a filter expression plus separate bound values; the
    // test applies both to the closings table DSFV_AB.DBF itself.
    const AblageFilter filter = AbschlussFilter(g);
    xb::Table t;
    t.setDatabaseName(u.wurzel + "DSFV_AB/");
    t.setTableName("DSFV_AB.DBF");
    t.open();
    t.setFilter(filter.ausdruck, filter.werte);
    // With no limits the expression is empty and the table is read unfiltered, which is how
    // "ohneGrenzen" gets all four closings.
    t.setFiltered(!filter.ausdruck.isEmpty());
    QList<int> nr;
    // The loop stops at once on an empty filtered result and otherwise at the end of the table.
    for (t.first(); !t.isEmpty() && !t.eof(); t.next())
        nr << int(t.asNumber("ABSCHLNR"));
    // On failure the expression is printed to show which condition let a closing in or kept it
    // out.
    EXPECT_EQ(nr, f.abschluesse) << filter.ausdruck.toStdString();
    // No typed text in the expression.
    for (const QString& x : e) {
        // Blank fields and the two whole-day times are skipped; every other typed text may only
        // reach the table as a bound value, never as part of the expression itself.
        if (!x.trimmed().isEmpty() && x != "00:00" && x != "23:59") {
            EXPECT_FALSE(filter.ausdruck.contains(x)) << filter.ausdruck.toStdString();
        }
    }
}

// Worked cases: "gleicherTag" on 05.03. gives only closing 2; "ueberMitternacht" on 07.03. finds
// closing 4, which started 06.03. 22:00 and ended 07.03. 01:00; receipts 2 to 3 span closings 1
// and 2; the date range 04.03. to 06.03. narrowed to receipt 6 leaves closing 3.
INSTANTIATE_TEST_SUITE_P(Faelle, AbschluesseGewaehlt,
    ::testing::Values(FilterFall { "ohneGrenzen", { "", "", "", "", "", "" }, { 1, 2, 3, 4 } },
        FilterFall { "zweiTage", { "04.03.2024", "05.03.2024", "", "", "", "" }, { 1, 2 } },
        FilterFall { "gleicherTag", { "05.03.2024", "05.03.2024", "", "", "", "" }, { 2 } },
        // A closing that runs over midnight belongs to both days.
        FilterFall { "ueberMitternacht", { "07.03.2024", "07.03.2024", "", "", "", "" }, { 4 } },
        FilterFall { "nurBelegVonImAbschluss", { "", "", "", "", "4", "" }, { 2 } },
        FilterFall { "belegeUeberZweiAbschluesse", { "", "", "", "", "2", "3" }, { 1, 2 } },
        // The start time limits the first day, the end time the last day.
        FilterFall { "startzeitErsterTag", { "05.03.2024", "06.03.2024", "18:30", "", "", "" }, { 3, 4 } },
        FilterFall { "endzeitLetzterTag", { "04.03.2024", "06.03.2024", "", "08:59", "", "" }, { 1, 2 } },
        FilterFall { "datumUndBeleg", { "04.03.2024", "06.03.2024", "", "", "6", "6" }, { 3 } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- days and closings

TEST(AblageTage, DayKeysAndFoldersOfStoredClosingsAreChecked)
{
    // A complete yyyyMMdd_hhmmss key comes back unchanged, and "LOKAL_" comes back without its
    // trailing underscore.
    EXPECT_EQ(TagSchluesselAusFname("20240305_080000"), "20240305_080000");
    EXPECT_EQ(TagSchluesselAusFname("LOKAL_"), "LOKAL");
    // Each refused name yields "": empty, "LOKAL" without underscore, a path, a key one digit
    // short, month 13, a key with a path appended, a misplaced underscore, and hour 24 with minute
    // 60.
    for (const char* falsch : { "", "LOKAL", "../../etc", "20240305_08000", "20241305_080000",
             "20240305_080000/..", "2024030_5080000", "20240305_246000" })
        EXPECT_EQ(TagSchluesselAusFname(falsch), "") << falsch;
    // w is the archive root; an accepted folder comes back with doubled slashes collapsed and
    // exactly one trailing slash.
    const QString w = "/srv/kasse/1/ablage/";
    EXPECT_EQ(GepruefterAblageOrdner("/srv/kasse/1/ablage/2024", w), "/srv/kasse/1/ablage/2024/");
    EXPECT_EQ(GepruefterAblageOrdner("/srv/kasse/1/ablage//2024/", w), "/srv/kasse/1/ablage/2024/");
    // Refused: empty, a path that climbs out of the root with "..", a sibling whose name merely
    // begins with the root's text ("ablagex"), an unrelated absolute path and a relative name.
    for (const char* falsch :
        { "", "/srv/kasse/1/ablage/../../../etc", "/srv/kasse/1/ablagex", "/tmp", "2024" })
        EXPECT_EQ(GepruefterAblageOrdner(falsch, w), "") << falsch;
}

TEST(AblageTage, TheArchiveFolderListsItsDaysFromTheLastDownToTheFirstBeforeThePeriod)
{
    Ablage u;
    u.DreiTage();
    // A day of an older installation in the archive root, a period table, another till's day.
    u.TagBeginnen("20240301_070000", QDate(2024, 3, 1), "");
    u.TagZeile(90, "07:30:00", "10001", "Hammer", 1, 5, 19);
    u.TagEnde();
    // The copy poses as the same day of till 2; the key list below holds each key once, so files
    // of another till are not listed for till "1".
    ASSERT_TRUE(QFile::copy(
        u.wurzel + "2024/POS_1_20240304_080000.dbf", u.wurzel + "2024/POS_2_20240304_080000.dbf"));
    u.AktuellenTag();
    QStringList fehler;
    // The days come back oldest first, and fehler stays empty because every day file here opens.
    const std::vector<AblageTag> alle = AlleAblageTage(u.wurzel, "1", &fehler);
    EXPECT_TRUE(fehler.isEmpty()) << T(fehler);
    QStringList schluessel;
    for (const AblageTag& t : alle)
        schluessel << t.schluessel;
    EXPECT_EQ(schluessel,
        (QStringList { "20240301_070000", "20240304_080000", "20240305_080000", "20240306_080000" }));
    // The row shows the date and time of the day's key, then the date and time of the day's first
    // and last row.
    EXPECT_EQ(alle[2].Zeile(), "05.03.2024    08:00:00|Start:05.03.2024/09:30:00|Ende :05.03.2024/18:00:00");
    // A day with money records only takes them for its first and last row.

    QStringList zeilen;
    // For the single day 05.03. the result is that day and the day before it, newest first.
    for (const AblageTag& t : AblageTageFuer(alle, QDate(2024, 3, 5), QDate(2024, 3, 5)))
        zeilen << t.schluessel;
    EXPECT_EQ(zeilen, (QStringList { "20240305_080000", "20240304_080000" }));
    zeilen.clear();
    // A period running past the last archived day gives 06.03. and the day before it; 04.03. and
    // 01.03. are left out.
    for (const AblageTag& t : AblageTageFuer(alle, QDate(2024, 3, 6), QDate(2024, 3, 10)))
        zeilen << t.schluessel;
    EXPECT_EQ(zeilen, (QStringList { "20240306_080000", "20240305_080000" }));

    // Selected: the days within five days of the period and the neighbours of that run.
    std::vector<AblageTag> liste(alle.rbegin(), alle.rend());
    // The list is newest first (06, 05, 04, 01). For 06.03. all four are chosen: 01.03. lies
    // exactly five days before it.
    EXPECT_EQ(TageAuswaehlen(liste, QDate(2024, 3, 6), QDate(2024, 3, 6)), (std::vector<int> { 0, 1, 2, 3 }));
    // For 11.03. only 06.03. lies within five days (index 0), and its neighbour 05.03. (index 1)
    // joins it.
    EXPECT_EQ(TageAuswaehlen(liste, QDate(2024, 3, 11), QDate(2024, 3, 11)), (std::vector<int> { 0, 1 }));
    // 12.03. is six days after the last day 06.03., so nothing is chosen.
    EXPECT_TRUE(TageAuswaehlen(liste, QDate(2024, 3, 12), QDate(2024, 3, 12)).empty());
}

TEST(AblageTage, ADamagedDayIsNamedAndLeftOut)
{
    Ablage u;
    u.DreiTage();
    QFile f(u.wurzel + "2024/POS_1_20240305_080000.dbf");
    // Overwrites the 05.03. position file with a few bytes of text, so it can no longer be opened
    // as a table.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("kaputt");
    f.close();
    QStringList fehler;
    const std::vector<AblageTag> alle = AlleAblageTage(u.wurzel, "1", &fehler);
    // The two intact days, 04.03. and 06.03., are still listed.
    EXPECT_EQ(alle.size(), 2u);
    ASSERT_EQ(fehler.size(), 1);
    // The message begins with the full path of the damaged file; only that beginning is compared.
    EXPECT_TRUE(
        fehler[0].startsWith("Die Tagesdatei " + u.wurzel + "2024/POS_1_20240305_080000.dbf kann nicht"))
        << fehler[0].toStdString();
}

// ---------------------------------------------------------------- the merge

TEST(ZeitraumMischen, APeriodAcrossTwoDaysTakesTheRowsWithinItsLimits)
{
    Ablage u;
    u.DreiTage();
    AblageGrenzen g;
    // Period from 04.03. at 17:00 to 05.03. at 10:00.
    ASSERT_TRUE(LiesAblageGrenzen("04.03.2024", "05.03.2024", "17:00", "10:00", "", "", g, nullptr));
    QString fehler;
    QStringList gemischt;
    // Given newest first, merged oldest first.
    ASSERT_TRUE(ZeitraumMischen(*u.dm, *u.hau,
        { { u.wurzel + "2024/", "20240305_080000" }, { u.wurzel + "2024/", "20240304_080000" },
            { u.wurzel + "2024/", "20240306_080000" } },
        g, &fehler, [&](const QString& key, int, int) { gemischt << key; }))
        << fehler.toStdString();
    EXPECT_EQ(gemischt, (QStringList { "20240304_080000", "20240305_080000", "20240306_080000" }));
    // After merging, the journal table tabTag is left closed.
    EXPECT_FALSE(u.dm->tabTag.active());
    xb::Table pos, geld, bestand, prot;
    // The merge writes the four period tables into the archive root, named with the till number
    // and ZEITRAUM.
    for (auto [t, name] :
        { std::pair { &pos, "POS_1_ZEITRAUM.dbf" }, std::pair { &geld, "GELDEA_1_ZEITRAUM.dbf" },
            std::pair { &bestand, "BESTAND_1_ZEITRAUM.dbf" }, std::pair { &prot, "PROT_1_ZEITRAUM.dbf" } }) {
        t->setDatabaseName(u.wurzel);
        t->setTableName(name);
        t->open();
    }
    // Reads the receipt numbers BELEGNR of a table in stored order.
    const auto nummern = [](xb::Table& t) {
        QStringList n;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            n << QString::number(t.asNumber("BELEGNR"));
        return n;
    };
    // 17:00:00 on the first day is in, 10:00:00 on the last day too (its whole minute).
    EXPECT_EQ(nummern(pos), (QStringList { "2", "3" }));
    // Receipt 4 appears among the money records but not among the positions: it is the payout,
    // which has no positions.
    EXPECT_EQ(nummern(geld), (QStringList { "2", "3", "4" }));
    // One protocol row per receipt merged, the payout's included.
    EXPECT_EQ(nummern(prot), (QStringList { "2", "3", "4" }));
    prot.first();
    // The merged protocol row keeps the signature memo and transaction id of receipt 2.
    EXPECT_EQ(prot.memoText("SIG"), "Signatur 2");
    EXPECT_EQ(prot.asString("TSETRID").trimmed(), "00000000-0000-4000-8000-000000000002");
    pos.first();
    EXPECT_EQ(pos.asString("BEZ").trimmed(), "Brot");
    EXPECT_DOUBLE_EQ(pos.asNumber("VK"), 3);
    // A merged row keeps the date of the day it came from, not the date of the merge.
    EXPECT_EQ(pos.asDate("DAT"), QDate(2024, 3, 4));
    // Opening balances of the first day merged from, current ones of the last.
    bestand.first();
    EXPECT_EQ(bestand.recordCount(), 1u);
    // ABBAR, the opening cash, is 100, the opening value of the first day merged.
    EXPECT_DOUBLE_EQ(bestand.asNumber("ABBAR"), 100);
    EXPECT_DOUBLE_EQ(bestand.asNumber("SBBAR"), 138);
    EXPECT_DOUBLE_EQ(bestand.asNumber("SBKREDIT"), 5);
}

TEST(ZeitraumMischen, TheDutchVariantPadsTheTimeOfTheMergedRows)
{
    Ablage u;
    u.TagBeginnen("20240304_080000", QDate(2024, 3, 4));
    u.TagZeile(1, "9:05:00", "10001", "Hammer", 1, 5, 19);
    u.TagGeld(1, "9:05:00", "Einnahme", "Bar", 5);
    u.TagEnde();
    u.AktuellenTag();
    // VERSION 72 in VardatTable selects the variant named in the test; the unpadded time "9:05:00"
    // written above must come out padded.
    vdtest::SetzeFelder(u.dm->VardatTable, { { "VERSION", 72 } });
    AblageGrenzen g;
    ASSERT_TRUE(LiesAblageGrenzen("04.03.2024", "04.03.2024", "09:00", "", "", "", g, nullptr));
    QString fehler;
    // Only one day is merged, from 09:00 on 04.03., so both tables hold the row written at 9:05.
    ASSERT_TRUE(ZeitraumMischen(*u.dm, *u.hau, { { u.wurzel + "2024/", "20240304_080000" } }, g, &fehler))
        << fehler.toStdString();
    for (const char* name : { "POS_1_ZEITRAUM.dbf", "GELDEA_1_ZEITRAUM.dbf" }) {
        xb::Table t;
        t.setDatabaseName(u.wurzel);
        t.setTableName(name);
        t.open();
        t.first();
        ASSERT_FALSE(t.isEmpty()) << name;
        // Both the position and the money table carry the time padded to eight characters.
        EXPECT_EQ(t.asString("ZEIT"), "09:05:00") << name;
    }
}

TEST(ZeitraumMischen, AReceiptRangeAndAMissingDayFile)
{
    Ablage u;
    u.DreiTage();
    AblageGrenzen g;
    // The dates span the whole month, so only the receipt range 5 to 6 narrows the rows.
    ASSERT_TRUE(LiesAblageGrenzen("01.03.2024", "31.03.2024", "", "", "5", "6", g, nullptr));
    QString fehler;
    ASSERT_TRUE(ZeitraumMischen(*u.dm, *u.hau,
        { { u.wurzel + "2024/", "20240305_080000" }, { u.wurzel + "2024/", "20240306_080000" } }, g, &fehler))
        << fehler.toStdString();
    xb::Table pos;
    pos.setDatabaseName(u.wurzel);
    pos.setTableName("POS_1_ZEITRAUM.dbf");
    pos.open();
    QStringList n;
    for (pos.first(); !pos.eof() && !pos.isEmpty(); pos.next())
        n << pos.asString("ISBN").trimmed();
    // Three position rows remain, in stored order; their ISBN column is compared.
    EXPECT_EQ(n, (QStringList { "0815", "Gutschein", "10001" }));
    // Closed before the next merge writes the same period tables again.
    pos.close();

    // With the money file of 06.03. removed, the merge fails, names the missing file exactly and
    // still leaves tabTag closed.
    QFile::remove(u.wurzel + "2024/GELDEA_1_20240306_080000.dbf");
    EXPECT_FALSE(ZeitraumMischen(*u.dm, *u.hau, { { u.wurzel + "2024/", "20240306_080000" } }, g, &fehler));
    EXPECT_EQ(fehler, "Die Tagesdatei " + u.wurzel + "2024/GELDEA_1_20240306_080000.dbf fehlt.");
    EXPECT_FALSE(u.dm->tabTag.active());
}

// ---------------------------------------------------------------- reports over the archive

// The financial report of 04.03. 17:00 to 05.03. 10:00, chosen by the closings: receipt 2
// (0815 at 3,00, 7 %, cash), receipt 3 (10001 at 5,00, 19 %, card) and the payout of 2,00;
// opening cash 100 of 04.03., current balances by the money records: cash 100 + 3 - 2, card 5.
const QStringList kZeitraumFinanz {
    "",
    "          Finanzbericht 1 1",
    "       Auswertung über Zeitraum",
    "",
    "Bericht-Start: 04.03.2024 um: 17:00:00",
    "Bericht-Ende : 05.03.2024 um: 10:00:00",
    "",
    "Datum: 05.03.2024     Uhrzeit: 10:15:30",
    "",
    "",
    "           Anfangsbestände",
    "----------------------------------------",
    "Bar EUR                  100,00",
    "Karte EUR                  0,00",
    "Scheck EUR                 0,00",
    "----------------------------------------",
    "Gesamt EUR               100,00",
    "",
    "",
    "           Umsatzübersicht",
    "----------------------------------------",
    "7,00%: EUR                 3,00",
    "19,00%: EUR                5,00",
    "----------------------------------------",
    "Gesamt EUR                 8,00",
    "",
    "",
    "              Einnahmen",
    "----------------------------------------",
    "Bar     EUR                3,00",
    "Karte   EUR                5,00",
    "----------------------------------------",
    "Gesamt EUR                 8,00",
    "",
    "",
    "             Umbuchungen",
    "----------------------------------------",
    "",
    "",
    "               Einlagen",
    "----------------------------------------",
    "              Entnahmen",
    "----------------------------------------",
    "             Barausgaben",
    "----------------------------------------",
    "05.03.2024: Porto",
    "Bar     EUR               -2,00",
    "----------------------------------------",
    "Gesamt EUR                -2,00",
    "",
    "",
    "             Endbestände",
    "----------------------------------------",
    "Bar     EUR              101,00",
    "Karte   EUR                5,00",
    "Scheck  EUR                0,00",
    "----------------------------------------",
    "Gesamt EUR               106,00",
    "",
};

TEST(BerichtAusDerAblage, FinancialReportOfAPeriodChosenByTheClosings)
{
    Ablage u;
    u.DreiTage();
    u.DreiAbschluesse();
    // Archiv opens the report window for the named report and drives the selection dialog with the
    // lambda; the dialog's result decides the return value.
    EXPECT_TRUE(u.Archiv("AblageFinanz", [](TAblageAuswahl& a) {
        // Fills date from, date to, time from and time to of the dialog.
        Ablage::Felder(a, "04.03.2024", "05.03.2024", "17:00", "10:00");
        a.btStartClick();
        // A period chosen by limits prints as version "N" with no closing number (-1).
        EXPECT_EQ(a.cBerichtVersion, "N");
        EXPECT_EQ(a.nBerichtAbschlNr, -1);
        return a.result();
    })) << T(u.Meldungen());
    // The whole preview must equal the fixture's header followed by the expected report lines.
    EXPECT_EQ(u.Druck().Vorschau(), Ablage::Kopf() + kZeitraumFinanz) << T(u.Druck().Vorschau());
    EXPECT_TRUE(u.Meldungen().isEmpty()) << T(u.Meldungen());
    // After the report the current day is bound again and the journal of the archive is closed.
    EXPECT_TRUE(u.AktuellGebunden());
    EXPECT_FALSE(u.dm->tabTag.active());
}

TEST(BerichtAusDerAblage, OneClosingByDoubleClickPrintsItsNumber)
{
    Ablage u;
    u.DreiTage();
    u.DreiAbschluesse();
    EXPECT_TRUE(u.Archiv("AblageFinanz", [](TAblageAuswahl& a) {
        // Shows the list of closings in GroupBox1, with one row for each of the three closings.
        a.Button1Click();
        EXPECT_TRUE(a.GroupBox1->isVisibleTo(&a));
        EXPECT_EQ(a.modell->rowCount(), 3);
        // Row 2 is closing 3, so the rows are listed in ascending closing order.
        a.dbgAuswahl->setCurrentIndex(a.modell->index(2, 0));
        a.dbgAuswahlDblClick();
        EXPECT_EQ(a.nBerichtAbschlNr, 3);
        return a.result();
    })) << T(u.Meldungen());
    const QStringList v = u.Druck().Vorschau();
    ASSERT_GT(v.size(), 8);
    // One closing prints its number where a period prints its heading; its start line comes from
    // the closing's start.
    EXPECT_EQ(v[6], "            Bericht-Nr.: 3");
    EXPECT_EQ(v[8], "Bericht-Start: 06.03.2024 um: 09:00:00");
    EXPECT_TRUE(v.contains("19,00%: EUR               20,00")) << T(v);
}

TEST(BerichtAusDerAblage, SellOffListOfAPeriodFromTheArchiveFolder)
{
    Ablage u;
    u.DreiTage();
    // No closing recorded: the archive folder is searched on request.
    xb::Table& art = u.dm->tabArtikel;
    art.setTag("ARNR");
    ASSERT_TRUE(art.seek("10001"));
    art.edit();
    art.setNumber("IST", 42);
    art.post();
    EXPECT_TRUE(u.Archiv(
        "AblageAbverkauf",
        [&u](TAblageAuswahl& a) {
            Ablage::Felder(a, "05.03.2024", "06.03.2024");
            a.btStartClick();
            // Searching the folder sets the report version "A".
            EXPECT_EQ(a.cBerichtVersion, "A");
            QStringList liste;
            // The list shows a header row, then the days newest first; 01.03. is absent because
            // DreiTage writes only 04.03. to 06.03.
            for (int i = 0; i < a.lbAblage->count(); ++i)
                liste << a.lbAblage->item(i)->text();
            EXPECT_EQ(liste,
                (QStringList { "Datum         Uhrzeit            Erster Beleg           Letzter Beleg",
                    "06.03.2024    08:00:00|Start:06.03.2024/09:00:00|Ende :06.03.2024/09:00:00",
                    "05.03.2024    08:00:00|Start:05.03.2024/09:30:00|Ende :05.03.2024/18:00:00",
                    "04.03.2024    08:00:00|Start:04.03.2024/09:00:00|Ende :04.03.2024/17:00:00" }));
            (void)u;
            return a.result();
        },
        [&u] { u.Frage(true); }))
        << T(u.Meldungen());
    // liste holds the sell-off report produced from the archive.
    ASSERT_TRUE(u.liste.has_value()) << T(u.Meldungen());
    // In the order first sold: 10001, 1 on 05.03. and 4 on 06.03.; 0815, 1; the voucher is not
    // in the list. Stock:
    // the article table's (42 of 10001; 0815 is no article).
    EXPECT_EQ(u.liste->lines(rpt::BandKind::Detail),
        (QStringList {
            "10001                Hammer                                   HW           5,000        42,00",
            "0815                 Brot                                     HW           1,000         "
            "0,00" }));
    const QStringList kopf = u.liste->lines(rpt::BandKind::Header);
    // The period prints from the first row of 05.03. (09:30) to the last row of 06.03. (09:00),
    // not from 00:00 to 23:59.
    EXPECT_EQ(kopf.mid(0, 4),
        (QStringList { "Abverkaufsliste Kasse 1", "Auswertung über Zeitraum",
            "Bericht-Start: 05.03.2024 um: 09:30:00", "Bericht-Ende : 06.03.2024 um: 09:00:00" }));
    EXPECT_TRUE(u.AktuellGebunden());
    // The temporary table Temp2Table is closed again after the list.
    EXPECT_FALSE(u.dm->Temp2Table.active());
}

// Any report routine of the report window reads the period through the bound journal; the
// goods-group report gets the goods-group range of the selection.
TEST(BerichtAusDerAblage, EveryReportRoutineReadsTheMergedPeriod)
{
    Ablage u;
    u.DreiTage();
    u.DreiAbschluesse();
    QString tabelle, gruppen, wg;
    int zeilen = -1;
    // Replaces the real routine of AblageWGUms with a lambda that records the journal's name, its
    // row count and the goods-group range the routine gets.
    SetzBerichtRoutine("AblageWGUms", [&](TBerichtDrucken& w) {
        tabelle = u.dm->tabTag.tableName();
        zeilen = int(u.dm->tabTag.recordCount());
        gruppen = LetzteAblageWerte().gruVon + "-" + LetzteAblageWerte().gruBis;
        EXPECT_EQ(w.cGruVon + "-" + w.cGruBis, "HW-LM");
        EXPECT_EQ(w.nBerichtAbschlNr, -1);
        return true;
    });
    EXPECT_TRUE(u.Archiv("AblageWGUms", [&](TAblageAuswahl& a) {
        // For this report the dialog labels the range "WG von:" and shows the goods-group fields
        // instead of the receipt fields.
        wg = a.laVon->text();
        EXPECT_FALSE(a.edGruVon->isHidden());
        EXPECT_TRUE(a.edBelVon->isHidden());
        Ablage::Felder(a, "05.03.2024", "06.03.2024");
        a.edGruVon->setText("HW");
        a.edGruBis->setText("LM");
        a.btStartClick();
        return a.result();
    })) << T(u.Meldungen());
    // An empty routine is set again, so later tests don't reach this lambda.
    SetzBerichtRoutine("AblageWGUms", {});
    EXPECT_EQ(wg, "WG von:");
    EXPECT_EQ(tabelle, "POS_1_ZEITRAUM.dbf");
    EXPECT_EQ(zeilen, 4); // receipts 3, 5 (two lines) and 6
    EXPECT_EQ(gruppen, "HW-LM");
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(BerichtAusDerAblage, AbandonedSelectionsBindTheCurrentDayAgain)
{
    Ablage u;
    u.DreiTage();
    // Escape; the question answered "Nein"; the search without dates.
    EXPECT_FALSE(u.Archiv("AblageFinanz", [](TAblageAuswahl&) { return int(QDialog::Rejected); }));
    EXPECT_TRUE(u.AktuellGebunden());
    EXPECT_FALSE(u.Archiv(
        "AblageFinanz",
        [](TAblageAuswahl& a) {
            // Asks for the closings and answers the question that follows with "Nein".
            a.Button1Click();
            return int(QDialog::Rejected);
        },
        [&u] { u.Frage(false); }));
    EXPECT_TRUE(u.AktuellGebunden());
    EXPECT_FALSE(u.Archiv(
        "AblageFinanz",
        [](TAblageAuswahl& a) {
            // Starting without any date limits raises a warning, answered by the expected warning
            // box.
            a.btStartClick();
            return int(QDialog::Rejected);
        },
        [&u] { u.boxen.expectWarning(); }));
    EXPECT_EQ(u.Meldungen().last(), "Bericht drucken: Sie müssen erst das Datum einschränken!");
    EXPECT_TRUE(u.AktuellGebunden());
    // None of the three abandoned selections printed anything.
    EXPECT_TRUE(u.Druck().Vorschau().isEmpty());
}

TEST(BerichtAusDerAblage, WithoutAClosingsTableTheArchiveFolderIsSearched)
{
    Ablage u;
    u.DreiTage();
    // Removes the closings table with its index and memo files, so no closing can be chosen.
    for (const char* e : { "DBF", "NSX", "SMT" })
        QFile::remove(u.wurzel + "DSFV_AB/DSFV_AB." + e);
    EXPECT_TRUE(u.Archiv(
        "AblageFinanz",
        [](TAblageAuswahl& a) {
            Ablage::Felder(a, "06.03.2024", "06.03.2024");
            a.btStartClick();
            // The closing list stays empty; answering the question with yes then searches the
            // archive folder.
            EXPECT_EQ(a.modell->rowCount(), 0);
            return a.result();
        },
        [&u] { u.Frage(true); }))
        << T(u.Meldungen());
    // The 06.03. report holds 20,00 at 19 %.
    EXPECT_TRUE(u.Druck().Vorschau().contains("19,00%: EUR               20,00")) << T(u.Druck().Vorschau());
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(BerichtAusDerAblage, AClosingNamingAFolderOutsideTheArchiveIsRefused)
{
    Ablage u;
    u.DreiTage();
    // Closing 1 names "/etc", which lies outside the archive root, as its folder.
    u.Abschluss(
        1, "20240304_080000", QDate(2024, 3, 4), "09:00:00", QDate(2024, 3, 4), "17:00:00", 1, 2, {}, "/etc");
    EXPECT_FALSE(u.Archiv(
        "AblageFinanz",
        [](TAblageAuswahl& a) {
            Ablage::Felder(a, "04.03.2024", "04.03.2024");
            a.btStartClick();
            return a.result();
        },
        [&u] { u.boxen.expectWarning(); }));
    // The report is refused with a warning naming the closing number; only the start of the
    // message is compared.
    EXPECT_TRUE(u.Meldungen().last().startsWith(
        "Bericht drucken: Der Kassenabschluss Nr. 1 nennt keinen Tag der Ablage"))
        << T(u.Meldungen());
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(BerichtAusDerAblage, TheFirstDayOfATillWithoutNetworkIsFoundByItsClosing)
{
    Ablage u;
    u.TagBeginnen("20240304_080000", QDate(2024, 3, 4));
    // Opening balances 50 and 60 for the only day.
    u.TagBestand(50, 60);
    u.TagZeile(1, "09:00:00", "10001", "Hammer", 2, 5, 19);
    u.TagGeld(1, "09:00:00", "Einnahme", "Bar", 10);
    u.TagProt(1);
    u.TagEnde();
    // The day as a till without network mode names its first day, with the closing's name.
    for (const char* p : { "POS_", "GELDEA_", "BESTAND_", "PROT_" }) {
        for (const char* ext : { ".dbf", ".nsx", ".smt" }) {
            const QString alt = u.wurzel + "2024/" + p + "1_20240304_080000" + ext;
            if (QFile::exists(alt)) {
                ASSERT_TRUE(QFile::rename(alt, u.wurzel + "2024/" + p + "1_LOKAL" + ext));
            }
        }
    }
    u.AktuellenTag();
    // The closing names its day "LOKAL_", which TagSchluesselAusFname reads as the key LOKAL.
    u.Abschluss(1, "LOKAL_", QDate(2024, 3, 4), "09:00:00", QDate(2024, 3, 4), "09:00:00", 1, 1);
    EXPECT_TRUE(u.Archiv("AblageFinanz", [](TAblageAuswahl& a) {
        Ablage::Felder(a, "04.03.2024", "04.03.2024");
        a.btStartClick();
        return a.result();
    })) << T(u.Meldungen());
    // 2 × 5,00 at 19 % gives 10,00; the opening cash printed is the 50 written above.
    EXPECT_TRUE(u.Druck().Vorschau().contains("19,00%: EUR               10,00")) << T(u.Druck().Vorschau());
    EXPECT_TRUE(u.Druck().Vorschau().contains("Bar EUR                   50,00")) << T(u.Druck().Vorschau());
    // Listed from the folder, it carries the date of its first row.
    const std::vector<AblageTag> alle = AlleAblageTage(u.wurzel, "1", nullptr);
    // The LOKAL day is the only one listed, dated by its first row, 04.03. at 09:00.
    ASSERT_EQ(alle.size(), 1u);
    EXPECT_EQ(alle[0].Zeile(), "04.03.2024    09:00:00|Start:04.03.2024/09:00:00|Ende :04.03.2024/09:00:00");
}

} // namespace
