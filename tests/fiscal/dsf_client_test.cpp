// The DSFinV-K operations of the client against the fake service, over real TLS on loopback.
#include "fiscal/dsf_bausteine.h"
#include "fiscal/tksv.h"

#include "fake_cloud_process.h"
#include "support/temp_dir.h"
#include "system/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fakecloud::FakeCloudProcess;
using fiscal::Tksv;

const QString kKey = QStringLiteral("test-api-key");
const QString kSecret = QStringLiteral("test-api-secret");
// kClient and kTss are the only client and TSS ids the fake is started with in SetUp, so any other
// id is refused, as the tests for unknown ids show.
const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const QString kTss = QStringLiteral("11111111-2222-3333-4444-555555555555");

// The three contents of a small day that the fake takes.
struct Tag {
    // One business case built with the same helpers the client uses, so the expected body in the
    // first test can be assembled from this exact text; its amounts match pay and trans.
    QString bc = fiscal::StartBuCase("Umsatz") + fiscal::BuCaseVatId(1, 11.90, 10.00, 1.90, 10, 2)
        + fiscal::EndBuCase();
    // Only the inner members of the payment object, without braces: the first test wraps it in
    // "payment":{...}, and the incomplete-closing test removes cash_amount from it.
    QString pay
        = "\"full_amount\": 11.90,\"cash_amount\": 11.90,\"cash_amounts_by_currency\":[{\"currency_code\": "
          "\"EUR\",\"amount\": 11.90}],\"payment_types\":[{\"type\": \"Bar\",\"currency_code\": "
          "\"EUR\",\"amount\": 11.90}]";
    // A whole transaction object; closing_client_id is filled from kClient so it names the client
    // the fake knows, and its VAT list repeats the BuCaseVatId text of bc.
    QString trans
        = "{\"head\":{\"tx_id\": \"0b8d7a4e-0000-4222-8333-944444444444\",\"transaction_export_id\": "
          "\"1\",\"closing_client_id\": \""
        + kClient
        + "\",\"type\": \"Beleg\",\"storno\": false,\"number\": 1,\"timestamp_start\": 1,\"timestamp_end\": "
          "2,\"user\":{\"user_export_id\": \"1\"},\"buyer\":{\"name\": \"Laufkunde\",\"buyer_export_id\": "
          "\"LK\",\"type\": \"Kunde\"}},"
          "\"data\":{\"full_amount_incl_vat\": 11.90,\"payment_types\":[{\"type\": "
          "\"Bar\",\"currency_code\": \"EUR\","
          "\"amount\": 11.90}],\"amounts_per_vat_id\":["
        + fiscal::BuCaseVatId(1, 11.90, 10.00, 1.90, 10, 2)
        + "],\"lines\":[]},\"security\":{\"tss_tx_id\": \"0b8d7a4e-0000-4222-8333-944444444444\"}}";
};

// Each test starts with a fresh temp dir, a running fake and a Tksv that is already signed in to
// the DSFinV-K endpoint with kKey and kSecret.
class DsfClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeCloudProcess::Optionen o;
        o.tssIds = { kTss };
        o.clientIds = { kClient };
        // The fake keeps its files under "cloud" in the test's temp dir.
        fake = std::make_unique<FakeCloudProcess>(tmp.file(QStringLiteral("cloud")), o);
        QString fehler;
        // An ASSERT in SetUp ends the test before its body runs if the fake cannot start, printing
        // the fake's error text.
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        // einstellungen() reads the fake's URLs and CA file, so the Tksv can only be built after
        // starte() has succeeded.
        ksv = std::make_unique<Tksv>(einstellungen());
        // Set before any send: InsertCashPointClosing takes the closing's client_id from
        // cClientId, as UnbekannterClientWirdAbgewiesen shows by changing it.
        ksv->cClientId = kClient;
        ksv->cTSSId = kTss;
        // The token this sign-in yields is what the first test expects after "Bearer " in the
        // authorization header.
        ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret)) << ksv->cLastError.toStdString();
    }

    // Only the endpoints and the CA file are set; every other field keeps its default, and the
    // timeout test changes a copy of this result.
    fiscal::TksvEinstellungen einstellungen() const
    {
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        // The fake's CA lets the client verify the loopback TLS certificate.
        e.cCaFile = fake->caFile();
        return e;
    }

    // Sends the Tag day with first and last transaction export id "1"; the number is written into
    // the body unquoted, so the default "7" appears as cash_point_closing_export_id 7. Returns the
    // closing id, or an empty string on failure.
    QString senden(const QString& nummer = QStringLiteral("7"))
    {
        const Tag t;
        return ksv->InsertCashPointClosing("1", "1", t.bc, t.pay, t.trans, nummer);
    }

    // Members are built in declaration order: tmp comes before fake, whose path SetUp takes from
    // tmp, and ksv and fake are destroyed before the clock and the temp dir.
    vdtest::TempDir tmp;
    // The fixed time the code under test reads; it becomes export_creation_date 1709676930 in the
    // first test.
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(22, 15, 30)) };
    vdsys::ScopedClock scopedUhr { uhr };
    std::unique_ptr<FakeCloudProcess> fake;
    std::unique_ptr<Tksv> ksv;
};

TEST_F(DsfClient, AbschlussGehtMitDemGenauenTextUndNeuerIdHinaus)
{
    // Drops the sign-in from SetUp, so exactly one request, the PUT, is expected.
    fake->leereAnfragen();
    const QString id = senden();
    ASSERT_FALSE(id.isEmpty()) << ksv->cLastError.toStdString();
    EXPECT_EQ(id, ksv->cClosingExportID);
    EXPECT_TRUE(Tksv::IstUuid(id));
    // The id is returned in lower case.
    EXPECT_EQ(id, id.toLower());
    const auto a = fake->anfragen();
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value("method").toString(), "PUT");
    EXPECT_EQ(a[0].value("path").toString(), "/dsfinvk/api/v1/cash_point_closings/" + id);
    const Tag t;
    // 22:15:30 on 5 March 2024 counted as UTC.
    const QString erwartet
        = "{\"head\":{\"first_transaction_export_id\": \"1\",\"last_transaction_export_id\": \"1\","
          "\"export_creation_date\": 1709676930},\"cash_statement\":{\"business_cases\":["
        + t.bc + "],\"payment\":{" + t.pay + "}},\"transactions\":[" + t.trans + "],\"client_id\": \""
        + kClient + "\",\"cash_point_closing_export_id\": 7}";
    // Compared as std::string so a failure prints both texts; the body's member order is head,
    // cash_statement, transactions, client_id, cash_point_closing_export_id.
    EXPECT_EQ(a[0].value("body").toString().toStdString(), erwartet.toStdString());
    EXPECT_EQ(
        a[0].value("headers").toObject().value("authorization").toString(), "Bearer " + ksv->cATDSFinVK);
}

// The daily closing names the id before it sends, so that an upload whose answer was lost is
// asked for under that id and never sent under a second one; the id is used once.
TEST_F(DsfClient, EineVorgegebeneIdGiltFuerDenNaechstenAbschluss)
{
    const QString vorgabe = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    // Given in upper case, it comes back as the lower-case vorgabe, and the preset is cleared
    // after one use.
    ksv->cVorgabeClosingExportID = vorgabe.toUpper();
    EXPECT_EQ(senden(), vorgabe);
    EXPECT_TRUE(ksv->cVorgabeClosingExportID.isEmpty());
    // Sent again under the same id, the service refuses it: it holds the closing once.
    ksv->cVorgabeClosingExportID = vorgabe;
    EXPECT_TRUE(senden().isEmpty());
    // 409 is the status of the refusal; the next send has no preset and gets a fresh UUID.
    EXPECT_EQ(ksv->nLastStatus, 409);
    const QString neu = senden();
    EXPECT_NE(neu, vorgabe);
    EXPECT_TRUE(Tksv::IstUuid(neu));
    // Not an id of the service's form: a new one.
    ksv->cVorgabeClosingExportID = "../x";
    const QString dritte = senden();
    EXPECT_TRUE(Tksv::IstUuid(dritte));
    EXPECT_NE(dritte, neu);
}

TEST_F(DsfClient, SekundenZaehlenOrtszeitAlsUtc)
{
    // The epoch start gives 0, so no offset from the local zone is applied.
    EXPECT_EQ(Tksv::DsfSekunden(QDateTime(QDate(1970, 1, 1), QTime(0, 0))), 0);
    EXPECT_EQ(Tksv::DsfSekunden(QDateTime(QDate(2024, 3, 5), QTime(22, 15, 30))), 1709676930);
    // Summer time changes nothing: the wall clock is taken as it reads.
    EXPECT_EQ(Tksv::DsfSekunden(QDateTime(QDate(2024, 7, 1), QTime(12, 0))), 1719835200);
}

// name becomes the test's suffix; zustand is the state the fake reports after PENDING.
struct ZustandFall {
    const char* name;
    const char* zustand;
};

// Lets gtest print a case by its name.
void PrintTo(const ZustandFall& c, std::ostream* os)
{
    *os << c.name;
}

class DsfZustand : public DsfClient, public ::testing::WithParamInterface<ZustandFall> { };

TEST_P(DsfZustand, ZustandWieDerDienstIhnMeldet)
{
    // The script: PENDING at the PUT, then the case's state at the following reads.
    fake->setzAbschlussZustaende({ "PENDING", GetParam().zustand });
    const QString id = senden();
    ASSERT_FALSE(id.isEmpty()) << ksv->cLastError.toStdString();
    EXPECT_EQ(ksv->RetrieveCashPointClosingStatus(id).toStdString(), GetParam().zustand);
    EXPECT_TRUE(ksv->cLastError.isEmpty());
    // The content comes back with it.
    const QString inhalt = ksv->RetrieveCashPointClosing(id, QString());
    EXPECT_EQ(Tksv::GibJSONWert(inhalt, "state").toStdString(), GetParam().zustand);
    // The number was sent as a JSON number and is read back as the text "7".
    EXPECT_EQ(Tksv::GibJSONWert(inhalt, "cash_point_closing_export_id"), "7");
}

// The lambda names each instance after its name field, e.g. ".../Pending".
INSTANTIATE_TEST_SUITE_P(Faelle, DsfZustand,
    ::testing::Values(ZustandFall { "Pending", "PENDING" }, ZustandFall { "Working", "WORKING" },
        ZustandFall { "Completed", "COMPLETED" }, ZustandFall { "Error", "ERROR" }),
    [](const auto& info) { return std::string(info.param.name); });

struct LeseFehlerFall {
    const char* name;
    // The kind of fault the fake injects: "500", "nonjson", "empty" or "drop".
    const char* art;
};

void PrintTo(const LeseFehlerFall& c, std::ostream* os)
{
    *os << c.name;
}

class DsfLeseFehler : public DsfClient, public ::testing::WithParamInterface<LeseFehlerFall> { };

TEST_P(DsfLeseFehler, FehlgeschlagenesLesenGibtLeerenZustand)
{
    const QString id = senden();
    ASSERT_FALSE(id.isEmpty());
    // The fault is set only after the PUT succeeded, so only the later read is affected.
    fake->setzFehler(GetParam().art, id);
    EXPECT_EQ(ksv->RetrieveCashPointClosingStatus(id), QString());
    // Every failing read returns an empty state; for three of the four kinds the error must start
    // with the prefix naming the command cash_point_closings/<id>, and for non-JSON answers the
    // text is not checked.
    if (QString::fromLatin1(GetParam().art) != QLatin1String("nonjson")) {
        EXPECT_TRUE(ksv->cLastError.startsWith("KassenSichV-Fehler: \r\nBefehl: cash_point_closings/" + id))
            << ksv->cLastError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, DsfLeseFehler,
    ::testing::Values(LeseFehlerFall { "Serverfehler", "500" }, LeseFehlerFall { "KeinJson", "nonjson" },
        LeseFehlerFall { "LeereAntwort", "empty" }, LeseFehlerFall { "Verbindungsabbruch", "drop" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DsfClient, SchweigenderDienstKostetEineZeitueberschreitungUndDannNichts)
{
    auto e = einstellungen();
    // All three timeouts are shortened to 600 ms, well below the fake's 5000 ms silence, so the
    // test does not wait long.
    e.nDsfPutTimeoutMs = 600;
    e.nDefaultReadTimeoutMs = 600;
    e.nAnmeldungTimeoutMs = 600;
    ksv->setzEinstellungen(e);
    const QString id = senden();
    ASSERT_FALSE(id.isEmpty()) << ksv->cLastError.toStdString();
    fake->setzFehler("slow", id, 1, 5000);
    EXPECT_EQ(ksv->RetrieveCashPointClosingStatus(id), QString());
    // lLastTimeout marks that the failure was a timeout and not an answer.
    EXPECT_TRUE(ksv->lLastTimeout);
    // The count of GETs after the timeout shows that the next reads never reach the fake.
    const int gets = fake->anzahlAnfragen("GET", id);
    // Within the pause nothing more goes to the service: the next reads fail at once.
    EXPECT_FALSE(ksv->dsfSendAuth(kKey, kSecret));
    EXPECT_EQ(ksv->RetrieveCashPointClosingStatus(id), QString());
    EXPECT_EQ(fake->anzahlAnfragen("GET", id), gets);
    // After it the service is asked again.
    uhr.advance(e.nAusfallPauseMs + 1000);
    ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
    EXPECT_FALSE(ksv->RetrieveCashPointClosingStatus(id).isEmpty());
}

TEST_F(DsfClient, UnvollstaendigerAbschlussWirdAbgewiesen)
{
    Tag t;
    // Without cash_amount the payment is incomplete; cLastError carries the service's message,
    // which names body/cash_statement/payment.
    t.pay.replace("\"cash_amount\": 11.90,", "");
    EXPECT_TRUE(ksv->InsertCashPointClosing("1", "1", t.bc, t.pay, t.trans, "7").isEmpty());
    EXPECT_TRUE(ksv->cLastError.contains("\"message\":\"body/cash_statement/payment: "))
        << ksv->cLastError.toStdString();
    // Text that does not parse as JSON.
    EXPECT_TRUE(ksv->InsertCashPointClosing("1", "1", t.bc + "}", t.pay, t.trans, "7").isEmpty());
    EXPECT_TRUE(ksv->cLastError.contains("body is not valid JSON")) << ksv->cLastError.toStdString();
}

TEST_F(DsfClient, UnbekannterClientWirdAbgewiesen)
{
    // Differs from kClient only in its first group.
    ksv->cClientId = QStringLiteral("99999999-bbbb-cccc-dddd-eeeeeeeeeeee");
    EXPECT_TRUE(senden().isEmpty());
    EXPECT_TRUE(ksv->cLastError.contains("unknown client_id")) << ksv->cLastError.toStdString();
    // The list for the unknown client is empty as well.
    EXPECT_TRUE(ksv->RetrieveCashPointClosing(QString(), "?client_id=" + ksv->cClientId).isEmpty());
}

TEST_F(DsfClient, UnbekannteTssWirdAbgewiesen)
{
    // SendAuth is the sign-in used by SendGet and SendPutAuth, separate from the dsfSendAuth in
    // SetUp.
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    EXPECT_FALSE(ksv->SendGet("tss/" + kTss).isEmpty());
    EXPECT_TRUE(ksv->SendGet(QStringLiteral("tss/22222222-2222-3333-4444-555555555555")).isEmpty());
    // An unknown TSS is answered with 404.
    EXPECT_EQ(ksv->nLastStatus, 404);
}

TEST_F(DsfClient, TransaktionEinesUnbekanntenClientsWirdAbgewiesen)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    const QString pfad = "tss/" + kTss + "/tx/0b8d7a4e-1111-4222-8333-944444444444";
    // The two PUTs differ only in client_id: the unknown one gets 400 with "unknown client_id",
    // the known one succeeds.
    EXPECT_TRUE(ksv->SendPutAuth(pfad,
                       "{\"state\": \"ACTIVE\",\"client_id\": \"99999999-bbbb-cccc-dddd-eeeeeeeeeeee\"}", "1")
                    .isEmpty());
    EXPECT_EQ(ksv->nLastStatus, 400);
    EXPECT_TRUE(ksv->cLastError.contains("unknown client_id")) << ksv->cLastError.toStdString();
    EXPECT_FALSE(
        ksv->SendPutAuth(pfad, "{\"state\": \"ACTIVE\",\"client_id\": \"" + kClient + "\"}", "1").isEmpty())
        << ksv->cLastError.toStdString();
}

// Every value here is refused by the client itself, as the empty request list at the end proves.
TEST_F(DsfClient, UngueltigeNummerOderIdGehtNichtHinaus)
{
    fake->leereAnfragen();
    // A number carrying an extra JSON member is refused as an invalid closing number.
    EXPECT_TRUE(senden(QStringLiteral("7,\"x\": 1")).isEmpty());
    EXPECT_TRUE(ksv->cLastError.contains("Ungültige Abschlussnummer")) << ksv->cLastError.toStdString();
    EXPECT_TRUE(ksv->RetrieveCashPointClosingStatus(QStringLiteral("../exports/x")).isEmpty());
    EXPECT_TRUE(ksv->DeleteCashPointClosing(QStringLiteral("a/b")).isEmpty());
    EXPECT_TRUE(ksv->RetrieveCashPointClosing(QString(), QStringLiteral("/../x")).isEmpty());
    EXPECT_TRUE(ksv->DownloadDSfinVK(QStringLiteral("x y")).isEmpty());
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

TEST_F(DsfClient, ListeNachAbfrageGefiltert)
{
    // Closing a reaches COMPLETED at its first read; b stays PENDING. The clock moves a day
    // between them, so a is made on 5 March and b on 6 March.
    fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    const QString a = senden("1");
    ASSERT_FALSE(a.isEmpty());
    ASSERT_EQ(ksv->RetrieveCashPointClosingStatus(a), "COMPLETED");
    fake->setzAbschlussZustaende({ "PENDING" });
    uhr.advance(24 * 3600 * 1000LL);
    const QString b = senden("2");
    ASSERT_FALSE(b.isEmpty());

    // Collects closing_id from the data array of a list answer; an answer that is not JSON yields
    // an empty list.
    auto ids = [&](const QString& abfrage) {
        QStringList out;
        const QString antwort = ksv->RetrieveCashPointClosing(QString(), abfrage);
        for (const QJsonValue& v : QJsonDocument::fromJson(antwort.toUtf8()).object().value("data").toArray())
            out << v.toObject().value("closing_id").toString();
        return out;
    };
    const QString c = "?client_id=" + kClient;
    EXPECT_EQ(ids(c + "&order_by=time_creation&order=asc"), (QStringList { a, b }));
    EXPECT_EQ(ids(c + "&states=COMPLETED"), QStringList { a });
    EXPECT_EQ(ids(c + "&states=PENDING,WORKING"), QStringList { b });
    // Business dates: the first closing was made on 5 March, the second on the 6th.
    EXPECT_EQ(ids(c + "&business_date_start=2024-03-06&business_date_end=2024-03-06"), QStringList { b });
    // Midnight of 5 March as UTC seconds; the day from t0 covers a (22:15:30 that day) and not b,
    // made a day later.
    const qint64 t0 = Tksv::DsfSekunden(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(ids(c + "&start_date=" + QString::number(t0) + "&end_date=" + QString::number(t0 + 86400)),
        QStringList { a });
    // The export's query, as it asks for the completed closings of a period.
    EXPECT_EQ(
        ids(c + "&start_date=" + QString::number(t0 - 86400) + "&end_date=" + QString::number(t0 + 2 * 86400)
            + "&order_by=time_creation&order=asc&states=COMPLETED&business_date_start=2024-03-05"
              "&business_date_end=2024-03-06"),
        QStringList { a });
}

TEST_F(DsfClient, LoeschenSetztGeloescht)
{
    fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
    const QString id = senden();
    ASSERT_EQ(ksv->RetrieveCashPointClosingStatus(id), "COMPLETED");
    // A successful delete returns a non-empty answer, and the state then reads DELETED.
    EXPECT_FALSE(ksv->DeleteCashPointClosing(id).isEmpty()) << ksv->cLastError.toStdString();
    EXPECT_EQ(ksv->RetrieveCashPointClosingStatus(id), "DELETED");
    fake->leereAnfragen();
    // An empty id is refused without any request.
    EXPECT_TRUE(ksv->DeleteCashPointClosing(QString()).isEmpty());
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

TEST_F(DsfClient, ExportAnfordernAbfragenHerunterladen)
{
    fake->leereAnfragen();
    // The export id returned here is the last segment of the PUT's path.
    const QString id = ksv->TriggerDSfinVK(
        QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    ASSERT_FALSE(id.isEmpty()) << ksv->cLastError.toStdString();
    const auto a = fake->anfragen();
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value("path").toString(), "/dsfinvk/api/v1/exports/" + id);
    // Both ends are wall-clock times counted as UTC seconds, like DsfSekunden.
    EXPECT_EQ(a[0].value("body").toString(), "{\"start_date\": 1709251200,\"end_date\": 1711929599}");
    // Each status read advances the fake's export state: WORKING first, then COMPLETED, after
    // which the download works.
    EXPECT_TRUE(ksv->DownloadDSfinVK(id).isEmpty()); // not ready yet
    EXPECT_EQ(ksv->RetrieveDSfinVKStatus(id), "WORKING");
    EXPECT_EQ(ksv->RetrieveDSfinVKStatus(id), "COMPLETED");
    EXPECT_EQ(Tksv::GibJSONWert(ksv->RetrieveDSfinVK(id), "state"), "COMPLETED");
    const QByteArray archiv = ksv->DownloadDSfinVK(id);
    // A tar archive: "ustar" at offset 257 of the header, and a size in whole 512-byte blocks.
    EXPECT_EQ(archiv.mid(257, 5), "ustar");
    EXPECT_EQ(archiv.size() % 512, 0);
    // The length 6 is given because of the embedded NUL; the payload holds NUL, high bytes, CR LF
    // and 0x1a, which must survive the download unchanged.
    EXPECT_TRUE(
        archiv.contains("fake-tar:" + id.toUtf8() + QByteArray("\0\xff\x80\r\n\x1a", 6))); // bytes unchanged
}

} // namespace
