// The TSE client against the fake service, over real TLS on loopback.
#include "fiscal/tksv.h"

#include "fake_cloud_process.h"
#include "support/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fakecloud::FakeCloudProcess;
using fiscal::Tksv;

// Fixed credentials the fake accepts; the secrets test checks that neither appears in any log line
// or error text.
const QString kKey = QStringLiteral("test-api-key");
const QString kSecret = QStringLiteral("test-api-secret");

// Each test gets its own fake service in a fresh temporary directory and a client pointed at its
// signing and DSFinV-K addresses and its test CA. The fake records every request it receives.
class TksvFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_unique<FakeCloudProcess>(tmp.file(QStringLiteral("cloud")));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        ksv = std::make_unique<Tksv>(einstellungen());
    }

    fiscal::TksvEinstellungen einstellungen() const
    {
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        return e;
    }

    // Filters the fake's request log by a substring of the path; an empty filter keeps every
    // request.
    QList<QJsonObject> anfragen(const QString& pfadTeil = QString()) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& o : fake->anfragen())
            if (o.value("path").toString().contains(pfadTeil))
                out << o;
        return out;
    }

    vdtest::TempDir tmp;
    std::unique_ptr<FakeCloudProcess> fake;
    std::unique_ptr<Tksv> ksv;
};

// The sign-in body is compared byte for byte, including the compact ',' separator. The auth
// request itself carries no authorization header.
TEST_F(TksvFake, signInSendsTheExactBodyAndKeepsTheToken)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret)) << ksv->cLastError.toStdString();
    EXPECT_FALSE(ksv->cAccessToken.isEmpty());
    EXPECT_TRUE(ksv->cLastError.isEmpty());
    const auto a = anfragen(QStringLiteral("/api/v2/auth"));
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(a[0].value("body").toString(),
        QStringLiteral("{\"api_key\": \"test-api-key\",\"api_secret\": \"test-api-secret\"}"));
    EXPECT_EQ(a[0].value("headers").toObject().value("content-type").toString(),
        QStringLiteral("application/json"));
    EXPECT_FALSE(a[0].value("headers").toObject().contains("authorization"));

    // The DSFinV-K service has its own sign-in and keeps its token apart from the signing token.
    ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
    EXPECT_FALSE(ksv->cATDSFinVK.isEmpty());
    EXPECT_EQ(anfragen(QStringLiteral("/dsfinvk/api/v1/auth")).size(), 1);
}

TEST_F(TksvFake, signInWithEmptyCredentialsSendsNothing)
{
    int protokolle = 0;
    ksv->fehlerProtokoll = [&](qint64) { ++protokolle; };
    // An empty secret fails before anything goes out: both texts hold kFehlerKeinKey, no protocol
    // entry is made and the fake logs no request.
    EXPECT_FALSE(ksv->SendAuth(kKey, QString()));
    EXPECT_EQ(ksv->cLastError, Tksv::kFehlerKeinKey);
    EXPECT_EQ(ksv->cProtError, Tksv::kFehlerKeinKey);
    EXPECT_EQ(protokolle, 0);
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

TEST_F(TksvFake, refusedSignInLeavesTheClientSignedOutWithAProtocolEntry)
{
    QList<qint64> protokolle;
    ksv->fehlerProtokoll = [&](qint64 n) { protokolle << n; };
    // The fake answers 401 to a wrong secret.
    EXPECT_FALSE(ksv->SendAuth(kKey, QStringLiteral("falsch")));
    EXPECT_TRUE(ksv->cAccessToken.isEmpty());
    EXPECT_EQ(ksv->cProtError, Tksv::kFehlerAnmeldung);
    // The error text has a header of command and request lines. For the sign-in, the request line
    // stays empty, so the body with the secret is not quoted.
    EXPECT_TRUE(
        ksv->cLastError.startsWith(QStringLiteral("KassenSichV-Fehler: \r\nBefehl: auth\r\nRequest: \r\n")))
        << ksv->cLastError.toStdString();
    EXPECT_TRUE(ksv->cLastError.contains(QStringLiteral("401")));
    EXPECT_EQ(ksv->nLastStatus, 401);
    // The protocol callback is called exactly once, with 0 for this failed sign-in.
    EXPECT_EQ(protokolle, QList<qint64> { 0 });
}

TEST_F(TksvFake, signInAnswerWithoutTokenIsNoSuccessAndNoProtocolEntry)
{
    int protokolle = 0;
    ksv->fehlerProtokoll = [&](qint64) { ++protokolle; };
    // A 200 answer that is not JSON holds no token, so the sign-in fails. Unlike a refused
    // sign-in, this leaves no protocol entry.
    fake->setzFehler(QStringLiteral("nonjson"), QStringLiteral("auth"));
    EXPECT_FALSE(ksv->SendAuth(kKey, kSecret));
    EXPECT_TRUE(ksv->cAccessToken.isEmpty());
    EXPECT_EQ(protokolle, 0);
}

TEST_F(TksvFake, putRevisionAndBearerAreSent)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    // The revision goes out as the tx_revision query parameter, and the signed-in token as a
    // Bearer header.
    const QString antwort = ksv->SendPutAuth(QStringLiteral("tss/T1/tx/X1"),
        QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
        QStringLiteral("1"));
    ASSERT_FALSE(antwort.isEmpty()) << ksv->cLastError.toStdString();
    EXPECT_EQ(Tksv::GibJSONWert(antwort, QStringLiteral("state")), QStringLiteral("ACTIVE"));
    const auto a = anfragen(QStringLiteral("/tx/"));
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value("query").toString(), QStringLiteral("tx_revision=1"));
    EXPECT_EQ(a[0].value("headers").toObject().value("authorization").toString(),
        QStringLiteral("Bearer ") + ksv->cAccessToken);
}

// A token that the service no longer takes is renewed on the 401 and the call
// goes through with the new one.
struct ErneuerungFall {
    const char* name;
    int verb; // 0 GET, 1 PUT, 2 dsfGET, 3 dsfDELETE
};

void PrintTo(const ErneuerungFall& c, std::ostream* os)
{
    *os << c.name;
}

class TksvErneuerung : public TksvFake, public ::testing::WithParamInterface<ErneuerungFall> { };

// Both services are signed in, and a transaction and a cash point closing are created, so the
// later GET, PUT and DELETE have objects to work on. The tokens are then expired at the fake and
// the request log is cleared, so only the renewal and the retried call are counted.
TEST_P(TksvErneuerung, expiredTokenIsRenewedOnce)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
    ASSERT_FALSE(
        ksv->SendPutAuth(QStringLiteral("tss/T1/tx/X1"),
               QStringLiteral(
                   "{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
               QStringLiteral("1"))
            .isEmpty());
    const QString dsfId = QStringLiteral("6f0e8b8e-5f6a-4a43-9d55-0d7f3e0f0c11");
    ASSERT_FALSE(
        ksv->dsfSendPutAuth(QStringLiteral("cash_point_closings/") + dsfId,
               FakeCloudProcess::beispielAbschluss(QStringLiteral("c1c1c1c1-0000-4000-8000-000000000001"), 1))
            .isEmpty());
    const QString altSign = ksv->cAccessToken, altDsf = ksv->cATDSFinVK;
    fake->tokensAblaufen();
    fake->leereAnfragen();

    QString antwort;
    switch (GetParam().verb) {
    case 0:
        antwort = ksv->SendGet(QStringLiteral("tss/T1/tx/X1"));
        break;
    case 1:
        // Revision 2 is needed because the earlier PUT already used 1, and the fake refuses a
        // repeated revision with 409.
        antwort = ksv->SendPutAuth(QStringLiteral("tss/T1/tx/X1"),
            QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
            QStringLiteral("2"));
        break;
    case 2:
        antwort = ksv->dsfSendGet(QStringLiteral("cash_point_closings/") + dsfId);
        break;
    case 3:
        antwort = ksv->dsfSendDelete(QStringLiteral("cash_point_closings/") + dsfId);
        break;
    }
    EXPECT_FALSE(antwort.isEmpty()) << ksv->cLastError.toStdString();
    EXPECT_TRUE(ksv->cLastError.isEmpty()) << ksv->cLastError.toStdString();
    // "/auth" matches both services' sign-in paths, so exactly one renewal happened in total,
    // whichever service was called.
    EXPECT_EQ(anfragen(QStringLiteral("/auth")).size(), 1);
    // At least the token of the service that was called has changed.
    EXPECT_TRUE(ksv->cAccessToken != altSign || ksv->cATDSFinVK != altDsf);
}

const ErneuerungFall kErneuerungFaelle[]
    = { { "signing_get", 0 }, { "signing_put", 1 }, { "dsfinvk_get", 2 }, { "dsfinvk_delete", 3 } };
INSTANTIATE_TEST_SUITE_P(Verben, TksvErneuerung, ::testing::ValuesIn(kErneuerungFaelle),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TksvFake, twoUnauthorizedAnswersKeepTheLastErrorText)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    // Two 401 answers in a row for this path. The client renews after each one but repeats the GET
    // only once, which gives 2 GETs and 3 sign-ins.
    fake->setzFehler(QStringLiteral("401"), QStringLiteral("/tss/T1"), 2);
    EXPECT_TRUE(ksv->SendGet(QStringLiteral("tss/T1")).isEmpty());
    EXPECT_EQ(anfragen(QStringLiteral("/tss/T1")).size(), 2);
    EXPECT_EQ(anfragen(QStringLiteral("/auth")).size(), 3); // first sign-in and one per 401
    EXPECT_TRUE(
        ksv->cLastError.startsWith(QStringLiteral("KassenSichV-Fehler: \r\nBefehl: tss/T1\r\nHTTP 401")))
        << ksv->cLastError.toStdString();
    // A GET has no body, so its error text has no request line.
    EXPECT_FALSE(ksv->cLastError.contains(QStringLiteral("Request:")));
}

TEST_F(TksvFake, failedPutIsRepeatedOnceAfterSignIn)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    // One 500 on the first PUT; SendPutAuth signs in again and repeats the PUT, which then
    // succeeds.
    fake->setzFehler(QStringLiteral("500"), QStringLiteral("/tx/"), 1);
    const QString antwort = ksv->SendPutAuth(QStringLiteral("tss/T1/tx/X2"),
        QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
        QStringLiteral("1"));
    EXPECT_FALSE(antwort.isEmpty());
    EXPECT_TRUE(ksv->cLastError.isEmpty());
    EXPECT_EQ(anfragen(QStringLiteral("/tx/")).size(), 2);
}

// One failure of the transport or of the answer per case; the call gives an empty
// answer and a text that says what went wrong, never a crash.
struct StoerungFall {
    const char* name;
    const char* kind;
    int count;
    const char* textTeil; // in cLastError
    int status;
};

void PrintTo(const StoerungFall& c, std::ostream* os)
{
    *os << c.name;
}

class TksvStoerung : public TksvFake, public ::testing::WithParamInterface<StoerungFall> { };

TEST_P(TksvStoerung, patchFailsWithAClearText)
{
    const StoerungFall& f = GetParam();
    fiscal::TksvEinstellungen e = einstellungen();
    // 300 ms for reading, against the 3000 ms delay given to the "slow" fault, so the slowed
    // request times out.
    e.nDefaultReadTimeoutMs = 300;
    ksv->setzEinstellungen(e);
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    fake->setzFehler(QString::fromLatin1(f.kind), QStringLiteral("/metadata"), f.count, 3000);
    const QString body = QStringLiteral("{\"firma\": \"A\",\"kasse\": \"1\"}");
    const QString antwort = ksv->SendPatch(QStringLiteral("tss/T1/client/C1/metadata"), body);
    QJsonDocument jo;
    QString parseFehler;
    // Only a 200 answer with a body comes back non-empty, here the non-JSON case. ParseAntwort
    // must then reject it with a text naming the fault, and GibJSONWert must find nothing in it.
    if (!antwort.isEmpty()) {
        // Answers that are 200 but unusable: read as JSON they fail clearly.
        EXPECT_FALSE(Tksv::ParseAntwort(antwort, &jo, &parseFehler));
        EXPECT_TRUE(parseFehler.contains(QString::fromUtf8(f.textTeil))) << parseFehler.toStdString();
        EXPECT_EQ(Tksv::GibJSONWert(antwort, QStringLiteral("firma")), QString());
        return;
    }
    // The request line repeats the PATCH body; it holds no secret.
    EXPECT_TRUE(ksv->cLastError.startsWith(
        QStringLiteral("KassenSichV-Fehler: \r\nBefehl: tss/T1/client/C1/metadata\r\nRequest: ") + body
        + QStringLiteral("\r\n")))
        << ksv->cLastError.toStdString();
    EXPECT_TRUE(ksv->cLastError.contains(QString::fromUtf8(f.textTeil))) << ksv->cLastError.toStdString();
    EXPECT_FALSE(ksv->cProtError.isEmpty());
    // The status column is compared only on this branch, so the 0 of the non-JSON row is never
    // checked. A time-out or a dropped connection leaves status 0.
    EXPECT_EQ(ksv->nLastStatus, f.status);
}

// The 401 row expects SendPatch to give up on the first 401: a renewed retry would succeed and
// fail the test. Redirects are reported with their 302 instead of being followed.
const StoerungFall kStoerungFaelle[] = {
    { "server_error", "500", 1, "HTTP 500", 500 },
    { "slow_answer_times_out", "slow", 1, "Zeitüberschreitung", 0 },
    { "dropped_connection", "drop", 1, "Verbindung ohne Antwort geschlossen", 0 },
    { "redirect_not_followed", "redirect", 1, "wird nicht verfolgt", 302 },
    { "unauthorized_without_renewal", "401", 1, "HTTP 401", 401 },
    { "empty_body", "empty", 1, "Leere Antwort", 200 },
    { "non_json_body", "nonjson", 1, "kein gültiges JSON", 0 },
};
INSTANTIATE_TEST_SUITE_P(Faelle, TksvStoerung, ::testing::ValuesIn(kStoerungFaelle),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TksvFake, putTimeOutIsTheOneTheLastPutSet)
{
    fiscal::TksvEinstellungen e = einstellungen();
    // The PUT time-outs differ from each other and from the unset default read time-out, so the
    // "300 ms" in the message can only come from the signing PUT.
    e.nPutTimeoutMs = 300;
    e.nDsfPutTimeoutMs = 5000;
    ksv->setzEinstellungen(e);
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    ASSERT_FALSE(
        ksv->SendPutAuth(QStringLiteral("tss/T1/tx/X3"),
               QStringLiteral(
                   "{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
               QStringLiteral("1"))
            .isEmpty());
    // The fault is set only after the PUT has succeeded. The PATCH that follows is delayed 1000 ms
    // and fails with the 300 ms the last PUT set.
    fake->setzFehler(QStringLiteral("slow"), QStringLiteral("/tx/X3"), 1, 1000);
    EXPECT_TRUE(ksv->SendPatch(QStringLiteral("tss/T1/tx/X3"), QStringLiteral("{}")).isEmpty());
    EXPECT_TRUE(ksv->cLastError.contains(QStringLiteral("300 ms"))) << ksv->cLastError.toStdString();
}

// Certificates and addresses the client must refuse before anything is sent.
TEST_F(TksvFake, certificateRefusedWithoutTheCaFile)
{
    fiscal::TksvEinstellungen e = einstellungen();
    e.cCaFile.clear(); // the system store does not know the test CA
    ksv->setzEinstellungen(e);
    // The fake's certificate is issued by the test CA. Without the CA file the TLS handshake
    // fails, and no request reaches the fake's log.
    EXPECT_FALSE(ksv->SendAuth(kKey, kSecret));
    EXPECT_TRUE(ksv->cLastError.contains(QStringLiteral("TLS-Fehler"))) << ksv->cLastError.toStdString();
    EXPECT_TRUE(anfragen(QStringLiteral("/auth")).isEmpty());
}

// One attempt of ours reaches the service once, also when the connection drops before the
// answer: the HTTP layer never repeats a request by itself.
TEST_F(TksvFake, droppedConnectionIsNotSentAgainByTheHttpLayer)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    const QString start
        = QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}");
    // Ten drops on any path containing "/tx/D" cover every attempt on D1 and D2.
    fake->setzFehler(QStringLiteral("drop"), QStringLiteral("/tx/D"), 10);
    // One SendPut reaches the service exactly once, although the connection closes without an
    // answer.
    EXPECT_TRUE(ksv->SendPut(QStringLiteral("tss/T1/tx/D1"), start, QStringLiteral("1"), false).isEmpty());
    EXPECT_EQ(fake->anzahlAnfragen("PUT", QStringLiteral("/tx/D1")), 1);
    // SendPutAuth makes two attempts of its own, each reaching the service once.
    EXPECT_TRUE(ksv->SendPutAuth(QStringLiteral("tss/T1/tx/D2"), start, QStringLiteral("1")).isEmpty());
    EXPECT_EQ(fake->anzahlAnfragen("PUT", QStringLiteral("/tx/D2")), 2);
}

// The usual network and TLS failures read in German; the library's English words stay out of
// the texts that reach the protocol and the messages.
struct NetzFehlerFall {
    const char* name;
    int art; // 0 dropped connection, 1 nothing listening, 2 unknown CA, 3 wrong host name
    const char* text;
};

void PrintTo(const NetzFehlerFall& f, std::ostream* os)
{
    *os << f.name;
}

class TksvNetzFehler : public ::testing::TestWithParam<NetzFehlerFall> { };

TEST_P(TksvNetzFehler, isReportedInGerman)
{
    const NetzFehlerFall& f = GetParam();
    vdtest::TempDir tmp;
    FakeCloudProcess::Optionen o;
    // Case 3: the fake's certificate is issued for a name other than the loopback address the
    // client connects to.
    if (f.art == 3)
        o.hosts = QStringList { QStringLiteral("falscher-host.invalid") };
    FakeCloudProcess fake(tmp.file(QStringLiteral("cloud")), o);
    QString fehler;
    ASSERT_TRUE(fake.starte(&fehler)) << fehler.toStdString();
    fiscal::TksvEinstellungen e;
    e.cBaseUrl = fake.baseUrl();
    // Case 2 leaves out the CA file, so the certificate chains to nothing the client trusts.
    e.cCaFile = f.art == 2 ? QString() : fake.caFile();
    if (f.art == 1) {
        QTcpServer frei; // a port that was free a moment ago and is closed again
        ASSERT_TRUE(frei.listen(QHostAddress::LocalHost));
        // Case 1 points the client at the port just freed; nothing listens there once the server
        // goes out of scope.
        e.cBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v2/").arg(frei.serverPort());
    }
    // Case 0: the fake accepts the connection and closes it without answering the sign-in.
    if (f.art == 0)
        fake.setzFehler(QStringLiteral("drop"), QStringLiteral("auth"), 1);
    Tksv ksv(e);
    EXPECT_FALSE(ksv.SendAuth(kKey, kSecret));
    ksv.cProtError.clear(); // the sign-in's own text; the request's is in cLastError
    // The German cause is expected on the last line of the error text, after the header lines.
    const QString zeile = ksv.cLastError.section(QStringLiteral("\r\n"), -1);
    EXPECT_TRUE(zeile.startsWith(QString::fromUtf8(f.text))) << ksv.cLastError.toStdString();
    // None of the transport library's usual English words may remain anywhere in the text, checked
    // case-insensitively.
    for (const char* englisch : { "closed", "refused", "certificate", "Connection", "issuer", "host name" })
        EXPECT_FALSE(ksv.cLastError.contains(QLatin1String(englisch), Qt::CaseInsensitive))
            << ksv.cLastError.toStdString();
}

const NetzFehlerFall kNetzFehlerFaelle[] = {
    { "dropped_connection", 0, "Der TSE-Dienst hat die Verbindung ohne Antwort geschlossen" },
    { "nothing_listening", 1, "Der TSE-Dienst nimmt keine Verbindung an" },
    { "unknown_ca", 2,
        "TLS-Fehler, Serverzertifikat abgelehnt: Zertifikat von keiner vertrauenswürdigen Stelle "
        "ausgestellt" },
    { "wrong_host_name", 3,
        "TLS-Fehler, Serverzertifikat abgelehnt: Zertifikat gilt nicht für diesen Servernamen" },
};
INSTANTIATE_TEST_SUITE_P(Faelle, TksvNetzFehler, ::testing::ValuesIn(kNetzFehlerFaelle),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TksvZertifikat, wrongHostNameIsRefused)
{
    vdtest::TempDir tmp;
    FakeCloudProcess::Optionen o;
    // Same setup as case 3 of the table above. This test also checks that no request reached the
    // fake.
    o.hosts = QStringList { QStringLiteral("falscher-host.invalid") };
    FakeCloudProcess fake(tmp.file(QStringLiteral("cloud")), o);
    QString fehler;
    ASSERT_TRUE(fake.starte(&fehler)) << fehler.toStdString();
    fiscal::TksvEinstellungen e;
    e.cBaseUrl = fake.baseUrl();
    e.cCaFile = fake.caFile();
    Tksv ksv(e);
    EXPECT_FALSE(ksv.SendAuth(kKey, kSecret));
    EXPECT_TRUE(ksv.cLastError.contains(QStringLiteral("TLS-Fehler"))) << ksv.cLastError.toStdString();
    // The refusal happens in the handshake, before the request is recorded.
    EXPECT_TRUE(fake.anfragen().isEmpty());
}

TEST_F(TksvFake, plainHttpAddressIsRefused)
{
    fiscal::TksvEinstellungen e = einstellungen();
    // Same host and port as the fake, but with the http scheme. The client refuses it before
    // connecting, and its message names https.
    e.cBaseUrl = QStringLiteral("http://127.0.0.1:%1/api/v2/").arg(fake->port());
    ksv->setzEinstellungen(e);
    EXPECT_FALSE(ksv->SendAuth(kKey, kSecret));
    EXPECT_TRUE(ksv->cLastError.contains(QStringLiteral("https"))) << ksv->cLastError.toStdString();
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

TEST_F(TksvFake, trailingBlankOfTheBaseAddressIsTrimmed)
{
    fiscal::TksvEinstellungen e = einstellungen();
    // The blank would otherwise end up inside every joined request address.
    e.cBaseUrl += QLatin1Char(' ');
    ksv->setzEinstellungen(e);
    EXPECT_TRUE(ksv->SendAuth(kKey, kSecret)) << ksv->cLastError.toStdString();
}

TEST_F(TksvFake, textValueWithQuotesAndBackslashesArrivesAsValidJson)
{
    const QString key = QStringLiteral("ke\"y\\");
    // The secret tries to close its string and add a member "x". Escaping must keep it one string,
    // so the parsed body has exactly two members holding the exact values.
    const QString secret = QStringLiteral("se\\\"cret\",\"x\": \"y");
    ksv->SendAuth(key, secret);
    const auto a = anfragen(QStringLiteral("/auth"));
    ASSERT_EQ(a.size(), 1);
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(a[0].value("body").toString().toUtf8(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    EXPECT_EQ(d.object().size(), 2);
    EXPECT_EQ(d.object().value("api_key").toString(), key);
    EXPECT_EQ(d.object().value("api_secret").toString(), secret);
}

// Collects Qt log messages during the secrets test. The mutex is there because Qt may call the
// handler from any thread that logs, and a null target drops messages outside the test.
QMutex logMutex;
QStringList* logZeilen = nullptr;
void sammle(QtMsgType, const QMessageLogContext&, const QString& m)
{
    QMutexLocker l(&logMutex);
    if (logZeilen)
        *logZeilen << m;
}

TEST_F(TksvFake, secretsReachNeitherLogNorErrorTexts)
{
    QStringList zeilen;
    logZeilen = &zeilen;
    // Turns on the client's info logging, so that request log lines exist; the ASSERT below
    // requires at least one.
    QLoggingCategory::setFilterRules(QStringLiteral("vendaro.tse.info=true"));
    // The previous handler is put back, and the filter rules reset, before any assertion can end
    // the test.
    const QtMessageHandler alt = qInstallMessageHandler(sammle);
    QStringList texte;
    ksv->lShowLastError = false;
    ksv->SendAuth(kKey, QStringLiteral("geheim-falsch"));
    texte << ksv->cLastError << ksv->cProtError;
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    const QString token = ksv->cAccessToken;
    fake->setzFehler(QStringLiteral("500"), QStringLiteral("/tss/"), 1);
    ksv->SendGet(QStringLiteral("tss/T1"));
    texte << ksv->cLastError << ksv->cProtError;
    qInstallMessageHandler(alt);
    QLoggingCategory::setFilterRules(QString());
    logZeilen = nullptr;

    ASSERT_FALSE(zeilen.isEmpty());
    // Every log line and every error text, from both the refused and the failed request, is
    // searched for the key, both secrets and the token.
    for (const QString& t : zeilen + texte)
        for (const QString& s : { kKey, kSecret, QStringLiteral("geheim-falsch"), token })
            EXPECT_FALSE(t.contains(s)) << t.toStdString();
}

TEST_F(TksvFake, downloadKeepsTheBytes)
{
    ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
    const QString id = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
    // Creates an export at the DSFinV-K service. The fake needs polling before the export is
    // ready.
    ASSERT_FALSE(ksv->dsfSendPutAuth(QStringLiteral("exports/") + id,
                        QStringLiteral("{\"start_date\": 1,\"end_date\": 2}"))
                     .isEmpty());
    QString state;
    // Up to three polls of the export's state until it reads COMPLETED.
    for (int i = 0; i < 3 && state != QLatin1String("COMPLETED"); ++i)
        state = Tksv::GibJSONWert(ksv->dsfSendGet(QStringLiteral("exports/") + id), QStringLiteral("state"));
    ASSERT_EQ(state, QStringLiteral("COMPLETED"));
    const QByteArray bytes
        = ksv->dsfSendGetBytes(QStringLiteral("exports/") + id + QStringLiteral("/download"));
    // Offset 257 of a tar header holds the "ustar" magic.
    EXPECT_EQ(bytes.mid(257, 5), "ustar"); // a tar archive
    // The bytes include NUL, 0xff, 0x80, CR LF and 0x1a, so the test fails if the download is cut
    // at a NUL or converted as text.
    EXPECT_TRUE(bytes.contains("fake-tar:" + id.toUtf8() + QByteArray("\0\xff\x80\r\n\x1a", 6)));
}

TEST_F(TksvFake, pruefClientNamesEveryMissingItem)
{
    QList<qint64> protokolle;
    ksv->fehlerProtokoll = [&](qint64 n) { protokolle << n; };
    ksv->cTSSId = QStringLiteral("T1");
    // With a TSS id but no token and no client id, a single error text names both missing items,
    // and the callback gets the 17 passed in.
    EXPECT_FALSE(ksv->PruefClient(17));
    EXPECT_EQ(ksv->cLastError,
        QStringLiteral("Fehler: \r\nKein Access_Token vorhanden (SendAuth)\r\nKeine Client ID vorhanden "
                       "(CreateClient bzw. ClientID hinterlegen)"));
    EXPECT_EQ(ksv->cProtError, Tksv::kFehlerAnmeldung);
    EXPECT_EQ(protokolle, QList<qint64> { 17 });
    // Called with 0, the check still fails but adds no protocol entry.
    EXPECT_FALSE(ksv->PruefClient(0));
    EXPECT_EQ(protokolle.size(), 1);
}

} // namespace

// The fake itself: what the fault tests of the client rely on.
TEST_F(TksvFake, fakeSlowFaultForTwoRequestsSlowsEachOfThem)
{
    fiscal::TksvEinstellungen e = einstellungen();
    e.nDefaultReadTimeoutMs = 300;
    e.nAusfallPauseMs = 0; // every request goes out, also after a time-out
    ksv->setzEinstellungen(e);
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    // Two slowed GETs at 2000 ms each against the 300 ms read time-out. Both time out, and the
    // third GET, no longer slowed, succeeds.
    fake->setzFehler(QStringLiteral("slow"), QStringLiteral("/tss/T7"), 2, 2000);
    EXPECT_TRUE(ksv->SendGet(QStringLiteral("tss/T7")).isEmpty());
    EXPECT_TRUE(ksv->SendGet(QStringLiteral("tss/T7")).isEmpty()) << "the second request was not slowed";
    EXPECT_FALSE(ksv->SendGet(QStringLiteral("tss/T7")).isEmpty()) << ksv->cLastError.toStdString();
}

TEST_F(TksvFake, fakeCountsTheActiveTransactionsOfEachClient)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    // Two transactions are started for client c1 and one for c2, to check that the fake counts
    // open transactions per client.
    const QString start1
        = QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}");
    ASSERT_FALSE(ksv->SendPutAuth(QStringLiteral("tss/T1/tx/A1"), start1, QStringLiteral("1")).isEmpty());
    ASSERT_FALSE(ksv->SendPutAuth(QStringLiteral("tss/T1/tx/A2"), start1, QStringLiteral("1")).isEmpty());
    ASSERT_FALSE(
        ksv->SendPutAuth(QStringLiteral("tss/T1/tx/B1"),
               QStringLiteral(
                   "{\"state\": \"ACTIVE\",\"client_id\": \"c2c2c2c2-0000-4000-8000-000000000002\"}"),
               QStringLiteral("1"))
            .isEmpty());
    EXPECT_EQ(fake->offeneTransaktionen(QStringLiteral("c1c1c1c1-0000-4000-8000-000000000001")),
        (QStringList { QStringLiteral("A1"), QStringLiteral("A2") }));
    EXPECT_EQ(fake->offeneTransaktionen(QStringLiteral("c2c2c2c2-0000-4000-8000-000000000002")),
        QStringList { QStringLiteral("B1") });
    ASSERT_FALSE(
        ksv->SendPutAuth(QStringLiteral("tss/T1/tx/A1"),
               QStringLiteral(
                   "{\"state\": \"FINISHED\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
               QStringLiteral("2"))
            .isEmpty());
    // Finishing A1 with revision 2 takes it out of c1's open list, and A2 stays open.
    EXPECT_EQ(fake->offeneTransaktionen(QStringLiteral("c1c1c1c1-0000-4000-8000-000000000001")),
        QStringList { QStringLiteral("A2") });
    // The fake counts both PUTs on A1, the start and the finish.
    EXPECT_EQ(fake->anzahlAnfragen("PUT", QStringLiteral("/tx/A1")), 2);
}

TEST_F(TksvFake, fakeLostFaultCarriesTheRequestOutAndGivesNoAnswer)
{
    ASSERT_TRUE(ksv->SendAuth(kKey, kSecret));
    fake->setzFehler(QStringLiteral("lost"), QStringLiteral("/tx/L1"), 1);
    // The repetition after the lost answer carries the same revision: the fake refuses it.
    EXPECT_TRUE(ksv->SendPutAuth(QStringLiteral("tss/T1/tx/L1"),
                       QStringLiteral(
                           "{\"state\": \"ACTIVE\",\"client_id\": \"c1c1c1c1-0000-4000-8000-000000000001\"}"),
                       QStringLiteral("1"))
                    .isEmpty());
    // The 409 is the repeated attempt's answer. The first attempt did reach the fake, so L1 stays
    // open as an active transaction.
    EXPECT_EQ(ksv->nLastStatus, 409);
    EXPECT_EQ(fake->offeneTransaktionen(QStringLiteral("c1c1c1c1-0000-4000-8000-000000000001")),
        QStringList { QStringLiteral("L1") });
}
