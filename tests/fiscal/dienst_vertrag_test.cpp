// The local fake of the cloud service holds the service's published request schemas: a body
// the service refuses is refused with its error answer (400, code, a message naming the
// member), an accepted one is answered with the members the service's answers carry, and the
// closing list comes in pages.
#include "fiscal/tksv.h"

#include "fake_cloud_process.h"
#include "support/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fakecloud::FakeCloudProcess;
using fiscal::Tksv;

// These match the fake's default key and secret, which SetUp uses to sign in.
const QString kKey = QStringLiteral("test-api-key");
const QString kSecret = QStringLiteral("test-api-secret");
// Fixed ids in UUID form, used on every request; ClientKeineUuid shows that the schema refuses a
// client id that is not a UUID.
const QString kTss = QStringLiteral("5c1c7d6e-0a4e-4b8e-9c3a-1f2e3d4c5b6a");
const QString kClient = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");

// A fresh id for each closing, export and transaction, so that no test meets records an earlier
// one left at the fake.
QString NeueId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class DienstVertrag : public ::testing::Test {
protected:
    // Starts the fake in a temporary folder, points the Tksv at its URLs and CA file, and signs in
    // on both APIs. Each ASSERT ends the test early, so every test body begins signed in to both.
    void SetUp() override
    {
        fake = std::make_unique<FakeCloudProcess>(tmp.file(QStringLiteral("cloud")));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        ksv = std::make_unique<Tksv>(e);
        ASSERT_TRUE(ksv->SendAuth(kKey, kSecret)) << ksv->cLastError.toStdString();
        ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret)) << ksv->cLastError.toStdString();
    }
    // The error answer of the last failed request as the service sent it.
    QJsonObject fehlerAntwort() const
    {
        // cProtError starts with the HTTP status line, and the JSON answer follows it. Text that
        // does not parse gives an empty object, so the checks on its members then fail.
        const qsizetype i = ksv->cProtError.indexOf(QLatin1Char('{'));
        return QJsonDocument::fromJson(ksv->cProtError.mid(i).toUtf8()).object();
    }
    QString start(const QString& tx)
    {
        // Opens a transaction under kClient with state ACTIVE and revision "1". The answer text is
        // empty when the request fails.
        return ksv->SendPutAuth(QStringLiteral("tss/%1/tx/%2").arg(kTss, tx),
            QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": \"%1\"}").arg(kClient),
            QStringLiteral("1"));
    }

    // Members are destroyed in reverse order: the client goes first, then the fake process, and
    // the folder it writes into goes last.
    vdtest::TempDir tmp;
    std::unique_ptr<FakeCloudProcess> fake;
    std::unique_ptr<Tksv> ksv;
};

// ---------------------------------------------------------------- cash point closings

struct AbschlussFall {
    const char* name;
    // Edits the example text in place; the case is worthless if the search text is not found.
    std::function<void(QString&)> aendern; // applied to the fake's example closing
    // Matched as a prefix, because the message goes on with ": " and the description.
    const char* mitglied; // the member the refusal names; empty: accepted
};

// Lets gtest print the case name instead of the raw bytes of the struct, which holds a
// std::function.
void PrintTo(const AbschlussFall& f, std::ostream* os)
{
    *os << f.name;
}

class AbschlussSchema : public DienstVertrag, public ::testing::WithParamInterface<AbschlussFall> { };

TEST_P(AbschlussSchema, RefusesWhatTheServiceRefuses)
{
    const AbschlussFall& f = GetParam();
    // The fake's example closing, for kClient with export id 1.
    QString body = FakeCloudProcess::beispielAbschluss(kClient, 1);
    const QString vorher = body;
    f.aendern(body);
    // Guards against a search text that matches nothing. That would make a refusal case send the
    // untouched example, and only "Beispiel" may do so.
    ASSERT_TRUE(std::string(f.name) == "Beispiel" || body != vorher) << "the case changes nothing";
    const QString antwort = ksv->dsfSendPutAuth(QStringLiteral("cash_point_closings/") + NeueId(), body);
    if (std::string(f.mitglied).empty()) {
        EXPECT_FALSE(antwort.isEmpty()) << ksv->cLastError.toStdString();
        return;
    }
    // A refusal gives no answer text, an HTTP 400 status line and the service's error object.
    EXPECT_TRUE(antwort.isEmpty());
    EXPECT_TRUE(ksv->cProtError.startsWith("HTTP 400 Bad Request")) << ksv->cProtError.toStdString();
    const QJsonObject a = fehlerAntwort();
    EXPECT_EQ(a.value("status_code").toInt(), 400);
    EXPECT_EQ(a.value("error").toString(), "Bad Request");
    EXPECT_EQ(a.value("code").toString(), "E_BAD_REQUEST");
    EXPECT_TRUE(a.value("message").toString().startsWith(QString::fromUtf8(f.mitglied)))
        << a.value("message").toString().toStdString();
}

// Replaces every occurrence; test 402 catches the case where none is found.
void Ersetze(QString& s, const char* alt, const QString& neu)
{
    s.replace(QString::fromUtf8(alt), neu);
}

// The price cases form a pair: five decimal places are accepted and six are refused. The quantity
// case shows that 1.0005 is refused while 1.000 passes.
INSTANTIATE_TEST_SUITE_P(Faelle, AbschlussSchema,
    ::testing::Values(AbschlussFall { "Beispiel", [](QString&) {}, "" },
        AbschlussFall { "LineitemExportIdAlsZahl",
            [](QString& s) { Ersetze(s, "\"lineitem_export_id\": \"1\"", "\"lineitem_export_id\": 1"); },
            "body/transactions/0/data/lines/0/lineitem_export_id" },
        AbschlussFall { "LineitemExportIdLeer",
            [](QString& s) { Ersetze(s, "\"lineitem_export_id\": \"1\"", "\"lineitem_export_id\": \"\""); },
            "body/transactions/0/data/lines/0/lineitem_export_id" },
        AbschlussFall { "MengeAlsText",
            [](QString& s) { Ersetze(s, "\"quantity\": 1.000", "\"quantity\": \"1.00\""); },
            "body/transactions/0/data/lines/0/item/quantity" },
        AbschlussFall { "MengeMitVierNachkommastellen",
            [](QString& s) { Ersetze(s, "\"quantity\": 1.000", "\"quantity\": 1.0005"); },
            "body/transactions/0/data/lines/0/item/quantity" },
        AbschlussFall { "PreisAlsText",
            [](QString& s) { Ersetze(s, "\"price_per_unit\": 11.90", "\"price_per_unit\": \"11.90\""); },
            "body/transactions/0/data/lines/0/item/price_per_unit" },
        AbschlussFall { "PreisMitSechsNachkommastellen",
            [](QString& s) { Ersetze(s, "\"price_per_unit\": 11.90", "\"price_per_unit\": 11.900001"); },
            "body/transactions/0/data/lines/0/item/price_per_unit" },
        AbschlussFall { "PreisMitFuenfNachkommastellen",
            [](QString& s) { Ersetze(s, "\"price_per_unit\": 11.90", "\"price_per_unit\": 11.90001"); }, "" },
        AbschlussFall { "LeereBedienerId",
            [](QString& s) { Ersetze(s, "\"user_export_id\": \"1\"", "\"user_export_id\": \"\""); },
            "body/transactions/0/head/user/user_export_id" },
        AbschlussFall { "OhneClientDerTransaktion",
            [](QString& s) {
                // The search text is built with the client id and includes the trailing comma, so
                // the head stays valid JSON but lacks the member.
                Ersetze(s, QString("\"closing_client_id\": \"%1\",").arg(kClient).toUtf8().constData(), "");
            },
            "body/transactions/0/head" },
        AbschlussFall { "TxIdKeineUuid",
            [](QString& s) {
                Ersetze(s, "\"tx_id\": \"00000000-0000-4000-8000-000000000001\"", "\"tx_id\": \"TX-1\"");
            },
            "body/transactions/0/head/tx_id" },
        AbschlussFall { "OhneZeilenliste",
            [](QString& s) {
                // Cuts from the comma before "lines" through the closing ']' (hence e + 1), so
                // data loses its line list while its '}' stays.
                const qsizetype a = s.indexOf(",\"lines\":[");
                const qsizetype e = s.indexOf("]},\"security\"");
                s.remove(a, e + 1 - a);
            },
            "body/transactions/0/data" },
        AbschlussFall { "FehlertextUeber200Zeichen",
            [](QString& s) {
                // Replaces the security object's tss_tx_id with an error_message of 201
                // characters.
                Ersetze(s, "{\"tss_tx_id\": \"00000000-0000-4000-8000-000000000001\"}",
                    "{\"error_message\": \"" + QString(201, QLatin1Char('x')) + "\"}");
            },
            "body/transactions/0/security" },
        AbschlussFall { "UnbekannterGeschaeftsvorfall",
            [](QString& s) {
                // The statement's business case, which comes before the transactions.
                const qsizetype i = s.indexOf("{\"type\": \"Umsatz\"");
                // 17 is the length of {"type": "Umsatz". Only the first match is replaced, which
                // is the cash statement's.
                s.replace(i, 17, "{\"type\": \"Umsatz!\"");
            },
            "body/cash_statement/business_cases/0/type" },
        AbschlussFall { "OhneTransaktionen",
            [](QString& s) {
                // 16 is the length of "transactions":[, so only the array's contents are removed
                // and an empty array stays.
                const qsizetype a = s.indexOf("\"transactions\":[") + 16;
                const qsizetype e = s.indexOf("],\"client_id\"");
                s.remove(a, e - a);
            },
            "body/transactions" },
        AbschlussFall { "OhneBarbetragNachWaehrung",
            [](QString& s) {
                // Removes the member together with its comma, so the payment object stays valid
                // JSON.
                Ersetze(
                    s, "\"cash_amounts_by_currency\":[{\"currency_code\": \"EUR\",\"amount\": 11.90}],", "");
            },
            "body/cash_statement/payment" }),
    [](const ::testing::TestParamInfo<AbschlussFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- signing transactions

struct TxFall {
    const char* name;
    // Filled with arg(kClient); a body without %1 is sent as it stands.
    QString body; // %1: the client id
    const char* mitglied; // empty: accepted
};

void PrintTo(const TxFall& f, std::ostream* os)
{
    *os << f.name;
}

class TransaktionsSchema : public DienstVertrag, public ::testing::WithParamInterface<TxFall> { };

// Each case first opens a new transaction at revision 1, then sends its body as revision 2 of the
// same transaction.
TEST_P(TransaktionsSchema, RefusesWhatTheServiceRefuses)
{
    const TxFall& f = GetParam();
    const QString tx = NeueId();
    ASSERT_FALSE(start(tx).isEmpty()) << ksv->cLastError.toStdString();
    const QString antwort = ksv->SendPutAuth(
        QStringLiteral("tss/%1/tx/%2").arg(kTss, tx), f.body.arg(kClient), QStringLiteral("2"));
    if (std::string(f.mitglied).empty()) {
        EXPECT_FALSE(antwort.isEmpty()) << ksv->cLastError.toStdString();
        return;
    }
    EXPECT_TRUE(antwort.isEmpty());
    const QJsonObject a = fehlerAntwort();
    EXPECT_EQ(a.value("status_code").toInt(), 400) << ksv->cProtError.toStdString();
    // The tx route sets this code instead of E_BAD_REQUEST.
    EXPECT_EQ(a.value("code").toString(), "E_TX_UPSERT");
    EXPECT_TRUE(a.value("message").toString().startsWith(QString::fromUtf8(f.mitglied)))
        << a.value("message").toString().toStdString();
    // Refused, the transaction stays as it was.
    QStringList offen = fake->offeneTransaktionen(kClient);
    EXPECT_TRUE(offen.contains(tx));
}

// A finishing body: state FINISHED, the given receipt members and a metadata object, which by
// default holds one key.
QString Abschluss(const QString& receipt, const QString& metadata = QStringLiteral("\"bon\": \"1\""))
{
    return QStringLiteral(
               "{\"state\": \"FINISHED\",\"client_id\": \"%1\",\"schema\": {\"standard_v1\": {\"receipt\": {")
        + receipt + QStringLiteral("}}},\"metadata\": {") + metadata + QStringLiteral("}}");
}

// Amounts are JSON strings with two decimal places; BetragOhneNachkommastellen shows that "10" is
// refused.
const QString kBeleg
    = QStringLiteral("\"receipt_type\": \"RECEIPT\",\"amounts_per_vat_rate\": [{\"vat_rate\": "
                     "\"NORMAL\",\"amount\": \"10.00\"}],"
                     "\"amounts_per_payment_type\": [{\"payment_type\": \"CASH\",\"amount\": \"10.00\"}]");

// Writes n keys named k0 to k(n-1); n = 2 gives "k0": "v","k1": "v".
QString VieleSchluessel(int n)
{
    QStringList s;
    for (int i = 0; i < n; ++i)
        s << QStringLiteral("\"k%1\": \"v\"").arg(i);
    return s.join(QLatin1Char(','));
}

// The limits are tested in pairs: 500 and 501 characters for a value, 20 and 21 keys, and a key of
// 41 characters. Several receipt faults are reported at "body/schema".
INSTANTIATE_TEST_SUITE_P(Faelle, TransaktionsSchema,
    ::testing::Values(TxFall { "Beleg", Abschluss(kBeleg), "" },
        TxFall { "OhneBetraegeJeSteuersatz",
            Abschluss("\"receipt_type\": \"RECEIPT\",\"amounts_per_payment_type\": [{\"payment_type\": "
                      "\"CASH\",\"amount\": \"10.00\"}]"),
            "body/schema" },
        TxFall { "BetragOhneNachkommastellen",
            Abschluss(QString(kBeleg).replace("\"amount\": \"10.00\"}],\"amounts_per_payment",
                "\"amount\": \"10\"}],\"amounts_per_payment")),
            "body/schema" },
        TxFall {
            "UnbekannterSteuersatz", Abschluss(QString(kBeleg).replace("NORMAL", "19%")), "body/schema" },
        TxFall { "MetadatenwertUeber500Zeichen",
            Abschluss(kBeleg, "\"grund\": \"" + QString(501, QLatin1Char('x')) + "\""), "body/metadata" },
        TxFall { "MetadatenwertMit500Zeichen",
            Abschluss(kBeleg, "\"grund\": \"" + QString(500, QLatin1Char('x')) + "\""), "" },
        TxFall { "MetadatenschluesselUeber40Zeichen",
            Abschluss(kBeleg, "\"" + QString(41, QLatin1Char('k')) + "\": \"v\""), "body/metadata" },
        TxFall {
            "EinundzwanzigMetadatenschluessel", Abschluss(kBeleg, VieleSchluessel(21)), "body/metadata" },
        TxFall { "ZwanzigMetadatenschluessel", Abschluss(kBeleg, VieleSchluessel(20)), "" },
        TxFall { "ClientKeineUuid",
            QStringLiteral("{\"state\": \"FINISHED\",\"client_id\": \"C1\",\"schema\": {\"standard_v1\": "
                           "{\"receipt\": {")
                + kBeleg + QStringLiteral("}}}}"),
            "body/client_id" },
        TxFall { "UnbekannterZustand", QStringLiteral("{\"state\": \"DONE\",\"client_id\": \"%1\"}"),
            "body/state" }),
    [](const ::testing::TestParamInfo<TxFall>& i) { return std::string(i.param.name); });

TEST_F(DienstVertrag, TheStartIsAnsweredWithEveryMemberOfTheServicesAnswer)
{
    const QString tx = NeueId();
    const QJsonObject a = QJsonDocument::fromJson(start(tx).toUtf8()).object();
    // Every member of the service's start answer must be present, not only those the client reads.
    for (const char* m : { "tss_id", "tss_serial_number", "client_id", "client_serial_number", "state",
             "revision", "latest_revision", "_type", "_id", "_env", "_version", "number", "time_start", "log",
             "signature" })
        EXPECT_TRUE(a.contains(QLatin1String(m))) << m;
    const QJsonObject sig = a.value("signature").toObject();
    for (const char* m : { "value", "algorithm", "counter", "public_key" })
        EXPECT_TRUE(sig.contains(QLatin1String(m))) << m;
    // A start is logged as operation "Start" and leaves the transaction ACTIVE.
    EXPECT_EQ(a.value("log").toObject().value("operation").toString(), "Start");
    EXPECT_EQ(a.value("state").toString(), "ACTIVE");
}

TEST_F(DienstVertrag, ASignInWithoutSecretIsRefusedByTheSchema)
{
    // The body lacks the secret. Sign-in bodies are checked on any API, because the route matches
    // the whole path "auth".
    EXPECT_TRUE(
        ksv->SendPost(QStringLiteral("auth"), QStringLiteral("{\"api_key\": \"test-api-key\"}")).isEmpty());
    EXPECT_EQ(fehlerAntwort().value("status_code").toInt(), 400) << ksv->cProtError.toStdString();
}

TEST_F(DienstVertrag, AnExportNeedsWholeSecondsForItsPeriod)
{
    // The period must be given as numbers: the same dates are refused when start_date is a string
    // and accepted when both are numbers.
    EXPECT_TRUE(ksv->dsfSendPutAuth(QStringLiteral("exports/") + NeueId(),
                       QStringLiteral("{\"start_date\": \"1700000000\",\"end_date\": 1700086400}"))
                    .isEmpty());
    EXPECT_TRUE(fehlerAntwort().value("message").toString().startsWith("body/start_date"));
    EXPECT_FALSE(ksv->dsfSendPutAuth(QStringLiteral("exports/") + NeueId(),
                        QStringLiteral("{\"start_date\": 1700000000,\"end_date\": 1700086400}"))
                     .isEmpty())
        << ksv->cLastError.toStdString();
}

// A closing that names the wrong client for a transaction signed at the fake is refused.
TEST_F(DienstVertrag, AClosingMustNameTheClientThatSignedEachTransaction)
{
    const QString tx = NeueId();
    ASSERT_FALSE(start(tx).isEmpty());
    // Any UUID other than kClient will do.
    const QString anderer = QStringLiteral("12345678-1234-4234-8234-123456789abc");
    QString body = FakeCloudProcess::beispielAbschluss(anderer, 1);
    // Puts the id of the transaction just signed into the example, so the fake can compare the
    // closing's client with the one that signed it.
    body.replace("00000000-0000-4000-8000-000000000001", tx);
    EXPECT_TRUE(ksv->dsfSendPutAuth(QStringLiteral("cash_point_closings/") + NeueId(), body).isEmpty());
    EXPECT_TRUE(
        fehlerAntwort().value("message").toString().startsWith("body/transactions/0/head/closing_client_id"))
        << ksv->cProtError.toStdString();
    // The same body, now naming the signing client, is accepted.
    body.replace(QString("\"closing_client_id\": \"%1\"").arg(anderer),
        QString("\"closing_client_id\": \"%1\"").arg(kClient));
    EXPECT_FALSE(ksv->dsfSendPutAuth(QStringLiteral("cash_point_closings/") + NeueId(), body).isEmpty())
        << ksv->cLastError.toStdString();
}

// The list of closings comes in pages of at most 100: limit and offset as the service takes
// them; a limit beyond 100 is refused.
TEST_F(DienstVertrag, TheClosingListIsPaged)
{
    // Three closings with export ids 1, 2 and 3.
    for (int i = 1; i <= 3; ++i)
        ASSERT_FALSE(ksv->dsfSendPutAuth(QStringLiteral("cash_point_closings/") + NeueId(),
                            FakeCloudProcess::beispielAbschluss(kClient, i))
                         .isEmpty())
            << ksv->cLastError.toStdString();
    // Fetches one page; the query string is passed as it stands.
    const auto seite = [&](const QString& q) {
        return QJsonDocument::fromJson(ksv->RetrieveCashPointClosing(QString(), q).toUtf8()).object();
    };
    const QJsonObject erste = seite(QStringLiteral("?client_id=%1&limit=2&offset=0").arg(kClient));
    EXPECT_EQ(erste.value("data").toArray().size(), 2);
    // count is the number of entries on the page (2), not the total of 3.
    EXPECT_EQ(erste.value("count").toInt(), 2);
    const QJsonObject zweite = seite(QStringLiteral("?client_id=%1&limit=2&offset=2").arg(kClient));
    // Offset 2 leaves only the third closing.
    ASSERT_EQ(zweite.value("data").toArray().size(), 1);
    EXPECT_EQ(zweite.value("data").toArray()[0].toObject().value("cash_point_closing_export_id").toInt(), 3);
    // A limit beyond 100 gets no answer text but an error object with status 400.
    EXPECT_TRUE(ksv->RetrieveCashPointClosing(QString(), QStringLiteral("?limit=101")).isEmpty());
    EXPECT_EQ(fehlerAntwort().value("status_code").toInt(), 400);
}

} // namespace
