// TSE transactions against a small HTTPS service on loopback: start and finish with the
// amounts, the protocol row and log line of each step, and failures that let selling go on.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_zustand.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_kassendienst.h"
#include "fiscal/tse_protokoll.h"
#include "fiscal/tse_transaktion.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/kas_dienste.h"
#include "till/kas_umfeld.h"
#include "xbase/table.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <gtest/gtest.h>

using namespace fiscal;

namespace {

// The TSS and client the client is configured with; the log file's folder is named after kClient,
// as log() shows.
const QString kTss = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

// A signing API that answers sign-in and transaction PUTs; it runs on a thread of its own,
// since the client blocks the test's thread while it waits.
class Dienst : public QThread {
public:
    explicit Dienst(const QString& ordner)
    {
        cert = ordner + "/c.pem";
        key = ordner + "/k.pem";
        QProcess::execute("/usr/bin/openssl",
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-addext",
                "basicConstraints=critical,CA:TRUE" });
    }
    // quit() ends the event loop that run() entered with exec(); only then can wait() return,
    // since the thread does not end while that loop runs.
    ~Dienst() override
    {
        quit();
        wait();
    }
    // Returns once run() has bound its port, so the caller can read a port that is already
    // listening.
    void starte()
    {
        start();
        // Pairs with storeRelease in run(): a port other than zero is seen only after the server
        // listens.
        while (port.loadAcquire() == 0)
            QThread::yieldCurrentThread();
    }
    // Next answers to transaction PUTs: status codes to give instead of a success.
    void fehler(QList<int> s)
    {
        // The list is shared with the service's thread, which takes one code off its front for
        // each request that is not a sign-in, GETs included. Once it is empty, every such request
        // gets 200 again.
        QMutexLocker l(&m);
        status = s;
    }
    // Bodies of every request that is not a sign-in, in the order received; a GET adds an empty
    // body.
    QStringList bodies()
    {
        QMutexLocker l(&m);
        return bodies_;
    }
    // The bodies of the sign-ins, in order.
    QStringList anmeldungen()
    {
        QMutexLocker l(&m);
        return anmeldungen_;
    }
    // Zero until run() has listened; then the port the operating system chose.
    QAtomicInt port { 0 };
    QString cert, key;

protected:
    // Everything here lives on the service's thread: the server, its sockets and the buffers are
    // created and used only in this thread's event loop, which keeps the captured locals alive
    // until exec() returns.
    void run() override
    {
        QSslServer server;
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        QFile cf(cert), kf(key);
        cf.open(QIODevice::ReadOnly);
        kf.open(QIODevice::ReadOnly);
        c.setLocalCertificate(QSslCertificate(cf.readAll()));
        c.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa));
        // The service asks nothing of the client's side of the handshake; only the client checks
        // the service's certificate.
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(c);
        // Bytes received so far on each connection, since one request may arrive in several reads.
        QHash<QSslSocket*, QByteArray> puffer;
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
            auto* s = static_cast<QSslSocket*>(server.nextPendingConnection());
            QObject::connect(s, &QSslSocket::readyRead, [&, s] {
                puffer[s] += s->readAll();
                const QByteArray& b = puffer[s];
                // Waits for the end of the head; without it no length is known yet.
                const int kopf = b.indexOf("\r\n\r\n");
                if (kopf < 0)
                    return;
                // "content-length:" has 15 characters, so mid(15) leaves the number:
                // "Content-Length: 42" gives " 42" and so 42. A head without the field gives 0, a
                // request without body.
                int laenge = 0;
                for (const QByteArray& z : b.left(kopf).split('\n'))
                    if (z.toLower().startsWith("content-length:"))
                        laenge = z.mid(15).trimmed().toInt();
                // The whole request is head, the four bytes of the blank line and the body: a head
                // ending at 100 with 42 bytes of body needs 146 bytes.
                if (b.size() < kopf + 4 + laenge)
                    return;
                antworte(s, b.left(kopf), b.mid(kopf + 4, laenge));
                // One request per connection, since each answer closes it; the buffer is dropped
                // with it.
                puffer.remove(s);
            });
        });
        // Port 0 lets the operating system choose a free port on loopback.
        server.listen(QHostAddress::LocalHost, 0);
        port.storeRelease(server.serverPort());
        exec();
    }

private:
    // Builds one canned answer from the request line and body and closes the connection after it.
    void antworte(QSslSocket* s, const QByteArray& kopf, const QByteArray& body)
    {
        int code = 200;
        QByteArray antwort;
        // The request line, such as "PUT /api/v2/.../tx/..." up to its first line break, is all
        // that tells a sign-in from a transaction request.
        const QByteArray zeile = kopf.left(kopf.indexOf("\r\n"));
        if (zeile.contains("/auth")) {
            QMutexLocker l(&m);
            anmeldungen_ << QString::fromUtf8(body);
            // A sign-in always succeeds here; the failure codes in status apply only to the other
            // requests.
            antwort = R"({"access_token": "tok"})";
        } else {
            QMutexLocker l(&m);
            bodies_ << QString::fromUtf8(body);
            // A scripted code is used up even when it is 200 or when the request is a GET.
            if (!status.isEmpty())
                code = status.takeFirst();
            const QJsonObject o = QJsonDocument::fromJson(body).object();
            // A finish gets end time, QR data and the finish's signature; any other body, an empty
            // GET included, is answered as ACTIVE with the start's signature, so the distinct
            // signature values show which answer a row took.
            const bool fertig = o.value("state").toString() == "FINISHED";
            antwort = fertig
                ? R"({"state": "FINISHED","time_start": 1700000000,"time_end": 1700000005,)"
                  R"("qr_code_data": "V0;kasse;Kassenbeleg-V1","signature": {"algorithm": "ecdsa",)"
                  R"("value": "SIG-ENDE","public_key": "PK"}})"
                : R"({"state": "ACTIVE","time_start": 1700000000,"signature": {"algorithm": "ecdsa",)"
                  R"("value": "SIG-START","public_key": "PK"}})";
        }
        // A failure keeps the scripted code and replaces the whole body with an error object.
        if (code != 200)
            antwort = R"({"error": "x"})";
        // Content-Length is the answer's size in bytes; with Connection: close the client expects
        // no further answer on this socket.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(code) + (code == 200 ? " OK" : " Fehler")
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(antwort.size())
            + "\r\nConnection: close\r\n\r\n" + antwort;
        s->write(out);
        s->disconnectFromHost();
    }
    // Guards status, bodies_ and anmeldungen_, which the test's thread reads while the service's
    // thread writes them.
    QMutex m;
    QList<int> status;
    QStringList bodies_;
    QStringList anmeldungen_;
};

// Each test gets a protocol table in a fresh folder, a fixed clock and scripted message boxes;
// verbinde() then adds the client and, if asked, the service.
class Transaktion : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    // The protocol's rows, log lines and log file name take their date and time from this clock,
    // as the log line checked in the first test shows.
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)) };
    vdsys::ScopedClock scopedUhr { uhr };
    // Records every box the code shows; a test expects a box before it is shown, as
    // expectWarning() does below.
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService scopedBoxen { boxen };
    xb::Table prot { "tabProt" };
    std::unique_ptr<Dienst> dienst;
    std::unique_ptr<Tksv> ksv;
    std::unique_ptr<TseTransaktion> tx;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        // The "beleg" tag indexes the receipt number as ten right-justified characters, which is
        // why feld() seeks with rightJustified(10, ' ').
        const std::vector<xb::TagDef> tags { { "datzeit", "dtos(datum)+zeit", {}, false },
            { "beleg", "str(belegnr,10)", {}, false } };
        const QString datei = dir.file("PROT_1_20240305_100000.DBF");
        // The file name carries the till's number and time; the table must exist before prot can
        // open it.
        xb::Table::createTable(datei,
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
    }
    void TearDown() override { vdsys::resetProgramEnd(); }

    // A client at the local service (or at a port where nobody listens), signed in.
    void verbinde(bool mitDienst)
    {
        TksvEinstellungen e;
        // With no service nobody listens on this port, so every request fails at connecting.
        quint16 port = 9;
        if (mitDienst) {
            dienst = std::make_unique<Dienst>(dir.path());
            dienst->starte();
            port = quint16(dienst->port.loadAcquire());
            // The client trusts only the service's own certificate, made in the Dienst
            // constructor.
            e.cCaFile = dienst->cert;
        }
        e.cBaseUrl = QString("https://127.0.0.1:%1/api/v2/").arg(port);
        e.cDsfUrl = QString("https://127.0.0.1:%1/dsfinvk/api/v1/").arg(port);
        e.nConnectTimeoutMs = 2000;
        e.nPutTimeoutMs = 2000;
        e.nDefaultReadTimeoutMs = 2000;
        ksv = std::make_unique<Tksv>(e);
        ksv->cTSSId = kTss;
        ksv->cClientId = kClient;
        // These credentials match the ones signed in with below; the tests check that the secret
        // never reaches the log.
        ksv->cAktKey = "key";
        ksv->cAktSecret = "geheim-0815";
        tx = std::make_unique<TseTransaktion>(*ksv);
        tx->SetProtTableAndFields(&prot);
        tx->Protokoll().SetzLogOrdner(dir.file("klog"));
        if (mitDienst) {
            // Only a client with a service signs in; the failure cases without one set their token
            // themselves.
            ASSERT_TRUE(ksv->SendAuth("key", "geheim-0815"));
        }
    }
    QString log() const
    {
        // The log lies under the client id, then year and month, with the clock's day in the file
        // name; an absent file reads as an empty string.
        QFile f(dir.file("klog/" + kClient + "/2024/03/protlog_20240305.log"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    TseBelegDaten beleg(qint64 n) { return LeseBelegDaten(prot, n); }
    QString feld(qint64 n, const char* name)
    {
        prot.setTag("beleg");
        // 4711 is sought as "      4711"; a receipt without a row gives "<keine Zeile>" instead of
        // a field.
        if (!prot.seek(QString::number(n).rightJustified(10, ' ')))
            return "<keine Zeile>";
        const QString f = QString::fromLatin1(name);
        // Memo fields are read as their text, other fields as trimmed strings.
        return prot.fields()[prot.fieldIndex(f)].type == 'M' ? prot.memoText(f) : prot.asString(f).trimmed();
    }
};

TEST_F(Transaktion, BelegMitZweiSaetzenUndBarzahlung)
{
    verbinde(true);
    ASSERT_TRUE(tx->StartTrans("RECEIPT", 4711, false));
    // A successful start leaves revision 2; the finish raises it to 3.
    EXPECT_EQ(tx->nRevCount, 2);
    EXPECT_EQ(feld(4711, "STATUS"), "ACTIVE");
    EXPECT_TRUE(tx->UpTransMwst("RECEIPT", 19, 1.12, 7.00, 4711));
    EXPECT_TRUE(tx->UpTransMwst("RECEIPT", 7, 0.2, 3.00, 4711));
    EXPECT_TRUE(tx->UpTransZahl("RECEIPT", "CASH", 20.00, 4711));
    // Payments of one type are summed: 20.00 and -10.00 in cash go out as one CASH amount of
    // 10.00.
    EXPECT_TRUE(tx->UpTransZahl("RECEIPT", "CASH", -10.00, 4711));
    ASSERT_TRUE(tx->FinishTrans("RECEIPT", 4711, QString()));
    EXPECT_EQ(tx->nRevCount, 3);

    const QStringList b = dienst->bodies();
    // One PUT for the start and one for the finish; the sign-in is counted in anmeldungen(), not
    // here.
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b[0], "{\"state\": \"ACTIVE\",\"client_id\": \"" + kClient + "\"}");
    EXPECT_EQ(b[1],
        "{\"type\": \"string\",\"state\": \"FINISHED\",\"client_id\": \"" + kClient
            + "\",\"schema\": {\"standard_v1\": {\"receipt\": {\"receipt_type\": \"RECEIPT\","
              "\"amounts_per_vat_rate\": [{\"vat_rate\": \"NORMAL\",\"amount\": \"7.00\"},"
              "{\"vat_rate\": \"REDUCED_1\",\"amount\": \"3.00\"}],\"amounts_per_payment_type\": "
              "[{\"payment_type\": \"CASH\",\"amount\": \"10.00\"}]}}},\"metadata\": {\"BON_ID\": "
              "\"4711\"}}");

    // One row for the receipt; the printed signature is the finish's.
    const TseBelegDaten d = beleg(4711);
    EXPECT_TRUE(d.lSigniert);
    EXPECT_EQ(d.cSig, "SIG-ENDE");
    EXPECT_EQ(d.cQr, "V0;kasse;Kassenbeleg-V1");
    EXPECT_EQ(d.nRevision, 3);
    EXPECT_EQ(d.cTransId, tx->cTransTSSId);
    EXPECT_EQ(feld(4711, "PROCTYPE"), "FINISHED");
    EXPECT_EQ(feld(4711, "ENDZEIT"), "1700000005");

    // One log line for the start and one for the finish, each ended by CR LF.
    const QStringList zeilen = log().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(zeilen.size(), 2);
    // Semicolons in the QR data are written as "<semikolon>", since the semicolon separates the
    // log's fields.
    EXPECT_EQ(zeilen[1],
        "05.03.2024;10:11:12;4711;FINISHED;FINISHED;;" + tx->cTransTSSId
            + ";3;V0<semikolon>kasse<semikolon>Kassenbeleg-V1;1700000000;1700000005;ecdsa;"
              "SIG-ENDE;PK");
    EXPECT_FALSE(log().contains("geheim-0815"));
}

TEST_F(Transaktion, StornoGehtAlsReceiptUndOtherWartetEineSekunde)
{
    verbinde(true);
    ASSERT_TRUE(tx->StartTrans("ANNULATION", 12, false));
    tx->UpTransMwst("ANNULATION", 19, 0, -5, 12);
    tx->UpTransZahl("ANNULATION", "CASH", -5, 12);
    ASSERT_TRUE(tx->FinishTrans("ANNULATION", 12, QString()));
    EXPECT_TRUE(dienst->bodies().last().contains("\"receipt_type\": \"RECEIPT\""));
    // A cancellation is sent as a receipt with no wait on the clock, unlike OTHER below.
    EXPECT_TRUE(uhr.waits().isEmpty());

    ASSERT_TRUE(tx->StartTrans("OTHER", 13, false));
    tx->UpTransMwst("OTHER", 0, 0, -20, 13);
    tx->UpTransZahl("OTHER", "CASH", -20, 13);
    ASSERT_TRUE(tx->FinishTrans("OTHER", 13, "\"Art\": \"Barausgabe\""));
    // The clock records waits rather than sleeping, so the wait of at least a second before OTHER
    // is seen without slowing the test.
    EXPECT_GE(uhr.totalWaited(), 1000);
    // Extra metadata given to the finish follow BON_ID within the same object.
    EXPECT_TRUE(
        dienst->bodies().last().contains("\"metadata\": {\"BON_ID\": \"13\",\"Art\": \"Barausgabe\"}"));
}

// Each failure leaves a FEHLER row with its error history and no signature; the sale goes on.
struct FehlerFall {
    const char* name;
    bool mitDienst;
    // One code for each attempt at the start: two, so that a second attempt fails as well.
    QList<int> status; // answers of the service to the transaction PUTs
};

// Prints only the case's name when gtest shows a parameter.
void PrintTo(const FehlerFall& c, std::ostream* os)
{
    *os << c.name;
}

class TransaktionsFehler : public Transaktion, public ::testing::WithParamInterface<FehlerFall> { };

TEST_P(TransaktionsFehler, ZeileFehlerUndVerkaufGehtWeiter)
{
    verbinde(GetParam().mitDienst);
    // Without a service an old token is set, so that the start is sent and fails at connecting
    // rather than for lack of a sign-in.
    if (!GetParam().mitDienst)
        ksv->cAccessToken = "alt";
    else
        dienst->fehler(GetParam().status);
    EXPECT_FALSE(tx->StartTrans("RECEIPT", 21, false));
    // A failed start leaves the revision at 1.
    EXPECT_EQ(tx->nRevCount, 1);
    EXPECT_EQ(feld(21, "STATUS"), "FEHLER");
    EXPECT_FALSE(feld(21, "PROCDATA").isEmpty());
    // No finish without a started transaction: nothing sent, nothing written.
    const QString vorher = log();
    // Compared with the log before, so the finish is shown to add no line of its own.
    EXPECT_FALSE(tx->FinishTrans("RECEIPT", 21, QString()));
    EXPECT_EQ(log(), vorher);
    const TseBelegDaten d = beleg(21);
    EXPECT_FALSE(d.lSigniert);
    // The FEHLER line checked here was written by the failed start.
    EXPECT_TRUE(log().contains(";21;FEHLER;FEHLER;"));
    EXPECT_TRUE(log().contains("KEIN QR FEHLER"));
    // A failure neither ends the program nor shows a box: the sale can go on.
    EXPECT_FALSE(vdsys::programEndRequested());
    EXPECT_TRUE(boxen.shown().isEmpty());

    // The next receipt gets a transaction of its own.
    const QString alteId = tx->cTransTSSId;
    tx->StartTrans("RECEIPT", 22, false);
    EXPECT_NE(tx->cTransTSSId, alteId);
}

// The third argument names each case after its name field, so the names must be letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Faelle, TransaktionsFehler,
    ::testing::Values(FehlerFall { "KeineVerbindung", false, {} },
        FehlerFall { "ZweimalNichtAngemeldet", true, { 401, 401 } },
        FehlerFall { "ServerFehler", true, { 500, 500 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Two failed sign-ins must give two rows, so a repeated failure is not merged into one.
TEST_F(Transaktion, AnmeldefehlerSchreibtJedesMalEineZeileFuerNull)
{
    verbinde(false);
    EXPECT_FALSE(ksv->SendAuth("key", "geheim-0815"));
    EXPECT_FALSE(ksv->SendAuth("key", "geheim-0815"));
    int zeilen = 0;
    // Counts every row with receipt number 0 and status FEHLER by walking the whole table.
    for (prot.first(); !prot.eof(); prot.next())
        zeilen += prot.asNumber("BELEGNR") == 0 && prot.memoText("STATUS") == "FEHLER";
    EXPECT_EQ(zeilen, 2);
    EXPECT_FALSE(log().contains("geheim-0815"));
}

TEST_F(Transaktion, FehlerHinterDemStartHaengtAnDieGeschichteAn)
{
    verbinde(true);
    ASSERT_TRUE(tx->StartTrans("RECEIPT", 31, false));
    tx->UpTransMwst("RECEIPT", 19, 0, 5, 31);
    tx->UpTransZahl("RECEIPT", "NON_CASH", 5, 31);
    // Set only after the start, so the start succeeds and the finish's attempts fail.
    dienst->fehler({ 500, 500 });
    EXPECT_FALSE(tx->FinishTrans("RECEIPT", 31, QString()));
    EXPECT_EQ(feld(31, "STATUS"), "FEHLER");
    // The failed finish's request is added to the row's history after the start's.
    EXPECT_TRUE(feld(31, "PROCDATA").contains("\"state\": \"FINISHED\""));
    EXPECT_EQ(feld(31, "QR"), "");
    EXPECT_FALSE(beleg(31).lSigniert);
}

// Payments of 4.99 against 5.00 of turnover do not match.
TEST_F(Transaktion, SummenUngleichMeldetUndBeendetNachDemAbschluss)
{
    verbinde(true);
    ASSERT_TRUE(tx->StartTrans("RECEIPT", 41, false));
    tx->UpTransMwst("RECEIPT", 19, 0, 5, 41);
    tx->UpTransZahl("RECEIPT", "CASH", 4.99, 41);
    EXPECT_FALSE(tx->CheckTransSum("RECEIPT", 41));
    // The warning is expected before it is shown; the finish still succeeds and signs the receipt,
    // and only then is the program asked to end.
    boxen.expectWarning();
    EXPECT_TRUE(tx->FinishTrans("RECEIPT", 41, QString()));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "FinishTrans");
    EXPECT_TRUE(vdsys::programEndRequested());
}

TEST(Protokollzeile, FehlerzeileOhneZeilenumbruchUndSemikolon)
{
    ProtSchritt s;
    s.nBelNr = 7;
    s.cTransTSSId = "t";
    s.nRevCount = 1;
    // The line break and semicolon in the error and the semicolon in the request must not split
    // the log line.
    s.cProtError = "Zeile1\r\nZeile2; mehr";
    s.cReq = "{\"a\": \"b;c\"}";
    const QDateTime jetzt(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QString sek = QString::number(LokaleSekunden(jetzt));
    // A line break becomes a space and a semicolon a comma; error and request are joined by " | ",
    // and start and end time are both the local seconds of the given time.
    EXPECT_EQ(FehlerZeile(jetzt, s),
        "02.01.2024;03:04:05;7;FEHLER;FEHLER;Zeile1 Zeile2, mehr | {\"a\": \"b,c\"};t;1;"
        "KEIN QR FEHLER;"
            + sek + ";" + sek + ";;;\r\n");
    // Midnight local time one day after the epoch gives 86400: the seconds count the local clock's
    // reading, whatever the time zone.
    EXPECT_EQ(LokaleSekunden(QDateTime(QDate(1970, 1, 2), QTime(0, 0))), 86400);
}

// Metadata the service would refuse (more than 20 members, a name over 40 characters, a value
// over 500) are brought within its limits; what keeps them goes out unchanged.
TEST(Metadaten, WithinTheServicesLimits)
{
    // Values of 600 and 500 characters and a name of 41, each just past or at a limit.
    const QString lang600 = QString(600, QLatin1Char('x'));
    const QString lang500 = QString(500, QLatin1Char('x'));
    const QString name41 = QString(41, QLatin1Char('n'));
    QString viele = QStringLiteral("\"BON_ID\": \"7\"");
    QString vieleSoll = viele;
    // viele has BON_ID and 24 more members, 25 in all; vieleSoll keeps BON_ID and the first 19, 20
    // in all.
    for (int i = 1; i <= 24; ++i) {
        viele += QStringLiteral(",\"k%1\": \"v\"").arg(i, 2, 10, QLatin1Char('0'));
        if (i <= 19)
            vieleSoll += QStringLiteral(",\"k%1\": \"v\"").arg(i, 2, 10, QLatin1Char('0'));
    }
    // A four-byte character just at the cut stays whole or goes whole.
    const QString emoji
        = QString(499, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("z");
    // 499 'y' and a four-byte character take 501 UTF-16 units, so a cut at 500 would split the
    // character; it is dropped whole, leaving the 499 'y'.
    struct Fall {
        const char* name;
        QString ein, soll;
    } faelle[] = {
        { "im Rahmen: unverändert", "\"BON_ID\": \"13\",\"Art\": \"Barausgabe\"",
            "\"BON_ID\": \"13\",\"Art\": \"Barausgabe\"" },
        { "Wert über 500 Zeichen",
            "\"BON_ID\": \"13\",\"Art\": \"Barausgabe\",\"Ausgabegrund\": \"" + lang600 + "\"",
            "\"BON_ID\": \"13\",\"Art\": \"Barausgabe\",\"Ausgabegrund\": \"" + lang500 + "\"" },
        { "Name über 40 Zeichen", "\"BON_ID\": \"1\",\"" + name41 + "\": \"a\"",
            "\"BON_ID\": \"1\",\"" + name41.left(40) + "\": \"a\"" },
        { "mehr als 20 Angaben", viele, vieleSoll },
        { "Wert ohne Text", "\"BON_ID\": \"1\",\"n\": 5", "\"BON_ID\": \"1\",\"n\": \"5\"" },
        { "Zeichen an der Grenze", "\"BON_ID\": \"1\",\"g\": \"" + emoji + "\"",
            "\"BON_ID\": \"1\",\"g\": \"" + QString(499, QLatin1Char('y')) + "\"" },
        { "kein JSON: unverändert", "\"BON_ID\": ", "\"BON_ID\": " },
    };
    // The numeric value 5 comes back as the text "5"; input that is not valid JSON comes back
    // unchanged.
    for (const Fall& f : faelle)
        EXPECT_EQ(MetadatenImRahmen(f.ein), f.soll) << f.name;
}

// A payout reason of 600 characters: its finish goes out with the reason cut to 500.
TEST_F(Transaktion, APayoutReasonBeyondTheLimitIsCutInTheFinish)
{
    verbinde(true);
    ASSERT_TRUE(tx->StartTrans("OTHER", 14, false));
    tx->UpTransMwst("OTHER", 0, 0, -3, 14);
    tx->UpTransZahl("OTHER", "CASH", -3, 14);
    const QString grund = QString(600, QLatin1Char('g'));
    ASSERT_TRUE(tx->FinishTrans("OTHER", 14, "\"Art\": \"Barausgabe\",\"Ausgabegrund\": \"" + grund + "\""));
    const QJsonObject meta
        = QJsonDocument::fromJson(dienst->bodies().last().toUtf8()).object().value("metadata").toObject();
    // The reason is cut to its first 500 characters; BON_ID stays in front.
    EXPECT_EQ(meta.value("Ausgabegrund").toString(), grund.left(500));
    EXPECT_EQ(meta.value("BON_ID").toString(), "14");
}

// The till's TSE service after an interruption: the open transaction of a receipt is taken up
// from the protocol row by a fresh client, finished there, and known as finished afterwards.
TEST_F(Transaktion, TheTillServiceTakesUpAnOpenTransactionFromTheProtocol)
{
    verbinde(true);
    TseKassenDienst d(*tx);
    // The till service starts receipt 4712's transaction and writes its protocol row as ACTIVE.
    d.StartTrans("RECEIPT", 0, 4712);
    EXPECT_TRUE(d.HatOffeneTransaktion());
    EXPECT_TRUE(d.HatTransaktion(4712));
    const QString id = tx->cTransTSSId;

    // The program starts again: nothing is held until the row is taken up.
    tx = std::make_unique<TseTransaktion>(*ksv);
    // A new transaction object over the same client holds no id: only the row can give it back.
    tx->SetProtTableAndFields(&prot);
    TseKassenDienst neu(*tx);
    EXPECT_FALSE(neu.HatOffeneTransaktion());
    // There is no row for 9999, so nothing is taken up and the id stays empty.
    EXPECT_FALSE(neu.TransaktionAufnehmen(9999)); // no row: the state stays as it was
    EXPECT_TRUE(tx->cTransTSSId.isEmpty());
    // The row says ACTIVE: the service is asked (a GET without body) and says ACTIVE too.
    EXPECT_FALSE(neu.IstAbgeschlossen(4712));
    // The question about the ACTIVE row went out as a GET: the second body, and an empty one.
    EXPECT_EQ(dienst->bodies().size(), 2);
    ASSERT_TRUE(neu.TransaktionAufnehmen(4712));
    EXPECT_EQ(tx->cTransTSSId, id);
    EXPECT_EQ(neu.nRevCount(), 2);
    EXPECT_TRUE(neu.HatOffeneTransaktion());

    EXPECT_TRUE(neu.UpTransMwst("RECEIPT", 19, 0, 5.00, 4712));
    EXPECT_TRUE(neu.UpTransZahl("RECEIPT", "CASH", 5.00, 4712));
    ASSERT_TRUE(neu.FinishTrans("RECEIPT", 4712, QString()));
    EXPECT_FALSE(neu.HatOffeneTransaktion());
    // Now the protocol says FINISHED: nothing more is asked.
    EXPECT_TRUE(neu.IstAbgeschlossen(4712));
    const QStringList b = dienst->bodies();
    ASSERT_EQ(b.size(), 3);
    EXPECT_TRUE(b[0].contains("ACTIVE"));
    // The GET's empty body sits between the start and the finish.
    EXPECT_TRUE(b[1].isEmpty());
    EXPECT_TRUE(b[2].contains("FINISHED")); // one start, one finish
}

// A protocol row whose transaction id is not of the service's form is not taken up: the id
// would become part of the request's address. The receipt starts a transaction of its own.
TEST_F(Transaktion, ARowWithADamagedTransactionIdIsNotTakenUp)
{
    verbinde(true);
    TseKassenDienst d(*tx);
    d.StartTrans("RECEIPT", 0, 4712);
    // Each id holds a character that would change the request's path or query.
    for (const QString& falsch :
        { QStringLiteral("../../tss"), QStringLiteral("abc/def"), QStringLiteral("x?y=1") }) {
        prot.setTag("beleg");
        ASSERT_TRUE(prot.seek(QString::number(4712).rightJustified(10, ' ')));
        prot.edit();
        prot.setValue("TSETRID", xb::Value::fromText(falsch.toLatin1()));
        prot.post();

        // A fresh object each time, so the id can come only from the damaged row.
        tx = std::make_unique<TseTransaktion>(*ksv);
        tx->SetProtTableAndFields(&prot);
        TseKassenDienst neu(*tx);
        const int vorher = dienst->bodies().size();
        EXPECT_FALSE(neu.TransaktionAufnehmen(4712)) << falsch.toStdString();
        EXPECT_TRUE(tx->cTransTSSId.isEmpty());
        // The id is refused before any request: the service received nothing more.
        EXPECT_EQ(dienst->bodies().size(), vorher) << "no request for " << falsch.toStdString();
    }
}

// The till's TSE service built from its parts alone: the credentials and the archive folder
// come from the run-time state it is given, the protocol's times from the clock it is given
// (not the program's), with no main window.
TEST_F(Transaktion, TheTillServiceSignsInAndSignsWithTheGivenPartsWithoutAMainWindow)
{
    // No main window exists, so anything the service needs must come from the parts given below.
    ASSERT_EQ(core::fokbhau(), nullptr);
    verbinde(true);
    const int vorher = int(dienst->anmeldungen().size());
    core::TdmKasse dm;
    core::Laufzeitzustand zustand;
    // These credentials differ from the fixture's, so the sign-in below shows that they come from
    // the state.
    zustand.VAR_KEY = "schluessel-2";
    zustand.VAR_SECRET = "geheim-4711";
    till::KasDienste dienste;
    // This clock's time differs from the fixture's, so the row and log file show which clock was
    // used.
    vdsys::ManualClock eigeneUhr { QDateTime(QDate(2024, 3, 6), QTime(8, 30, 5)) };
    till::FestesUmfeld umfeld(dm, zustand, dienste, eigeneUhr);
    // The transaction object takes the given surroundings instead of the program's.
    TseTransaktion eigene(*ksv, umfeld);
    eigene.SetProtTableAndFields(&prot);
    eigene.Protokoll().SetzLogOrdner(dir.file("klog"));
    TseKassenDienst d(eigene, umfeld);

    // A sign-in with the state's credentials, counted by the service as one more.
    ASSERT_TRUE(d.SendAuth());
    const QStringList a = dienst->anmeldungen();
    ASSERT_EQ(a.size(), vorher + 1);
    EXPECT_TRUE(a.last().contains("schluessel-2")) << a.last().toStdString();
    EXPECT_TRUE(a.last().contains("geheim-4711")) << a.last().toStdString();
    // A receipt's transaction through the service, signed.
    d.StartTrans("RECEIPT", 0, 4713);
    EXPECT_TRUE(d.UpTransMwst("RECEIPT", 7, 0, 3.20, 4713));
    EXPECT_TRUE(d.UpTransZahl("RECEIPT", "CASH", 3.20, 4713));
    ASSERT_TRUE(d.FinishTrans("RECEIPT", 4713, QString()));
    EXPECT_TRUE(d.IstAbgeschlossen(4713));
    EXPECT_TRUE(beleg(4713).lSigniert);
    // Row and log line at the given clock's time.
    EXPECT_EQ(feld(4713, "ZEIT"), "08:30:05");
    // The row's date and time and the log file's day are the given clock's, not the fixture
    // clock's.
    EXPECT_EQ(feld(4713, "DATUM"), "06.03.2024");
    EXPECT_TRUE(QFile::exists(dir.file("klog/" + kClient + "/2024/03/protlog_20240306.log")));
    EXPECT_FALSE(
        QFile::exists(dir.file("klog/" + kClient + "/2024/03/protlog_20240305.log"))); // the program's day
    // No archive folder in the state: no pending closing is looked for, nothing is sent.
    const int gesendet = int(dienst->bodies().size());
    // With no archive folder in the state this sends nothing and signs in no more.
    d.OffeneAbschluesseAbschliessen();
    EXPECT_EQ(dienst->bodies().size(), gesendet);
    EXPECT_EQ(dienst->anmeldungen().size(), vorher + 1);
}

// Without a run-time state there are no credentials: no sign-in is sent.
TEST_F(Transaktion, TheTillServiceDoesNotSignInWithoutAState)
{
    verbinde(true);
    const int vorher = int(dienst->anmeldungen().size());
    // ProgrammUmfeld() gives no run-time state, so there are no credentials to sign in with.
    TseKassenDienst d(*tx, till::ProgrammUmfeld());
    EXPECT_FALSE(d.SendAuth());
    EXPECT_EQ(dienst->anmeldungen().size(), vorher);
}

} // namespace
