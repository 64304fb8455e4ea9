// The closing's identifier of the open day, read from the name of its POS_ table: the stamp
// at the end of the name, whatever the till number holds, so that the closing recorded under
// it selects that day in the archive again.
#include "closing/ablage/ablage_auswahl.h"
#include "closing/abschluss/tagesabschluss.h"
#include "core/kb_dm.h"
#include "core/kb_zustand.h"
#include "core/start_parameters.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/kas_umfeld.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

namespace {

TEST(TagesKennung, IsTheStampAtTheEndOfTheDaysFileName)
{
    struct Fall {
        const char* name;
        const char* datei;
        const char* kenn; // the closing's identifier (FNAME)
        const char* tag; // the archive day it selects again
    };
    const Fall faelle[] = {
        { "Kasse1", "POS_1_20240315_181500.dbf", "20240315_181500", "20240315_181500" },
        { "KasseMitUnterstrich", "POS_A_1_20240315_181500.dbf", "20240315_181500", "20240315_181500" },
        { "ZweiUnterstriche", "POS_1_2_3_20240315_181500.dbf", "20240315_181500", "20240315_181500" },
        { "Zentral", "POS_ZENTRAL_20240316_070000.dbf", "20240316_070000", "20240316_070000" },
        { "OfflineTag", "POS_A_1_LOKAL.dbf", "LOKAL_", "LOKAL" },
    };
    vdtest::TempDir dir;
    // The closing's world built directly: a data module, a run-time state and services of the
    // test's own, no main window.
    core::TdmKasse dm;
    core::Laufzeitzustand zustand;
    till::KasDienste dienste;
    const till::FestesUmfeld kasse(dm, zustand, dienste, vdsys::activeClock());
    const core::StartParameters parameter;
    const closing::FestesAbschlussUmfeld welt(kasse, parameter);
    EXPECT_EQ(closing::Tagesabschluss::GibKenn(welt), ""); // no day open
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        xb::Table::createTable(dir.file(f.datei), till::JournalFelder(till::Journal::Pos, 3),
            till::JournalTags(till::Journal::Pos));
        dm.tabTag.close();
        dm.tabTag.setDatabaseName(dir.path());
        dm.tabTag.setTableName(f.datei);
        dm.tabTag.open();
        EXPECT_EQ(closing::Tagesabschluss::GibKenn(welt), f.kenn);
        EXPECT_EQ(closing::TagSchluesselAusFname(closing::Tagesabschluss::GibKenn(welt)), f.tag);
    }
    dm.tabTag.close();
}

} // namespace
