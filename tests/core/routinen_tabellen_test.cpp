/*
 * Tests the table routines of the core library on dBase files created in a temporary folder. It
 * covers SetzIndex with a pending edit or append, WeichSuchen's soft seek, TabelleSkip and
 * TabelleExklusiv's exclusive reopen. It also covers master-detail links and their release,
 * SatzKopieren's copy by field name, and the VAT code and rate lookups with ArtNettoPreis over
 * VARIABLE.DBF. Every fixture derives from ArtikelOrdner, which records boxes and failure messages
 * and resets the program-end request before and after each test. A test that provokes an opening
 * error can therefore check that request without leaking it to the next test.
 */
#include "routinen_helpers.h"

#include "core/kb_artneu.h"
#include "core/kb_mwst.h"
#include "core/kb_tabellen.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace core;
using State = xb::Table::State;

// A folder with a small article table (ARNR, BEZ) on two tags, and boxes recorded instead of
// shown.
struct ArtikelOrdner {
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    QStringList fehler;

    ArtikelOrdner()
    {
        // Failures reported to the message service are collected in fehler, which the SetzIndex
        // cases expect to stay empty.
        boxen.setFailureHandler([this](const QString& m) { fehler << m; });
        // An earlier test may have requested the program end. Clearing the request here and in the
        // destructor keeps each check of programEndRequested local to its test.
        vdsys::resetProgramEnd();
    }
    ~ArtikelOrdner() { vdsys::resetProgramEnd(); }

    std::vector<xb::TagDef> artikelTags() const
    {
        // ARNR orders by article number, and BEZ by the upper-cased description, so BEZ order
        // ignores case.
        return { { "ARNR", "ARNR", "", false }, { "BEZ", "UPPER(BEZ)", "", false } };
    }

    // ARTIKEL.DBF with rows (ARNR, BEZ): 10 Zange, 20 Apfel, 30 Mutter; bound to t, closed.
    void artikel(xb::Table& t)
    {
        routinentest::erzeuge(dir.file("ARTIKEL.DBF"),
            { xb::field("ARNR", 'C', 10), xb::field("BEZ", 'C', 20) }, artikelTags());
        routinentest::binde(t, dir.path(), "ARTIKEL.DBF", artikelTags());
        t.open();
        routinentest::satz(t, { { "ARNR", "10" }, { "BEZ", "Zange" } });
        routinentest::satz(t, { { "ARNR", "20" }, { "BEZ", "Apfel" } });
        routinentest::satz(t, { { "ARNR", "30" }, { "BEZ", "Mutter" } });
        // Left closed so each test can choose the index name before opening.
        t.close();
    }
};

QString trimmed(const xb::Table& t, const char* feld)
{
    return t.asString(QString::fromLatin1(feld)).trimmed();
}

// Collects one field over every record in the current order, or only those in the current master
// range. The isEmpty check stops at once on a table with no records.
QStringList spalte(xb::Table& t, const char* feld)
{
    QStringList out;
    for (t.first(); !t.eof() && !t.isEmpty(); t.next())
        out << trimmed(t, feld);
    return out;
}

// ---------------------------------------------------------------- SetzIndex

enum class Vorher { Nichts, GeaendertesEdit, LeeresAppend, Geschlossen };

// vorher sets up the table before SetzIndex, and aktiveForm is the form name passed as the active
// one. tagDanach is compared with tag() when the table is open and with indexName() when it is
// closed.
struct IndexFall {
    const char* name;
    Vorher vorher;
    const char* aktiveForm;
    const char* tag;
    bool ergebnis;
    const char* tagDanach; // active tag after the call (index name when closed)
    State zustand; // state after the call
    int saetze; // records in the file afterwards
    const char* ersteBez; // BEZ of record 1 afterwards
};
NAMED_CASE(IndexFall)

class Index : public testing::TestWithParam<IndexFall> { };

TEST_P(Index, SetsTagAndEndsPendingEditUnlessArtFormActive)
{
    const IndexFall& c = GetParam();
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    t.setIndexName("ARNR");
    if (c.vorher != Vorher::Geschlossen)
        t.open();
    if (c.vorher == Vorher::GeaendertesEdit) {
        t.goTo(1);
        t.edit();
        t.setString("BEZ", "Hammer");
    } else if (c.vorher == Vorher::LeeresAppend) {
        t.append();
    }

    EXPECT_EQ(SetzIndex(t, QString::fromLatin1(c.tag), QString::fromLatin1(c.aktiveForm)), c.ergebnis);

    if (c.vorher == Vorher::Geschlossen) {
        EXPECT_FALSE(t.active()) << "a closed table stays closed";
        EXPECT_EQ(t.indexName(), QString::fromLatin1(c.tagDanach));
        t.open();
    } else {
        EXPECT_EQ(t.tag(), QString::fromLatin1(c.tagDanach));
        EXPECT_EQ(t.state(), c.zustand);
        // Cancel drops any edit still pending, so the count and the first record below reflect
        // only what was posted.
        t.cancel();
    }
    EXPECT_EQ(int(t.recordCount()), c.saetze);
    t.goTo(1);
    EXPECT_EQ(trimmed(t, "BEZ"), QString::fromLatin1(c.ersteBez));
    EXPECT_TRUE(u.fehler.isEmpty());
}

// A changed edit is posted before the switch, so record 1 reads Hammer, while a blank append is
// cancelled, leaving three records. With ArtUeb and a pending edit, false comes back: the tag
// stays ARNR and the state stays Edit. ArtErfassung without an edit switches as usual. An unknown
// tag keeps the previous one and answers false, and an empty tag selects record order.
INSTANTIATE_TEST_SUITE_P(Faelle, Index,
    testing::Values(IndexFall { "open_table_switches", Vorher::Nichts, "Kasse", "BEZ", true, "BEZ",
                        State::Browse, 3, "Zange" },
        IndexFall { "changed_edit_is_posted", Vorher::GeaendertesEdit, "Kasse", "BEZ", true, "BEZ",
            State::Browse, 3, "Hammer" },
        IndexFall { "blank_append_is_cancelled", Vorher::LeeresAppend, "Kasse", "BEZ", true, "BEZ",
            State::Browse, 3, "Zange" },
        IndexFall { "art_form_keeps_pending_edit", Vorher::GeaendertesEdit, "ArtUeb", "BEZ", false, "ARNR",
            State::Edit, 3, "Zange" },
        IndexFall { "art_form_without_edit_switches", Vorher::Nichts, "ArtErfassung", "BEZ", true, "BEZ",
            State::Browse, 3, "Zange" },
        IndexFall { "unknown_tag_keeps_previous", Vorher::Nichts, "Kasse", "NOTAG", false, "ARNR",
            State::Browse, 3, "Zange" },
        IndexFall {
            "empty_tag_is_record_order", Vorher::Nichts, "Kasse", "", true, "", State::Browse, 3, "Zange" },
        IndexFall { "closed_table_keeps_tag_for_open", Vorher::Geschlossen, "Kasse", "BEZ", true, "BEZ",
            State::Inactive, 3, "Zange" }),
    [](const testing::TestParamInfo<IndexFall>& i) { return std::string(i.param.name); });

TEST(Index, TagSetOnClosedTableIsUsedOnOpen)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    ASSERT_TRUE(SetzIndex(t, "BEZ", ""));
    t.open();
    EXPECT_EQ(t.tag(), "BEZ");
    // Upper-cased BEZ order gives Apfel, Mutter, Zange instead of the record order Zange, Apfel,
    // Mutter.
    EXPECT_EQ(spalte(t, "BEZ"), (QStringList { "Apfel", "Mutter", "Zange" }));
}

TEST(Index, TagStaysAfterReopen)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    t.open();
    ASSERT_TRUE(SetzIndex(t, "BEZ", ""));
    t.close();
    t.open();
    // The tag chosen on an open table survives a close and a reopen.
    EXPECT_EQ(t.tag(), "BEZ");
}

// ---------------------------------------------------------------- seek and skip

TEST(WeichSuchen, LandsOnFirstKeyNotLess)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    t.setIndexName("ARNR");
    t.open();
    // Soft seek over the keys 10, 20 and 30. 15 is not found, so the answer is false, but the
    // record lands on 20, the first key not less. 30 matches exactly and gives true. 99 lies
    // beyond every key and leaves the table at eof.
    EXPECT_FALSE(WeichSuchen(t, "15"));
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(trimmed(t, "ARNR"), "20");
    EXPECT_TRUE(WeichSuchen(t, "30"));
    EXPECT_EQ(trimmed(t, "ARNR"), "30");
    EXPECT_FALSE(WeichSuchen(t, "99"));
    EXPECT_TRUE(t.eof());
    // a later plain seek is not soft
    EXPECT_FALSE(t.seek("15"));
    EXPECT_TRUE(t.eof());
}

TEST(WeichSuchen, ClosedTableDoesNothing)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    EXPECT_FALSE(WeichSuchen(t, "10"));
    // Neither the text nor the number form opens a closed table.
    EXPECT_FALSE(WeichSuchen(t, 10.0));
    EXPECT_FALSE(t.active());
}

TEST(TabelleSkip, MovesAndCounts)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    // A closed table moves nothing and answers 0.
    EXPECT_EQ(TabelleSkip(t, 2), 0) << "closed";
    t.setIndexName("ARNR");
    t.open();
    // From 10, a skip of 2 reaches 30 and returns 2. A skip of -1 goes back to 20 and returns -1,
    // the signed count moved.
    EXPECT_EQ(TabelleSkip(t, 2), 2);
    EXPECT_EQ(trimmed(t, "ARNR"), "30");
    EXPECT_EQ(TabelleSkip(t, -1), -1);
    EXPECT_EQ(trimmed(t, "ARNR"), "20");
}

// ---------------------------------------------------------------- TabelleExklusiv

TEST(Exklusiv, OpensExclusiveWhenFree)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    t.open();
    // The table, already open shared, is reopened exclusive.
    EXPECT_TRUE(TabelleExklusiv(t, true));
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(t.exclusive());
    // exclusive really: a second user is refused
    xb::Table zweiter;
    routinentest::binde(zweiter, u.dir.path(), "ARTIKEL.DBF", u.artikelTags());
    EXPECT_THROW(zweiter.open(), xb::XBaseError);
    // Passing false reopens it shared, after which the second table can open.
    EXPECT_TRUE(TabelleExklusiv(t, false));
    EXPECT_FALSE(t.exclusive());
    EXPECT_NO_THROW(zweiter.open());
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

TEST(Exklusiv, InUseAnswersFalseAndReopensSharedWithoutBox)
{
    ArtikelOrdner u;
    xb::Table t;
    u.artikel(t);
    xb::Table anderer;
    routinentest::binde(anderer, u.dir.path(), "ARTIKEL.DBF", u.artikelTags());
    anderer.open();
    t.open();
    // Another open handle blocks exclusive use. The answer is false, and t stays open shared with
    // all three records, with no box and no program-end request.
    EXPECT_FALSE(TabelleExklusiv(t, true));
    EXPECT_TRUE(t.active());
    EXPECT_FALSE(t.exclusive());
    EXPECT_EQ(t.recordCount(), 3u);
    EXPECT_TRUE(u.boxen.shown().isEmpty());
    EXPECT_FALSE(vdsys::programEndRequested());
}

TEST(Exklusiv, MissingTableGoesThroughTheOpener)
{
    ArtikelOrdner u;
    xb::Table t;
    routinentest::binde(t, u.dir.path(), "FEHLT.DBF");
    // A missing file goes through the normal opener. The result is one warning mentioning
    // NOAC-Err, false, a closed table and a program-end request, which the fixture clears
    // afterwards.
    u.boxen.expectWarning();
    EXPECT_FALSE(TabelleExklusiv(t, true));
    EXPECT_FALSE(t.active());
    ASSERT_EQ(u.boxen.shown().size(), 1);
    EXPECT_TRUE(u.boxen.shown()[0].text.contains("NOAC-Err"));
    EXPECT_TRUE(vdsys::programEndRequested());
}

// ---------------------------------------------------------------- master links

// KOPF.DBF (NR) with 1 and 2; POS.DBF (NR, TEXT) with 1/a, 1/b, 2/c, tag NR.
struct MasterUmgebung : ArtikelOrdner {
    xb::Table kopf { "tabKopf" };
    xb::Table pos { "tabPos" };
    // TEXT is a second tag, so one test can start the detail in another order before linking it.
    std::vector<xb::TagDef> posTags { { "NR", "NR", "", false }, { "TEXT", "TEXT", "", false } };

    MasterUmgebung()
    {
        routinentest::erzeuge(dir.file("KOPF.DBF"), { xb::field("NR", 'C', 4) });
        routinentest::erzeuge(
            dir.file("POS.DBF"), { xb::field("NR", 'C', 4), xb::field("TEXT", 'C', 10) }, posTags);
        routinentest::binde(kopf, dir.path(), "KOPF.DBF");
        routinentest::binde(pos, dir.path(), "POS.DBF", posTags);
        kopf.open();
        routinentest::satz(kopf, { { "NR", "1" } });
        routinentest::satz(kopf, { { "NR", "2" } });
        pos.open();
        routinentest::satz(pos, { { "NR", "1" }, { "TEXT", "a" } });
        routinentest::satz(pos, { { "NR", "1" }, { "TEXT", "b" } });
        routinentest::satz(pos, { { "NR", "2" }, { "TEXT", "c" } });
        // The master starts on NR 1, so a new link shows only positions a and b.
        kopf.first();
    }
};

TEST(MasterLink, DetailFollowsMaster)
{
    MasterUmgebung u;
    // Links pos on its NR field to the master's NR and reopens it on tag NR. Moving the master to
    // NR 2 narrows the detail to c.
    SetzMasterLink(u.pos, &u.kopf, "NR", "NR", true);
    EXPECT_TRUE(u.pos.active());
    EXPECT_EQ(u.pos.tag(), "NR");
    EXPECT_EQ(spalte(u.pos, "TEXT"), (QStringList { "a", "b" }));
    u.kopf.next();
    EXPECT_EQ(spalte(u.pos, "TEXT"), (QStringList { "c" }));
}

TEST(MasterLink, SameLinkChangesNothing)
{
    MasterUmgebung u;
    SetzMasterLink(u.pos, &u.kopf, "NR", "NR", true);
    u.pos.first();
    u.pos.edit();
    u.pos.setString("TEXT", "x");
    // The field name in lower case counts as the same link, so the table is not closed and the
    // pending edit survives.
    SetzMasterLink(u.pos, &u.kopf, "nr", "NR", true);
    EXPECT_EQ(u.pos.state(), State::Edit) << "the table was not closed";
    u.pos.cancel();
}

TEST(MasterLink, NewLinkEndsPendingEditAndReopens)
{
    MasterUmgebung u;
    // pos starts on tag TEXT with a pending edit from a to aa. The new link posts that edit,
    // reopens pos on NR and shows aa and b for master 1.
    u.pos.setTag("TEXT");
    u.pos.first();
    u.pos.edit();
    u.pos.setString("TEXT", "aa");
    SetzMasterLink(u.pos, &u.kopf, "NR", "NR", true);
    EXPECT_TRUE(u.pos.active());
    EXPECT_EQ(u.pos.state(), State::Browse);
    EXPECT_EQ(spalte(u.pos, "TEXT"), (QStringList { "aa", "b" })) << "the edit was posted";
}

TEST(MasterLink, ClosedDetailWithoutReopenStaysClosedAndLinksOnOpen)
{
    MasterUmgebung u;
    u.pos.close();
    // With reopen false, a closed detail stays closed but already has its master. On open it
    // follows the master's current record, here NR 2 after last().
    SetzMasterLink(u.pos, &u.kopf, "NR", "NR", false);
    EXPECT_FALSE(u.pos.active());
    EXPECT_EQ(u.pos.master(), &u.kopf);
    u.kopf.last();
    u.pos.open();
    EXPECT_EQ(spalte(u.pos, "TEXT"), (QStringList { "c" }));
}

TEST(MasterLink, LoeseMasterLinksFreesAndOpensEveryTableDespiteAFailure)
{
    MasterUmgebung u;
    SetzMasterLink(u.pos, &u.kopf, "NR", "NR", true);
    xb::Table zweitePos { "tabPos2" };
    routinentest::binde(zweitePos, u.dir.path(), "POS.DBF", u.posTags);
    zweitePos.setIndexName("NR");
    // zweitePos is linked while closed, and fehlt points at a file that does not exist.
    zweitePos.setMaster(&u.kopf, "NR");
    xb::Table fehlt { "tabFehlt" };
    routinentest::binde(fehlt, u.dir.path(), "FEHLT.DBF");
    u.boxen.expectWarning();

    // The missing table raises one warning and makes the result false. The other two are still
    // unlinked, and the closed one is opened, so each shows all three positions.
    EXPECT_FALSE(LoeseMasterLinks({ &fehlt, &u.pos, &zweitePos }));

    EXPECT_EQ(u.pos.master(), nullptr);
    EXPECT_EQ(spalte(u.pos, "TEXT"), (QStringList { "a", "b", "c" }));
    EXPECT_TRUE(zweitePos.active()) << "a closed table is opened";
    EXPECT_EQ(zweitePos.master(), nullptr);
    EXPECT_EQ(spalte(zweitePos, "TEXT"), (QStringList { "a", "b", "c" }));
    EXPECT_EQ(u.boxen.shown().size(), 1);
}

TEST(MasterLink, LoeseMasterLinksAllWell)
{
    MasterUmgebung u;
    SetzMasterLink(u.pos, &u.kopf, "NR", "NR", true);
    // When every table is freed, the answer is true and no box appears.
    EXPECT_TRUE(LoeseMasterLinks({ &u.pos }));
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

// ---------------------------------------------------------------- SatzKopieren

// Source QUELLE.DBF: NUMMER N5, ARNR C10, BEZ C20, VK N10.2, DATUM D, MEMO M.
// Target ZIEL.DBF: POS N5, ARNR C10, VK N6.2, EXTRA C5, BEZ C20, DATUM D, MEMO M, NUMMER N5.
struct KopierUmgebung : ArtikelOrdner {
    xb::Table quelle { "tabQuelle" };
    xb::Table ziel { "tabZiel" };
    bool flagge = false;
    // Logs the value of flagge at each append, so the tests can see what the flag held while the
    // copy's append ran.
    QList<bool> flaggeBeimAnhaengen;

    KopierUmgebung()
    {
        routinentest::erzeuge(dir.file("QUELLE.DBF"),
            { xb::field("NUMMER", 'N', 5), xb::field("ARNR", 'C', 10), xb::field("BEZ", 'C', 20),
                xb::field("VK", 'N', 10, 2), xb::field("DATUM", 'D', 8), xb::field("MEMO", 'M', 10) });
        routinentest::erzeuge(dir.file("ZIEL.DBF"),
            { xb::field("POS", 'N', 5), xb::field("ARNR", 'C', 10), xb::field("VK", 'N', 6, 2),
                xb::field("EXTRA", 'C', 5), xb::field("BEZ", 'C', 20), xb::field("DATUM", 'D', 8),
                xb::field("MEMO", 'M', 10), xb::field("NUMMER", 'N', 5) });
        routinentest::binde(quelle, dir.path(), "QUELLE.DBF");
        routinentest::binde(ziel, dir.path(), "ZIEL.DBF");
        quelle.open();
        ziel.open();
        // The new-record hook fills POS with 7 and EXTRA with neu, values the copy must leave in
        // place.
        ziel.onNewRecord = [this](xb::Table& t) {
            flaggeBeimAnhaengen << flagge;
            t.setNumber("POS", 7);
            t.setString("EXTRA", "neu");
        };
        quelle.append();
        quelle.setNumber("NUMMER", 99);
        quelle.setString("ARNR", "4711");
        quelle.setString("BEZ", "Schraube");
        quelle.setNumber("VK", 12.5);
        quelle.setDate("DATUM", QDate(2024, 3, 1));
        quelle.setMemoText("MEMO", "lang");
        quelle.post();
    }
};

TEST(SatzKopieren, AppendsAndCopiesByNameSkippingNummerAndPos)
{
    KopierUmgebung u;
    // Fields are matched by name, not by position, so the target's VK in third place receives the
    // source's VK. NUMMER and POS are skipped although both exist in the target, and EXTRA has no
    // namesake. The hook saw the flag true during the append, and afterwards it is false again.
    SatzKopieren(u.quelle, u.ziel, true, &u.flagge);
    EXPECT_EQ(u.ziel.state(), State::Browse);
    ASSERT_EQ(u.ziel.recordCount(), 1u);
    u.ziel.goTo(1);
    EXPECT_EQ(trimmed(u.ziel, "ARNR"), "4711");
    EXPECT_EQ(u.ziel.asNumber("VK"), 12.5) << "found by name at another position";
    EXPECT_EQ(trimmed(u.ziel, "BEZ"), "Schraube");
    EXPECT_EQ(u.ziel.asDate("DATUM"), QDate(2024, 3, 1));
    EXPECT_EQ(u.ziel.memoText("MEMO"), "lang");
    EXPECT_EQ(u.ziel.asNumber("POS"), 7) << "POS is not copied";
    EXPECT_EQ(u.ziel.asNumber("NUMMER"), 0) << "NUMMER is not copied";
    EXPECT_EQ(trimmed(u.ziel, "EXTRA"), "neu") << "a field without namesake keeps its value";
    EXPECT_EQ(u.flaggeBeimAnhaengen, QList<bool> { true });
    EXPECT_FALSE(u.flagge);
}

TEST(SatzKopieren, WithoutAppendOverwritesTheCurrentRecord)
{
    KopierUmgebung u;
    // One existing target record. The hook's log from this append is cleared, so only appends made
    // by the copy would show.
    routinentest::satz(u.ziel, { { "ARNR", "1" }, { "BEZ", "alt" } });
    u.flaggeBeimAnhaengen.clear();
    u.ziel.first();
    // With append false, the current record is overwritten and the new-record hook does not run.
    SatzKopieren(u.quelle, u.ziel, false, &u.flagge);
    EXPECT_EQ(u.ziel.recordCount(), 1u);
    u.ziel.goTo(1);
    EXPECT_EQ(trimmed(u.ziel, "ARNR"), "4711");
    EXPECT_EQ(trimmed(u.ziel, "BEZ"), "Schraube");
    EXPECT_TRUE(u.flaggeBeimAnhaengen.isEmpty());
}

TEST(SatzKopieren, ErrorCancelsEditAndClearsFlag)
{
    KopierUmgebung u;
    u.quelle.first();
    u.quelle.edit();
    u.quelle.setNumber("VK", 12345.67); // does not fit the target's N6.2
    u.quelle.post();
    // The value that does not fit makes SatzKopieren throw XBaseError. The flag is cleared and the
    // target edit cancelled, so nothing of the partial copy is posted.
    EXPECT_THROW(SatzKopieren(u.quelle, u.ziel, true, &u.flagge), xb::XBaseError);
    EXPECT_FALSE(u.flagge);
    EXPECT_EQ(u.ziel.state(), State::Browse);
    u.ziel.goTo(1);
    EXPECT_EQ(trimmed(u.ziel, "ARNR"), "") << "the partial copy was not posted";
}

TEST(SatzKopieren, FlagKeepsItsEarlierValue)
{
    KopierUmgebung u;
    u.flagge = true;
    // A flag that was true before the call is true afterwards too, so the earlier value comes back
    // rather than a fixed false.
    SatzKopieren(u.quelle, u.ziel, true, &u.flagge);
    EXPECT_TRUE(u.flagge);
}

// ---------------------------------------------------------------- GibMwstKzZeitraum

// VARIABLE.DBF with revenue groups (type 6): 1 -> FELD11 3, 3, 2 -> FELD11 9 (no row 9),
// 4 with empty FELD11; and a goods group (type 9) "1" -> FELD11 "5".
struct VariUmgebung : ArtikelOrdner {
    xb::Table vari { "VariTable" };
    // The key is TYPE as three characters, KZN as four, then KZC, which is why the scope is
    // written as two blanks and 9.
    std::vector<xb::TagDef> tags { { "TYPKZNC", "STR(TYPE,3)+STR(KZN,4)+KZC", "", false } };

    VariUmgebung()
    {
        routinentest::erzeuge(dir.file("VARIABLE.DBF"),
            { xb::field("TYPE", 'N', 3), xb::field("KZN", 'N', 4), xb::field("KZC", 'C', 20),
                xb::field("FELD11", 'C', 50), xb::field("WERT1", 'N', 6, 2) },
            tags);
        routinentest::binde(vari, dir.path(), "VARIABLE.DBF", tags);
        vari.setIndexName("TYPKZNC");
        vari.open();
        zeile(6, "1", "3", 7);
        zeile(6, "3", "", 5);
        zeile(6, "2", "9", 19);
        zeile(6, "4", "");
        zeile(9, "1", "5", 12);
    }
    // Appends one VARIABLE row; KZN stays at zero and WERT1 defaults to 0.
    void zeile(int typ, const char* kzc, const char* feld11, double wert1 = 0)
    {
        vari.append();
        vari.setNumber("TYPE", typ);
        vari.setString("KZC", kzc);
        vari.setString("FELD11", feld11);
        vari.setNumber("WERT1", wert1);
        vari.post();
    }
};

struct MwstFall {
    const char* name;
    const char* kz;
    QDate datum;
    const char* erwartet;
};
NAMED_CASE(MwstFall)

class MwstZeitraum : public testing::TestWithParam<MwstFall> { };

TEST_P(MwstZeitraum, SubstituteOnlyWithinThePeriod)
{
    const MwstFall& c = GetParam();
    VariUmgebung u;
    // Another type's scope and a filter are removed by the lookup.
    u.vari.setScope("  9", "  9");
    // The code comes back unchanged whenever no substitute is in force.
    EXPECT_EQ(GibMwstKzZeitraum(QString::fromLatin1(c.kz), c.datum, u.vari), QString::fromLatin1(c.erwartet));
}

// Code 1 is replaced by its FELD11, 3, on the first and last day of the period, but not on the
// days just outside it. Code 2 points at 9, which has no row, so 2 is kept. Code 4 has an empty
// FELD11 and stays 4. Unknown and empty codes come back as given.
INSTANTIATE_TEST_SUITE_P(Faelle, MwstZeitraum,
    testing::Values(MwstFall { "substituted_in_period", "1", QDate(2020, 7, 1), "3" },
        MwstFall { "substituted_last_day", "1", QDate(2020, 12, 31), "3" },
        MwstFall { "not_before", "1", QDate(2020, 6, 30), "1" },
        MwstFall { "not_after", "1", QDate(2021, 1, 1), "1" },
        MwstFall { "substitute_row_missing", "2", QDate(2020, 8, 1), "2" },
        MwstFall { "empty_feld11", "4", QDate(2020, 8, 1), "4" },
        MwstFall { "unknown_code", "7", QDate(2020, 8, 1), "7" },
        MwstFall { "empty_code", "", QDate(2020, 8, 1), "" }),
    [](const testing::TestParamInfo<MwstFall>& i) { return std::string(i.param.name); });

struct SatzFall {
    const char* name;
    const char* kz;
    QDate datum;
    double erwartet;
};
NAMED_CASE(SatzFall)

class MwstSatz : public testing::TestWithParam<SatzFall> { };

TEST_P(MwstSatz, RateOfTheCodeMappedForTheDay)
{
    const SatzFall& c = GetParam();
    VariUmgebung u;
    // Another type's scope and a filter are removed by the lookup.
    u.vari.setScope("  9", "  9");
    // A filter on type 9 is set and switched on as well, yet the rates still come from the type 6
    // rows.
    u.vari.setFilter("TYPE = 9");
    u.vari.setFiltered(true);
    EXPECT_DOUBLE_EQ(GibMwstSatz(QString::fromLatin1(c.kz), c.datum, u.vari), c.erwartet);
}

// The rate is WERT1 of the mapped row: code 1 gives 7 and code 2 gives 19. In the substitute
// period, code 1 maps to 3, whose rate is 5. Blanks around a code are ignored. 5 exists only as a
// type 9 goods group, so it gives 0, as unknown and empty codes do.
INSTANTIATE_TEST_SUITE_P(Faelle, MwstSatz,
    testing::Values(SatzFall { "reduced_rate", "1", QDate(2024, 3, 5), 7 },
        SatzFall { "full_rate", "2", QDate(2024, 3, 5), 19 },
        SatzFall { "substitute_rate_in_2020", "1", QDate(2020, 9, 1), 5 },
        SatzFall { "code_with_blanks", " 2 ", QDate(2024, 3, 5), 19 },
        SatzFall { "goods_group_is_no_revenue_group", "5", QDate(2024, 3, 5), 0 },
        SatzFall { "unknown_code", "7", QDate(2024, 3, 5), 0 },
        SatzFall { "empty_code", "", QDate(2024, 3, 5), 0 }),
    [](const testing::TestParamInfo<SatzFall>& i) { return std::string(i.param.name); });

TEST(MwstZeitraum, ClosedCodeListIsOpened)
{
    VariUmgebung u;
    u.vari.close();
    // The lookup opens a closed code list itself and shows no box.
    EXPECT_EQ(GibMwstKzZeitraum("1", QDate(2020, 9, 1), u.vari), "3");
    EXPECT_TRUE(u.vari.active());
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

} // namespace

// The net price of a new article: the gross price divided by 1 + rate, rounded to the cent.
TEST(ArtNettoPreisTest, GrossPriceLessTheRateOfTheCodeOnTheDay)
{
    struct Fall {
        const char* name;
        double bvk;
        const char* kz;
        QDate datum;
        double netto;
    };
    // Worked: 11.90 / 1.19 = 10.00, and 1.00 / 1.07 = 0.9346, rounded to 0.93. In the substitute
    // period, 10.50 / 1.05 = 10.00. An unknown or empty code has rate 0, so the gross price comes
    // back.
    const Fall faelle[] = {
        { "19 per cent", 11.90, "2", QDate(2024, 3, 5), 10.00 },
        { "7 per cent, rounded", 1.00, "1", QDate(2024, 3, 5), 0.93 },
        { "the substitute group in the second half of 2020", 10.50, "1", QDate(2020, 9, 1), 10.00 },
        { "unknown group: the gross price", 11.90, "9", QDate(2024, 3, 5), 11.90 },
        { "no group", 4.20, "", QDate(2024, 3, 5), 4.20 },
    };
    // The fixture's VARIABLE rows supply every rate; no scope or filter is set here.
    VariUmgebung u;
    for (const Fall& f : faelle)
        EXPECT_DOUBLE_EQ(ArtNettoPreis(f.bvk, QString::fromLatin1(f.kz), f.datum, u.vari), f.netto) << f.name;
}
