// The posting engine built from its parts alone: the installation's data module, a run-time
// state of the test's own, services and a clock handed in. The main window is gone, no data
// module is installed for the program, and the services installed for the program are not
// the posting's: a record, a TSE call or a print that reached them would show there.
#include "support/buchung_fixture.h"

#include "till/bildschirm/kb_kas.h"
#include "till/kas_umfeld.h"

using namespace buchtest;

namespace {

class BuchungOhneHauptfenster : public ::testing::Test {
protected:
    BuchungsUmgebung u;
    // Another time than the program's clock: the records must carry this one.
    vdsys::ManualClock eigeneUhr { QDateTime(QDate(2024, 3, 6), QTime(8, 30, 5)) };
    core::Laufzeitzustand zustand;
    TseStand tse;
    vdtest::KasProtokoll druck;
    KasDienste dienste;
    std::unique_ptr<FestesUmfeld> umfeld;

    void SetUp() override
    {
        zustand = static_cast<const core::Laufzeitzustand&>(*u.hau); // a started program's state, copied
        zustand.VAR_BEDNUMMER = "5";
        dienste.tse = std::make_unique<TseDouble>(tse);
        dienste.druck = std::make_unique<DruckDouble>(druck);
        umfeld = std::make_unique<FestesUmfeld>(*u.dm, zustand, dienste, eigeneUhr);
        // The receipt, typed before the program's parts go.
        u.Zeilen({ { "OB", 2, 10.00, "1" }, { "GT", 1, 17.50, "2" } });
        u.Zahlung({ { "Bar", 50 } }, "Bar", -12.50, 0, { { "1", 1.31, 20.00 }, { "2", 2.79, 17.50 } });
        u.hau.reset();
        core::SetzDmKasse(nullptr);
        ASSERT_EQ(core::fokbhau(), nullptr);
        ASSERT_EQ(core::dmKasse(), nullptr);
        ASSERT_EQ(till::fokbkas(), nullptr);
    }
    // Nothing reached the program's services.
    void NichtsBeimProgramm()
    {
        EXPECT_TRUE(u.tse.aufrufe.isEmpty()) << T(u.tse.aufrufe);
        EXPECT_TRUE(u.druck.zeilen.isEmpty()) << T(u.druck.zeilen);
    }
};

TEST_F(BuchungOhneHauptfenster, ASaleIsPostedAndSignedThroughTheGivenParts)
{
    KassBuchung engine(nullptr, *umfeld);
    const double n = engine.VarNummer(false);
    ASSERT_EQ(n, 41);
    dienste.tse->StartTrans("RECEIPT", 0, n);

    EXPECT_EQ(engine.KassBuchen("Kassieren", QString()), 41);

    EXPECT_EQ(u.Pos(), (QStringList { "41|Bon|OB|OB|2|10|1|7|0|0|0", "41|Bon|GT|GT|1|17,50|2|19|0|0|0" }));
    EXPECT_EQ(u.Geld(), (QStringList { "41|Einnahme|Bar|50|||", "41|Rueckgeld|Bar|-12,50|||" }));
    // Till, operator, date and time from the state and the clock handed in.
    EXPECT_EQ(BuchungsUmgebung::Felder(u.dm->tabTag, { "KASSNR", "PERSNR", "DAT", "ZEIT" }),
        (QStringList { "1|5|06.03.2024|08:30", "1|5|06.03.2024|08:30" }));
    ASSERT_EQ(tse.abschluesse.size(), 1u);
    EXPECT_EQ(tse.abschluesse[0].mwst, (std::map<double, double> { { 7, 20 }, { 19, 17.5 } }));
    EXPECT_EQ(tse.abschluesse[0].zahl, (std::map<QString, double> { { "CASH", 37.5 } }));
    EXPECT_TRUE(druck.zeilen.isEmpty()) << T(druck.zeilen); // the till prints a sale, not the posting
    EXPECT_EQ(u.Kv("BELEGNR"), 42);
    EXPECT_EQ(u.Kv("INPROGRESS"), 0);
    EXPECT_FALSE(u.LaufDa());
    NichtsBeimProgramm();
    EXPECT_TRUE(u.boxen.shown().isEmpty());
}

TEST_F(BuchungOhneHauptfenster, AClosingDifferenceIsPostedSignedAndPrintedThroughTheGivenParts)
{
    vdtest::SetzeFelder(u.dm->tabBestand, { { "SBBAR", 100 } });
    KassBuchung engine(nullptr, *umfeld);
    BuchungsEingaben e;
    e.barDm = 96.5;
    EXPECT_EQ(engine.KassBuchen("ABSCHLUSS", QString(), e), 41);
    EXPECT_EQ(u.Geld(), QStringList { "41|Differenz|Bar|-3,50|||" });
    EXPECT_EQ(tse.aufrufe,
        (QStringList { "SendAuth", "StartTrans OTHER 41", "UpTransMwst OTHER 0 0,00 -3,50 41",
            "UpTransZahl OTHER CASH -3,50 41", "FinishTrans OTHER 41 \"Art\": \"Differenzbuchung\"" }))
        << T(tse.aufrufe);
    EXPECT_EQ(druck.zeilen, QStringList { "SOLLIST ff" });
    NichtsBeimProgramm();
}

TEST_F(BuchungOhneHauptfenster, AnInterruptedPostingIsFinishedOnceThroughTheGivenParts)
{
    {
        KassBuchung engine(nullptr, *umfeld);
        dienste.tse->StartTrans("RECEIPT", 0, engine.VarNummer(false));
        KassBuchung::SetzTestHaken([](int schritt, const QString&) {
            if (schritt == 2)
                throw Absturz { schritt };
        });
        EXPECT_THROW(engine.KassBuchen("Kassieren", QString()), Absturz);
        KassBuchung::SetzTestHaken({});
    }
    ASSERT_TRUE(u.LaufDa());
    // A new start: a client that holds nothing, a new engine over the same parts.
    dienste.tse = std::make_unique<TseDouble>(tse);
    KassBuchung engine(nullptr, *umfeld);
    EXPECT_TRUE(engine.HatOffeneBuchung());
    EXPECT_EQ(engine.OffeneBuchungAbschliessen(), 41);

    EXPECT_EQ(u.Pos(), (QStringList { "41|Bon|OB|OB|2|10|1|7|0|0|0", "41|Bon|GT|GT|1|17,50|2|19|0|0|0" }));
    EXPECT_EQ(u.Geld(), (QStringList { "41|Einnahme|Bar|50|||", "41|Rueckgeld|Bar|-12,50|||" }));
    EXPECT_EQ(tse.Abschluesse(41), 1);
    EXPECT_TRUE(tse.aufrufe.contains("SendAuth")) << T(tse.aufrufe);
    EXPECT_FALSE(engine.HatOffeneBuchung());
    EXPECT_EQ(u.Kv("INPROGRESS"), 0);
    NichtsBeimProgramm();
}

TEST_F(BuchungOhneHauptfenster, WithTheProgramsPartsGoneNothingIsPosted)
{
    KassBuchung engine(nullptr, ProgrammUmfeld());
    EXPECT_EQ(engine.VarNummer(true), 0);
    EXPECT_EQ(engine.KassBuchen("Kassieren", QString()), 0);
    EXPECT_FALSE(engine.HatOffeneBuchung());
    EXPECT_EQ(engine.OffeneBuchungAbschliessen(), 0);
    EXPECT_TRUE(u.Pos().isEmpty());
    EXPECT_EQ(u.Kv("BELEGNR"), 41);
    EXPECT_TRUE(tse.aufrufe.isEmpty());
    NichtsBeimProgramm();
}

} // namespace
