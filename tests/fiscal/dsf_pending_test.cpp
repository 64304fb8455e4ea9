// The pending closings: the table, its check against the fake service and its messages.
#include "fiscal/dsf_pending.h"
#include "fiscal/tksv.h"

#include "fake_cloud_process.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fakecloud::FakeCloudProcess;
using fiscal::Tksv;

const QString kKey = QStringLiteral("test-api-key");
const QString kSecret = QStringLiteral("test-api-secret");
const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

// The fake starts without options and the Tksv is not signed in, because each check signs in
// itself; the folder for pending.dbf is created before each test.
class Pending : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_unique<FakeCloudProcess>(tmp.file(QStringLiteral("cloud")));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        ksv = std::make_unique<Tksv>(einstellungen());
        ksv->cClientId = kClient;
        // mkpath also creates the missing parent folders.
        ASSERT_TRUE(QDir().mkpath(ordner));
    }

    fiscal::TksvEinstellungen einstellungen() const
    {
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        return e;
    }

    // A closing at the fake whose states follow the script (first one at the PUT).
    QString abschluss(const QStringList& zustaende)
    {
        // The first state applies at the PUT and the next ones at later reads.
        fake->setzAbschlussZustaende(zustaende);
        EXPECT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
        // Sets cClosingExportID, read on the next line.
        ksv->CreateClosingExportId();
        const QString id = ksv->cClosingExportID;
        EXPECT_FALSE(
            ksv->dsfSendPutAuth("cash_point_closings/" + id, FakeCloudProcess::beispielAbschluss(kClient, 1))
                .isEmpty())
            << ksv->cLastError.toStdString();
        return id;
    }

    void eintragen(const QString& id)
    {
        QString fehler;
        // The folder is passed with a trailing "/"; the first entry creates the table.
        ASSERT_TRUE(fiscal::InsertPending(ordner + "/", id, &fehler)) << fehler.toStdString();
    }

    // Signs in with kKey and kSecret and checks every row against the fake.
    void pruefen() { fiscal::CheckAndCompletePending(ordner, kKey, kSecret, *ksv); }

    // The table's file; a table left empty is removed.
    bool dateiDa() const { return QFileInfo::exists(ordner + "/pending.dbf"); }

    vdtest::TempDir tmp;
    // Declared after tmp because it is built from tmp.file.
    const QString ordner = tmp.file(QStringLiteral("ablage/DSFV_AB"));
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(22, 0)) };
    vdsys::ScopedClock scopedUhr { uhr };
    // Records each message shown; a test calls expectWarning before a step that must show one.
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService scopedBoxen { boxen };
    std::unique_ptr<FakeCloudProcess> fake;
    std::unique_ptr<Tksv> ksv;
};

TEST_F(Pending, OhneTabelleWirdNichtsGesendet)
{
    fake->leereAnfragen();
    // Without a table nothing is sent and no file is created.
    pruefen();
    EXPECT_TRUE(fake->anfragen().isEmpty());
    EXPECT_FALSE(dateiDa());
}

TEST_F(Pending, EintragLegtDieTabelleMitEinemFeldAn)
{
    eintragen("0b8d7a4e-1111-4222-8333-944444444444");
    ASSERT_TRUE(dateiDa());
    xb::Table t;
    t.setDatabaseName(ordner);
    t.setTableName("pending.dbf");
    t.open();
    // A single character field ABID of width 200 holds the id.
    ASSERT_EQ(t.fieldCount(), 1);
    EXPECT_EQ(t.fields()[0].name, "ABID");
    EXPECT_EQ(t.fields()[0].type, 'C');
    EXPECT_EQ(t.fields()[0].width, 200);
    t.close();
    EXPECT_EQ(fiscal::PendingIds(ordner), QStringList { "0b8d7a4e-1111-4222-8333-944444444444" });
    // One row brings no message.
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST_F(Pending, ErledigteZeileVerlaesstDieTabelleUndDieLeereTabelleGeht)
{
    const QString id = abschluss({ "PENDING", "COMPLETED" });
    eintragen(id);
    pruefen();
    EXPECT_FALSE(dateiDa());
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST_F(Pending, JedeZeileNachIhremZustand)
{
    // COMPLETED and DELETED rows leave the table; WORKING, ERROR and PENDING rows stay, and the
    // ERROR row shows one warning per check.
    const QString erledigt = abschluss({ "PENDING", "COMPLETED" });
    const QString laeuft = abschluss({ "PENDING", "WORKING" });
    const QString fehler = abschluss({ "PENDING", "ERROR" });
    const QString geloescht = abschluss({ "PENDING", "DELETED" });
    const QString wartet = abschluss({ "PENDING" });
    for (const QString& id : { erledigt, laeuft, fehler, geloescht, wartet })
        eintragen(id);
    fake->leereAnfragen();
    boxen.expectWarning();
    pruefen();
    // One sign-in before each state read.
    EXPECT_EQ(fake->anzahlAnfragen("POST", "/dsfinvk/api/v1/auth"), 5);
    EXPECT_EQ(fake->anzahlAnfragen("GET", "cash_point_closings/"), 5);
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "VENDARO!");
    EXPECT_EQ(boxen.shown()[0].text,
        "Es ist ein Fehler in einem Kasssenabschluss aufgetreten. Bitte an die Hotline "
        "wenden! Sie können Ihre Arbeit fortsetzen!");
    // The remaining rows keep their order of entry.
    EXPECT_EQ(fiscal::PendingIds(ordner), (QStringList { laeuft, fehler, wartet }));

    // The row in ERROR brings its box back at every check.
    boxen.expectWarning();
    pruefen();
    EXPECT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(fiscal::PendingIds(ordner), (QStringList { laeuft, fehler, wartet }));
}

TEST_F(Pending, FehlgeschlagenesLesenBehaeltDieZeileOhneMeldung)
{
    const QString id = abschluss({ "PENDING", "COMPLETED" });
    eintragen(id);
    // The fault hits only the first read: the row stays without a message, and the next check
    // completes it.
    fake->setzFehler("500", id);
    pruefen();
    EXPECT_EQ(fiscal::PendingIds(ordner), QStringList { id });
    EXPECT_TRUE(boxen.shown().isEmpty());
    // The next check completes it.
    pruefen();
    EXPECT_FALSE(dateiDa());
}

TEST_F(Pending, FehlgeschlageneAnmeldungLaesstDieZeilen)
{
    const QString id = abschluss({ "PENDING", "COMPLETED" });
    eintragen(id);
    // A wrong secret fails the sign-in; the rows stay and nothing is shown.
    fiscal::CheckAndCompletePending(ordner, kKey, QStringLiteral("falsch"), *ksv);
    EXPECT_EQ(fiscal::PendingIds(ordner), QStringList { id });
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST_F(Pending, SchweigenderDienstKostetEineZeitueberschreitung)
{
    auto e = einstellungen();
    // 500 ms against the fake's 3000 ms delay.
    e.nAnmeldungTimeoutMs = 500;
    ksv->setzEinstellungen(e);
    const QString a = abschluss({ "PENDING", "COMPLETED" });
    const QString b = abschluss({ "PENDING", "COMPLETED" });
    eintragen(a);
    eintragen(b);
    fake->leereAnfragen();
    // After one sign-in times out, the check stops: no read is sent and the second row is not
    // tried.
    fake->setzFehler("slow", "auth", 1, 3000);
    pruefen();
    // The first sign-in timed out; the second is not even sent.
    EXPECT_EQ(fake->anzahlAnfragen("POST", "auth"), 1);
    EXPECT_EQ(fake->anzahlAnfragen("GET", "cash_point_closings"), 0);
    EXPECT_EQ(fiscal::PendingIds(ordner), (QStringList { a, b }));
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST_F(Pending, MehrAlsZehnZeilenMeldenSichNachJederPruefungUndEintragung)
{
    for (int i = 0; i < 10; ++i)
        eintragen(QStringLiteral("0b8d7a4e-1111-4222-8333-9444444444%1").arg(i, 2, 10, QLatin1Char('0')));
    pruefen(); // unknown at the service: the rows stay
    EXPECT_TRUE(boxen.shown().isEmpty());
    EXPECT_EQ(fiscal::PendingIds(ordner).size(), 10);

    boxen.expectWarning();
    // The eleventh row makes the count exceed ten: the warning shows at this entry and again at
    // every check.
    eintragen(QStringLiteral("0b8d7a4e-1111-4222-8333-944444444499"));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "VENDARO!");
    EXPECT_EQ(boxen.shown()[0].text,
        "Es wurden bislang mehr als 10 Kassenabschlüsse nicht von der Cloud verabeitet. "
        "Bitte an die Hotline wenden! Sie können Ihre Arbeit fortsetzen!");
    boxen.expectWarning();
    pruefen();
    EXPECT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(fiscal::PendingIds(ordner).size(), 11);
}

TEST_F(Pending, FehlenderOrdnerWirdGemeldet)
{
    QString fehler;
    // A missing folder is refused with an error containing "fehlt", and so is an empty path.
    EXPECT_FALSE(fiscal::InsertPending(tmp.file("gibt/es/nicht"), "x", &fehler));
    EXPECT_TRUE(fehler.contains("fehlt")) << fehler.toStdString();
    EXPECT_FALSE(fiscal::InsertPending(QString(), "x", &fehler));
}

TEST_F(Pending, BeschaedigteTabelleWirdGemeldetUndBleibt)
{
    QFile f(ordner + "/pending.dbf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes that do not form a table.
    f.write("kaputt");
    f.close();
    fake->leereAnfragen();
    boxen.expectWarning();
    // The damaged table brings a warning, stays on disk, and no request is sent.
    pruefen();
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_TRUE(boxen.shown()[0].text.startsWith("Die Tabelle der offenen Kassenabschlüsse"))
        << boxen.shown()[0].text.toStdString();
    EXPECT_TRUE(dateiDa());
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

} // namespace
