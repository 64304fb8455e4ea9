// Paying an invoice or a delivery note through the real dialogs and the till screen, with the
// shared doubles for TSE, posting, payment and printing: what the dialogs find, refuse and put
// on the receipt; and the till's article and customer lookups.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_rechbez.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"
#include "till/regeln/kas_rechbez.h"
#include "xbase/table.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace till;

namespace {

// One case for BetragLesen: the text the cashier typed, whether it must be accepted, and the
// amount expected when it is.
struct BetragFall {
    const char* text;
    bool ok;
    double betrag;
};

TEST(BetragLesen, ReadsTheAmountAsTheCashierMeantIt)
{
    // A comma is the decimal mark wherever one appears. A dot alone is decimal before one or two
    // digits ("12.50", "12.5") and a thousands separator before three ("1.234" is 1234). Mixing
    // them as "1,234.5", or using two commas, is refused. Spaces and the euro sign are ignored,
    // but not when nothing else is left.
    const BetragFall faelle[] = {
        { "1.234,50 €", true, 1234.50 },
        { "119,00 €", true, 119.00 },
        { "12.50", true, 12.50 },
        { "12.5", true, 12.5 },
        { "12,5", true, 12.5 },
        { "1.234", true, 1234 },
        { "1.234.567,8", true, 1234567.8 },
        { " 7 ", true, 7 },
        { "-3,20", true, -3.20 },
        { "", false, 0 },
        { "€", false, 0 },
        { "abc", false, 0 },
        { "1,2,3", false, 0 },
        { "1,234.5", false, 0 },
    };
    for (const BetragFall& f : faelle) {
        // Preset to a value no case expects, so an accepted case that never wrote b fails; refused
        // cases do not look at b.
        double b = -99;
        EXPECT_EQ(BetragLesen(QString::fromUtf8(f.text), b), f.ok) << f.text;
        if (f.ok) {
            EXPECT_DOUBLE_EQ(b, f.betrag) << f.text;
        }
    }
    // BetragText writes the same form as the first case: a thousands dot, two decimals and the
    // euro sign.
    EXPECT_EQ(BetragText(1234.5), QString::fromUtf8("1.234,50 €"));
}

TEST(LieferscheinBetrag, SumsTheItemsLessTheOverallDiscountRounded)
{
    // The last value of each item is its line sum (1 × 10, 2 × 3,35, 1 × 0,05), which add up to
    // 16,75.
    const std::vector<LieferPosten> drei { { "A", 1, 10, "", 0, "2", 10 }, { "B", 2, 3.35, "", 0, "2", 6.70 },
        { "C", 1, 0.05, "", 0, "2", 0.05 } };
    // Expecting 15,08 rather than 15,07 means the half cent is rounded up.
    EXPECT_DOUBLE_EQ(LieferscheinBetrag(drei, 10), 15.08); // 90 % of 16,75 = 15,075
    // With no overall discount the sum is returned unchanged.
    EXPECT_DOUBLE_EQ(LieferscheinBetrag(drei, 0), 16.75);
}

// Each test gets a fresh demo installation in its own temporary directory, message boxes routed
// through a scripted service, and the shared till doubles writing to one log. SetUp ends with the
// till window in k.
class RechBezKasse : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::KasProtokoll log;
    vdtest::KasDoubles doubles { log, 2 };
    vdtest::Installation inst { dir.path() };
    // References into inst, valid only as long as the fixture lives.
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    Tfokbkas* k = nullptr;

    // Hook for subclasses to set a variant or parameters. It runs after the demo data is changed
    // and before the doubles and the program start.
    virtual void VorDemStart() { }

    void SetUp() override
    {
        // Reset in both SetUp and TearDown, so a program end in one test does not carry into the
        // next.
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        // Any box the test did not script fails the test with its text.
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        ASSERT_TRUE(inst.Demo());
        // The customer 102 has an overall discount; an invoice payment must not take it.
        Tabelle("KUNDEN.DBF", "SORTNR", "102", [](xb::Table& t) { t.setNumber("GRAB", 10); });
        VorDemStart();
        log.bezahlen = false;
        doubles.zahlung->naechsterBeleg = false;
        doubles.druck->posMitZeile = true;
        // The doubles go in before the program starts, so the till is wired to them from the first
        // call.
        doubles.Einsetzen();
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) { VerdrahteKasse(h); });
        k = fokbkas();
        ASSERT_NE(k, nullptr);
    }
    void TearDown() override
    {
        // The program ends before the doubles are removed, so its shutdown still reaches the
        // doubles.
        inst.Beenden();
        doubles.Aufheben();
        vdsys::resetProgramEnd();
    }

    // Changes the record of the till's local copy of an Ordavia table found under tag.
    void Tabelle(const char* datei, const char* tag, const QString& schluessel,
        const std::function<void(xb::Table&)>& fn)
    {
        // If the key is not found the test fails and fn never runs, so the record stays unchanged.
        xb::Table t;
        t.setDatabaseName(inst.lokal);
        t.setTableName(datei);
        t.open();
        t.setTag(tag);
        ASSERT_TRUE(t.seek(schluessel)) << datei << " " << schluessel.toStdString();
        t.edit();
        fn(t);
        t.post();
        t.close();
    }
    // Adds a new record to the till's local copy; any field fn does not set stays blank.
    void Anhaengen(const char* datei, const std::function<void(xb::Table&)>& fn)
    {
        xb::Table t;
        t.setDatabaseName(inst.lokal);
        t.setTableName(datei);
        t.open();
        t.append();
        fn(t);
        t.post();
        t.close();
    }

    // The invoice dialog, run by the till's menu entry; tun works in it while it is shown.
    void RechBezahlen(const std::function<void(TRechBez&)>& tun)
    {
        // The handler shows the dialog and processes events so its widgets can take focus and key
        // clicks before tun runs.
        boxes.handleDialog([&](QDialog& d) {
            auto* r = qobject_cast<TRechBez*>(&d);
            EXPECT_NE(r, nullptr);
            if (!r)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            tun(*r);
            // If the dialog is still visible after tun, tun left it without closing it, and that
            // counts as rejected; otherwise the dialog's own result is returned.
            const int e = d.isVisible() ? int(QDialog::Rejected) : d.result();
            d.hide();
            return e;
        });
        // The menu entry opens the dialog through the message service, which calls the handler
        // above.
        k->KassArtRechBezClick();
        QApplication::processEvents();
    }
    static void Nummer(TRechBez& r, const char* nr)
    {
        // Return after the number starts the lookup that fills the customer and amount fields.
        r.edRnr->setFocus();
        QTest::keyClicks(r.edRnr, nr);
        QTest::keyClick(r.edRnr, Qt::Key_Return);
    }
    // SOKZ|MENGE|VK|BEZ|KDNR|RECHNR of every kasse.dbf line.
    QStringList kasse() const
    {
        QStringList out;
        xb::Table& t = dm->tabKasse;
        // One string per record, read from the first to the end; an empty table gives an empty
        // list.
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(t.asString("SOKZ").trimmed())
                       .arg(t.asNumber("MENGE"))
                       .arg(t.asNumber("VK"))
                       .arg(t.asString("BEZ").trimmed())
                       .arg(t.asString("KDNR").trimmed())
                       .arg(t.asNumber("RECHNR"));
        return out;
    }
    QStringList meldungen() const
    {
        QStringList out;
        // Dialogs are left out, so only message boxes are listed, each as "caption: text".
        for (const auto& b : boxes.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                out << b.caption + ": " + b.text;
        return out;
    }
};

TEST_F(RechBezKasse, AWrittenInvoiceByItsNumberBecomesOneLineWithoutTheCustomersDiscount)
{
    RechBezahlen([&](TRechBez& r) {
        // Without the open-items setting the dialog searches written invoices.
        EXPECT_FALSE(r.OffenePosten());
        EXPECT_EQ(r.windowTitle(), "Rechungen bezahlen");
        Nummer(r, "24002");
        EXPECT_EQ(r.edKunde->text(), "102");
        EXPECT_EQ(r.edBetrag->text(), QString::fromUtf8("50,58 €"));
        // Customer 102 was given GRAB 10 in SetUp, yet the discount field stays empty.
        EXPECT_TRUE(r.edRab->text().isEmpty());
        r.btOk->click();
    });
    // A payment becomes a single line with quantity 1, the amount as price, and the customer and
    // invoice number. The trailing "|1|0|||0" line is on every receipt here, even one with nothing
    // taken.
    EXPECT_EQ(kasse(), (QStringList { "Rechbez|1|50.58|Rechnung Nr. 24002 bezahlt|102|24002", "|1|0|||0" }));
    EXPECT_EQ(hau->VAR_KUNDE, "102");
    // The till's kind is 2 for an invoice payment. The delivery-note test below expects 4, and it
    // stays 0 when nothing was taken.
    EXPECT_EQ(k->beleg.nKassArt, 2);
    EXPECT_DOUBLE_EQ(k->beleg.nRabGes, 0);
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 50.58);
    EXPECT_TRUE(k->btTotal->isEnabled());
    EXPECT_TRUE(k->gbKunde->isVisibleTo(k));
    // While the payment shows a total, the customer cannot be changed.
    k->Kundenauswhlen1Click();
    EXPECT_EQ(hau->VAR_KUNDE, "102");
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join("\n").toStdString();
}

TEST_F(RechBezKasse, AnInvoiceOnlyInTheOpenItemsIsNotFoundAmongTheWrittenOnes)
{
    // The record is only in RECHBUCH, with an open amount but no written invoice.
    Anhaengen("RECHBUCH.DBF", [](xb::Table& t) {
        t.setNumber("RNR", 25000);
        t.setString("SORTNR", "101");
        t.setNumber("OFFEN", 10);
    });
    RechBezahlen([&](TRechBez& r) {
        Nummer(r, "25000");
        EXPECT_TRUE(r.edKunde->text().isEmpty());
        EXPECT_TRUE(r.edBetrag->text().isEmpty());
        // OK with the amount empty refuses and leaves the receipt alone.
        boxes.expectWarning();
        r.btOk->click();
        EXPECT_TRUE(r.isVisible());
        // The refusal also clears the number, ready for the next try.
        EXPECT_TRUE(r.edRnr->text().isEmpty());
    });
    EXPECT_EQ(meldungen(),
        QStringList { "Rechnung bezahlen: Die Daten sind nicht vollständig. Vorgang abgebrochen" });
    EXPECT_EQ(kasse(), QStringList { "|1|0|||0" });
    EXPECT_EQ(k->beleg.nKassArt, 0);
}

TEST_F(RechBezKasse, AnInvoiceOfAnUnknownCustomerIsRefusedAndTheDialogStays)
{
    // An invoice that exists, but whose customer 999 is not among the customers.
    Anhaengen("ABLDAT1.DBF", [](xb::Table& t) {
        t.setNumber("RNR", 24500);
        t.setString("SORTNR", "999");
        t.setNumber("BSUMME2", 12);
    });
    RechBezahlen([&](TRechBez& r) {
        Nummer(r, "24500");
        EXPECT_EQ(r.edKunde->text(), "999");
        boxes.expectWarning();
        r.btOk->click();
        EXPECT_TRUE(r.isVisible());
    });
    EXPECT_EQ(meldungen(),
        QStringList { "Rechnung bezahlen: Der Kunde konnte nicht gefunden werden. Der Vorgang wird "
                      "abgebrochen. Versuchen Sie es erneut!" });
    // The refusal sets no customer on the receipt.
    EXPECT_TRUE(hau->VAR_KUNDE.isEmpty());
    EXPECT_EQ(kasse(), QStringList { "|1|0|||0" });
}

TEST_F(RechBezKasse, ADeliveryNoteBringsItsItemsAndItsOverallDiscount)
{
    // A second item on 31002: two items, 10 percent overall discount.
    Anhaengen("LSDAT2.DBF", [](xb::Table& t) {
        t.setNumber("RNR", 31002);
        t.setString("ANR", "10003");
        t.setString("BEZ", "Dritter Posten");
        t.setNumber("MENGE", 1);
        t.setNumber("BVK", 1.15);
        t.setNumber("BGSUM", 1.15);
    });
    // Handled inline because RechBezahlen only accepts a TRechBez.
    boxes.handleDialog([&](QDialog& d) {
        auto* l = qobject_cast<TLiefBez*>(&d);
        EXPECT_NE(l, nullptr);
        if (!l)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        QTest::keyClicks(l->edRnr, "31002");
        QTest::keyClick(l->edRnr, Qt::Key_Return);
        EXPECT_EQ(l->edKunde->text(), "104");
        EXPECT_EQ(l->edBetrag->text(), QString::fromUtf8("8,24 €")); // 90 % of 9,15
        l->btOk->click();
        d.hide();
        // Read after hide: the result is whatever OK set.
        return d.result();
    });
    k->KassArtLiefBezClick();
    QApplication::processEvents();
    // Each item of the note becomes its own line with its own quantity and unit price; the first
    // line is 2 × 4, which sums to 8,00. With the added 1,15 that makes 9,15, and 90 % of 9,15 is
    // 8,235, shown as 8,24.
    EXPECT_EQ(kasse(),
        (QStringList { "Liefbez|2|4|Demo-Artikel 10002|104|31002", "Liefbez|1|1.15|Dritter Posten|104|31002",
            "|1|0|||0" }));
    EXPECT_EQ(k->beleg.nKassArt, 4);
    EXPECT_DOUBLE_EQ(k->beleg.nRabGes, 10);
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 8.24);
    // Both items were printed as article lines.
    EXPECT_EQ(log.zeilen.filter(QRegularExpression("^POS")).size(), 2);
}

TEST_F(RechBezKasse, TheArticleAndCustomerLookupsFillTheTill)
{
    boxes.handleDialog([&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        auto* u = qobject_cast<core::TUebersicht*>(&d);
        EXPECT_NE(u, nullptr);
        if (!u)
            return int(QDialog::Rejected);
        EXPECT_EQ(u->objectName(), "ArtUeb");
        // Typing the number in the named search field and pressing Return chooses that article and
        // closes the overview.
        QTest::keyClicks(u->Suchfeld("edArnr"), "10005");
        QTest::keyClick(u->Suchfeld("edArnr"), Qt::Key_Return);
        d.hide();
        return d.result();
    });
    k->btArtikel->click();
    QApplication::processEvents();
    // The chosen article is added as the last record of the receipt.
    dm->tabKasse.last();
    EXPECT_EQ(dm->tabKasse.asString("ISBN").trimmed(), "10005");
    EXPECT_GT(dm->tabKasse.asNumber("VK"), 0);

    boxes.handleDialog([&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        auto* u = qobject_cast<core::TUebersicht*>(&d);
        EXPECT_NE(u, nullptr);
        if (!u)
            return int(QDialog::Rejected);
        EXPECT_EQ(u->objectName(), "KundUeb");
        QTest::keyClicks(u->Suchfeld("edSortnr"), "102");
        QTest::keyClick(u->Suchfeld("edSortnr"), Qt::Key_Return);
        d.hide();
        return d.result();
    });
    k->Kundenauswhlen1Click();
    EXPECT_EQ(hau->VAR_KUNDE, "102");
    // A sale (not an invoice payment) takes the customer's overall discount.
    EXPECT_DOUBLE_EQ(k->beleg.nRabGes, 10);
    EXPECT_EQ(k->gbKunde->title(), "Kunde: 102");
    // No choice while a customer is set: asked, and Yes takes the customer off.
    boxes.handleDialog([](QDialog&) { return int(QDialog::Rejected); });
    boxes.answer(vdsys::Answer::Yes);
    k->Kundenauswhlen1Click();
    EXPECT_TRUE(hau->VAR_KUNDE.isEmpty());
    EXPECT_DOUBLE_EQ(k->beleg.nRabGes, 0);
    EXPECT_EQ(meldungen(),
        QStringList { "Kundenauswahl: Soll dieser Kunde wirklich aus dem Beleg gelöscht werden?" });
}

// Variant 64 with "OP" as the third extra parameter makes the dialog search open items, so
// OffenePosten() is true.
class RechBezVariante64 : public RechBezKasse {
    void VorDemStart() override
    {
        inst.Variante(64);
        inst.weitereParameter = { "", "", "OP" };
    }
};

TEST_F(RechBezVariante64, AnOpenItemNotFoundIsTypedByHandAndItsAmountReadAsMeant)
{
    RechBezahlen([&](TRechBez& r) {
        EXPECT_TRUE(r.OffenePosten());
        // The Yes is scripted before the lookup, because a number not found among the open items
        // leads to a question; Yes lets the cashier type in the payment by hand.
        boxes.answer(vdsys::Answer::Yes);
        Nummer(r, "23999");
        // After that answer, the customer field is editable and has the focus.
        EXPECT_FALSE(r.edKunde->isReadOnly());
        EXPECT_EQ(QApplication::focusWidget(), r.edKunde);
        QTest::keyClicks(r.edKunde, "101");
        // A dot before two digits is read as a decimal mark, so this is 12,50, as in the
        // BetragLesen cases.
        QTest::keyClicks(r.edBetrag, "12.50");
        r.btOk->click();
    });
    EXPECT_EQ(kasse(), (QStringList { "Rechbez|1|12.5|Rechnung Nr. 23999 bezahlt|101|23999", "|1|0|||0" }));
    dm->tabKasse.first();
    // A payment typed by hand leaves "M" in ZEITEAN on its line.
    EXPECT_EQ(dm->tabKasse.asString("ZEITEAN").trimmed(), "M");
}

} // namespace
