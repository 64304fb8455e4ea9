// The small table and text helpers on real temporary tables, and sort numbers taken by two
// processes at once.
#include "core/kb_katalog.h"
#include "core/kb_struktur.h"
#include "core/kb_tabhilfen.h"
#include "support/freigebende_uhr.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace core;

namespace {

// Builds a table handle whose component name is the given one, or the file name when none is
// given, points it at the folder (the trailing slash is added here) and sets the tag definitions
// before opening, since open() needs them to know the indexes. The component name matters:
// GibNaechsteSortNr picks its counter by it, as the sort-number cases show.
std::unique_ptr<xb::Table> oeffne(const QString& ordner, const QString& datei, const QString& komponente = {},
    std::vector<xb::TagDef> tags = {})
{
    auto t = std::make_unique<xb::Table>(komponente.isEmpty() ? datei : komponente);
    t->setDatabaseName(ordner + "/");
    t->setTableName(datei);
    t->setTagDefs(std::move(tags));
    t->open();
    return t;
}

// ---------------------------------------------------------------- IstZahlText

struct ZahlTextFall {
    const char* name;
    QString text;
    bool erwartet;
};

// Gives each parameter case a short printable name, so gtest reports the case name instead of
// dumping the struct's bytes.
void PrintTo(const ZahlTextFall& c, std::ostream* os)
{
    *os << c.name;
}
class ZahlText : public ::testing::TestWithParam<ZahlTextFall> { };
TEST_P(ZahlText, AcceptsOnlyDigitsSignsAndComma)
{
    EXPECT_EQ(IstZahlText(GetParam().text), GetParam().erwartet);
}
// The cases show that a comma decimal passes but a point does not. An empty text counts as a
// number. Signs pass in any place ("+-1"), and a blank or a letter fails.
INSTANTIATE_TEST_SUITE_P(Faelle, ZahlText,
    ::testing::Values(ZahlTextFall { "CommaDecimal", "12,50", true },
        ZahlTextFall { "PointDecimal", "12.50", false }, ZahlTextFall { "Empty", "", true },
        ZahlTextFall { "Signs", "+-1", true }, ZahlTextFall { "Blank", "1 2", false },
        ZahlTextFall { "Letter", "12a", false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- code-list scope and filter

class CodeListen : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<xb::Table> kvar, vari;

    void SetUp() override
    {
        // STR(TYPE,3) pads the type to three places, so type 3 gives "  3" and type 30 gives "
        // 30". A key range for type 3 therefore never reaches the type-30 row W, which is what the
        // TypeThreeDoesNotTakeThirty case relies on.
        const std::vector<xb::TagDef> typTag = { { "TYPKZNC", "STR(TYPE,3)+STR(KZN,4)+KZC", "", false } };
        xb::Table::createTable(dir.file("KVARIABLE.DBF"), KvariableFelder(), KvariableTags());
        xb::Table::createTable(dir.file("VARIABLE.DBF"), KatalogFelder("VARIABLE.DBF"), typTag);
        kvar = oeffne(dir.path(), "KVARIABLE.DBF", "tabVariable", KvariableTags());
        vari = oeffne(dir.path(), "VARIABLE.DBF", "VariTable", typTag);
        kvar->setIndexName("TYPKZNC");
        vari->setIndexName("TYPKZNC");
        // Type 103 occurs in both tables (A, B in KVARIABLE, Q in VARIABLE), so a case can show
        // that only the chosen table is limited and the other keeps all its rows.
        for (auto [t, typ, kz] :
            { std::tuple { kvar.get(), 103, "A" }, { kvar.get(), 103, "B" }, { kvar.get(), 10, "X" },
                { vari.get(), 3, "Z1" }, { vari.get(), 3, "Z2" }, { vari.get(), 7, "ST" },
                { vari.get(), 8, "1" }, { vari.get(), 103, "Q" }, { vari.get(), 30, "W" } }) {
            t->append();
            t->setNumber("TYPE", typ);
            t->setString("KZC", kz);
            t->post();
        }
    }
    // Walks from first() to eof() under whatever index, scope or filter is active, so the result
    // is exactly the visible rows. KZC is trimmed because the stored field is blank-padded.
    static QStringList schluessel(xb::Table& t)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.asString("KZC").trimmed();
        return out;
    }
};

struct ScopeFall {
    const char* name;
    int typ;
    bool kvariable;
    QStringList erwartet;
};

void PrintTo(const ScopeFall& c, std::ostream* os)
{
    *os << c.name;
}
class VarScope : public CodeListen, public ::testing::WithParamInterface<ScopeFall> { };

TEST_P(VarScope, LimitsTheRightTableToTheType)
{
    const ScopeFall& f = GetParam();
    // The cases show how the type picks a table. 103 and 102 act on KVARIABLE, and the others act
    // on VARIABLE. 301 yields the same rows as 3, and 801 the same as 8.
    SetzVarScope(f.typ, *kvar, *vari);
    xb::Table& beschraenkt = f.kvariable ? *kvar : *vari;
    xb::Table& andere = f.kvariable ? *vari : *kvar;
    EXPECT_EQ(schluessel(beschraenkt), f.erwartet);
    // The table not chosen must be left without a scope, or its rows would stay hidden in later
    // use.
    EXPECT_TRUE(andere.scopeBegin().isEmpty());
    // SetUp already set TYPKZNC, so this checks that SetzVarScope leaves or sets that index, which
    // the scope range is built on.
    EXPECT_EQ(beschraenkt.tag(), "TYPKZNC");
}

INSTANTIATE_TEST_SUITE_P(Faelle, VarScope,
    ::testing::Values(ScopeFall { "OperatorsInKvariable", 103, true, { "A", "B" } },
        ScopeFall { "UnitsInVariable", 7, false, { "ST" } },
        ScopeFall { "SubListOfPaymentTermsCountsAsThree", 301, false, { "Z1", "Z2" } },
        ScopeFall { "SubListOfPriceUnitsCountsAsEight", 801, false, { "1" } },
        ScopeFall { "TypeThreeDoesNotTakeThirty", 3, false, { "Z1", "Z2" } },
        ScopeFall { "EmptyType", 102, true, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodeListen, FilterVarTypShowsOnlyTheType)
{
    // Unlike SetzVarScope, this limits the rows with a filter, so filtered() is true. The visible
    // rows are the same Z1, Z2 as the type-3 scope.
    FilterVarTyp(3, *vari);
    EXPECT_TRUE(vari->filtered());
    EXPECT_EQ(schluessel(*vari), QStringList({ "Z1", "Z2" }));
}

// ---------------------------------------------------------------- stock

TEST(ArtikelBestand, FromTheArticleOrSummedOverStoragePlaces)
{
    vdtest::TempDir dir;
    xb::Table::createTable(
        dir.file("ARTIKEL.DBF"), { xb::field("ARNR", 'C', 20), xb::field("IST", 'N', 12, 3) });
    xb::Table::createTable(dir.file("LAGER.DBF"),
        { xb::field("ARNR", 'C', 20), xb::field("LORT", 'C', 10), xb::field("IST", 'N', 12, 3) });
    // Both tables are indexed on UPPER(ARNR), so the article number lookups below ignore case.
    auto art = oeffne(dir.path(), "ARTIKEL.DBF", "tabArtikel", { { "ARNR", "UPPER(ARNR)", "", false } });
    auto lag = oeffne(dir.path(), "LAGER.DBF", "tabLager", { { "LATNR", "UPPER(ARNR)", "", false } });
    for (auto [nr, ist] : { std::pair { "ab12", 5.0 }, { "AB123", 7.0 } }) {
        art->append();
        art->setString("ARNR", nr);
        art->setNumber("IST", ist);
        art->post();
    }
    for (auto [nr, ist] : { std::pair { "AB12", 2.0 }, { "ab12", 3.5 }, { "AB123", 100.0 } }) {
        lag->append();
        lag->setString("ARNR", nr);
        lag->setNumber("IST", ist);
        lag->post();
    }
    // "Ab12" finds the article stored as "ab12" through the upper-case key and gives its IST of
    // 5.0. "AB1" gives 0, so a mere prefix of "AB12" and "AB123" does not match.
    EXPECT_DOUBLE_EQ(GibArtBestand("Ab12", false, *art, *lag), 5.0);
    EXPECT_DOUBLE_EQ(GibArtBestand("AB123", false, *art, *lag), 7.0);
    EXPECT_DOUBLE_EQ(GibArtBestand("AB1", false, *art, *lag), 0.0);
    // Summed over storage places: "AB12" 2.0 + "ab12" 3.5 = 5.5. The 100.0 of "AB123" stays out,
    // although its key starts with the same letters.
    EXPECT_DOUBLE_EQ(GibArtBestand("ab12", true, *art, *lag), 5.5);
    EXPECT_DOUBLE_EQ(GibArtBestand("ZZ", true, *art, *lag), 0.0);
}

// ---------------------------------------------------------------- sort numbers

class SortNummern : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<xb::Table> vardat;

    void SetUp() override
    {
        // VARDAT holds the counters: KDSORTNR starts at 100 and ARSORTNR at 1000. KUNDEN only
        // needs the SORTNR field the number is written into.
        xb::Table::createTable(dir.file("VARDAT.DBF"), KatalogFelder("VARDAT.DBF"));
        xb::Table::createTable(dir.file("KUNDEN.DBF"), { xb::field("SORTNR", 'C', 20) });
        vardat = oeffne(dir.path(), "VARDAT.DBF", "VardatTable");
        vardat->append();
        vardat->setNumber("KDSORTNR", 100);
        vardat->setNumber("ARSORTNR", 1000);
        vardat->post();
    }
};

struct SortFall {
    const char* name;
    const char* komponente;
    QString erwartet;
    double kd, ar;
};

void PrintTo(const SortFall& c, std::ostream* os)
{
    *os << c.name;
}
class SortNummer : public SortNummern, public ::testing::WithParamInterface<SortFall> { };

TEST_P(SortNummer, TakesAndIncreasesTheCounterOfTheTable)
{
    const SortFall& f = GetParam();
    auto kunden = oeffne(dir.path(), "KUNDEN.DBF", f.komponente);
    kunden->append();
    kunden->post();
    // The cases show that the current counter value comes back as text and the stored counter goes
    // up by one. The component name picks the counter in any letter case: KundTable uses KDSORTNR,
    // tabArtikel uses ARSORTNR, and tabLager gives an empty text with both counters unchanged.
    EXPECT_EQ(GibNaechsteSortNr(*kunden, *vardat), f.erwartet);
    EXPECT_EQ(vardat->state(), xb::Table::State::Browse);
    // VARDAT must be posted back to Browse so its record is free for other users, while the
    // customer record is left in Edit for the caller to finish or cancel.
    EXPECT_EQ(kunden->state(), xb::Table::State::Edit);
    kunden->cancel();
    // A second, fresh handle reads the file itself, proving the increment reached disk and not
    // only the first handle's buffer.
    auto frisch = oeffne(dir.path(), "VARDAT.DBF");
    EXPECT_DOUBLE_EQ(frisch->asNumber("KDSORTNR"), f.kd);
    EXPECT_DOUBLE_EQ(frisch->asNumber("ARSORTNR"), f.ar);
}

INSTANTIATE_TEST_SUITE_P(Faelle, SortNummer,
    ::testing::Values(SortFall { "Customers", "KundTable", "100", 101, 1000 },
        SortFall { "CustomersAnyCase", "KUNDTABLE", "100", 101, 1000 },
        SortFall { "Articles", "tabArtikel", "1000", 100, 1001 },
        SortFall { "OtherTable", "tabLager", "", 100, 1000 }),
    [](const auto& info) { return std::string(info.param.name); });

// Two processes take numbers at the same time, as two tills on one VARDAT would.
TEST_F(SortNummern, TwoProcessesNeverGetTheSameNumber)
{
    constexpr int kJe = 40;
    // The fixture's handle is closed so the parent holds nothing open. Each child opens its own
    // handles after fork, like a separate till.
    vardat->close();
    int start[2];
    // The pipe is a start gate. Each child blocks on a one-byte read after opening its tables, so
    // the file opens stay out of the race and both loops start together.
    ASSERT_EQ(pipe(start), 0);
    auto lauf = [&](const QString& ausgabe) {
        auto v = oeffne(dir.path(), "VARDAT.DBF", "VardatTable");
        auto k = oeffne(dir.path(), "KUNDEN.DBF", "KundTable");
        char c;
        if (read(start[0], &c, 1) != 1)
            return 2;
        QFile f(ausgabe);
        if (!f.open(QIODevice::WriteOnly))
            return 3;
        for (int i = 0; i < kJe; ++i)
            f.write((GibNaechsteSortNr(*k, *v) + "\n").toUtf8());
        return 0;
    };
    pid_t kinder[2];
    for (int i = 0; i < 2; ++i) {
        kinder[i] = fork();
        ASSERT_GE(kinder[i], 0);
        if (kinder[i] == 0) {
            // The exit codes tell a failure apart: 2 failed gate read, 3 failed output file, 5 an
            // exception, and 4 if lauf never set a code. _exit leaves the child without running
            // the parent's destructors or exit handlers.
            int rc = 4;
            try {
                rc = lauf(dir.file(QStringLiteral("nummern%1.txt").arg(i)));
            } catch (...) {
                rc = 5;
            }
            _exit(rc);
        }
    }
    ASSERT_EQ(write(start[1], "gg", 2), 2); // both start together
    for (pid_t p : kinder) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    close(start[0]);
    close(start[1]);
    std::set<int> alle;
    for (int i = 0; i < 2; ++i) {
        QFile f(dir.file(QStringLiteral("nummern%1.txt").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList zeilen = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(zeilen.size(), kJe);
        for (const QString& z : zeilen)
            alle.insert(z.toInt());
    }
    // With 80 numbers taken, the set holding 80 values means no duplicate. A lowest value of 100
    // and a highest of 179 means no gap, and the stored counter then stands at 180.
    EXPECT_EQ(alle.size(), std::size_t(2 * kJe));
    EXPECT_EQ(*alle.begin(), 100);
    EXPECT_EQ(*alle.rbegin(), 100 + 2 * kJe - 1);
    auto frisch = oeffne(dir.path(), "VARDAT.DBF");
    EXPECT_DOUBLE_EQ(frisch->asNumber("KDSORTNR"), 100 + 2 * kJe);
}

// ---------------------------------------------------------------- record locks

// A clock that lets the holder of a lock release it at the n-th wait.
using vdtest::FreigebendeUhr;

TEST_F(SortNummern, SatzSperrenWaitsForALockHeldElsewhereAndReadsTheRecordAfresh)
{
    // The second handle edits record 1 and so holds its lock, with 500 set but not posted.
    auto andere = oeffne(dir.path(), "VARDAT.DBF", "VardatTable");
    andere->edit();
    andere->setNumber("KDSORTNR", 500);
    // The clock releases the other handle's record at the 40th wait, so SatzSperren must keep
    // retrying until then.
    FreigebendeUhr uhr(40, *andere);
    vdsys::ScopedClock aktiv(uhr);
    SatzSperren(*vardat);
    EXPECT_EQ(vardat->state(), xb::Table::State::Edit);
    // After getting the lock, SatzSperren re-reads the record, so it shows the value the other
    // handle wrote (500) and not the 100 it had buffered.
    EXPECT_DOUBLE_EQ(vardat->asNumber("KDSORTNR"), 500); // what the other user wrote
    EXPECT_EQ(uhr.waits().size(), 40);
    // 40 waits totalling 200 means 5 per wait.
    EXPECT_EQ(uhr.totalWaited(), 200); // no real sleep: the program's clock waited
    vardat->cancel();
}

TEST_F(SortNummern, SatzSperrenGivesUpAfterTheBoundWithAGermanText)
{
    auto andere = oeffne(dir.path(), "VARDAT.DBF", "VardatTable");
    andere->edit();
    vdsys::ManualClock uhr;
    vdsys::ScopedClock aktiv(uhr);
    try {
        // The bound is 2000, matching "2 Sekunden" in the text. The message names the record
        // number and the file.
        SatzSperren(*vardat, 2000);
        ADD_FAILURE() << "no error";
    } catch (const xb::XBaseError& e) {
        EXPECT_EQ(e.kind(), xb::ErrorKind::RecordLocked);
        EXPECT_EQ(e.detail(),
            "Der Satz 1 von VARDAT.DBF wird an einer anderen Kasse bearbeitet und war nach 2 Sekunden Warten "
            "noch nicht frei.");
    }
    EXPECT_EQ(uhr.totalWaited(), 2000);
    // After giving up, the table is back in Browse, not stuck half in Edit.
    EXPECT_EQ(vardat->state(), xb::Table::State::Browse);
    // Free at once: no wait at all.
    andere->cancel();
    vdsys::ManualClock ohne;
    vdsys::ScopedClock aktiv2(ohne);
    // With the other handle cancelled the lock is free, so the first try succeeds and the clock
    // records no wait.
    SatzSperren(*vardat);
    EXPECT_TRUE(ohne.waits().isEmpty());
    vardat->cancel();
}

// ---------------------------------------------------------------- packing

TEST(TabellePacken, RemovesDeletedRecordsAndReopensShared)
{
    vdtest::TempDir dir;
    xb::Table::createTable(dir.file("P.DBF"), { xb::field("N", 'N', 5) });
    auto t = oeffne(dir.path(), "P.DBF");
    for (int i = 1; i <= 4; ++i) {
        t->append();
        t->setNumber("N", i);
        t->post();
    }
    t->first();
    // Only the first of the four records is deleted, so packing must leave 3.
    t->deleteRecord();
    EXPECT_TRUE(TabellePacken(*t));
    EXPECT_TRUE(t->active());
    // TabellePacken reopens the table after packing. It is active but not exclusive, so other
    // users can open it again, as the second handle below shows.
    EXPECT_FALSE(t->exclusive());
    EXPECT_EQ(t->recordCount(), 3u);
    auto zweiter = oeffne(dir.path(), "P.DBF"); // shared again
    EXPECT_EQ(zweiter->recordCount(), 3u);
}

TEST(TabellePacken, TableInUseElsewhereGivesFalseAndStaysOpen)
{
    vdtest::TempDir dir;
    xb::Table::createTable(dir.file("P.DBF"), { xb::field("N", 'N', 5) });
    auto t = oeffne(dir.path(), "P.DBF");
    t->append();
    t->post();
    t->deleteRecord();
    // A second open handle keeps TabellePacken from getting the table to itself. It returns false,
    // and the table stays open shared with its deleted record still counted.
    auto anderer = oeffne(dir.path(), "P.DBF");
    EXPECT_FALSE(TabellePacken(*t));
    EXPECT_TRUE(t->active());
    EXPECT_FALSE(t->exclusive());
    EXPECT_EQ(t->recordCount(), 1u);
}

// ---------------------------------------------------------------- grids and search fields

TEST(GridSpalten, WidenByPercentAndStayForZero)
{
    QStandardItemModel m(1, 2);
    QTableView g;
    g.setModel(&m);
    g.setColumnWidth(0, 100);
    g.setColumnWidth(1, 55);
    // 0 percent leaves every width as it is.
    GridSpaltenSkalieren({ &g }, 0);
    EXPECT_EQ(g.columnWidth(0), 100);
    GridSpaltenSkalieren({ &g }, 10);
    EXPECT_EQ(g.columnWidth(0), 110);
    // 10 percent: 100 becomes 110, and 55 becomes 60.5, which is cut to 60.
    EXPECT_EQ(g.columnWidth(1), 60); // 60.5 truncated
}

TEST(SuchFelder, TakeTheColumnWidthsAndFollowEachOther)
{
    QStandardItemModel m(1, 2);
    m.setHeaderData(0, Qt::Horizontal, "ARNR", Qt::UserRole);
    m.setHeaderData(1, Qt::Horizontal, "BEZ", Qt::UserRole);
    QWidget w;
    QTableView g(&w);
    g.setModel(&m);
    g.setColumnWidth(0, 80);
    g.setColumnWidth(1, 150);
    QLineEdit a(&w), b(&w);
    a.setGeometry(10, 5, 100, 20);
    b.setGeometry(111, 5, 100, 20);
    // The names are matched against the header's UserRole data, so each edit takes the width of
    // its field's column. b follows a with the one-pixel gap it had (10 + 80 + 1 = 91).
    SuchFelderAusrichten({ &a, &b }, &g, false, { "ARNR", "BEZ" });
    EXPECT_EQ(a.width(), 80);
    EXPECT_EQ(b.width(), 150);
    EXPECT_EQ(b.x(), 91);
    // The geometry is reset so the second call starts from the same places as the first.
    b.setGeometry(111, 5, 100, 20);
    a.setGeometry(10, 5, 100, 20);
    g.setColumnWidth(0, 30);
    SuchFelderAusrichten({ &a, &b }, &g, true, { "ARNR", "BEZ" });
    // The first column shrinks to 30, so a loses 70 of its 100 and b moves from 111 to 41.
    EXPECT_EQ(b.x(), 41); // moved left by the 70 the first edit lost
}

// ---------------------------------------------------------------- yearly tables

struct JahrFall {
    const char* name;
    const char* vorlage;
    xb::FieldList felder;
    QString datei;
    QStringList tags;
    // Plain function pointer to the opener under test: year, table, whether to create, folder.
    bool (*oeffnen)(int, xb::Table&, bool, const QString&);
};

void PrintTo(const JahrFall& c, std::ostream* os)
{
    *os << c.name;
}

class JahresTabelle : public ::testing::TestWithParam<JahrFall> {
protected:
    vdtest::TempDir dir;
};

TEST_P(JahresTabelle, IsMadeFromTheTemplateOnlyWhenAsked)
{
    const JahrFall& f = GetParam();
    const QString ordner = dir.path() + "/";
    xb::Table::createTable(ordner + f.vorlage, f.felder);
    xb::Table t("jahr");
    // Without the create flag and with no yearly file, the opener fails and creates nothing.
    EXPECT_FALSE(f.oeffnen(2024, t, false, ordner));
    EXPECT_FALSE(t.active());
    EXPECT_FALSE(QFile::exists(ordner + f.datei));

    ASSERT_TRUE(f.oeffnen(2024, t, true, ordner));
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(QFile::exists(ordner + f.datei));
    // The new table is opened with no active tag, and every tag is built with the FOR condition
    // checked below.
    EXPECT_TRUE(t.tag().isEmpty());
    ASSERT_EQ(t.fields().size(), f.felder.size());
    for (std::size_t i = 0; i < f.felder.size(); ++i) {
        EXPECT_EQ(t.fields()[i].name, f.felder[i].name);
        EXPECT_EQ(t.fields()[i].type, f.felder[i].type);
        EXPECT_EQ(t.fields()[i].width, f.felder[i].width);
        EXPECT_EQ(t.fields()[i].decimals, f.felder[i].decimals);
    }
    for (const QString& tag : f.tags)
        EXPECT_TRUE(t.hasTag(tag)) << tag.toStdString();
    for (const auto& def : t.tagDefs())
        EXPECT_EQ(def.forCondition, ".not. DELETED()");

    // A deleted record stays out of the tags.
    t.append();
    t.post();
    // The FOR condition keeps the deleted record out of the index, so the table looks empty under
    // a tag.
    t.deleteRecord();
    t.setTag(f.tags.first());
    EXPECT_TRUE(t.isEmpty());

    // Bound and present: nothing is made again.
    t.append();
    t.post();
    EXPECT_TRUE(f.oeffnen(2024, t, true, ordner));
    // Opening again with the create flag while the yearly file exists keeps both records, the
    // deleted one included, instead of building a new file.
    EXPECT_EQ(t.recordCount(), 2u);
    t.close();
    EXPECT_TRUE(f.oeffnen(2024, t, false, ordner)); // the file exists: bound again and opened
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.recordCount(), 2u);
}

TEST_P(JahresTabelle, WithoutTemplateNothingIsMade)
{
    const JahrFall& f = GetParam();
    xb::Table t("jahr");
    // With no template file in the folder, nothing is created even when creation is asked for.
    EXPECT_FALSE(f.oeffnen(2023, t, true, dir.path() + "/"));
    EXPECT_FALSE(t.active());
}

// Captureless lambdas convert to the plain function pointer. The yearly file names are built from
// the year: LAGBUCH2024.DBF and FDFI2024.DBF.
INSTANTIATE_TEST_SUITE_P(Faelle, JahresTabelle,
    ::testing::Values(
        JahrFall { "StockJournal", "LAGBUCH.DBF",
            { xb::field("LIEF", 'C', 10), xb::field("BUDAT", 'D', 8), xb::field("ARNR", 'C', 20),
                xb::field("LINR", 'N', 10), xb::field("ETT", 'N', 3), xb::field("ETTART", 'C', 2),
                xb::field("GRU", 'C', 4), xb::field("WENUM", 'N', 10), xb::field("MENGE", 'N', 12, 3) },
            "LAGBUCH2024.DBF",
            { "LBLIEF", "LBDAT", "LBANR", "LBLINR", "LBETT", "LBGRU", "LBWENUM", "LBDATAR" },
            [](int j, xb::Table& t, bool e, const QString& o) { return OeffneLagBuchJahr(j, t, e, o); } },
        JahrFall { "AccountingInterface", "fakdatfi.dbf",
            { xb::field("KNR", 'N', 10), xb::field("RNR", 'N', 10), xb::field("SORTNR", 'C', 20),
                xb::field("SORT", 'C', 15), xb::field("MWKZ", 'C', 6), xb::field("KOST", 'C', 5),
                xb::field("DATUM", 'D', 8), xb::field("ERLKTO", 'N', 9), xb::field("INTBELNR", 'N', 10),
                xb::field("RNREXT", 'C', 20), xb::field("AVISNR", 'C', 20), xb::field("BETRAG", 'N', 12, 2) },
            "FDFI2024.DBF",
            { "fdiknr", "fdirnr", "fdisonr", "fdisort", "fdimkz", "fdimko", "fdirdat", "fdiekto", "fdibel",
                "fdirext", "fdiavis" },
            [](int j, xb::Table& t, bool e, const QString& o) { return OeffneFibuJahr(j, t, e, o); } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
