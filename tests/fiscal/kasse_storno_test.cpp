// Storno and reprint of finished receipts through the real till window, with the payment
// dialog, the receipt printing into a memory port and the TSE at the local fake of the cloud
// service: the storno receipt in the journal linked both ways, its annulation at the service,
// the print-outs, and the receipts the storno refuses.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "devices/memory_port.h"
#include "fake_cloud_process.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/installation.h"
#include "support/kasse_beim_dienst.h"
#include "support/kassen_kind.h"
#include "support/kassen_tasten.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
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
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

namespace {

class KasseStorno : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    vdtest::KasseBeimDienst programm { dir.path() };
    vdsys::ScriptedMessageService& boxes = programm.boxes;
    vdtest::Installation& inst = programm.inst;
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    dev::MemoryPort*& drucker = programm.drucker;
    till::Tfokbkas*& k = programm.k;

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(vdtest::EinstellungenSchreiben(dir.path(), *fake));
        programm.EinstellungenLaden();
        ASSERT_TRUE(inst.Demo());
        programm.Starten();
        ASSERT_NE(k, nullptr);
    }
    void TearDown() override { programm.Beenden(); }

    void Zeile(const char* menge, const char* artikel, const char* preis)
    {
        programm.Zeile(menge, artikel, preis);
    }
    // TOTAL; the given amount in the tender of the button (btBar, btKredit, ...).
    void Bezahlen(const char* betrag, const char* knopf = "btBar")
    {
        programm.Bezahlen({ { betrag, knopf } });
    }
    double Belegnr() { return programm.Belegnr(); }
    void Menue(const QString& knopf) { programm.Menue(knopf); }
    // "Bon Storno" with the number typed into the dialog; angeboten: what the list offered.
    // danach queues the answers to the boxes that follow the dialog.
    void Stornieren(
        const QString& nummer, QStringList* angeboten = nullptr, const std::function<void()>& danach = {})
    {
        boxes.handleDialog([nummer, angeboten](QDialog& d) {
            auto* s = qobject_cast<till::TStornoNummerEingabe*>(&d);
            EXPECT_NE(s, nullptr);
            if (!s)
                return int(QDialog::Rejected);
            if (angeboten)
                for (int i = 0; i < s->edBeleg->count(); ++i)
                    *angeboten << s->edBeleg->itemText(i);
            s->edBeleg->setEditText(nummer);
            s->btStorno->click();
            return d.result();
        });
        if (danach)
            danach();
        Menue("Bon Storno");
    }
    // Rows of a journal table for a receipt: the fields asked for, joined by '|'.
    static QStringList Zeilen(xb::Table& t, double nr, const QStringList& felder)
    {
        QStringList out;
        t.refresh();
        t.setTag(QString());
        for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
            if (t.asNumber("BELEGNR") != nr)
                continue;
            QStringList z;
            for (const QString& f : felder)
                z << (t.fields()[std::size_t(t.fieldIndex(f))].type == 'N' ? QString::number(t.asNumber(f))
                                                                           : t.asString(f).trimmed());
            out << z.join('|');
        }
        return out;
    }
    QString Gedruckt() const { return QString::fromLatin1(drucker->bytes()); }
    // The body of the service's finish of the transaction with that receipt number.
    QString Abschluss(double nr) const
    {
        QString out;
        for (const QJsonObject& a : fake->anfragen()) {
            const QString body = a.value("body").toString();
            if (a.value("method").toString() == "PUT" && body.contains("FINISHED")
                && body.contains(QStringLiteral("\"BON_ID\": \"%1\"").arg(nr)))
                out += body;
        }
        return out;
    }
    QStringList Meldungen() const
    {
        QStringList out;
        for (const auto& b : boxes.shown())
            if (b.kind == vdsys::BoxKind::Warning)
                out << b.caption + ": " + b.text;
        return out;
    }
};

const QStringList kPosFelder { "BELEGNR", "SBELEGNR", "ART", "ISBN", "MENGE", "VK" };
const QStringList kGeldFelder { "ART", "KENNZ", "BETRAG" };

TEST_F(KasseStorno, CashReceiptIsCancelledByALinkedStornoReceiptAndAnAnnulation)
{
    const double n = Belegnr();
    Zeile("2", "10001", "4,50");
    Zeile("1", "10002", "3,00");
    Bezahlen("20");
    ASSERT_EQ(Belegnr(), n + 1);
    drucker->clear();
    fake->leereAnfragen();
    QStringList angeboten;
    // "Wollen Sie den Beleg jetzt stornieren?"
    Stornieren(QString::number(n), &angeboten, [this] { boxes.answer(vdsys::Answer::Yes); });
    EXPECT_EQ(angeboten, QStringList { QString::number(n) });
    EXPECT_TRUE(Meldungen().isEmpty()) << Meldungen().join('\n').toStdString();
    const double s = n + 1;
    EXPECT_EQ(Belegnr(), s + 1);
    // Both receipts name each other; the storno's lines and money negated.
    EXPECT_EQ(Zeilen(dm->tabTag, n, kPosFelder),
        (QStringList { QStringLiteral("%1|%2|Bon|10001|2|4.5").arg(n).arg(s),
            QStringLiteral("%1|%2|Bon|10002|1|3").arg(n).arg(s) }));
    EXPECT_EQ(Zeilen(dm->tabTag, s, kPosFelder),
        (QStringList { QStringLiteral("%1|%2|Bon|10001|-2|4.5").arg(s).arg(n),
            QStringLiteral("%1|%2|Bon|10002|-1|3").arg(s).arg(n) }));
    EXPECT_EQ(Zeilen(dm->tabGeld, n, kGeldFelder), (QStringList { "Einnahme|Bar|20", "Rueckgeld|Bar|-8" }));
    EXPECT_EQ(Zeilen(dm->tabGeld, s, kGeldFelder), (QStringList { "Einnahme|Bar|-20", "Rueckgeld|Bar|8" }));
    dm->tabVardat.refresh();
    EXPECT_EQ(dm->tabVardat.asNumber("INPROGRESS"), 0);
    // The annulation: the storno's own transaction, finished once with the negated amounts.
    const QString abschluss = Abschluss(s);
    EXPECT_EQ(abschluss.count("FINISHED"), 1) << abschluss.toStdString();
    EXPECT_TRUE(abschluss.contains("\"amount\": \"-12.00\"")) << abschluss.toStdString();
    EXPECT_EQ(fake->offeneTransaktionen(fiscal::ksv().cClientId), QStringList());
    // On paper: the storno header, the lines, the foot with the signature lines, the TSE block.
    const QString bon = Gedruckt();
    for (const QString& teil : { QStringLiteral("Bon-Storno von Belegnr. %1").arg(n), QStringLiteral("-2"),
             QStringLiteral("Summe"), QStringLiteral("Unterschrift:"), QStringLiteral("Signatur  : ") })
        EXPECT_TRUE(bon.contains(teil)) << teil.toStdString() << "\n" << bon.toStdString();
    EXPECT_EQ(bon.count("Bon-Storno von Belegnr."), 1) << "the preview goes to the screen only";
    // The till is back without open receipt.
    EXPECT_TRUE(k->beleg.lKassKopf);
    EXPECT_TRUE(k->EditMenge->isEnabled());
    EXPECT_EQ(core::MenueZustand(), "Kasse");

    // Neither receipt is offered again, and typed they are refused.
    for (double nr : { n, s }) {
        angeboten.clear();
        Stornieren(QString::number(nr), &angeboten, [this] { boxes.expectWarning(); });
        EXPECT_TRUE(angeboten.isEmpty());
        EXPECT_EQ(Meldungen().last(), "Bon - Storno: Dieser Beleg kann nicht storniert werden!");
    }
    EXPECT_EQ(Belegnr(), s + 1);
}

TEST_F(KasseStorno, NoOrTheWrongNumberChangesNothing)
{
    const double n = Belegnr();
    Zeile("1", "10001", "4,50");
    Bezahlen("10");
    const QByteArray vorher = QByteArray::number(Zeilen(dm->tabTag, n, kPosFelder).size());
    for (const QString& text :
        { QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("999"), QStringLiteral("-1") }) {
        Stornieren(text, nullptr, [this] { boxes.expectWarning(); });
        EXPECT_EQ(Meldungen().last(), "Bon - Storno: Dieser Beleg kann nicht storniert werden!")
            << text.toStdString();
    }
    // "Nein" to the question: nothing posted.
    Stornieren(QString::number(n), nullptr, [this] { boxes.answer(vdsys::Answer::No); });
    EXPECT_EQ(Belegnr(), n + 1);
    EXPECT_EQ(Zeilen(dm->tabTag, n + 1, kPosFelder), QStringList());
    EXPECT_EQ(Zeilen(dm->tabTag, n, kPosFelder).first().section('|', 1, 1), "0");
    (void)vorher;
}

TEST_F(KasseStorno, CardReceiptWhoseSlipWasTakenOutIsRefused)
{
    const double n = Belegnr();
    Zeile("1", "10001", "4,50");
    Bezahlen("4,50", "btKredit");
    ASSERT_EQ(Zeilen(dm->tabBelege, n, { "KENNZ" }), QStringList { "Karte" });
    // The slip leaves the drawer (the slip run deletes it).
    dm->tabBelege.setTag(QString());
    for (dm->tabBelege.first(); !dm->tabBelege.eof(); dm->tabBelege.next())
        if (dm->tabBelege.asNumber("BELEGNR") == n)
            dm->tabBelege.deleteRecord();
    Stornieren(QString::number(n), nullptr, [this] {
        boxes.expectWarning();
        boxes.expectWarning();
    });
    EXPECT_EQ(Meldungen(),
        (QStringList { "Bon-Storno: Der Scheck-/Kreditkartenbeleg wurde bereits entnommen!",
            "Bon - Storno: Dieser Beleg kann nicht storniert werden!" }));
    EXPECT_EQ(Belegnr(), n + 1);
}

TEST_F(KasseStorno, CardReceiptStornoDeletesItsSlipAndWritesNone)
{
    const double n = Belegnr();
    Zeile("1", "10001", "4,50");
    Bezahlen("4,50", "btKredit");
    Stornieren(QString::number(n), nullptr, [this] { boxes.answer(vdsys::Answer::Yes); });
    EXPECT_TRUE(Meldungen().isEmpty()) << Meldungen().join('\n').toStdString();
    EXPECT_EQ(Zeilen(dm->tabBelege, n, { "KENNZ" }), QStringList());
    EXPECT_EQ(Zeilen(dm->tabBelege, n + 1, { "KENNZ" }), QStringList());
    EXPECT_EQ(Zeilen(dm->tabGeld, n + 1, kGeldFelder), QStringList { "Einnahme|Karte|-4.5" });
}

TEST_F(KasseStorno, ReprintPrintsTheReceiptAsPostedWithItsOwnSignature)
{
    const double n = Belegnr();
    Zeile("2", "10001", "4,50");
    Bezahlen("20");
    const QString original = Gedruckt();
    drucker->clear();
    boxes.handleDialog([n](QDialog& d) {
        auto* box = qobject_cast<QInputDialog*>(&d);
        EXPECT_EQ(box->windowTitle(), "Beleg nach Nummer nachdrucken");
        EXPECT_EQ(box->labelText(), QStringLiteral("Belegnummer: (%1 - %1)").arg(n));
        box->setTextValue(QString::number(n));
        return int(QDialog::Accepted);
    });
    Menue("Bon Nachdruck");
    const QString bon = Gedruckt();
    for (const QString& teil : { QStringLiteral(" Bon %1").arg(n), QStringLiteral("9,00"),
             QStringLiteral("Summe"), QStringLiteral("Signatur  : ") })
        EXPECT_TRUE(bon.contains(teil)) << teil.toStdString() << "\n" << bon.toStdString();
    // The same signature as on the receipt itself.
    const QString sig = original.mid(original.indexOf("Signatur  : "), 40);
    EXPECT_TRUE(bon.contains(sig)) << sig.toStdString();
    EXPECT_EQ(Belegnr(), n + 1); // a reprint posts nothing
    EXPECT_TRUE(k->beleg.cNDBon.isEmpty());
    EXPECT_TRUE(Meldungen().isEmpty()) << Meldungen().join('\n').toStdString();

    // A cancelled receipt still prints with its lines; a number not in the journal is refused.
    Stornieren(QString::number(n), nullptr, [this] { boxes.answer(vdsys::Answer::Yes); });
    drucker->clear();
    boxes.handleDialog([n](QDialog& d) {
        qobject_cast<QInputDialog*>(&d)->setTextValue(QString::number(n));
        return int(QDialog::Accepted);
    });
    Menue("Bon Nachdruck");
    EXPECT_TRUE(Gedruckt().contains("9,00")) << Gedruckt().toStdString();
    boxes.handleDialog([](QDialog& d) {
        qobject_cast<QInputDialog*>(&d)->setTextValue("4711");
        return int(QDialog::Accepted);
    });
    boxes.expectWarning();
    Menue("Bon Nachdruck");
    EXPECT_EQ(Meldungen().last(), "Bon nachdrucken: Diese Belegnummer ist nicht vorhanden");
}

TEST_F(KasseStorno, DrawerOpeningIsNeitherOfferedNorCancelled)
{
    const double n = Belegnr();
    core::MenueAufbauen(*hau, "Kasse");
    boxes.handleDialog([](QDialog& d) {
        qobject_cast<QInputDialog*>(&d)->setTextValue("Wechselgeld");
        return int(QDialog::Accepted);
    });
    Menue("Schublade öffnen");
    ASSERT_EQ(Belegnr(), n + 1);
    QStringList angeboten;
    Stornieren(QString::number(n), &angeboten, [this] { boxes.expectWarning(); });
    EXPECT_TRUE(angeboten.isEmpty());
    EXPECT_EQ(Meldungen().last(), "Bon - Storno: Dieser Beleg kann nicht storniert werden!");
    EXPECT_EQ(Belegnr(), n + 1);
}

} // namespace

namespace {

// ---------------------------------------------------------------- the storno's amounts

// A receipt sold through the window and cancelled: what the service signed for it, and the
// negation of exactly that for its storno, per VAT rate and per payment type.
struct StornoBetraege {
    const char* name;
    std::vector<std::array<const char*, 3>> zeilen; // quantity, article or goods group, price
    const char* gesamtrabatt; // typed into "Gesamtrabatt" ("": none)
    std::vector<std::pair<const char*, const char*>> tender; // amount, button of the payment dialog
    QStringList mwst; // the sale's amounts_per_vat_rate, "RATE amount"
    QStringList zahlung; // the sale's amounts_per_payment_type, "TYPE amount"
};
void PrintTo(const StornoBetraege& f, std::ostream* o)
{
    *o << f.name;
}

class StornoSignatur : public KasseStorno, public ::testing::WithParamInterface<StornoBetraege> {
protected:
    // The members of the receipt's finish at the service: "RATE amount" or "TYPE amount".
    QStringList Liste(double nr, const char* liste, const char* art) const
    {
        QStringList out;
        const QString body = Abschluss(nr);
        const QJsonDocument d = QJsonDocument::fromJson(body.toUtf8());
        EXPECT_TRUE(d.isObject()) << body.toStdString();
        const QJsonArray a = d.object()
                                 .value("schema")
                                 .toObject()
                                 .value("standard_v1")
                                 .toObject()
                                 .value("receipt")
                                 .toObject()
                                 .value(liste)
                                 .toArray();
        for (const QJsonValue& v : a)
            out << v.toObject().value(art).toString() + " " + v.toObject().value("amount").toString();
        return out;
    }
    static QStringList Negiert(const QStringList& l)
    {
        QStringList out;
        for (const QString& z : l) {
            const QString betrag = z.section(' ', 1);
            out << z.section(' ', 0, 0) + " "
                    + (betrag.startsWith('-')  ? betrag.mid(1)
                            : betrag == "0.00" ? betrag
                                               : "-" + betrag);
        }
        return out;
    }
};

TEST_P(StornoSignatur, TheStornoSignsTheNegatedAmountsOfTheReceiptItCancels)
{
    const StornoBetraege& f = GetParam();
    const double n = Belegnr();
    for (const auto& [menge, artikel, preis] : f.zeilen)
        Zeile(menge, artikel, preis);
    if (*f.gesamtrabatt) {
        const QString r = QString::fromLatin1(f.gesamtrabatt);
        boxes.handleDialog([r](QDialog& d) {
            auto* box = qobject_cast<QInputDialog*>(&d);
            EXPECT_NE(box, nullptr);
            if (!box)
                return int(QDialog::Rejected);
            box->setTextValue(r);
            return int(QDialog::Accepted);
        });
        k->Gesamtrabatt1Click();
    }
    const auto tender = f.tender;
    boxes.handleDialog([tender](QDialog& d) {
        auto* z = qobject_cast<till::Tfokbzahl*>(&d);
        EXPECT_NE(z, nullptr);
        if (!z)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        for (const auto& [betrag, knopf] : tender) {
            z->edGegeben->selectAll();
            QTest::keyClicks(z->edGegeben, betrag);
            d.findChild<QPushButton*>(knopf)->click();
            QApplication::processEvents();
        }
        d.hide();
        return d.result();
    });
    k->btTotal->click();
    QApplication::processEvents();
    ASSERT_EQ(Belegnr(), n + 1) << Meldungen().join('\n').toStdString();
    EXPECT_EQ(Liste(n, "amounts_per_vat_rate", "vat_rate"), f.mwst);
    EXPECT_EQ(Liste(n, "amounts_per_payment_type", "payment_type"), f.zahlung);

    fake->leereAnfragen();
    Stornieren(QString::number(n), nullptr, [this] { boxes.answer(vdsys::Answer::Yes); });
    EXPECT_TRUE(Meldungen().isEmpty()) << Meldungen().join('\n').toStdString();
    ASSERT_EQ(Belegnr(), n + 2);
    // Accepted by the service (its schemas), finished once, nothing left open.
    EXPECT_EQ(Abschluss(n + 1).count("FINISHED"), 1) << Abschluss(n + 1).toStdString();
    EXPECT_EQ(fake->offeneTransaktionen(fiscal::ksv().cClientId), QStringList());
    EXPECT_EQ(Liste(n + 1, "amounts_per_vat_rate", "vat_rate"), Negiert(f.mwst));
    EXPECT_EQ(Liste(n + 1, "amounts_per_payment_type", "payment_type"), Negiert(f.zahlung));
}

INSTANTIATE_TEST_SUITE_P(Belege, StornoSignatur,
    ::testing::Values(StornoBetraege { "Bar", { { "2", "10001", "4,50" } }, "", { { "10", "btBar" } },
                          { "REDUCED_1 9.00" }, { "CASH 9.00" } },
        StornoBetraege { "ZweiSaetze", { { "3", "10001", "5,99" }, { "1", "GT", "12,00" } }, "",
            { { "30", "btBar" } }, { "REDUCED_1 17.97", "NORMAL 12.00" }, { "CASH 29.97" } },
        StornoBetraege { "Karte", { { "1", "GT", "12,00" } }, "", { { "12", "btKredit" } },
            { "NORMAL 12.00" }, { "NON_CASH 12.00" } },
        // A voucher the customer brings is a payment: the VAT split is the whole sale's.
        StornoBetraege { "GutscheinEingeloest", { { "3", "10001", "5,99" }, { "1", "GT", "12,00" } }, "",
            { { "15", "btGut" }, { "20", "btBar" } }, { "REDUCED_1 17.97", "NORMAL 12.00" },
            { "NON_CASH 15.00", "CASH 14.97" } },
        // A voucher sold (goods group "GS", no VAT due) beside an article.
        StornoBetraege { "GutscheinVerkauft", { { "1", "GS", "25,00" }, { "1", "GT", "12,00" } }, "",
            { { "40", "btBar" } }, { "NULL 25.00", "NORMAL 12.00" }, { "CASH 37.00" } },
        StornoBetraege { "Gesamtrabatt", { { "3", "10001", "5,99" }, { "1", "GT", "12,00" } }, "10",
            { { "30", "btBar" } }, { "REDUCED_1 16.17", "NORMAL 10.80" }, { "CASH 26.97" } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
