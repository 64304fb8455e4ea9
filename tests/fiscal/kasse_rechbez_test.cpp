// An invoice and a delivery note paid at the till, end to end: the program as main() wires
// it on the demo installation, the payment dialogs through their fields and keys, the payment
// dialog in cash, the posting with its TSE transaction at the local fake of the cloud service;
// afterwards the open item is settled and the delivery note is marked paid, and a payment the
// cashier cancels before TOTAL leaves the delivery note open.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "devices/memory_port.h"
#include "fake_cloud_process.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_rechbez.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/kas_verdrahtung.h"
#include "xbase/table.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

class KasseRechBez : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    std::unique_ptr<vdsys::ScopedConfig> cfg;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    std::unique_ptr<fiscal::TseAnbindung> tse;
    dev::MemoryPort* drucker = nullptr;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(fake->tseEinstellungen(dir.file("klog")).toUtf8());
        ini.close();
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("vendaro.ini")));
        ASSERT_TRUE(inst.Demo());
        // Parameter 7 "OP": an invoice paid at the till settles its open item.
        inst.weitereParameter = { "", "", "OP" };
        inst.Programm(
            [this](core::Tfokbhau& h, core::TdmKasse& d) {
                till::VerdrahteKasse(h);
                tse = fiscal::VerdrahteTse(h, d);
            },
            "1", false);
        till::Tfokbkas* k = till::fokbkas();
        ASSERT_NE(k, nullptr);
        auto port = std::make_unique<dev::MemoryPort>();
        ASSERT_TRUE(port->open());
        drucker = port.get();
        k->PrintPort = std::move(port);
    }
    void TearDown() override
    {
        inst.Beenden();
        tse.reset();
        vdsys::resetProgramEnd();
    }

    // The delivery note typed into the delivery-note dialog and taken onto the receipt (or,
    // abgewiesen, refused there with a message).
    void LiefBez(till::Tfokbkas* k, const char* nummer, bool abgewiesen = false)
    {
        boxes.handleDialog([this, nummer, abgewiesen](QDialog& d) {
            auto* l = qobject_cast<till::TLiefBez*>(&d);
            EXPECT_NE(l, nullptr);
            if (!l)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            QTest::keyClicks(l->edRnr, nummer);
            if (abgewiesen)
                boxes.expectWarning();
            QTest::keyClick(l->edRnr, Qt::Key_Return);
            if (abgewiesen) {
                EXPECT_TRUE(l->edKunde->text().isEmpty());
                d.hide();
                return int(QDialog::Rejected);
            }
            l->btOk->click();
            d.hide();
            return d.result();
        });
        k->KassArtLiefBezClick();
        QApplication::processEvents();
    }

    // TOTAL and the amount given in cash through the payment dialog; imDialog runs when the
    // dialog has come up.
    void BarBezahlen(till::Tfokbkas* k, const QString& gegeben, const std::function<void()>& imDialog = {})
    {
        boxes.handleDialog([gegeben, imDialog](QDialog& d) {
            auto* z = qobject_cast<till::Tfokbzahl*>(&d);
            EXPECT_NE(z, nullptr);
            if (!z)
                return int(QDialog::Rejected);
            if (imDialog)
                imDialog();
            d.show();
            QApplication::processEvents();
            QTest::keyClicks(z->edGegeben, gegeben);
            QTest::keyClick(z->edGegeben, Qt::Key_Return);
            d.hide();
            QApplication::processEvents();
            return d.result();
        });
        k->btTotal->click();
        QApplication::processEvents();
    }

    // A record of one of the installation's local tables (Ordavia's copies without network).
    QStringList Lies(const char* datei, const char* tag, double nr, const QStringList& felder)
    {
        xb::Table t;
        t.setDatabaseName(inst.lokal);
        t.setTableName(datei);
        t.open();
        t.setTag(tag);
        QStringList out;
        if (t.seek(QString::number(nr, 'f', 0).rightJustified(10, ' ')))
            for (const QString& f : felder)
                out << t.asString(f).trimmed();
        t.close();
        return out;
    }

    int Abschluesse() const
    {
        int n = 0;
        for (const QJsonObject& a : fake->anfragen())
            if (a.value("method").toString() == "PUT" && a.value("body").toString().contains("FINISHED"))
                ++n;
        return n;
    }

    void KeineMeldung()
    {
        for (const vdsys::ShownBox& b : boxes.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
    }
};

TEST_F(KasseRechBez, AnOpenInvoiceChosenInTheLookupIsPaidSettledAndSigned)
{
    till::Tfokbkas* k = till::fokbkas();
    // 24001: 119,00 open; the cashier picks it from the open-item lookup.
    boxes.handleDialog([&](QDialog& d) {
        auto* r = qobject_cast<till::TRechBez*>(&d);
        EXPECT_NE(r, nullptr);
        if (!r)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        EXPECT_TRUE(r->OffenePosten());
        boxes.handleDialog([](QDialog& l) {
            l.show();
            QApplication::processEvents();
            auto* u = qobject_cast<core::TUebersicht*>(&l);
            EXPECT_NE(u, nullptr);
            if (!u)
                return int(QDialog::Rejected);
            EXPECT_EQ(u->objectName(), "RBUeber");
            QTest::keyClicks(u->Suchfeld("edRnr"), "24001");
            QTest::keyClick(u->Suchfeld("edRnr"), Qt::Key_Return);
            l.hide();
            return l.result();
        });
        r->btRechWaehl->click();
        EXPECT_EQ(r->edRnr->text(), "24001");
        EXPECT_EQ(r->edKunde->text(), "101");
        EXPECT_EQ(r->edBetrag->text(), "119,00 €");
        r->btOk->click();
        d.hide();
        return d.result();
    });
    k->KassArtRechBezClick();
    QApplication::processEvents();
    EXPECT_EQ(k->beleg.nKassArt, 2);
    EXPECT_EQ(hau->VAR_KUNDE, "101");
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 119.00);
    EXPECT_TRUE(k->btTotal->isEnabled());
    BarBezahlen(k, "200");
    KeineMeldung();
    // Paid in full: the open item is gone, the payment settled.
    EXPECT_EQ(Lies("RECHBUCH.DBF", "RBRNR", 24001, { "OFFEN" }), QStringList());
    EXPECT_EQ(Lies("RECHAUS.DBF", "RARNR", 24001, { "ZAHLUNG", "OFFEN", "ERL" }),
        (QStringList { "119,00", "0,00", "J" }));
    EXPECT_EQ(Abschluesse(), 1);
    const QString bon = QString::fromLatin1(drucker->bytes());
    EXPECT_TRUE(bon.contains("Rechng.")) << bon.toStdString();
    EXPECT_TRUE(bon.contains("Signatur  : ")) << bon.toStdString();
    EXPECT_FALSE(bon.contains("KEINE VERBINDUNG ZUR TSE")) << bon.toStdString();
    // The journal line names the invoice and its customer.
    bool gefunden = false;
    for (dm->tabTag.first(); !dm->tabTag.eof(); dm->tabTag.next())
        if (dm->tabTag.asString("ART").trimmed() == "Rechbez") {
            gefunden = true;
            EXPECT_EQ(dm->tabTag.asNumber("RECHNR"), 24001);
            EXPECT_EQ(dm->tabTag.asString("KDNR").trimmed(), "101");
        }
    EXPECT_TRUE(gefunden);
    EXPECT_TRUE(k->beleg.lKassKopf);
}

TEST_F(KasseRechBez, ADeliveryNoteIsMarkedPaidOnlyWhenItsPaymentIsPosted)
{
    till::Tfokbkas* k = till::fokbkas();
    const auto liefbez = [&](const char* nummer, bool abgewiesen = false) { LiefBez(k, nummer, abgewiesen); };
    // 31002: one item 2 x 4,00 with 10 percent overall discount: 7,20.
    liefbez("31002");
    EXPECT_EQ(k->beleg.nKassArt, 4);
    EXPECT_DOUBLE_EQ(k->beleg.nRabGes, 10);
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 7.20);
    // Cancelled before TOTAL: the delivery note stays open.
    k->TotalStorno1Click();
    QApplication::processEvents();
    EXPECT_EQ(Lies("LSDAT1.DBF", "FD1RNR", 31002, { "ZAB", "BUCHKZ" }), (QStringList { "14", "" }));
    // ... so it can be paid: now through to the posting.
    const double beleg = dm->tabVardat.asNumber("BELEGNR");
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 0);
    k->btTotal->click(); // a total of 0 is posted at once
    QApplication::processEvents();
    EXPECT_TRUE(k->beleg.lKassKopf);
    liefbez("31001");
    // 31001: 5 x 2,50 and 2 x 4,00 less 5 percent.
    EXPECT_DOUBLE_EQ(k->beleg.vTotal, 20.10);
    BarBezahlen(k, "50");
    KeineMeldung();
    // The receipt that paid it, as its journal lines name it.
    double bezahlt = 0;
    for (dm->tabTag.first(); !dm->tabTag.eof(); dm->tabTag.next())
        if (dm->tabTag.asString("ART").trimmed() == "Liefbez" && dm->tabTag.asNumber("LIFNR") == 31001)
            bezahlt = dm->tabTag.asNumber("BELEGNR");
    EXPECT_GT(bezahlt, beleg);
    EXPECT_EQ(Lies("LSDAT1.DBF", "FD1RNR", 31001, { "ZAB", "BUCHKZ", "RECHNR" }),
        (QStringList { "B", "K", QString::number(bezahlt, 'f', 0) }));
    EXPECT_EQ(Lies("LSDAT1.DBF", "FD1RNR", 31002, { "ZAB" }), QStringList { "14" });
    // A paid delivery note is not offered again.
    liefbez("31001", true);
    QStringList meldungen;
    for (const vdsys::ShownBox& b : boxes.shown())
        if (b.kind == vdsys::BoxKind::Warning)
            meldungen << b.caption + ": " + b.text;
    EXPECT_EQ(meldungen,
        QStringList {
            "Lieferschein bezahlen: Falsche Lieferscheinnummer, nicht gedruckt oder schon bezahlt!" });
    EXPECT_GE(Abschluesse(), 2);
}

// Another till taking the payment of the same delivery note holds it: TOTAL here names it and
// leaves the receipt open. Once it is let go, TOTAL holds the note through the payment dialog
// and lets it go with the posting.
TEST_F(KasseRechBez, TotalLeavesANoteAnotherTillIsTakingAndHoldsItsOwnWhileItIsPaid)
{
    till::Tfokbkas* k = till::fokbkas();
    LiefBez(k, "31001");
    ASSERT_DOUBLE_EQ(k->beleg.vTotal, 20.10);
    xb::Table andere; // the other till's open of the table
    andere.setDatabaseName(inst.lokal);
    andere.setTableName("LSDAT1.DBF");
    andere.open();
    std::uint32_t satz = 0;
    for (andere.first(); !andere.eof(); andere.next())
        if (andere.asNumber("RNR") == 31001)
            satz = andere.recNo();
    ASSERT_NE(satz, 0u);
    ASSERT_TRUE(andere.tryLockRecord(satz));

    boxes.expectWarning();
    k->btTotal->click();
    QApplication::processEvents();
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text.left(69),
        "Der Lieferschein Nr. 31001 wird gerade an einer anderen Kasse bezahlt")
        << boxes.shown().back().text.toStdString();
    EXPECT_FALSE(k->beleg.lKassKopf) << "the receipt stays open";
    EXPECT_EQ(Lies("LSDAT1.DBF", "FD1RNR", 31001, { "ZAB" }), QStringList { "14" });

    andere.unlockRecord(satz);
    bool gehalten = false;
    BarBezahlen(k, "50", [&] { gehalten = !andere.tryLockRecord(satz); });
    EXPECT_TRUE(gehalten) << "the note is held while its payment is taken";
    EXPECT_TRUE(k->beleg.lKassKopf);
    EXPECT_EQ(Lies("LSDAT1.DBF", "FD1RNR", 31001, { "ZAB", "BUCHKZ" }), (QStringList { "B", "K" }));
    EXPECT_TRUE(andere.tryLockRecord(satz)) << "let go with the posting";
    andere.unlockRecord(satz);
}

} // namespace
