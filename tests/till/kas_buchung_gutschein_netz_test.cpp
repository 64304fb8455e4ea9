// A voucher record that another till changes or holds while this till posts a redemption on
// it: the other till's change stays, its lock is waited for (through the program's clock, no
// real sleep), and a lock that is not given up in time fails the posting with a German text,
// leaving the voucher as it was and the posting to be finished.
#include "support/buchung_fixture.h"
#include "support/freigebende_uhr.h"

#include "core/kb_tabhilfen.h"
#include "xbase/error.h"

using namespace buchtest;

namespace {

// The voucher table as another till has it open.
std::unique_ptr<xb::Table> AndereKasse(BuchungsUmgebung& u)
{
    auto g = std::make_unique<xb::Table>();
    g->setDatabaseName(QFileInfo(u.dm->GSTable.filePath()).path());
    g->setTableName(QFileInfo(u.dm->GSTable.filePath()).fileName());
    g->setTagDefs({ xb::TagDef { "GSNR", "STR(GSNR,10)", {}, false } });
    g->setIndexName("GSNR");
    g->open();
    EXPECT_TRUE(g->seek(QString::number(4711).rightJustified(10, ' ')));
    return g;
}

// A sale of 20.00 paid with 5.00 of voucher 4711 and 15.00 in cash.
void Verkauf(BuchungsUmgebung& u)
{
    u.hau->VAR_GUTVW = true;
    u.Gutschein(4711, 50, 3);
    u.Zeilen({ { "GT", 1, 20.00, "2" } });
    u.Zahlung({ { "Gutschein", 5, {}, 4711 }, { "Bar", 15 } }, {}, 0, 0, { { "2", 3.19, 20 } });
    u.VerkaufBegonnen();
}

// A clock that lets the other till release its lock at the n-th wait.
using vdtest::FreigebendeUhr;

TEST(GutscheinImNetz, ARedemptionAtAnotherTillDuringThePostingIsKept)
{
    // At every point of the posting before the voucher is written, the other till redeems.
    for (const char* punkt : { "Nummer", "Zeile 1", "Zahlung 1", "Zahlung 1: GELDEA_", "Zahlung 1: POS_" }) {
        SCOPED_TRACE(punkt);
        BuchungsUmgebung u;
        Verkauf(u);
        auto andere = AndereKasse(u);
        KassBuchung::SetzTestHaken([&](int, const QString& name) {
            if (name == QLatin1String(punkt))
                AndereKasseLoestEin(*andere);
        });
        EXPECT_EQ(u.engine().KassBuchen("Kassieren", {}), 41);
        KassBuchung::SetzTestHaken({});
        EXPECT_EQ(u.Gs(), QStringList { "4711|50|3|2|7|5|41|0|0" });
    }
}

TEST(GutscheinImNetz, ALockHeldByAnotherTillIsWaitedFor)
{
    BuchungsUmgebung u;
    Verkauf(u);
    auto andere = AndereKasse(u);
    KassBuchung::SetzTestHaken([&](int, const QString& name) {
        if (name == QLatin1String("Zahlung 1: POS_"))
            andere->edit(); // the other till is in the middle of its own redemption
    });
    FreigebendeUhr uhr(100, *andere, kJetzt); // ... and done after half a second
    vdsys::ScopedClock aktiv(uhr);
    EXPECT_EQ(u.engine().KassBuchen("Kassieren", {}), 41);
    KassBuchung::SetzTestHaken({});
    EXPECT_EQ(uhr.waits().size(), 100);
    EXPECT_EQ(u.Gs(), QStringList { "4711|50|3|5|41|0|0|0|0" });
    EXPECT_FALSE(u.LaufDa());
}

TEST(GutscheinImNetz, ALockNotGivenUpInTimeFailsThePostingWhichIsFinishedLater)
{
    BuchungsUmgebung u;
    Verkauf(u);
    auto andere = AndereKasse(u);
    KassBuchung::SetzTestHaken([&](int, const QString& name) {
        if (name == QLatin1String("Zahlung 1: POS_"))
            andere->edit();
    });
    vdsys::ManualClock uhr(kJetzt);
    vdsys::ScopedClock aktiv(uhr);
    try {
        u.engine().KassBuchen("Kassieren", {});
        ADD_FAILURE() << "no error";
    } catch (const xb::XBaseError& e) {
        EXPECT_EQ(e.kind(), xb::ErrorKind::RecordLocked);
        EXPECT_EQ(core::FehlerText(e),
            "Der Gutschein Nr. 4711 wird an einer anderen Kasse gebucht und war nach 5 Sekunden Warten noch "
            "nicht frei.");
    }
    KassBuchung::SetzTestHaken({});
    EXPECT_EQ(uhr.totalWaited(), core::kSperrWarteMs);
    EXPECT_TRUE(u.LaufDa());
    EXPECT_EQ(u.Gs(), QStringList { "4711|50|3|0|0|0|0|0|0" });
    // The other till is done: the posting is finished, the voucher redeemed once.
    andere->cancel();
    EXPECT_EQ(u.engine().OffeneBuchungAbschliessen(), 41);
    EXPECT_FALSE(u.LaufDa());
    EXPECT_EQ(u.Gs(), QStringList { "4711|50|3|5|41|0|0|0|0" });
}

// Receipt numbers are counted per till: a voucher sold on another till's receipt 41 and
// redeemed on this till's receipt 41 is redeemed, not deleted.
TEST(GutscheinImNetz, AVoucherSoldUnderTheSameNumberAtAnotherTillIsRedeemedNotDeleted)
{
    BuchungsUmgebung u;
    u.hau->VAR_GUTVW = true;
    u.Gutschein(4711, 50, 41);
    u.Zeilen({ { "GT", 1, 20.00, "2" } });
    u.Zahlung({ { "Gutschein", 5, {}, 4711 }, { "Bar", 15 } }, {}, 0, 0, { { "2", 3.19, 20 } });
    u.VerkaufBegonnen();
    EXPECT_EQ(u.engine().KassBuchen("Kassieren", {}), 41);
    EXPECT_EQ(u.Gs(), QStringList { "4711|50|41|5|41|0|0|0|0" });
}

} // namespace
