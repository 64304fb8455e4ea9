// The payment dialog through its real window on the demo installation: cash, change, several
// tenders, the discount cap, the slot limit, invalid amounts, the finishing order, the cancel,
// the negative total, tenders recorded before, buttons by rights and settings.
#include "support/zahl_fixture.h"

#include "till/regeln/kas_zahlregeln.h"

using namespace zahltest;

namespace {

// The test fixes the whole sequence of display, drawer, print and posting calls, so any change in
// their order fails here.
TEST_F(Zahlung, CashExactFinishesInTheOrderOfTheReceiptsEnd)
{
    Tfokbkas* k = beleg({ "12,30" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        EXPECT_EQ(z.windowTitle(), "Zahlungsvorgang");
        EXPECT_EQ(z.laTotal->text(), "12,30");
        EXPECT_TRUE(z.edGegeben->text().isEmpty());
        EXPECT_TRUE(z.paECZahl->isHidden());
        // btSetGeld copies the amount due into the amount field.
        z.btSetGeld->click();
        EXPECT_EQ(z.edGegeben->text(), "12,30");
        enter(z);
    });
    k->btTotal->click();
    // Lets events queued while the dialog closed run before the checks below.
    QApplication::processEvents();

    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join("\n").toStdString();
    // The posting comes after the drawer and FUSS and before FUSSTSE.
    EXPECT_EQ(log.zeilen,
        QStringList({
            "Display [Gesamt         12,30][                    ]",
            "PortSchliessen",
            "Display [Gegeben        12,30][                    ]",
            "Display [Gegeben        12,30][Zurück          0,00]",
            "OpenLade 1 0",
            "FUSS",
            "KassBuchen Kassieren",
            "FUSSTSE ff",
        }));
    ASSERT_EQ(log.buchungen.size(), 1u);
    const BuchungsStand& b = log.buchungen[0];
    EXPECT_EQ(b.belegt, QStringList({ "Bar 12,30" }));
    EXPECT_EQ(b.zaZurueck, "Bar");
    EXPECT_EQ(b.betZurueck, 0);
    EXPECT_EQ(b.kasseZeilen, 2); // the line and the entry line: recreated only after the posting
    // The next receipt begins once, with the till's total emptied by the dialog.
    EXPECT_TRUE(k->beleg.lKassKopf);
    EXPECT_EQ(core::MenueZustand(), "Kasse");
    EXPECT_TRUE(k->EditMenge->isEnabled());
    EXPECT_TRUE(k->btGut->isEnabled());
    EXPECT_TRUE(k->btGratis->isEnabled());
    EXPECT_EQ(zeilen(), 1);
    EXPECT_TRUE(k->laTotal->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(k->EditMenge->text(), "1,000"); // the quantity with the decimals of MENGE
    EXPECT_EQ(k->laZurueck->text(), "0,00");
    EXPECT_FALSE(k->laZurueck->isHidden());
    // Total() reads 0 once the dialog has cleared its total.
    EXPECT_EQ(fokbzahl()->Total(), 0);
}

TEST_F(Zahlung, CashWithChangeShowsTheChange)
{
    // 20,00 + 15,50 = 35,50 due; 50 given leaves 14,50 change, booked as -14,50.
    Tfokbkas* k = beleg({ "20,00", "15,50" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        EXPECT_EQ(z.laTotal->text(), "35,50");
        gib(z, "50");
        enter(z);
        // nGesZahl holds the sum tendered so far.
        EXPECT_EQ(z.nGesZahl, 50);
    });
    k->btTotal->click();
    EXPECT_TRUE(meldungen().isEmpty());
    ASSERT_EQ(log.buchungen.size(), 1u);
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Bar 50,00" }));
    EXPECT_DOUBLE_EQ(log.buchungen[0].betZurueck, -14.50);
    EXPECT_TRUE(log.zeilen.contains("Display [Gegeben        50,00][Zurück         14,50]"));
    EXPECT_EQ(k->laZurueck->text(), "14,50");
}

TEST_F(Zahlung, TwoTendersFillTheFirstTwoSlotsInOrder)
{
    Tfokbkas* k = beleg({ "35,50" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        // 20 in cash leaves 15,50 due and keeps the dialog open; the card then pays the rest
        // exactly, so no change.
        gib(z, "20");
        enter(z);
        EXPECT_EQ(z.laTotal->text(), "15,50");
        EXPECT_TRUE(z.edGegeben->text().isEmpty());
        EXPECT_TRUE(z.isVisible()); // still waiting for the rest
        gib(z, "15,50");
        z.btKredit->click();
    });
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 1u);
    // Tenders fill the slots in the order they were entered.
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Bar 20,00", "Karte 15,50" }));
    EXPECT_EQ(log.buchungen[0].betZurueck, 0);
}

// One discount case: the branch setting, the discount typed, whether it is taken, the amount due
// shown after it and the tender slots then filled.
struct RabattFall {
    const char* name;
    const char* filiale;
    const char* rabatt;
    bool angenommen;
    const char* restDanach;
    // Only the Birkenhaag case also records the discount as a tender slot; the capped branches
    // show just the value-reduction line.
    QStringList belegtDanach;
};

void PrintTo(const RabattFall& c, std::ostream* os)
{
    *os << c.name;
}

class ZahlungRabatt : public Zahlung, public ::testing::WithParamInterface<RabattFall> { };

TEST_P(ZahlungRabatt, CapsTheDiscountAtTenPerCentInWholeCents)
{
    const RabattFall& f = GetParam();
    // The branch is set before the receipt is made.
    einstellung([&](xb::Table& kv) { kv.setString("FILIALE", f.filiale); });
    Tfokbkas* k = beleg({ "10,00" });
    ASSERT_NE(k, nullptr);
    // Stays -1 if the dialog never ran.
    int wertminderungenImDialog = -1;
    QStringList belegtImDialog;
    imDialog([&](Tfokbzahl& z) {
        // 10 % of 10,00 is 1,00: 1,00 is taken and leaves 9,00, while 1,01 is refused and leaves
        // 10,00.
        gib(z, f.rabatt);
        z.btRab->click();
        EXPECT_EQ(z.laTotal->text(), f.restDanach);
        EXPECT_TRUE(z.edGegeben->text().isEmpty());
        EXPECT_TRUE(z.isVisible());
        // Counted inside the dialog because the Escape below removes the value-reduction line
        // again.
        wertminderungenImDialog = wertminderungen();
        belegtImDialog = belegt();
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    // A refused discount shows one warning, which must be queued before TOTAL.
    if (!f.angenommen)
        boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(wertminderungenImDialog, f.angenommen ? 1 : 0);
    EXPECT_EQ(belegtImDialog, f.belegtDanach);
    if (f.angenommen) {
        EXPECT_TRUE(meldungen().isEmpty());
    } else {
        ASSERT_EQ(meldungen().size(), 1);
        EXPECT_EQ(meldungen()[0],
            "Zahlungsart Rabatt: Sie können keinen Nachlaß in Euro über 10% des Gesamtbetrags geben! Sie "
            "haben vermutlich die falsche Zahlungsart gewählt. Bitte geben Sie den Betrag erneut ein und "
            "wählen Sie die richtige Zahlungsart.");
    }
    // The cancel took the value-reduction line out again.
    EXPECT_EQ(wertminderungen(), 0);
    EXPECT_EQ(k->laTotal->text(), "10,00");
}

// In the Birkenhaag case 5,00 is half the total and is still taken.
INSTANTIATE_TEST_SUITE_P(Zahlung, ZahlungRabatt,
    ::testing::Values(RabattFall { "ExactlyTenPerCentIsTaken", "1", "1,00", true, "9,00", {} },
        RabattFall { "OneCentMoreIsRefused", "1", "1,01", false, "10,00", {} },
        RabattFall {
            "BirkenhaagHasNoCapAndRecordsTheSlot", "Birkenhaag", "5,00", true, "5,00", { "Rabatt 5,00" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zahlung, DiscountLineOfAFinishedReceiptIsPostedWithItAndTheCashPaysTheRest)
{
    Tfokbkas* k = beleg({ "10,00" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        // 0,50 discount leaves 9,50, paid exactly in cash; the discount shows up as a
        // value-reduction line in the posting, not as a tender slot.
        gib(z, "0,50");
        z.btRab->click();
        gib(z, "9,50");
        enter(z);
    });
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 1u);
    EXPECT_TRUE(log.buchungen[0].wertminderung);
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Bar 9,50" }));
    // The display's given amount is the cash only, not the discount.
    EXPECT_TRUE(log.zeilen.contains("Display [Gegeben         9,50][Zurück          0,00]"));
}

TEST_F(Zahlung, DiscountLineTakesTheCodeOfTheLowestRateOfTheReceipt)
{
    Tfokbkas* k = beleg({ "10,00", "20,00" });
    ASSERT_NE(k, nullptr);
    // 19 % on the first line, 7 % on the second (the demo's revenue groups 2 and 1).
    xb::Table& t = dm->tabKasse;
    const char* codes[] = { "2", "1" };
    t.first();
    for (const char* c : codes) {
        t.edit();
        t.setString("MWST", c);
        t.post();
        t.next();
    }
    QString mwst, wkz;
    double vk = 0, rev = 0;
    imDialog([&](Tfokbzahl& z) {
        gib(z, "2,50");
        z.btRab->click();
        // The value-reduction line is found among the receipt lines by its ISBN marker text.
        for (t.first(); !t.eof(); t.next()) {
            if (t.asString("ISBN").trimmed() == "** Wertminderung **") {
                mwst = t.asString("MWST").trimmed();
                wkz = t.asString("WKZ").trimmed();
                vk = t.asNumber("VK");
                rev = t.asNumber("LASTREV");
            }
        }
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    k->btTotal->click();
    EXPECT_EQ(mwst, "1");
    EXPECT_EQ(wkz, "EUR");
    // The discount is stored as a negative price.
    EXPECT_EQ(vk, -2.50);
    EXPECT_EQ(rev, 3); // confirmed like a printed line, so an interrupted receipt keeps it
}

// One invalid amount: the text typed, the message expected and whether the field is cleared
// afterwards.
struct EingabeFall {
    const char* name;
    const char* text;
    const char* meldung;
    bool feldLeer;
};

void PrintTo(const EingabeFall& c, std::ostream* os)
{
    *os << c.name;
}

class ZahlungEingabe : public Zahlung, public ::testing::WithParamInterface<EingabeFall> { };

TEST_P(ZahlungEingabe, RefusesAnAmountThatIsNoTender)
{
    const EingabeFall& f = GetParam();
    Tfokbkas* k = beleg({ "20,00" });
    ASSERT_NE(k, nullptr);
    imDialog([&](Tfokbzahl& z) {
        gib(z, f.text);
        enter(z);
        EXPECT_EQ(z.laTotal->text(), "20,00");
        EXPECT_EQ(z.edGegeben->text().isEmpty(), f.feldLeer);
        EXPECT_TRUE(z.isVisible());
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    // Each refused amount shows exactly one warning.
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(), QStringList({ QString("Vendaro: ") + f.meldung }));
    EXPECT_TRUE(log.buchungen.empty());
    EXPECT_TRUE(belegt().isEmpty());
}

// The empty field has its own message; everything else, including 10000,01 and three decimals,
// gets the tender-amount message, while 10000 itself is taken in the next test.
INSTANTIATE_TEST_SUITE_P(Zahlung, ZahlungEingabe,
    ::testing::Values(EingabeFall { "Empty", "", "Sie müssen einen Zahlbetrag eingeben!", true },
        EingabeFall { "Letters", "zehn", "Geben Sie einen gültigen Zahlungsbetrag ein!", true },
        EingabeFall { "Zero", "0", "Geben Sie einen gültigen Zahlungsbetrag ein!", true },
        EingabeFall { "ZeroWithDecimals", "0,00", "Geben Sie einen gültigen Zahlungsbetrag ein!", true },
        EingabeFall { "Negative", "-5", "Geben Sie einen gültigen Zahlungsbetrag ein!", true },
        EingabeFall { "AboveTenThousand", "10000,01", "Geben Sie einen gültigen Zahlungsbetrag ein!", true },
        EingabeFall { "ThreeDecimals", "12,345", "Geben Sie einen gültigen Zahlungsbetrag ein!", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zahlung, TenderOfExactlyTenThousandIsTaken)
{
    Tfokbkas* k = beleg({ "20,00" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        gib(z, "10000");
        enter(z);
    });
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 1u);
    // 10000 - 20 = 9980 change, recorded negative.
    EXPECT_DOUBLE_EQ(log.buchungen[0].betZurueck, -9980);
}

TEST_F(Zahlung, TwentySecondTenderIsRefusedAndNothingChanges)
{
    Tfokbkas* k = beleg({ "30,00" });
    ASSERT_NE(k, nullptr);
    QList<QPair<QString, double>> voll;
    // Every slot is filled with a 1,00 cash tender through erfasst before the dialog opens.
    for (int i = 0; i < kZahlSlots; ++i)
        voll.append({ "Bar", 1.0 });
    erfasst(voll);
    imDialog([](Tfokbzahl& z) {
        EXPECT_EQ(z.laTotal->text(), "9,00"); // the total less the 21 tenders recorded
        gib(z, "1");
        enter(z);
        // The refused tender leaves the amount due unchanged.
        EXPECT_EQ(z.laTotal->text(), "9,00");
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(),
        QStringList({ "Zahlungsarten erfassen: Es können nur 21 Zahlungsarten erfasst werden" }));
    EXPECT_TRUE(log.buchungen.empty());
}

TEST_F(Zahlung, TendersRecordedBeforeAreDueNoMoreAndDisplayAllSlots)
{
    Tfokbkas* k = beleg({ "20,00" });
    ASSERT_NE(k, nullptr);
    // Seven tenders of a receipt taken up after an interruption: more than the first five.
    erfasst({ { "Bar", 1 }, { "Karte", 1 }, { "Bar", 1 }, { "Bar", 1 }, { "Bar", 1 }, { "Scheck", 2 },
        { "Bar", 3 } });
    imDialog([](Tfokbzahl& z) {
        // 1+1+1+1+1+2+3 = 10 already tendered leaves 10,00 of the 20,00.
        EXPECT_EQ(z.laTotal->text(), "10,00");
        gib(z, "10");
        enter(z);
    });
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 1u);
    // Seven recorded tenders plus the new one fill eight slots.
    EXPECT_EQ(log.buchungen[0].belegt.size(), 8);
    EXPECT_EQ(log.buchungen[0].belegt.last(), "Bar 10,00");
    // The display's given amount sums all eight slots: 20,00.
    EXPECT_TRUE(log.zeilen.contains("Display [Gegeben        20,00][Zurück          0,00]"));
}

TEST_F(Zahlung, EscapeCancelsRemovesValueReductionsAndLeavesAnEmptyTenderRecord)
{
    Tfokbkas* k = beleg({ "30,00" });
    ASSERT_NE(k, nullptr);
    imDialog([&](Tfokbzahl& z) {
        // 2 discount and then 10 cash: 30 - 2 - 10 = 18 due.
        gib(z, "2");
        z.btRab->click();
        gib(z, "10");
        enter(z);
        EXPECT_EQ(z.laTotal->text(), "18,00");
        EXPECT_EQ(belegt(), QStringList({ "Bar 10,00" }));
        // Escape undoes both the discount and the cash tender, so the dialog shows 30,00 again.
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
        EXPECT_EQ(z.laTotal->text(), "30,00");
    });
    k->btTotal->click();
    EXPECT_TRUE(meldungen().isEmpty());
    EXPECT_TRUE(log.buchungen.empty());
    EXPECT_EQ(wertminderungen(), 0);
    // One tender record, empty.
    xb::Table& z = dm->tabZahl;
    int saetze = 0;
    // Counts the tender records; the isEmpty test ends the loop at once on an empty table.
    for (z.first(); !z.isEmpty() && !z.eof(); z.next())
        ++saetze;
    EXPECT_EQ(saetze, 1);
    EXPECT_TRUE(belegt().isEmpty());
    EXPECT_EQ(z.asNumber("TOTAL"), 0);
    // The receipt goes on: entry enabled, lines kept, its total shown.
    EXPECT_FALSE(k->beleg.lKassKopf);
    EXPECT_TRUE(k->EditMenge->isEnabled());
    EXPECT_TRUE(k->btGut->isEnabled());
    EXPECT_EQ(k->laTotal->text(), "30,00");
    EXPECT_EQ(zeilen(), 2);
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    // A second TOTAL pays it.
    imDialog([](Tfokbzahl& z) {
        EXPECT_EQ(z.laTotal->text(), "30,00");
        z.btSetGeld->click();
        // btSetGeld fills in 30,00 and the cash button tenders it.
        z.btBar->click();
    });
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 1u);
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Bar 30,00" }));
}

TEST_F(Zahlung, NegativeTotalIsPaidBackInCashWithoutTheDialog)
{
    Tfokbkas* k = beleg({ "-2,50" });
    ASSERT_NE(k, nullptr);
    k->btTotal->click(); // no dialog is scripted: showing one would fail the test
    EXPECT_TRUE(meldungen().isEmpty());
    // Nothing given and 2,50 back: the same sequence as a cash payment with 0,00 given.
    EXPECT_EQ(log.zeilen,
        QStringList({
            "Display [Gesamt         -2,50][                    ]",
            "PortSchliessen",
            "Display [Gegeben         0,00][                    ]",
            "Display [Gegeben         0,00][Zurück          2,50]",
            "OpenLade 1 0",
            "FUSS",
            "KassBuchen Kassieren",
            "FUSSTSE ff",
        }));
    ASSERT_EQ(log.buchungen.size(), 1u);
    // No tender slot is filled; the refund is recorded only as cash change.
    EXPECT_TRUE(log.buchungen[0].belegt.isEmpty());
    EXPECT_EQ(log.buchungen[0].zaZurueck, "Bar");
    EXPECT_DOUBLE_EQ(log.buchungen[0].betZurueck, -2.50);
    EXPECT_TRUE(k->beleg.lKassKopf);
    EXPECT_EQ(zeilen(), 1);
    EXPECT_EQ(k->laZurueck->text(), "2,50");
    EXPECT_TRUE(k->EditMenge->isEnabled());
}

TEST_F(Zahlung, FailedPrintIsToldAndThePostingGoesOn)
{
    // Both prints fail; each gives its own warning, and the posting still happens once.
    log.druckOk = false;
    Tfokbkas* k = beleg({ "5,00" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        gib(z, "5");
        enter(z);
    });
    boxes.expectWarning();
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(),
        QStringList({ "Bondruck: Der Druck \"FUSS\" ist fehlgeschlagen. Bitte prüfen Sie den Drucker.",
            "Bondruck: Der Druck \"FUSSTSE\" ist fehlgeschlagen. Bitte prüfen Sie den Drucker." }));
    EXPECT_EQ(log.buchungen.size(), 1u);
    EXPECT_TRUE(k->beleg.lKassKopf);
}

TEST_F(Zahlung, PostingThatPostsNothingKeepsTheReceiptAndItsTenders)
{
    // With belegNr 0 the posting is expected to post nothing.
    log.belegNr = 0;
    Tfokbkas* k = beleg({ "5,00" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        gib(z, "8");
        enter(z);
    });
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(),
        QStringList(
            { "Vendaro: Der Beleg konnte nicht gebucht werden. Er bleibt offen; bitte schließen Sie ihn "
              "erneut ab." }));
    // Without a posting, FUSSTSE is not printed and the receipt stays open with its cash tender.
    EXPECT_FALSE(gedruckt("FUSSTSE ff"));
    EXPECT_EQ(belegt(), QStringList({ "Bar 8,00" }));
    EXPECT_EQ(zeilen(), 2);
    EXPECT_FALSE(k->beleg.lKassKopf);
    EXPECT_TRUE(k->EditMenge->isEnabled());
    EXPECT_EQ(k->laTotal->text(), "5,00");
    // Finished again: nothing is due any more, Enter posts.
    log.belegNr = 8;
    imDialog([](Tfokbzahl& z) {
        EXPECT_EQ(z.laTotal->text(), "-3,00");
        enter(z);
    });
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 2u);
    EXPECT_EQ(log.buchungen[1].belegt, QStringList({ "Bar 8,00" }));
    EXPECT_DOUBLE_EQ(log.buchungen[1].betZurueck, -3);
    EXPECT_TRUE(k->beleg.lKassKopf);
}

TEST_F(Zahlung, PostingErrorClosesTheLineEntryUntilTotalFinishesThePosting)
{
    Tfokbkas* k = beleg({ "5,00" });
    ASSERT_NE(k, nullptr);
    // The posting throws; the message shows its error text and the rule for finishing with TOTAL.
    log.buchungWirft = true;
    imDialog([](Tfokbzahl& z) {
        gib(z, "5");
        enter(z);
        // AbschlussFehlgeschlagen already reports the failure while the dialog is still open.
        EXPECT_TRUE(z.AbschlussFehlgeschlagen());
    });
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(),
        QStringList({ "Vendaro: Fehler beim Abschluss des Belegs: Platte voll\r\nMit TOTAL wird "
                      "die Buchung erneut abgeschlossen; bis dahin nimmt die Kasse keine neuen "
                      "Positionen an." }));
    EXPECT_FALSE(gedruckt("FUSSTSE ff"));
    EXPECT_EQ(belegt(), QStringList({ "Bar 5,00" }));
    EXPECT_EQ(zeilen(), 2);
    EXPECT_FALSE(k->beleg.lKassKopf);
    // No line is taken while the posting is unfinished; TOTAL finishes it.
    EXPECT_FALSE(k->EditMenge->isEnabled());
    EXPECT_FALSE(k->EditArtWg->isEnabled());
    EXPECT_FALSE(k->btPosOk->isEnabled());
    EXPECT_TRUE(k->btTotal->isEnabled());
    // Still failing: the entry stays closed.
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_FALSE(k->EditMenge->isEnabled());
    EXPECT_EQ(log.abschluesse, 0);
    // Finished: its foot printed, a new receipt begins.
    log.buchungWirft = false;
    // One more box is expected on the retry that succeeds.
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(log.abschluesse, 1);
    EXPECT_TRUE(log.zeilen.contains("FUSSTSE ff weiter")); // the transaction taken up
    EXPECT_TRUE(k->EditMenge->isEnabled());
    EXPECT_TRUE(k->beleg.lKassKopf);
}

TEST_F(Zahlung, SoldVoucherPrintsASecondCopyAfterTheNextReceiptIsReady)
{
    Tfokbkas* k = beleg({ "5,00" });
    ASSERT_NE(k, nullptr);
    hau->VAR_GUTVW = true;
    // With voucher management on and lGutNr set, a NACHDRUCK print follows FUSSTSE and lGutNr is
    // cleared.
    k->lGutNr = true;
    int zeilenBeimNachdruck = -1;
    imDialog([&](Tfokbzahl& z) {
        gib(z, "5");
        enter(z);
        // Counted right after Enter, which has already posted and begun the next receipt with its
        // one line.
        zeilenBeimNachdruck = zeilen();
    });
    k->btTotal->click();
    ASSERT_GE(log.zeilen.size(), 3);
    EXPECT_EQ(log.zeilen.mid(log.zeilen.size() - 3),
        QStringList({ "KassBuchen Kassieren", "FUSSTSE ff", "NACHDRUCK ff" }));
    EXPECT_FALSE(k->lGutNr);
    EXPECT_EQ(zeilenBeimNachdruck, 1);
}

TEST_F(Zahlung, ButtonsFollowTheOperatorsRightsAtEveryShowing)
{
    Tfokbkas* k = beleg({ "5,00" });
    ASSERT_NE(k, nullptr);
    // Rights 1 (EC) and 3 (voucher) refused.
    hau->cZugriff = "NJNJ" + QString(66, ' ');
    imDialog([](Tfokbzahl& z) {
        EXPECT_TRUE(z.btEc->isHidden());
        EXPECT_TRUE(z.btGut->isHidden());
        EXPECT_FALSE(z.btKredit->isHidden());
        EXPECT_FALSE(z.btRab->isHidden());
        EXPECT_FALSE(z.btBar->isHidden());
        // Karte takes the first place below Bar, Rabatt the second beside it.
        EXPECT_EQ(z.btKredit->x(), z.btBar->x());
        EXPECT_GT(z.btKredit->y(), z.btBar->y());
        EXPECT_EQ(z.btRab->y(), z.btKredit->y());
        EXPECT_GT(z.btRab->x(), z.btKredit->x());
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    k->btTotal->click();
    // Another operator with every right: all four shown, EC first.
    hau->cZugriff = QString(70, ' ');
    imDialog([](Tfokbzahl& z) {
        // Visible buttons close up into the grid in order: with all four shown, EC and Karte share
        // the first row, Gutschein and Rabatt the second.
        for (QPushButton* b : { z.btEc, z.btKredit, z.btGut, z.btRab })
            EXPECT_FALSE(b->isHidden());
        EXPECT_EQ(z.btEc->x(), z.btBar->x());
        EXPECT_EQ(z.btKredit->y(), z.btEc->y());
        EXPECT_EQ(z.btGut->x(), z.btEc->x());
        EXPECT_GT(z.btGut->y(), z.btEc->y());
        EXPECT_EQ(z.btRab->y(), z.btGut->y());
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    k->btTotal->click();
}

TEST_F(Zahlung, CaptionsAndKeypadComeFromTheSettings)
{
    einstellung([](xb::Table& kv) {
        kv.setString("BARTEXT", "Bargeld");
        kv.setString("SCHECKTEXT", "EC-Karte");
        kv.setString("KARTETEXT", "");
        kv.setString("GUTTEXT", "Gutschein");
        kv.setString("ZARABTEXT", "Nachlass");
        // NUMEINGABE shows the keypad.
        kv.setBool("NUMEINGABE", true);
    });
    Tfokbkas* k = beleg({ "5,00" });
    ASSERT_NE(k, nullptr);
    imDialog([](Tfokbzahl& z) {
        EXPECT_EQ(z.btBar->text(), "Bargeld");
        EXPECT_EQ(z.btEc->text(), "EC-Karte");
        EXPECT_EQ(z.btKredit->text(), "Karte"); // empty setting: the form's caption
        EXPECT_EQ(z.btRab->text(), "Nachlass");
        EXPECT_EQ(z.btSetGeld->text(), "Zahlbetrag übernehmen");
        EXPECT_EQ(z.btAbort->text(), "Abbrechen");
        EXPECT_FALSE(z.tkEingabe->isHidden());
        // The keypad types into the amount field.
        for (const char* t : { "tkTaste9", "tkTaste10", "tkTaste4", "tkTaste11" })
            z.tkEingabe->findChild<QPushButton*>(t)->click();
        // The keypad keys append to the field's text in click order.
        EXPECT_EQ(z.edGegeben->text(), "0,");
        z.tkEingabe->findChild<QPushButton*>("tkTaste4")->click();
        z.tkEingabe->findChild<QPushButton*>("tkTaste9")->click();
        EXPECT_EQ(z.edGegeben->text(), "0,50");
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    k->btTotal->click();
}

} // namespace
