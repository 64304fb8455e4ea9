// A two-till day into the central till's closing, at the local fake of the cloud service (which
// checks every body against the service's published schemas and refuses a closing that names,
// for a transaction, another client than the one that signed it). Two tills on one network
// folder, each a process of its own with its own TSE client, sell at the same time through the
// real posting (the second one's receipts partly paid by voucher); then the central till (this process)
// starts as "ZENTRAL", gathers their days and closes its day through the closing dialog, with a counted
// difference that its own client signs. The closing holds transactions of three clients, each named by the
// one that signed it, and the service takes it.
//
// The tills are this test program again (the child's test ZentralKasseKind.Lauf, registered
// only in a child).
#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "demo_installation.h"
#include "fake_cloud_process.h"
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
#include "till/kas_verdrahtung.h"
#include "till/netz/kas_netz.h"
#include "xbase/table.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <set>

namespace {

const char* kOrdnerVar = "VD_ZENTRALKASSE_ORDNER"; // the installation
const char* kKasseVar = "VD_ZENTRALKASSE_NR"; // the till number: its local folder is local<n>
constexpr int kKassen = 2;
constexpr int kBelege = 3; // per till

QString ClientId(int kasse)
{
    return QStringLiteral("7a2e4c10-3b5d-4f6a-8c9e-1d2f3a4b5c%1").arg(kasse, 2, 10, QLatin1Char('0'));
}
const QString kZentralClient = ClientId(99);

// ---------------------------------------------------------------- the child

class ZentralKasseKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<ZentralKasseKind>(kKasseVar, "ZentralKasseKind", __FILE__, __LINE__);

void ZentralKasseKind::TestBody()
{
    const QString o = qEnvironmentVariable(kOrdnerVar);
    const QString nr = qEnvironmentVariable(kKasseVar);
    vdtest::KassenKind p(o, "local" + nr, nr, std::nullopt);
    // The payment as the dialog ends it, then the real posting: till 1 takes cash, till 2 takes
    // 1,00 of a voucher and the rest in cash.
    vdtest::ZahlungDouble& zahlung = p.Doubles();
    if (nr == QLatin1String("2"))
        zahlung.vorweg = { { "Gutschein", 1 } };
    till::Tfokbkas* k = p.Oeffnen();
    ASSERT_NE(k, nullptr);
    // Till n sells n + 1 of the article in each receipt, so the tills' receipts differ.
    for (int b = 0; b < kBelege; ++b) {
        ASSERT_TRUE(k->EditMenge->isEnabled());
        k->EditMenge->setFocus();
        vdtest::KassenZeile(*k, QString::number(nr.toInt() + 1), "10001");
        k->btTotalClick();
    }
    p.BoxenAufschreiben("kasse" + nr, false);
}

// ---------------------------------------------------------------- the parent

class ZentralAbschluss : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString o;

    void SetUp() override
    {
        fakecloud::FakeCloudProcess::Optionen opt;
        for (int n = 1; n <= kKassen; ++n)
            opt.clientIds << ClientId(n);
        opt.clientIds << kZentralClient;
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"), opt);
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
        o = dir.file("installation");
        ASSERT_TRUE(demo::SchreibeDemo(o, true, &fehler)) << fehler.toStdString();
        ASSERT_TRUE(vdtest::EinstellungenSchreiben(o, *fake, "[features]\nnetwork=true\n"));
        vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
        for (int n = 1; n <= kKassen; ++n) {
            vdtest::NetzKasseAnlegen(o, n, ClientId(n));
            xb::Table kv;
            kv.setDatabaseName(o + QStringLiteral("/local%1/").arg(n));
            kv.setTableName("KVARDAT.DBF");
            kv.open();
            kv.first();
            kv.edit();
            kv.setString("KASSNR", QString::number(n));
            kv.post();
            kv.close();
        }
        // The central till works in local/ with a client of its own; its closings table is
        // where a central till keeps it.
        xb::Table kv2;
        kv2.setDatabaseName(o + "/local/");
        kv2.setTableName(core::kKvar2Datei);
        kv2.setPassword(vdsys::activeConfig().tablePassword());
        kv2.open();
        kv2.first();
        kv2.edit();
        kv2.setString("CLIENT", kZentralClient);
        kv2.post();
        kv2.close();
        vdtest::KopiereAlles(o + "/local/1/ablage/DSFV_AB/", o + "/netz/ZENTRAL/ablage/DSFV_AB/");
    }

    // The tills sell at the same time, each to its end.
    void TillsLaufen()
    {
        std::vector<std::unique_ptr<QProcess>> tills;
        for (int n = 1; n <= kKassen; ++n) {
            auto p = vdtest::KindStarten(
                "ZentralKasseKind", { { kOrdnerVar, o }, { kKasseVar, QString::number(n) } });
            ASSERT_TRUE(p->waitForStarted(10000));
            tills.push_back(std::move(p));
        }
        for (int n = 1; n <= kKassen; ++n) {
            QProcess& p = *tills[std::size_t(n - 1)];
            EXPECT_TRUE(p.waitForFinished(120000));
            const QByteArray ausgabe = p.readAll();
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0) << ausgabe.toStdString();
            EXPECT_EQ(vdtest::Lesen(o + QStringLiteral("/boxen_kasse%1.txt").arg(n)), QString())
                << "Kasse " << n;
        }
    }
};

TEST_F(ZentralAbschluss, TheCentralClosingNamesForEachTransactionTheClientThatSignedItAndIsAccepted)
{
    TillsLaufen();
    ASSERT_FALSE(HasFailure());
    // Each till's receipts signed by its own client at the service, all finished.
    QMap<QString, QString> signiertVon; // tx id (lower case) -> client
    for (const QJsonObject& t : fake->transaktionen())
        signiertVon.insert(t.value("tx").toString().toLower(), t.value("client_id").toString());
    for (int n = 1; n <= kKassen; ++n) {
        EXPECT_EQ(std::count(signiertVon.cbegin(), signiertVon.cend(), ClientId(n)), kBelege) << n;
        EXPECT_TRUE(fake->offeneTransaktionen(ClientId(n)).isEmpty()) << n;
    }

    // The central till: started as "ZENTRAL" of two tills, it gathers their days.
    vdtest::KasseBeimDienst zentrale { o };
    vdtest::Installation& inst = zentrale.inst;
    inst.weitereParameter = { QString::number(kKassen) };
    zentrale.Starten("ZENTRAL", true, [](core::Tfokbhau& h) { closing::VerdrahteAbschluss(h); });
    ASSERT_FALSE(vdsys::programEndRequested());
    ASSERT_EQ(inst.hau->VAR_KASSNR.toStdString(), "ZENTRAL");
    inst.dm->tabTag.refresh();
    // Every line: one article line a receipt, and the voucher lines of till 2.
    EXPECT_EQ(inst.dm->tabTag.recordCount(), std::size_t(kKassen * kBelege + kBelege));

    // Its closing: 0,00 counted, the difference confirmed.
    EXPECT_TRUE(zentrale.Abschliessen("0,00"));

    // One closing went out, and the service took it (no "ACHTUNG" box, which the failure
    // handler would have reported).
    const QStringList gesendet = vdtest::KasseBeimDienst::Abschluesse(*fake);
    ASSERT_EQ(gesendet.size(), 1);
    const QJsonObject c = QJsonDocument::fromJson(gesendet[0].toUtf8()).object();
    // Every receipt of both tills and the difference, each named by the client that signed it.
    for (const QJsonObject& t : fake->transaktionen())
        signiertVon.insert(t.value("tx").toString().toLower(), t.value("client_id").toString());
    std::set<QString> clients;
    const QJsonArray tx = c.value("transactions").toArray();
    EXPECT_EQ(tx.size(), kKassen * kBelege + 1);
    for (const QJsonValue& t : tx) {
        const QJsonObject h = t.toObject().value("head").toObject();
        const QString id = h.value("tx_id").toString();
        SCOPED_TRACE(h.value("transaction_export_id").toString().toStdString());
        ASSERT_TRUE(signiertVon.contains(id)) << id.toStdString();
        EXPECT_EQ(h.value("closing_client_id").toString().toStdString(), signiertVon.value(id).toStdString());
        EXPECT_EQ(t.toObject().value("security").toObject().value("tss_tx_id").toString().toStdString(),
            id.toStdString());
        clients.insert(h.value("closing_client_id").toString());
    }
    EXPECT_EQ(clients, (std::set<QString> { ClientId(1), ClientId(2), kZentralClient }));
    // Till 2's redemptions reach the central cash statement as redemptions.
    QStringList einloesung;
    for (const QJsonValue& b : c.value("cash_statement").toObject().value("business_cases").toArray())
        if (b.toObject().value("type").toString() == "MehrzweckgutscheinEinloesung")
            for (const QJsonValue& a : b.toObject().value("amounts_per_vat_id").toArray())
                einloesung << QString::number(a.toObject().value("incl_vat").toDouble(), 'f', 2);
    EXPECT_EQ(einloesung, QStringList { QString::number(-double(kBelege), 'f', 2) });
    EXPECT_TRUE(fake->offeneTransaktionen(kZentralClient).isEmpty());
}

} // namespace
