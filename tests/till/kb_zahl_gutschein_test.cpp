// The voucher tender of the payment dialog: with voucher management the voucher is asked and
// checked against GSINFO, its rest is the tender, the change goes back to it or out in cash;
// without voucher management the typed amount is the tender.
#include "support/zahl_fixture.h"

#include <QDir>
#include <QInputDialog>
#include <array>

using namespace zahltest;

namespace {

class ZahlungGutschein : public Zahlung {
protected:
    // GSINFO in its structure; vouchers: number, value, redeemed amounts.
    void gutscheine(const QList<std::array<double, 4>>& g)
    {
        // The table is made in its own gs folder under the test directory, so the GINFO-shaped
        // GSTable is pointed there and not at the data module's own place.
        const QString ordner = dir.path() + "/gs/";
        QDir().mkpath(ordner);
        vdtest::GutscheinTabelle(ordner);
        xb::Table& gs = dm->GSTable;
        // GSTable is closed first, given the new folder and file name, and opened again, so the
        // rows appended below go into the freshly made table.
        gs.close();
        gs.setDatabaseName(ordner);
        gs.setTableName("GSINFO.DBF");
        gs.open();
        // Each array holds number, value and the two redeemed amounts in that order; the tests
        // below expect the rest to be WERT less both redeemed amounts, e.g. {4711, 50, 10, 0}
        // leaves 50 - 10 - 0 = 40.
        for (const auto& v : g) {
            gs.append();
            gs.setNumber("GSNR", v[0]);
            gs.setNumber("WERT", v[1]);
            gs.setNumber("EINWERT1", v[2]);
            gs.setNumber("EINWERT2", v[3]);
            gs.post();
        }
        // Voucher management is switched on only here, so a plain Zahlung test keeps the
        // typed-amount behaviour of the voucher button.
        hau->VAR_GUTVW = true;
    }
    // The next voucher prompt: the number typed, or cancelled (nullptr).
    void nummer(const char* text)
    {
        // The text and the cancel flag are captured by value because the handler runs later, when
        // the prompt opens, after this call has returned.
        const QString t = text ? QString::fromUtf8(text) : QString();
        const bool abbrechen = text == nullptr;
        boxes.handleDialog([t, abbrechen](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Vendaro");
            // A missing or wrong dialog fails the EXPECT_NE and is then rejected, so the handler
            // never types into a null box.
            auto* box = qobject_cast<QInputDialog*>(&d);
            EXPECT_NE(box, nullptr);
            if (!box || abbrechen)
                return int(QDialog::Rejected);
            EXPECT_EQ(box->labelText(), "Gutschein Nr.:");
            box->setTextValue(t);
            return int(QDialog::Accepted);
        });
    }
    // Moves to the first tender record and reads its GUTNR slot n; the tests read 0 as a slot that
    // holds no voucher number.
    double slotGutNr(int n) const
    {
        dm->tabZahl.first();
        return dm->tabZahl.asNumber(QString("GUTNR%1").arg(n));
    }
};

// One way to handle the change when a voucher's rest exceeds the amount due: the panel clicked,
// the change tender expected and the voucher number expected to take the change.
struct RueckFall {
    const char* name;
    const char* panel; // clicked in the change dialog ("" = Escape)
    const char* zaZurueck;
    // 4711 when the change goes back onto the voucher, 0 when it is paid out.
    double gutNrZur;
};

// Lets gtest print a case by its name in test output.
void PrintTo(const RueckFall& c, std::ostream* os)
{
    *os << c.name;
}

class ZahlungGutscheinRueck : public ZahlungGutschein, public ::testing::WithParamInterface<RueckFall> { };

TEST_P(ZahlungGutscheinRueck, VoucherWorthMoreThanDueAsksForTheChangeTender)
{
    const RueckFall& f = GetParam();
    Tfokbkas* k = beleg({ "25,50" });
    ASSERT_NE(k, nullptr);
    // The rest of 50 - 10 = 40 is more than the 25,50 due, so 40 - 25,50 = 14,50 is change and the
    // change dialog opens.
    gutscheine({ { 4711, 50, 10, 0 } });
    QString feldBeimBuchen;
    imDialog([&](Tfokbzahl& z) { z.btGut->click(); });
    nummer("4711");
    rueckgabe(f.panel);
    k->btTotal->click();
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join("\n").toStdString();
    ASSERT_EQ(log.buchungen.size(), 1u);
    const BuchungsStand& b = log.buchungen[0];
    // The whole rest of 40 is booked as the tender, with its number, not only the 25,50 due.
    EXPECT_EQ(b.belegt, QStringList({ "Gutschein 40,00 #4711" }));
    EXPECT_EQ(b.zaZurueck, f.zaZurueck);
    // Change is recorded as a negative amount.
    EXPECT_DOUBLE_EQ(b.betZurueck, -14.50);
    EXPECT_EQ(b.gutNrZur, f.gutNrZur);
    EXPECT_TRUE(log.zeilen.contains("Display [Gegeben        40,00][Zurück         14,50]"));
}

// Leaving the change dialog without a choice still pays the change in cash, with no voucher
// number.
INSTANTIATE_TEST_SUITE_P(Zahlung, ZahlungGutscheinRueck,
    ::testing::Values(RueckFall { "ChangeBackToTheVoucher", "Gutschein", "Gutschein", 4711 },
        RueckFall { "ChangeInCash", "Bar", "Bar", 0 },
        RueckFall { "ChangeDialogLeftGivesCash", "", "Bar", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZahlungGutschein, VoucherPromptRefusesWhatIsNoValidVoucherAndCanBeCancelled)
{
    Tfokbkas* k = beleg({ "25,50" });
    ASSERT_NE(k, nullptr);
    // 4711 has 40 left; 4712 has 50 - 20 - 30 = 0 left.
    gutscheine({ { 4711, 50, 10, 0 }, { 4712, 50, 20, 30 } });
    // One click on the voucher button; the prompt is asked again after each refused number until
    // it is cancelled.
    imDialog([&](Tfokbzahl& z) {
        z.btGut->click();
        // No tender, no voucher number left in the tender record.
        EXPECT_TRUE(belegt().isEmpty());
        EXPECT_EQ(slotGutNr(1), 0);
        EXPECT_EQ(z.laTotal->text(), "25,50");
        EXPECT_TRUE(z.btGut->isEnabled());
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    // Empty, zero, letters, negative and fractional input get the invalid-number message; 999 is
    // not in GSINFO; 4712 has nothing left.
    const char* eingaben[] = { "", "0", "47a1", "-5", "12,5", "999", "4712" };
    for (const char* e : eingaben) {
        nummer(e);
        boxes.expectWarning();
    }
    nummer(nullptr);
    k->btTotal->click();
    const QString ungueltig = "Vendaro: Sie müssen eine gültige Gutscheinnummer eingeben!";
    EXPECT_EQ(meldungen(),
        QStringList({ ungueltig, ungueltig, ungueltig, ungueltig, ungueltig,
            "Vendaro: Diese Gutscheinnummer gibt es nicht!",
            "Vendaro: Diese Gutscheinnummer ist vollständig verbraucht!" }));
    // No queued answer is left over, so the prompt came up exactly once per input plus the cancel.
    EXPECT_EQ(boxes.pendingAnswers(), 0);
    EXPECT_TRUE(log.buchungen.empty());
}

TEST_F(ZahlungGutschein, VoucherIsNotRedeemedTwiceOnOneReceipt)
{
    Tfokbkas* k = beleg({ "100,00" });
    ASSERT_NE(k, nullptr);
    gutscheine({ { 4711, 50, 10, 0 } });
    imDialog([&](Tfokbzahl& z) {
        z.btGut->click();
        // 100,00 due less the voucher's rest of 40 leaves 60,00.
        EXPECT_EQ(z.laTotal->text(), "60,00");
        EXPECT_EQ(slotGutNr(1), 4711);
        // The second click asks again; 4711 is now refused as used up because its 40 is already
        // tendered on this receipt, and the cancel leaves slot 2 empty.
        z.btGut->click();
        EXPECT_EQ(z.laTotal->text(), "60,00");
        EXPECT_EQ(slotGutNr(2), 0);
        // The remaining 60 in cash settles the receipt exactly.
        gib(z, "60");
        enter(z);
    });
    nummer("4711");
    nummer("4711");
    boxes.expectWarning();
    nummer(nullptr);
    k->btTotal->click();
    EXPECT_EQ(meldungen(), QStringList({ "Vendaro: Diese Gutscheinnummer ist vollständig verbraucht!" }));
    ASSERT_EQ(log.buchungen.size(), 1u);
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Gutschein 40,00 #4711", "Bar 60,00" }));
    EXPECT_EQ(log.buchungen[0].zaZurueck, "Bar");
}

TEST_F(ZahlungGutschein, VoucherWhoseValueIsNoTenderLeavesNoNumberBehind)
{
    Tfokbkas* k = beleg({ "25,50" });
    ASSERT_NE(k, nullptr);
    // A rest of 20000 is above the 10000 the amount check takes, so it is refused with the
    // tender-amount message and no number stays in slot 1.
    gutscheine({ { 4711, 20000, 0, 0 } });
    imDialog([&](Tfokbzahl& z) {
        z.btGut->click();
        EXPECT_TRUE(belegt().isEmpty());
        EXPECT_EQ(slotGutNr(1), 0);
        QTest::keyClick(z.edGegeben, Qt::Key_Escape);
    });
    nummer("4711");
    boxes.expectWarning();
    k->btTotal->click();
    EXPECT_EQ(meldungen(), QStringList({ "Vendaro: Geben Sie einen gültigen Zahlungsbetrag ein!" }));
}

TEST_F(Zahlung, WithoutVoucherManagementTheTypedAmountIsTheVoucherTender)
{
    Tfokbkas* k = beleg({ "25,50" });
    ASSERT_NE(k, nullptr);
    ASSERT_FALSE(hau->VAR_GUTVW);
    imDialog([](Tfokbzahl& z) {
        // With no voucher management the typed 10 is the voucher tender, leaving 25,50 - 10 =
        // 15,50.
        gib(z, "10");
        z.btGut->click();
        EXPECT_EQ(z.laTotal->text(), "15,50");
        gib(z, "15,50");
        z.btGut->click();
    });
    // The change dialog is answered with Gutschein, and the posting records that as the change
    // tender.
    rueckgabe("Gutschein");
    k->btTotal->click();
    ASSERT_EQ(log.buchungen.size(), 1u);
    EXPECT_EQ(log.buchungen[0].belegt, QStringList({ "Gutschein 10,00", "Gutschein 15,50" }));
    // Without voucher management no voucher takes the change.
    EXPECT_EQ(log.buchungen[0].zaZurueck, "Gutschein");
    EXPECT_EQ(log.buchungen[0].gutNrZur, 0);
}

} // namespace
