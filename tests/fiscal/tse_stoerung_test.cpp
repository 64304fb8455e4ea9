// TSE transactions under faults of the service, against the fake over real TLS: lost answers,
// answers with another state, time-outs, a silent service. After each case the fake holds no
// ACTIVE transaction of the till that the next opening does not finish.
#include "fake_cloud_process.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_kassendienst.h"
#include "fiscal/tse_transaktion.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace fiscal;

namespace {

const QString kTss = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

class TseStoerung : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)) };
    vdsys::ScopedClock scopedUhr { uhr };
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService scopedBoxen { boxen };
    xb::Table prot { "tabProt" };
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    std::unique_ptr<Tksv> ksv;
    std::unique_ptr<TseTransaktion> tx;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        const std::vector<xb::TagDef> tags { { "datzeit", "dtos(datum)+zeit", {}, false },
            { "beleg", "str(belegnr,10)", {}, false } };
        xb::Table::createTable(dir.file("PROT_1_20240305_100000.DBF"),
            { { "DATUM", 'D', 8, 0 }, { "ZEIT", 'C', 8, 0 }, { "BELEGNR", 'N', 10, 0 },
                { "PROCTYPE", 'C', 20, 0 }, { "PROCDATA", 'M', 10, 0 }, { "TSETRID", 'C', 50, 0 },
                { "FINSIGZ", 'N', 3, 0 }, { "STZEIT", 'C', 12, 0 }, { "ENDZEIT", 'C', 12, 0 },
                { "SIGALG", 'M', 10, 0 }, { "STATUS", 'M', 10, 0 }, { "SIG", 'M', 10, 0 },
                { "PUBKEY", 'M', 10, 0 }, { "QR", 'M', 10, 0 } },
            tags);
        prot.setDatabaseName(dir.path());
        prot.setTableName("PROT_1_20240305_100000.DBF");
        prot.setTagDefs(tags);
        prot.open();

        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        ksv = std::make_unique<Tksv>(einstellungen());
        ksv->cTSSId = kTss;
        ksv->cClientId = kClient;
        tx = std::make_unique<TseTransaktion>(*ksv);
        tx->SetProtTableAndFields(&prot);
        tx->Protokoll().SetzLogOrdner(dir.file("klog"));
        ASSERT_TRUE(ksv->SendAuth(QStringLiteral("test-api-key"), QStringLiteral("test-api-secret")));
    }
    void TearDown() override { vdsys::resetProgramEnd(); }

    TksvEinstellungen einstellungen() const
    {
        TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        e.nConnectTimeoutMs = 1000;
        e.nPutTimeoutMs = 300;
        e.nDefaultReadTimeoutMs = 300;
        e.nAnmeldungTimeoutMs = 300;
        return e;
    }

    // A receipt of 10.00 in cash at 19 %.
    bool Start(qint64 n) { return tx->StartTrans("RECEIPT", n, false); }
    bool Abschluss(qint64 n)
    {
        tx->UpTransMwst("RECEIPT", 19, 1.6, 10, n);
        tx->UpTransZahl("RECEIPT", "CASH", 10, n);
        return tx->FinishTrans("RECEIPT", n, QString());
    }
    QString feld(qint64 n, const char* name)
    {
        prot.setTag("beleg");
        if (!prot.seek(QString::number(n).rightJustified(10, ' ')))
            return "<keine Zeile>";
        const QString f = QString::fromLatin1(name);
        return prot.fields()[prot.fieldIndex(f)].type == 'M' ? prot.memoText(f) : prot.asString(f).trimmed();
    }
    QStringList offen() const { return fake->offeneTransaktionen(kClient); }
    int puts() const { return fake->anzahlAnfragen("PUT", QStringLiteral("/tx/")); }
    // The body of the last finish the fake received.
    QString letzterAbschluss() const
    {
        QString body;
        for (const QJsonObject& a : fake->anfragen())
            if (a.value("method").toString() == "PUT" && a.value("body").toString().contains("\"FINISHED\""))
                body = a.value("body").toString();
        return body;
    }
    // The process ended and a new one began: a new transaction object over the same client,
    // protocol and record of starts.
    void NeuerProzess()
    {
        tx.reset();
        tx = std::make_unique<TseTransaktion>(*ksv);
        tx->SetProtTableAndFields(&prot);
        tx->Protokoll().SetzLogOrdner(dir.file("klog"));
        tx->Absichten().SetzOrdner(dir.path());
    }
    // A minute later, signed in again.
    void EineMinuteSpaeter()
    {
        uhr.advance(61000);
        ASSERT_TRUE(ksv->SendAuth(QStringLiteral("test-api-key"), QStringLiteral("test-api-secret")))
            << ksv->cLastError.toStdString();
    }
};

TEST_F(TseStoerung, StartWhoseAnswerWasLostGoesOnWithTheTransactionTheServiceHolds)
{
    fake->setzFehler("lost", "/tx/", 1);
    ASSERT_TRUE(Start(1)) << feld(1, "PROCDATA").toStdString();
    EXPECT_EQ(feld(1, "STATUS"), "ACTIVE");
    EXPECT_EQ(tx->nRevCount, 2);
    ASSERT_TRUE(Abschluss(1));
    EXPECT_EQ(feld(1, "STATUS"), "FINISHED");
    EXPECT_EQ(offen(), QStringList());
}

TEST_F(TseStoerung, FinishWhoseAnswerWasLostIsTakenFromTheService)
{
    ASSERT_TRUE(Start(2));
    fake->setzFehler("lost", "/tx/", 1);
    ASSERT_TRUE(Abschluss(2)) << feld(2, "PROCDATA").toStdString();
    EXPECT_EQ(feld(2, "STATUS"), "FINISHED");
    EXPECT_FALSE(feld(2, "SIG").isEmpty());
    EXPECT_TRUE(LeseBelegDaten(prot, 2).lSigniert);
    EXPECT_EQ(offen(), QStringList());
}

TEST_F(TseStoerung, DroppedFinishIsSentOnceMoreAfterTheSignIn)
{
    ASSERT_TRUE(Start(3));
    fake->setzFehler("drop", "/tx/", 1);
    ASSERT_TRUE(Abschluss(3));
    EXPECT_EQ(puts(), 3); // start, the dropped finish, its repetition
    EXPECT_EQ(offen(), QStringList());
}

TEST_F(TseStoerung, StartAnsweredWithAnotherStateFailsAndTheFinishTakesItUp)
{
    fake->setzFehler("badstate", "/tx/", 1);
    EXPECT_FALSE(Start(4));
    EXPECT_EQ(feld(4, "STATUS"), "FEHLER");
    EXPECT_TRUE(feld(4, "PROCDATA").contains("Zustand \"5\" statt \"ACTIVE\""))
        << feld(4, "PROCDATA").toStdString();
    // The service holds it ACTIVE all the same: the finish asks and finishes it.
    ASSERT_TRUE(Abschluss(4)) << feld(4, "PROCDATA").toStdString();
    EXPECT_EQ(feld(4, "STATUS"), "FINISHED");
    EXPECT_EQ(offen(), QStringList());
}

TEST_F(TseStoerung, FinishAnsweredWithAnotherStateIsAFailure)
{
    ASSERT_TRUE(Start(5));
    fake->setzFehler("badstate", "/tx/", 1);
    EXPECT_FALSE(Abschluss(5));
    EXPECT_EQ(feld(5, "STATUS"), "FEHLER");
    EXPECT_TRUE(feld(5, "PROCDATA").contains("Zustand \"5\" statt \"FINISHED\""))
        << feld(5, "PROCDATA").toStdString();
    EXPECT_FALSE(LeseBelegDaten(prot, 5).lSigniert);
    EXPECT_EQ(offen(), QStringList());
    // The next opening learns the signature the service gave.
    EXPECT_EQ(tx->OffeneAbschliessen(100, 0), 1);
    EXPECT_TRUE(LeseBelegDaten(prot, 5).lSigniert);
}

// A start whose answer comes too late: one attempt (a time-out tries no sign-in for a
// minute), the finish is kept, and the next opening sends it.
TEST_F(TseStoerung, StartThatTimedOutIsFinishedAtTheNextOpening)
{
    fake->setzFehler("slow", "/tx/", 1, 1500);
    EXPECT_FALSE(Start(6));
    EXPECT_EQ(puts(), 1);
    EXPECT_TRUE(feld(6, "PROCDATA").contains("Zeitüberschreitung")) << feld(6, "PROCDATA").toStdString();
    EXPECT_TRUE(ksv->cAccessToken.isEmpty());
    EXPECT_FALSE(Abschluss(6));
    EXPECT_EQ(puts(), 1);
    EXPECT_TRUE(feld(6, "PROCDATA").contains(TseTransaktion::kNichtGesendet))
        << feld(6, "PROCDATA").toStdString();
    ASSERT_EQ(offen().size(), 1);

    // The next receipt within the minute tries nothing at the service.
    EXPECT_FALSE(Start(7));
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(feld(7, "STATUS"), "FEHLER");

    EineMinuteSpaeter();
    EXPECT_EQ(tx->OffeneAbschliessen(7, 0), 1);
    EXPECT_EQ(feld(6, "STATUS"), "FINISHED");
    EXPECT_EQ(offen(), QStringList());
    // The kept finish carries the receipt's amounts, collected while the client was signed out.
    const QString body = letzterAbschluss();
    EXPECT_TRUE(body.contains("\"amounts_per_vat_rate\": [{\"vat_rate\": \"NORMAL\",\"amount\": \"10.00\"}]"))
        << body.toStdString();
    EXPECT_TRUE(
        body.contains("\"amounts_per_payment_type\": [{\"payment_type\": \"CASH\",\"amount\": \"10.00\"}]"))
        << body.toStdString();
}

TEST_F(TseStoerung, FinishThatTimedOutIsRecordedAtTheNextOpening)
{
    ASSERT_TRUE(Start(8));
    fake->setzFehler("slow", "/tx/", 1, 1500);
    EXPECT_FALSE(Abschluss(8));
    EXPECT_EQ(puts(), 2);
    EXPECT_EQ(feld(8, "STATUS"), "FEHLER");
    EineMinuteSpaeter();
    EXPECT_EQ(tx->OffeneAbschliessen(100, 0), 1);
    EXPECT_TRUE(LeseBelegDaten(prot, 8).lSigniert);
    EXPECT_EQ(offen(), QStringList());
}

// Signed out by a time-out after the start: the finish is kept and sent at the next opening;
// the receipt being entered (from nAbNr on) and a posting under way are left to themselves.
TEST_F(TseStoerung, FinishKeptWhileSignedOutIsSentAtTheNextOpening)
{
    ASSERT_TRUE(Start(9));
    ASSERT_TRUE(Start(10)); // the receipt being entered when the till is opened again
    fake->setzFehler("slow", "/tss/T9", 1, 1500);
    EXPECT_TRUE(ksv->SendGet("tss/T9").isEmpty()); // a time-out signs the client out for a minute
    EXPECT_FALSE(ksv->SendAuth(QStringLiteral("test-api-key"), QStringLiteral("test-api-secret")));
    const int vorher = puts();
    tx->cTransTSSId = feld(9, "TSETRID");
    tx->nRevCount = 2;
    EXPECT_FALSE(Abschluss(9));
    EXPECT_EQ(puts(), vorher);
    EXPECT_TRUE(feld(9, "PROCDATA").contains("\"state\": \"FINISHED\"")) << feld(9, "PROCDATA").toStdString();
    EineMinuteSpaeter();
    EXPECT_EQ(tx->OffeneAbschliessen(10, 0), 1);
    EXPECT_EQ(feld(9, "STATUS"), "FINISHED");
    EXPECT_EQ(offen(), QStringList { feld(10, "TSETRID") });
}

// The till ended after a start that got no answer; opened again, it takes the transaction up
// from the protocol: the service is asked and the receipt goes on with it.
TEST_F(TseStoerung, StartWithoutAnswerTakenUpAfterACrashGoesOnWithTheServicesTransaction)
{
    fake->setzFehler("slow", "/tx/", 1, 1500);
    EXPECT_FALSE(Start(16));
    const QString id = tx->cTransTSSId;
    ASSERT_EQ(offen(), QStringList { id });
    tx->cTransTSSId.clear();
    tx->nRevCount = 0;
    EineMinuteSpaeter();
    TseKassenDienst dienst(*tx);
    ASSERT_TRUE(dienst.TransaktionAufnehmen(16));
    EXPECT_EQ(tx->cTransTSSId, id);
    EXPECT_EQ(tx->nRevCount, 2);
    EXPECT_EQ(feld(16, "STATUS"), "ACTIVE");
    ASSERT_TRUE(Abschluss(16));
    EXPECT_EQ(offen(), QStringList());
}

// After a time-out nothing goes to the API for a minute, a request with the token held neither.
TEST_F(TseStoerung, NoRequestWithinAMinuteOfATimeOut)
{
    fake->setzFehler("slow", "/tss/T8", 1, 1500);
    EXPECT_TRUE(ksv->SendGet("tss/T8").isEmpty());
    EXPECT_TRUE(ksv->lLastTimeout);
    EXPECT_FALSE(ksv->cAccessToken.isEmpty());
    const int vorher = fake->anfragen().size();
    uhr.advance(59000);
    EXPECT_TRUE(ksv->SendGet("tss/T8").isEmpty());
    EXPECT_TRUE(ksv->cLastError.contains("nächster Versuch ab 10:12:12 Uhr"))
        << ksv->cLastError.toStdString();
    EXPECT_EQ(fake->anfragen().size(), vorher);
    uhr.advance(2000);
    EXPECT_FALSE(ksv->SendGet("tss/T8").isEmpty()) << ksv->cLastError.toStdString();
    EXPECT_EQ(fake->anfragen().size(), vorher + 1);
}

// A service that accepts and never answers, not even the TLS handshake, with a token held.
TEST_F(TseStoerung, SilentServiceIsTriedOnceAMinute)
{
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> verbindungen;
    auto zaehle = [&] {
        while (stumm.waitForNewConnection(0) && stumm.hasPendingConnections())
            verbindungen << stumm.nextPendingConnection();
        return verbindungen.size();
    };
    TksvEinstellungen e = einstellungen();
    e.cBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v2/").arg(stumm.serverPort());
    e.nConnectTimeoutMs = 300;
    ksv->setzEinstellungen(e);

    for (qint64 n = 11; n <= 14; ++n) {
        uhr.advance(5000);
        EXPECT_FALSE(Start(n));
        EXPECT_EQ(feld(n, "STATUS"), "FEHLER");
        EXPECT_FALSE(Abschluss(n));
        EXPECT_EQ(zaehle(), 1) << "receipt " << n;
    }
    EXPECT_TRUE(feld(11, "PROCDATA").contains("Zeitüberschreitung beim Verbindungsaufbau"))
        << feld(11, "PROCDATA").toStdString();
    // Nothing reached the service: no finish is kept for these receipts.
    EXPECT_FALSE(feld(11, "PROCDATA").contains("\"state\": \"FINISHED\""));
    uhr.advance(61000);
    EXPECT_FALSE(Start(15));
    EXPECT_EQ(zaehle(), 2);
    qDeleteAll(verbindungen);
}

// The till ended after a start's request and before its protocol row: the record of starts
// names the transaction, and the next opening cancels it, or, for the receipt under way,
// writes it into the protocol so that the receipt goes on with it.
TEST_F(TseStoerung, StartWithoutProtocolRowIsSettledAtTheNextOpening)
{
    struct Fall {
        const char* name;
        qint64 nAusser; // the receipt under way at the opening
        bool storniert;
    };
    const Fall faelle[] = {
        { "Beleg gebucht", 0, true },
        { "Beleg unterwegs", 20, false },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fake->leereAnfragen();
        NeuerProzess();
        prot.setTag("beleg");
        if (prot.seek(QStringLiteral("20").rightJustified(10, ' ')))
            prot.deleteRecord();
        tx->SetProtTableAndFields(nullptr); // the row is never written: the till ends first
        ASSERT_TRUE(Start(20));
        const QString id = tx->cTransTSSId;
        ASSERT_EQ(tx->Absichten().Liste().size(), 1);
        EXPECT_EQ(tx->Absichten().Liste().first().cTx, id);
        EXPECT_EQ(tx->Absichten().Liste().first().nBelNr, 20);
        ASSERT_EQ(offen(), QStringList { id });

        NeuerProzess();
        EXPECT_EQ(tx->OffeneStartsAufloesen(21, f.nAusser), f.storniert ? 1 : 0);
        if (f.storniert) {
            EXPECT_EQ(offen(), QStringList());
            EXPECT_TRUE(tx->Absichten().Liste().isEmpty());
            EXPECT_EQ(feld(20, "STATUS"), "<keine Zeile>");
            bool gefunden = false;
            for (const QJsonObject& t : fake->transaktionen())
                if (t.value("tx").toString() == id) {
                    gefunden = true;
                    EXPECT_EQ(t.value("state").toString(), "CANCELLED");
                }
            EXPECT_TRUE(gefunden);
            // The service's list of the TSS's transactions by state says the same.
            const auto liste = [&](const char* zustand) {
                QStringList ids;
                const QString a = ksv->SendGet("tss/" + kTss + "/tx?states%5B%5D=" + zustand + "&limit=100");
                for (const QJsonValue& v :
                    QJsonDocument::fromJson(a.toUtf8()).object().value("data").toArray())
                    ids << v.toObject().value("_id").toString();
                return ids;
            };
            EXPECT_FALSE(liste("ACTIVE").contains(id));
            EXPECT_TRUE(liste("CANCELLED").contains(id));
        } else {
            EXPECT_EQ(feld(20, "STATUS"), "ACTIVE");
            EXPECT_EQ(feld(20, "TSETRID"), id);
            TseKassenDienst dienst(*tx);
            ASSERT_TRUE(dienst.TransaktionAufnehmen(20));
            ASSERT_TRUE(Abschluss(20)) << feld(20, "PROCDATA").toStdString();
            EXPECT_EQ(feld(20, "STATUS"), "FINISHED");
            EXPECT_EQ(offen(), QStringList());
            EXPECT_TRUE(tx->Absichten().Liste().isEmpty());
        }
    }
}

// A start the service refused (or that never went out) leaves no entry; a finished one neither.
TEST_F(TseStoerung, RecordOfStartsKeepsOnlyWhatTheServiceMayHoldOpen)
{
    NeuerProzess();
    fake->setzFehler("500", "/tx/", 2);
    EXPECT_FALSE(Start(22));
    EXPECT_TRUE(tx->Absichten().Liste().isEmpty());
    ASSERT_TRUE(Start(23));
    EXPECT_EQ(tx->Absichten().Liste().size(), 1);
    ASSERT_TRUE(Abschluss(23));
    EXPECT_TRUE(tx->Absichten().Liste().isEmpty());
    // A start without an answer stays: the service may hold it.
    fake->setzFehler("slow", "/tx/", 1, 1500);
    EXPECT_FALSE(Start(24));
    EXPECT_EQ(tx->Absichten().Liste().size(), 1);
}

// A finish writes no record of starts of its own: the finished entry stays in the file until
// the next write, and an opening drops it without asking the service, since its protocol row
// says FINISHED. The next start's write leaves it out.
TEST_F(TseStoerung, AFinishedEntryLeavesTheRecordOfStartsWithItsNextWrite)
{
    NeuerProzess();
    ASSERT_TRUE(Start(23));
    const QString id = tx->cTransTSSId;
    ASSERT_TRUE(Abschluss(23));
    EXPECT_TRUE(tx->Absichten().Liste().isEmpty());
    // The next program reads the file: the entry is still there; its opening drops it unasked.
    NeuerProzess();
    ASSERT_EQ(tx->Absichten().Liste().size(), 1);
    EXPECT_EQ(tx->Absichten().Liste().first().cTx, id);
    fake->leereAnfragen();
    EXPECT_EQ(tx->OffeneStartsAufloesen(24, 0), 0);
    EXPECT_EQ(fake->anzahlAnfragen("GET", id), 0);
    NeuerProzess();
    EXPECT_TRUE(tx->Absichten().Liste().isEmpty());
    EXPECT_EQ(feld(23, "STATUS"), "FINISHED");
    // Finished again and not looked at: the next start's write leaves it out.
    ASSERT_TRUE(Start(25));
    ASSERT_TRUE(Abschluss(25));
    ASSERT_TRUE(Start(26));
    NeuerProzess();
    ASSERT_EQ(tx->Absichten().Liste().size(), 1);
    EXPECT_EQ(tx->Absichten().Liste().first().nBelNr, 26);
}

// A 429 or 503 with Retry-After: nothing goes to the service until then, without a wait at the
// till (each step fails at once and is recorded), and no sign-in follows the refusal.
TEST_F(TseStoerung, RetryAfterIsWaitedForWithoutHoldingUpTheTill)
{
    struct Fall {
        const char* name;
        const char* art;
        const char* pfad;
    };
    const Fall faelle[] = {
        { "429 beim Start", "429", "/tx/" },
        { "503 bei der Anmeldung", "503", "auth" },
    };
    qint64 n = 40;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr.advance(120000);
        ASSERT_TRUE(ksv->SendAuth(QStringLiteral("test-api-key"), QStringLiteral("test-api-secret")));
        fake->leereAnfragen();
        fake->setzFehler(f.art, f.pfad, 1, 30); // Retry-After: 30
        if (QByteArray(f.art) == "503")
            EXPECT_FALSE(ksv->SendAuth(QStringLiteral("test-api-key"), QStringLiteral("test-api-secret")));
        else
            EXPECT_FALSE(Start(++n));
        const int vorher = fake->anfragen().size();
        EXPECT_LE(vorher, 1) << fake->protokollRoh().toStdString(); // no sign-in after the refusal
        uhr.advance(29000);
        EXPECT_FALSE(Start(++n));
        EXPECT_EQ(feld(n, "STATUS"), "FEHLER");
        if (QByteArray(f.art) == "429") { // (signed out by the 503, the sign-in check fails first)
            EXPECT_TRUE(feld(n, "PROCDATA").contains("ausgelastet")) << feld(n, "PROCDATA").toStdString();
        }
        EXPECT_EQ(fake->anfragen().size(), vorher); // nothing went out, no sign-in either
        uhr.advance(2000);
        EXPECT_TRUE(Start(++n)) << feld(n, "PROCDATA").toStdString();
        EXPECT_TRUE(Abschluss(n));
    }
}

} // namespace
