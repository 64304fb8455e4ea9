// A day sold through the real till window, with the payment dialog, the cash-office windows
// and the TSE at the local fake of the cloud service (which checks every body against the
// service's published schemas), then closed through the closing dialog: the cash point
// closing that goes out is one the service accepts. The day: a cash sale, a card sale, the
// storno of the cash sale, an invoice paid at the till, a voucher sold (the voucher goods group
// "GS", as the demo sets it) and one redeemed in a later receipt, a receipt whose TSE failed, a
// payout, a deposit, a manual drawer opening, and a counted difference at the closing.
// Beside it, a day without a sale, a voucher taken while no voucher goods group is set, and the
// day of a till in network mode whose number holds "_".
#include "closing/ablage/ablage_auswahl.h"
#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_barbuero.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/kb_uebersicht.h"
#include "devices/memory_port.h"
#include "fake_cloud_process.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/installation.h"
#include "support/kasse_beim_dienst.h"
#include "support/kassen_kind.h"
#include "support/kassen_tasten.h"
#include "support/kind_prozess.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_rechbez.h"
#include "till/bildschirm/kb_stornonummer.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/kas_verdrahtung.h"
#include "xbase/table.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TagBeimDienst : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    vdtest::KasseBeimDienst programm { dir.path() };
    vdsys::ScriptedMessageService& boxes = programm.boxes;
    vdtest::Installation& inst = programm.inst;
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    till::Tfokbkas*& k = programm.k;
    QString kasse = QStringLiteral("1"); // the till number
    bool netz = false; // network mode: the day's tables are named with its stamp

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
        ASSERT_TRUE(
            vdtest::EinstellungenSchreiben(dir.path(), *fake, netz ? "[features]\nnetwork=true\n" : ""));
        programm.EinstellungenLaden();
        ASSERT_TRUE(inst.Demo());
        // Another till of the installation, or a till in network mode, keeps its closings table
        // in its own archive.
        if (kasse != QLatin1String("1") || netz)
            vdtest::KopiereAlles(inst.lokal + "1/ablage/DSFV_AB/",
                (netz ? inst.netz : inst.lokal) + kasse + "/ablage/DSFV_AB/");
        // Parameter 7 "OP": an invoice paid at the till settles its open item.
        inst.weitereParameter = { "", "", "OP" };
        programm.Starten(kasse, false, [](core::Tfokbhau& h) { closing::VerdrahteAbschluss(h); });
        ASSERT_NE(k, nullptr);
    }
    void TearDown() override
    {
        programm.Beenden();
        closing::LoescheBerichtVerdrahtung(); // the program's reports, wired at its start
    }

    void Zeile(const char* menge, const char* artikel, const char* preis)
    {
        // The cashier types into the active till window, also after a dialog closed.
        hau->activateWindow();
        QApplication::processEvents();
        programm.Zeile(menge, artikel, preis);
    }
    // TOTAL; the amount in the tender of the button.
    void Bezahlen(const char* betrag, const char* knopf = "btBar") { Bezahlen({ { betrag, knopf } }); }
    // TOTAL; each amount in the tender of its button, in turn.
    void Bezahlen(const std::vector<std::pair<const char*, const char*>>& tender)
    {
        programm.Bezahlen(tender);
    }
    double Belegnr() { return programm.Belegnr(); }
    void Menue(const QString& knopf) { programm.Menue(knopf); }
    // A payout in its window.
    void Barausgabe(const char* grund, const char* betrag)
    {
        boxes.handleDialog([grund, betrag](QDialog& d) {
            auto& w = static_cast<closing::TBarAusgabe&>(d);
            w.show();
            w.edGrund->setEditText(QString::fromUtf8(grund));
            QTest::keyClicks(w.edAusBetrag, betrag);
            QTest::mouseClick(w.btBarausgabe, Qt::LeftButton);
            return w.result();
        });
        closing::BarAusgabeZeigen();
    }
    // The closing: the cash counted (it differs from the book), the difference confirmed.
    bool Abschliessen(const char* gezaehlt) { return programm.Abschliessen(gezaehlt); }
    // The bodies of the cash point closings sent.
    QStringList Abschluesse() const { return vdtest::KasseBeimDienst::Abschluesse(*fake); }
    static QString Betrag(const QJsonValue& v) { return QString::number(v.toDouble(), 'f', 2); }
    static QString Anteile(const QJsonArray& a)
    {
        QStringList l;
        for (const QJsonValue& e : a)
            l << QString::number(e.toObject().value("vat_definition_export_id").toInt()) + " "
                    + Betrag(e.toObject().value("incl_vat"));
        return l.join(", ");
    }
    // The transaction of the receipt: "<full amount> | <payments> | <lines>", each line as
    // "<business case> <VAT id> <amount> <text>".
    static QString Transaktion(const QJsonArray& tx, double beleg)
    {
        for (const QJsonValue& t : tx) {
            if (t.toObject().value("head").toObject().value("number").toDouble() != beleg)
                continue;
            const QJsonObject d = t.toObject().value("data").toObject();
            QStringList zahlungen, zeilen;
            for (const QJsonValue& z : d.value("payment_types").toArray())
                zahlungen << z.toObject().value("type").toString() + " "
                        + Betrag(z.toObject().value("amount"));
            for (const QJsonValue& z : d.value("lines").toArray()) {
                const QJsonObject bc = z.toObject().value("business_case").toObject();
                zeilen << bc.value("type").toString() + " "
                        + Anteile(bc.value("amounts_per_vat_id").toArray()) + " "
                        + z.toObject().value("text").toString();
            }
            return Betrag(d.value("full_amount_incl_vat")) + " | " + zahlungen.join(", ") + " | "
                + zeilen.join(", ");
        }
        return QStringLiteral("kein Beleg %1").arg(beleg);
    }
    // The cash statement's business cases: type -> "<VAT id> <amount>, ...".
    static QMap<QString, QString> Geschaeftsfaelle(const QJsonObject& c)
    {
        QMap<QString, QString> m;
        for (const QJsonValue& b : c.value("cash_statement").toObject().value("business_cases").toArray())
            m.insert(b.toObject().value("type").toString(),
                Anteile(b.toObject().value("amounts_per_vat_id").toArray()));
        return m;
    }
};

TEST_F(TagBeimDienst, TheDaysClosingIsOneTheServiceAccepts)
{
    // A cash sale and a card sale.
    const double bar = Belegnr();
    Zeile("2", "10001", "4,50");
    Zeile("1", "10002", "3,00");
    Bezahlen("20");
    // The card sale under operator 7 (as the login leaves it); the other receipts have none.
    const double karte = Belegnr();
    hau->VAR_BEDNUMMER = "7";
    Zeile("1", "10220", "12,00");
    Bezahlen("12", "btKredit");
    hau->VAR_BEDNUMMER.clear();
    // The open invoice 24001 (119,00) paid at the till, chosen in the open-item lookup.
    boxes.handleDialog([this](QDialog& d) {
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
            QTest::keyClicks(u->Suchfeld("edRnr"), "24001");
            QTest::keyClick(u->Suchfeld("edRnr"), Qt::Key_Return);
            l.hide();
            return l.result();
        });
        r->btRechWaehl->click();
        r->btOk->click();
        d.hide();
        return d.result();
    });
    k->KassArtRechBezClick();
    QApplication::processEvents();
    Bezahlen("200");
    // The cash sale cancelled ("Wollen Sie den Beleg jetzt stornieren?").
    boxes.handleDialog([bar](QDialog& d) {
        auto* s = qobject_cast<till::TStornoNummerEingabe*>(&d);
        EXPECT_NE(s, nullptr);
        if (!s)
            return int(QDialog::Rejected);
        s->edBeleg->setEditText(QString::number(bar));
        s->btStorno->click();
        return d.result();
    });
    boxes.answer(vdsys::Answer::Yes);
    Menue("Bon Storno");
    // A voucher of 25,00 sold (the goods group "GS" typed as the article), then a receipt of
    // 12,00 paid with 5,00 of a voucher and the rest in cash.
    ASSERT_EQ(core::Kvardat(dm->tabVardat).GSCHGRU().trimmed(), "GS");
    const double gutscheinKauf = Belegnr();
    Zeile("1", "GS", "25,00");
    Bezahlen("25");
    const double einloesung = Belegnr();
    Zeile("1", "10220", "12,00");
    Bezahlen({ { "5", "btGut" }, { "7", "btBar" } });
    ASSERT_FALSE(HasFailure());
    // A receipt whose TSE failed: the service answers its requests with 500.
    fake->setzFehler("500", "/tx/", 2);
    Zeile("1", "10150", "2,99");
    Bezahlen("5");
    // A payout of 3,00 and a deposit of 50,00 in their windows.
    Barausgabe("Porto", "3");
    boxes.handleDialog([](QDialog& d) {
        auto& w = static_cast<closing::TEAUBarGeld&>(d);
        w.show();
        w.rbVorgang[closing::TEAUBarGeld::Einlage]->click();
        w.edAusBetrag->setText("50");
        w.btBarKorr->click();
        return w.result();
    });
    closing::BarKorrekturZeigen();
    // A manual drawer opening.
    core::MenueAufbauen(*hau, "Kasse");
    boxes.handleDialog([](QDialog& d) {
        qobject_cast<QInputDialog*>(&d)->setTextValue("Wechselgeld");
        return int(QDialog::Accepted);
    });
    Menue("Schublade öffnen");
    ASSERT_FALSE(HasFailure());

    // The closing: 40,00 counted; the difference confirmed.
    EXPECT_TRUE(Abschliessen("40,00"));

    // One closing went out, and the service took it (no "ACHTUNG" box, which the failure
    // handler would have reported).
    const QStringList gesendet = Abschluesse();
    ASSERT_EQ(gesendet.size(), 1);
    const QJsonObject c = QJsonDocument::fromJson(gesendet[0].toUtf8()).object();
    const QJsonArray tx = c.value("transactions").toArray();
    QStringList typen, fehler;
    for (const QJsonValue& t : tx) {
        typen << t.toObject().value("head").toObject().value("type").toString();
        const QString e = t.toObject().value("security").toObject().value("error_message").toString();
        if (!e.isEmpty())
            fehler << e;
    }
    // sale, card sale, invoice, storno, voucher sale, redemption, failed sale, payout, deposit,
    // drawer, difference
    EXPECT_EQ(tx.size(), 11) << typen.join(',').toStdString();
    bool rechnung = false;
    for (const QJsonValue& t : tx)
        for (const QJsonValue& r : t.toObject().value("head").toObject().value("references").toArray())
            rechnung = rechnung || r.toObject().value("external_export_id").toString() == "24001";
    EXPECT_TRUE(rechnung);
    // The operator of each receipt; a record without one goes out as "SYSTEM".
    for (const QJsonValue& t : tx) {
        const QJsonObject h = t.toObject().value("head").toObject();
        EXPECT_EQ(h.value("user").toObject().value("user_export_id").toString().toStdString(),
            h.value("number").toDouble() == karte ? "7" : "SYSTEM")
            << h.value("number").toDouble();
    }
    // The voucher sale as its business case, paid in cash; the redemption as a redemption of
    // its 5,00 beside the turnover of the article, the cash paid the rest.
    EXPECT_EQ(Transaktion(tx, gutscheinKauf), "25.00 | Bar 25.00 | MehrzweckgutscheinKauf 6 25.00 Gutschein");
    EXPECT_EQ(Transaktion(tx, einloesung),
        "7.00 | Unbar 0.00, Bar 7.00 | Umsatz 1 12.00 Mineralwasser 1,0 l Sorte 4, "
        "MehrzweckgutscheinEinloesung 6 -5.00 Gutschein");
    // The cash statement: the voucher sold and the voucher redeemed each under its business case,
    // the turnover without them (19 %: the card sale and the redeeming sale; 7 %: the cash sale
    // cancelled and the receipt whose TSE failed).
    const QMap<QString, QString> faelle = Geschaeftsfaelle(c);
    EXPECT_EQ(faelle.value("MehrzweckgutscheinKauf"), "6 25.00");
    EXPECT_EQ(faelle.value("MehrzweckgutscheinEinloesung"), "6 -5.00");
    EXPECT_EQ(faelle.value("Umsatz"), "2 2.99, 1 24.00");
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_TRUE(fehler[0].startsWith("HTTP 500")) << fehler[0].toStdString();
    xb::Table ab;
    ab.setDatabaseName(hau->VAR_ABLPFAD + "DSFV_AB/");
    ab.setTableName("DSFV_AB.DBF");
    ab.open();
    ab.first();
    EXPECT_FALSE(ab.isEmpty());
    EXPECT_FALSE(ab.asString("DSFINID").trimmed().isEmpty());
}

// A day without a sale (a payout and the counted difference): its cash statement holds no
// turnover, and the service takes the closing all the same.
TEST_F(TagBeimDienst, ADayWithoutASaleIsClosedAtTheServiceToo)
{
    Barausgabe("Porto", "3");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Abschliessen("10,00"));
    const QStringList gesendet = Abschluesse();
    ASSERT_EQ(gesendet.size(), 1);
    const QJsonObject c = QJsonDocument::fromJson(gesendet[0].toUtf8()).object();
    EXPECT_EQ(c.value("transactions").toArray().size(), 2); // payout, difference
    const QMap<QString, QString> faelle = Geschaeftsfaelle(c);
    EXPECT_EQ(faelle.value("Umsatz"), "");
    EXPECT_EQ(faelle.value("Auszahlung"), "5 -3.00");
    EXPECT_EQ(faelle.value("DifferenzSollIst"), "5 13.00");
}

// An installation without a voucher goods group (KVARDAT GSCHGRU empty): a voucher taken at
// the payment reaches the closing the service takes as a redemption, never as turnover.
TEST_F(TagBeimDienst, AVoucherTakenWithoutAVoucherGroupIsARedemptionInTheClosing)
{
    xb::Table& v = dm->tabVardat;
    v.first();
    v.edit();
    v.setString("GSCHGRU", "");
    v.post();
    ASSERT_TRUE(core::Kvardat(dm->tabVardat).GSCHGRU().trimmed().isEmpty());
    const double einloesung = Belegnr();
    Zeile("1", "10220", "12,00");
    Bezahlen({ { "5", "btGut" }, { "7", "btBar" } });
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Abschliessen("10,00"));
    const QStringList gesendet = Abschluesse();
    ASSERT_EQ(gesendet.size(), 1);
    const QJsonObject c = QJsonDocument::fromJson(gesendet[0].toUtf8()).object();
    EXPECT_EQ(Transaktion(c.value("transactions").toArray(), einloesung),
        "7.00 | Unbar 0.00, Bar 7.00 | Umsatz 1 12.00 Mineralwasser 1,0 l Sorte 4, "
        "MehrzweckgutscheinEinloesung 6 -5.00 Gutschein");
    const QMap<QString, QString> faelle = Geschaeftsfaelle(c);
    EXPECT_EQ(faelle.value("MehrzweckgutscheinEinloesung"), "6 -5.00");
    EXPECT_EQ(faelle.value("Umsatz"), "1 12.00");
}

// A till in network mode whose number holds "_": its day (its tables named
// "POS_A_1_<yyyymmdd>_<hhmmss>"), sold and closed at the service, is found in the archive under
// the key of the closing recorded for it.
class TagBeimDienstKasseMitUnterstrich : public TagBeimDienst {
protected:
    TagBeimDienstKasseMitUnterstrich()
    {
        kasse = QStringLiteral("A_1");
        netz = true;
    }
};

TEST_F(TagBeimDienstKasseMitUnterstrich, ItsClosingSelectsItsDayInTheArchive)
{
    ASSERT_EQ(hau->VAR_KASSNR, "A_1");
    ASSERT_TRUE(hau->VAR_NETZ);
    EXPECT_TRUE(dm->tabTag.tableName().startsWith("POS_A_1_2")) << dm->tabTag.tableName().toStdString();
    Zeile("1", "10220", "12,00");
    Bezahlen("12");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Abschliessen("10,00"));
    ASSERT_EQ(Abschluesse().size(), 1);
    xb::Table ab;
    ab.setDatabaseName(hau->VAR_ABLPFAD + "DSFV_AB/");
    ab.setTableName("DSFV_AB.DBF");
    ab.open();
    ab.last();
    ASSERT_FALSE(ab.isEmpty());
    const QString schluessel = closing::TagSchluesselAusFname(ab.asString("FNAME").trimmed());
    EXPECT_TRUE(closing::GueltigerTagSchluessel(schluessel)) << ab.asString("FNAME").toStdString();
    QStringList fehler;
    QStringList tage;
    for (const closing::AblageTag& t : closing::AlleAblageTage(hau->GibAblPfad(), "A_1", &fehler))
        tage << t.schluessel;
    EXPECT_TRUE(fehler.isEmpty()) << fehler.join('\n').toStdString();
    EXPECT_TRUE(tage.contains(schluessel))
        << schluessel.toStdString() << " / " << tage.join(',').toStdString();
}

} // namespace
