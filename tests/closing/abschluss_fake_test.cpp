// The closing of a whole day sent to the local fake of the DSFinV-K service over TLS on
// loopback: each state the service answers, and a state that cannot be read.

#include "abschluss_fixture.h"
#include "closing/abschluss/abschluss_dienst.h"
#include "fake_cloud_process.h"
#include "fiscal/dsf_pending.h"
#include "fiscal/kb_export_dsfinvk.h"
#include "fiscal/tksv.h"
#include "gebuchter_tag.h"
#include "support/tasten.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>

namespace {

using namespace closing;
using fakecloud::FakeCloudProcess;

const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const QString kClient2 = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-000000000002");
const QString kTss = QStringLiteral("5c1c7d6e-0a4e-4b8e-9c3a-1f2e3d4c5b6a");

// A transaction of a client started and finished at the fake through k (signed in); its id and
// the QR data of the finish, as the till keeps them in PROT_.
struct Signiert {
    QString tx, qr;
};
Signiert Signiere(fiscal::Tksv& k, const QString& client)
{
    const QString tx = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString pfad = "tss/" + kTss + "/tx/" + tx;
    EXPECT_FALSE(
        k.SendPutAuth(pfad, "{\"state\": \"ACTIVE\",\"client_id\": \"" + client + "\"}", "1").isEmpty())
        << k.cLastError.toStdString();
    const QString antwort = k.SendPutAuth(pfad,
        "{\"state\": \"FINISHED\",\"client_id\": \"" + client
            + "\",\"schema\": {\"standard_v1\": {\"receipt\": {\"receipt_type\": \"RECEIPT\","
              "\"amounts_per_vat_rate\": [{\"vat_rate\": \"NORMAL\",\"amount\": \"11.90\"}]}}}}",
        "2");
    EXPECT_FALSE(antwort.isEmpty()) << k.cLastError.toStdString();
    return { tx, QJsonDocument::fromJson(antwort.toUtf8()).object().value("qr_code_data").toString() };
}

// The real client, with a fault queued at the fake right after the closing went out.
struct DienstMitHaken : TksvAbschlussDienst {
    using TksvAbschlussDienst::TksvAbschlussDienst;
    std::function<void()> nachSenden;
    QString Senden(const AbschlussTexte& t, const QString& nr) override
    {
        const QString id = TksvAbschlussDienst::Senden(t, nr);
        if (nachSenden)
            nachSenden();
        return id;
    }
};

struct FakeUmgebung : abtest::AbschlussUmgebung {
    std::unique_ptr<FakeCloudProcess> fake;
    std::unique_ptr<fiscal::Tksv> ksv;
    std::unique_ptr<DienstMitHaken> echt;
    // gebucht: the whole day of gebuchter_tag.h sold through the posting engine, its PROT_ rows
    // written by the TSE protocol writer; else the day of rows written by hand (VollerTag).
    explicit FakeUmgebung(bool gebucht = false)
        : abtest::AbschlussUmgebung(false)
    {
        if (gebucht) {
            const gebucht::TseProtokollAn protokoll(*this);
            gebucht::VollerTag(*this, QDate(2024, 3, 5));
        } else {
            VollerTag();
        }
        FakeCloudProcess::Optionen o;
        o.clientIds = { kClient, kClient2 };
        fake = std::make_unique<FakeCloudProcess>(dir.path() + "/cloud", o);
        QString fehler;
        EXPECT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        ksv = std::make_unique<fiscal::Tksv>(e);
        ksv->cClientId = kClient;
        ksv->cTSSId = kTss;
        hau->VAR_KEY = "test-api-key";
        hau->VAR_SECRET = "test-api-secret";
        echt = std::make_unique<DienstMitHaken>(*ksv);
    }
    QString pendingOrdner() const { return hau->VAR_ABLPFAD + "DSFV_AB"; }
    // A transaction of another till's client started and finished at the fake; its id.
    QString SigniertVon(const QString& client)
    {
        const QString tx = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fiscal::Tksv andere(einstellungen());
        EXPECT_TRUE(andere.SendAuth("test-api-key", "test-api-secret"));
        const QString pfad = "tss/" + kTss + "/tx/" + tx;
        EXPECT_FALSE(
            andere.SendPutAuth(pfad, "{\"state\": \"ACTIVE\",\"client_id\": \"" + client + "\"}", "1")
                .isEmpty())
            << andere.cLastError.toStdString();
        EXPECT_FALSE(
            andere
                .SendPutAuth(pfad,
                    "{\"state\": \"FINISHED\",\"client_id\": \"" + client
                        + "\",\"schema\": {\"standard_v1\": {\"receipt\": {\"receipt_type\": \"RECEIPT\","
                          "\"amounts_per_vat_rate\": [{\"vat_rate\": \"NORMAL\",\"amount\": \"11.90\"}]}}}}",
                    "2")
                .isEmpty())
            << andere.cLastError.toStdString();
        return tx;
    }
    // A receipt n of a till's central day: one line, paid in cash, signed as s says.
    void ZentralBeleg(double n, const Signiert& s)
    {
        zeile(n, "Bon", "HW", "4711", "Hose", 2, 5.95, 19);
        geld(n, "Einnahme", "Bar", 11.9);
        prot(n, "FINISHED", "1709633005", s.tx);
        xb::Table& p = dm->tabProt;
        p.edit();
        p.setMemoText("QR", s.qr);
        p.post();
    }
    // The GET requests of the TSS's transaction list, and of single transactions.
    int ListenAnfragen() const { return Anfragen("/tx", false); }
    int EinzelAnfragen() const { return Anfragen("/tx/", true); }
    int Anfragen(const QString& teil, bool einzeln) const
    {
        int n = 0;
        for (const QJsonObject& r : fake->anfragen()) {
            const QString pfad = r.value("path").toString();
            if (r.value("method").toString() == "GET"
                && (einzeln ? pfad.contains(teil) : pfad.endsWith(teil)))
                ++n;
        }
        return n;
    }
    QString GesendeterAbschluss() const
    {
        QString body;
        for (const QJsonObject& r : fake->anfragen())
            if (r.value("method").toString() == "PUT"
                && r.value("path").toString().contains("cash_point_closings/"))
                body = r.value("body").toString();
        return body;
    }
    fiscal::TksvEinstellungen einstellungen() const
    {
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        return e;
    }
};

struct Fall {
    const char* name;
    QStringList zustaende; // the fake's answer at the PUT, then at each GET
    bool angenommen;
    const char* zustand; // the state the closing read
    bool vorgemerkt;
};

void PrintTo(const Fall& f, std::ostream* os)
{
    *os << f.name;
}

class AbschlussBeimDienst : public ::testing::TestWithParam<Fall> { };

TEST_P(AbschlussBeimDienst, ZustandUndFolgen)
{
    const Fall& f = GetParam();
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    u.fake->setzAbschlussZustaende(f.zustaende);
    if (!f.angenommen)
        u.boxen.expectWarning();
    Kassenabschluss a(*u.echt);
    EXPECT_EQ(a.ErstelleAbschluss("20240305_080000"), f.angenommen)
        << u.meldungen().join("\n").toStdString() << u.ksv->cLastError.toStdString();
    EXPECT_EQ(a.Zustand(), f.zustand);
    EXPECT_EQ(a.Texte().transaktionen, 8);
    EXPECT_EQ(u.Abschlussnummer(), f.angenommen ? 2 : 1);
    EXPECT_EQ(u.AbSaetze(), f.angenommen ? 1 : 0);
    const QStringList pending = fiscal::PendingIds(u.pendingOrdner());
    EXPECT_EQ(!pending.isEmpty(), f.vorgemerkt) << pending.join(",").toStdString();
    if (!f.angenommen) {
        QFile log(u.hau->VAR_TEMPPFAD + "dsfError.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray inhalt = log.readAll();
        EXPECT_TRUE(inhalt.contains("\"ERROR\"")) << inhalt.toStdString();
        EXPECT_TRUE(inhalt.startsWith("\r\n{")) << inhalt.toStdString();
        EXPECT_TRUE(u.meldungen().value(0).contains(QString("(Status: %1)!").arg(f.zustand)));
    }
}

INSTANTIATE_TEST_SUITE_P(Zustaende, AbschlussBeimDienst,
    ::testing::Values(Fall { "Completed", { "PENDING", "COMPLETED" }, true, "COMPLETED", false },
        Fall { "Pending", { "PENDING", "PENDING" }, true, "PENDING", true },
        Fall { "Working", { "PENDING", "WORKING" }, true, "WORKING", true },
        Fall { "Error", { "PENDING", "ERROR" }, false, "ERROR", false }),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

TEST(AbschlussBeimDienst2, ZustandNichtLesbarGiltNachDreiVersuchenAlsFehlschlag)
{
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    u.echt->nachSenden = [&] { u.fake->setzFehler("500", "cash_point_closings/", 3); };
    u.boxen.expectWarning();
    Kassenabschluss a(*u.echt);
    EXPECT_FALSE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_EQ(a.Zustand(), "");
    EXPECT_EQ(u.uhr.waits(), (QList<int> { 5000, 5000, 5000 }));
    EXPECT_TRUE(u.meldungen().value(0).contains("(Status: )!"));
    EXPECT_EQ(u.Abschlussnummer(), 1);
}

TEST(AbschlussBeimDienst2, ZustandBeimDrittenVersuch)
{
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    u.fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    u.echt->nachSenden = [&] { u.fake->setzFehler("500", "cash_point_closings/", 2); };
    Kassenabschluss a(*u.echt);
    EXPECT_TRUE(a.ErstelleAbschluss("20240305_080000")) << u.meldungen().join("\n").toStdString();
    EXPECT_EQ(a.Zustand(), "COMPLETED");
    EXPECT_EQ(u.uhr.waits().size(), 3);
}

TEST(AbschlussBeimDienst2, DerGesendeteAbschlussTraegtDieTexte)
{
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    u.fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    Kassenabschluss a(*u.echt);
    ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000"));
    QString body;
    for (const QJsonObject& r : u.fake->anfragen())
        if (r.value("method").toString() == "PUT"
            && r.value("path").toString().contains("cash_point_closings/"))
            body = r.value("body").toString();
    ASSERT_FALSE(body.isEmpty());
    EXPECT_TRUE(body.contains("\"business_cases\":[" + a.Texte().cBC + "]"));
    EXPECT_TRUE(body.contains("\"transactions\":[" + a.Texte().cTrans + "]"));
    EXPECT_TRUE(body.contains("\"cash_point_closing_export_id\": 1"));
    // The receipt whose signing failed goes out without a signature.
    EXPECT_TRUE(body.contains("\"transaction_export_id\": \"8\""));
    EXPECT_TRUE(body.contains("\"security\":{\"error_message\": \"Unbekannter Fehler\"}"));
    EXPECT_EQ(body.count("\"tss_tx_id\""), 7);
}

// The closing of a day the posting engine sold (cash, card, a voucher sold and redeemed, a
// storno, a payout, a deposit, a counted difference, a receipt of two rates) is one the service
// takes, with every transaction of the day signed; the DSFinV-K export of the day holds it.
TEST(AbschlussBeimDienst2, DerAbschlussEinesGebuchtenTagesWirdAngenommenUndExportiert)
{
    FakeUmgebung u(true);
    ASSERT_FALSE(HasFailure());
    u.fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    Kassenabschluss a(*u.echt);
    ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000"))
        << u.meldungen().join("\n").toStdString() << u.ksv->cLastError.toStdString();
    EXPECT_EQ(a.Zustand(), "COMPLETED");
    EXPECT_EQ(a.Texte().transaktionen, 9);
    QString body;
    for (const QJsonObject& r : u.fake->anfragen())
        if (r.value("method").toString() == "PUT"
            && r.value("path").toString().contains("cash_point_closings/"))
            body = r.value("body").toString();
    ASSERT_FALSE(body.isEmpty());
    EXPECT_EQ(body.count("\"tss_tx_id\""), 9);
    EXPECT_TRUE(body.contains("\"transactions\":[" + a.Texte().cTrans + "]"));

    // The DSFinV-K export of that day: the archive the service makes holds this closing.
    const QString ziel = u.dir.path() + "/export";
    const QString temp = u.dir.path() + "/exporttemp";
    QDir().mkpath(ziel);
    QDir().mkpath(temp);
    fiscal::TExportDSfinVK w;
    w.client = u.ksv.get();
    w.cStandardPfad = ziel;
    w.cTempOrdner = temp;
    w.cAbschlussOrdner = u.pendingOrdner();
    w.show();
    QApplication::processEvents();
    w.VAR_DSfinVK_KEY = "test-api-key";
    w.VAR_DSfinVK_SECRET = "test-api-secret";
    vdtest::Tippe(w.edDatVon, "05.03.2024");
    vdtest::Tippe(w.edDatBis, "05.03.2024");
    u.boxen.expectWarning(); // "Die Export-Datei … wurde erstellt!"
    ASSERT_TRUE(w.BitBtn1Click()) << u.meldungen().join("\n").toStdString();
    QFile archiv(w.Datei());
    ASSERT_TRUE(archiv.open(QIODevice::ReadOnly)) << w.Datei().toStdString();
    const QByteArray inhalt = archiv.readAll();
    EXPECT_TRUE(inhalt.contains("closings 1\n")) << inhalt.left(600).toStdString();
    EXPECT_TRUE(inhalt.contains(";1;" + a.ExportId().toUtf8() + ";")) << inhalt.left(1200).toStdString();
}

// A central till's day holds the receipts of every till, each signed by its till's TSE client:
// each transaction names, in closing_client_id, the client that signed it (the service tells
// the closing), and the service takes the closing.
TEST(AbschlussBeimDienst2, DerZentralabschlussNenntJeTransaktionDenClientDerSieSignierte)
{
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    u.fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    // Receipt 9 of till 2, signed by its client; receipt 10 of this till, signed by its own.
    u.zeile(9, "Bon", "HW", "4711", "Hose", 2, 5.95, 19);
    u.geld(9, "Einnahme", "Bar", 11.9);
    u.prot(9, "FINISHED", "1709633005", u.SigniertVon(kClient2));
    ASSERT_FALSE(HasFailure());
    u.zeile(10, "Bon", "HW", "4711", "Hose", 2, 5.95, 19);
    u.geld(10, "Einnahme", "Bar", 11.9);
    u.prot(10, "FINISHED", "1709633005", u.SigniertVon(kClient));
    ASSERT_FALSE(HasFailure());
    u.hau->VAR_KASSNR = "ZENTRAL";
    // The till signed in at the signing API when it opened.
    ASSERT_TRUE(u.ksv->SendAuth("test-api-key", "test-api-secret"));
    Kassenabschluss a(*u.echt);
    ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000"))
        << u.meldungen().join("\n").toStdString() << u.ksv->cLastError.toStdString();
    QString body;
    for (const QJsonObject& r : u.fake->anfragen())
        if (r.value("method").toString() == "PUT"
            && r.value("path").toString().contains("cash_point_closings/"))
            body = r.value("body").toString();
    QMap<QString, QString> client;
    for (const QJsonValue& t :
        QJsonDocument::fromJson(body.toUtf8()).object().value("transactions").toArray()) {
        const QJsonObject h = t.toObject().value("head").toObject();
        client.insert(h.value("transaction_export_id").toString(), h.value("closing_client_id").toString());
    }
    ASSERT_EQ(client.size(), 10);
    EXPECT_EQ(client.value("9"), kClient2);
    EXPECT_EQ(client.value("10"), kClient);
    EXPECT_EQ(client.value("1"), kClient); // not signed at this service: the till's own client
    EXPECT_EQ(client.value("8"), kClient); // its signing failed
}

// A central day of many receipts, signed by two clients, on a TSS that holds the transactions of
// earlier days as well: the closing reads the TSS's transaction list from the day's first
// transaction on, a page of 100 at a time, and asks for no single transaction.
TEST(AbschlussBeimDienst2, DerZentralabschlussLiestDieClientsSeitenweise)
{
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    u.fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    fiscal::Tksv andere(u.einstellungen());
    ASSERT_TRUE(andere.SendAuth("test-api-key", "test-api-secret"));
    constexpr int kFrueher = 100, kBelege = 150;
    for (int i = 0; i < kFrueher; ++i)
        Signiere(andere, kClient2);
    QMap<QString, QString> erwartet;
    for (int i = 0; i < kBelege; ++i) {
        const QString client = i % 3 == 0 ? kClient : kClient2;
        const Signiert s = Signiere(andere, client);
        u.ZentralBeleg(9 + i, s);
        erwartet.insert(QString::number(9 + i), client);
    }
    ASSERT_FALSE(HasFailure());
    u.hau->VAR_KASSNR = "ZENTRAL";
    ASSERT_TRUE(u.ksv->SendAuth("test-api-key", "test-api-secret"));
    u.fake->leereAnfragen();
    Kassenabschluss a(*u.echt);
    ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000"))
        << u.meldungen().join("\n").toStdString() << u.ksv->cLastError.toStdString();
    // 150 transactions from offset 100 on: pages at 100 and 200 (the last one short).
    EXPECT_EQ(u.ListenAnfragen(), 2);
    EXPECT_EQ(u.EinzelAnfragen(), 0);
    QMap<QString, QString> client;
    for (const QJsonValue& t :
        QJsonDocument::fromJson(u.GesendeterAbschluss().toUtf8()).object().value("transactions").toArray()) {
        const QJsonObject h = t.toObject().value("head").toObject();
        client.insert(h.value("transaction_export_id").toString(), h.value("closing_client_id").toString());
    }
    ASSERT_EQ(client.size(), 8 + kBelege);
    for (auto it = erwartet.cbegin(); it != erwartet.cend(); ++it)
        EXPECT_EQ(client.value(it.key()), it.value()) << "receipt " << it.key().toStdString();
}

// The signing service stops answering while the central closing reads its second page: the
// reading ends at that request (one time-out, no further request), nothing is sent, the closing
// number stays, and the box and dsfError.log say why.
TEST(AbschlussBeimDienst2, DerZentralabschlussBrichtAbWennDerDienstVerstummt)
{
    FakeUmgebung u;
    ASSERT_FALSE(HasFailure());
    fiscal::Tksv andere(u.einstellungen());
    ASSERT_TRUE(andere.SendAuth("test-api-key", "test-api-secret"));
    for (int i = 0; i < 150; ++i)
        u.ZentralBeleg(9 + i, Signiere(andere, i % 2 ? kClient : kClient2));
    ASSERT_FALSE(HasFailure());
    u.hau->VAR_KASSNR = "ZENTRAL";
    fiscal::TksvEinstellungen e = u.einstellungen();
    e.nDefaultReadTimeoutMs = 1000;
    u.ksv->setzEinstellungen(e);
    ASSERT_TRUE(u.ksv->SendAuth("test-api-key", "test-api-secret"));
    u.fake->leereAnfragen();
    u.fake->setzFehler("slow", "/tx?limit=100&offset=100", 1, 5000);
    u.boxen.expectWarning();
    Kassenabschluss a(*u.echt);
    EXPECT_FALSE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_EQ(u.ListenAnfragen(), 2);
    EXPECT_TRUE(u.GesendeterAbschluss().isEmpty());
    EXPECT_EQ(u.Abschlussnummer(), 1);
    EXPECT_EQ(u.AbSaetze(), 0);
    ASSERT_EQ(u.meldungen().size(), 1);
    EXPECT_TRUE(u.meldungen()[0].contains("Zentralkasse konnten nicht vom TSE-Dienst gelesen werden"))
        << u.meldungen()[0].toStdString();
    QFile log(u.hau->VAR_TEMPPFAD + "dsfError.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("Zentralkasse")) << u.ksv->cLastError.toStdString();
}

} // namespace
