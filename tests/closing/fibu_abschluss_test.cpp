// The daily closing hands the day to Ordavia's accounting file: its bookings are written once,
// the archived day carries the transfer date, and the closing goes on to its end.
#include "tagesabschluss_fixture.h"

#include "closing/fibu/fibu_uebergabe.h"
#include "core/kb_struktur.h"
#include "till/kas_umfeld.h"

#include <QDir>

namespace {

using tagtest::Kasse;

TEST(FibuImAbschluss, TheClosingWritesTheDaysBookingsIntoTheAccountingFileOnce)
{
    Kasse u;
    const QString fibu = u.dir.path() + "/fibu/";
    QDir().mkpath(fibu);
    xb::Table::createTable(fibu + "fakdatfi.dbf",
        { xb::field("rnr", 'C', 10), xb::field("fibunr", 'N', 10), xb::field("erlkto", 'N', 10),
            xb::field("buchtext", 'C', 30), xb::field("betrag", 'N', 12, 2), xb::field("datum", 'D', 8),
            xb::field("mwkz", 'C', 2), xb::field("rgkz", 'C', 1), xb::field("stschl", 'C', 2),
            xb::field("bdat", 'D', 8) },
        {});
    vdtest::SetzeFelder(u.dm->tabVardat, { { "FIBUPFAD", fibu }, { "KASKONTO", 1000 } });
    // The payout accounts as the structure update creates them, without a row.
    xb::Table::createTable(u.hau->VAR_NETZPFAD + "FKONTEN.DBF", core::FkontenFelder(), core::FkontenTags());
    const QString stempel = u.Stempel();
    EXPECT_TRUE(u.Schliessen("108,90")) << u.warnungen().join("\n").toStdString();
    EXPECT_FALSE(u.LaufDa());
    EXPECT_FALSE(QFile::exists(closing::FibuLaufPfad(u.lokal)));

    xb::Table f;
    f.setDatabaseName(fibu);
    f.setTableName("fakdatfi.dbf");
    f.open();
    QStringList saetze;
    for (f.first(); !f.isEmpty() && !f.eof(); f.next())
        saetze << QStringList { QString::number(f.asNumber("fibunr"), 'f', 0),
            QString::number(f.asNumber("erlkto"), 'f', 0), f.asString("buchtext").trimmed(),
            QString::number(f.asNumber("betrag"), 'f', 2) }
                      .join('|');
    f.close();
    // The sale without VAT code under the first revenue group, the payout without an account
    // of its own (FKONTEN is empty) debiting none and crediting the cash account.
    EXPECT_EQ(saetze, (QStringList { "1000|0|steuerfrei|11.90", "0|1000|Porto|3.00" }));

    // The archived day carries the transfer date on the records it handed over.
    for (const char* praefix : { "POS_1_", "GELDEA_1_" }) {
        xb::Table t;
        t.setDatabaseName(u.archiv);
        t.setTableName(praefix + stempel + ".dbf");
        t.open();
        for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
            const bool verkauf = t.hasField("KENNZ") && t.asString("ART").trimmed() == "Einnahme";
            EXPECT_EQ(t.asDate("FIBUDAT").isValid(), !verkauf) << praefix << " " << t.recNo();
        }
        t.close();
    }
    // The new day starts without the old day's records: nothing more to hand over.
    ASSERT_TRUE(closing::UebergabeFibudatei({ till::ProgrammUmfeld(), {}, {}, {} }));
    f.open();
    EXPECT_EQ(f.recordCount(), 2u);
}

} // namespace
