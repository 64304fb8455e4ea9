// The engine's guards: one record edit that ends posted or cancelled, and a cursor put back.
#include "support/temp_dir.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace xb;

namespace {

// A plain exception, not an XBaseError, so the tests can throw out of a guarded scope and catch
// only that.
struct Abbruch : std::runtime_error {
    Abbruch()
        : std::runtime_error("Abbruch")
    {
    }
};

class TableGuards : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    QString path;
    Table t;

    void SetUp() override
    {
        path = dir.file("GELD.DBF");
        Table::createTable(path, { field("NR", 'C', 4), field("BETRAG", 'N', 8, 2), field("TEXT", 'M', 10) },
            { { "NR", "UPPER(NR)", "", false }, { "BETRAG", "BETRAG", "", false } });
        t.setTableName(path);
        t.open();
        // Record 1 holds "3" (30), record 2 holds "1" (10), record 3 holds "2" (20), so the NR
        // order differs from the record order.
        for (const auto& [nr, betrag] : { std::pair { "3", 30.0 }, { "1", 10.0 }, { "2", 20.0 } }) {
            t.append();
            t.setString("NR", QString::fromLatin1(nr));
            t.setNumber("BETRAG", betrag);
            t.post();
        }
    }

    // Another user's view of the file, fresh.
    static double betragVon(const QString& path, std::uint32_t recno)
    {
        // A separate Table reads the file itself, not this table's pending buffer; a missing
        // record gives -1.
        Table o;
        o.setTableName(path);
        o.open();
        return o.goTo(recno) ? o.asNumber("BETRAG") : -1;
    }
};

TEST_F(TableGuards, AnEditEndsPostedOnlyWhenFinishedAndNeverLeavesTheRecordLocked)
{
    struct Fall {
        const char* name;
        EditGuard::Mode mode;
        bool wirft; // a throw before fertig()
        std::uint32_t saetze;
        double betrag2; // record 2 afterwards
        double neuer; // record 4 afterwards, -1 for none
    };
    // The amount is only 99 when the guard was finished. Record 4 exists only when an append was
    // finished, and a thrown append leaves 3 records.
    const Fall faelle[] = {
        { "edit finished", EditGuard::Mode::Edit, false, 3, 99, -1 },
        { "edit thrown", EditGuard::Mode::Edit, true, 3, 10, -1 },
        { "append finished", EditGuard::Mode::Append, false, 4, 10, 99 },
        { "append thrown", EditGuard::Mode::Append, true, 3, 10, -1 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        t.close();
        // SetUp is called again, so the table is created anew at the same path before each case.
        SetUp(); // a fresh table for each case
        ASSERT_TRUE(t.goTo(2));
        try {
            EditGuard g(t, f.mode);
            EXPECT_EQ(t.state(), f.mode == EditGuard::Mode::Edit ? Table::State::Edit : Table::State::Insert);
            t.setNumber("BETRAG", 99);
            t.setMemoText("TEXT", QStringLiteral("Notiz"));
            if (f.wirft)
                throw Abbruch();
            g.fertig();
        } catch (const Abbruch&) {
        }
        EXPECT_EQ(t.state(), Table::State::Browse);
        EXPECT_EQ(t.recordCount(), f.saetze);
        EXPECT_EQ(betragVon(path, 2), f.betrag2);
        EXPECT_EQ(betragVon(path, 4), f.neuer);
        Table o;
        o.setTableName(path);
        o.open();
        // A second Table can take the lock only if the guard released it, whichever way the edit
        // ended.
        EXPECT_TRUE(o.tryLockRecord(2)) << "the record lock went with the edit";
    }
}

TEST_F(TableGuards, AnEditTakesTheEditTheCallerHoldsAndAnAppendTheNewRecordEventPosted)
{
    ASSERT_TRUE(t.goTo(1));
    t.edit(); // as a caller that locks with its own retries does
    {
        // The table is already editing, and the guard takes over that edit instead of starting
        // one.
        EditGuard g(t, EditGuard::Mode::Edit);
        t.setNumber("BETRAG", 31);
        g.fertig();
    }
    EXPECT_EQ(betragVon(path, 1), 31);

    // The handler posts the new record itself, so the guard finds the table browsing and finishing
    // has nothing left to post; the record is still added.
    t.onNewRecord = [](Table& n) {
        n.setString("NR", QStringLiteral("9"));
        n.post();
    };
    {
        EditGuard g(t, EditGuard::Mode::Append);
        EXPECT_EQ(t.state(), Table::State::Browse);
        g.fertig();
    }
    EXPECT_EQ(t.recordCount(), 4u);
}

TEST_F(TableGuards, AnEditOfARecordAnotherUserHoldsThrowsAndLeavesTheTableBrowsing)
{
    Table o;
    o.setTableName(path);
    o.open();
    ASSERT_TRUE(o.tryLockRecord(2));
    ASSERT_TRUE(t.goTo(2));
    try {
        EditGuard g(t, EditGuard::Mode::Edit);
        ADD_FAILURE() << "edit of a locked record";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordLocked);
    }
    EXPECT_EQ(t.state(), Table::State::Browse);

    // A new-record handler that throws makes the guard's constructor throw; the table is back to
    // browsing and no record was added.
    t.onNewRecord = [](Table&) { throw Abbruch(); };
    EXPECT_THROW(EditGuard(t, EditGuard::Mode::Append), Abbruch);
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.recordCount(), 3u);
}

TEST_F(TableGuards, TheCursorIsPutBackAtTheEndAndOnAThrow)
{
    struct Fall {
        const char* name;
        // Bit flags, combined with |; TagOnly alone puts back only the tag.
        unsigned restore;
        bool wirft;
        std::uint32_t satz; // afterwards
        bool filtered; // afterwards
    };
    // Before: tag NR, record 1 ("3"), filter on. Inside: record order, record 3, filter off.
    // setTag keeps the current record; setFiltered goes to the first record of the view.
    const Fall faelle[] = {
        { "tag, at the end", CursorGuard::TagOnly, false, 3, false },
        { "tag, on a throw", CursorGuard::TagOnly, true, 3, false },
        { "tag and record, on a throw", CursorGuard::Record, true, 1, false },
        { "tag, filter and record, at the end", CursorGuard::Record | CursorGuard::Filtered, false, 1, true },
        { "tag, filter and record, on a throw", CursorGuard::Record | CursorGuard::Filtered, true, 1, true },
        { "tag and filter, on a throw", CursorGuard::Filtered, true, 3, true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        t.setTag("NR");
        t.setFilter("BETRAG >= 20");
        t.setFiltered(true); // first in NR order within the filter: "2", record 3
        ASSERT_TRUE(t.goTo(1));
        try {
            CursorGuard zurueck(t, f.restore);
            t.setFiltered(false);
            t.setTag(QString());
            t.last();
            ASSERT_EQ(t.recNo(), 3u);
            if (f.wirft)
                throw Abbruch();
        } catch (const Abbruch&) {
        }
        // Every case puts the tag back; the restore flags only decide the record and the filter.
        EXPECT_EQ(t.tag(), QStringLiteral("NR"));
        EXPECT_EQ(t.filtered(), f.filtered);
        EXPECT_EQ(t.recNo(), f.satz);
    }
}

TEST_F(TableGuards, TheCursorIsNotPutBackOverAPendingEdit)
{
    t.setTag("BETRAG");
    ASSERT_TRUE(t.goTo(1));
    {
        CursorGuard zurueck(t, CursorGuard::Record);
        t.setTag(QString());
        ASSERT_TRUE(t.goTo(2));
        t.edit();
        t.setNumber("BETRAG", 5);
    }
    // Putting the tag back would have posted the edit from the destructor.
    EXPECT_EQ(t.state(), Table::State::Edit);
    EXPECT_EQ(t.tag(), QString());
    t.cancel();
    // The pending 5 was cancelled, so record 2 still holds its 10 in the file.
    EXPECT_EQ(betragVon(path, 2), 10);
}

} // namespace
