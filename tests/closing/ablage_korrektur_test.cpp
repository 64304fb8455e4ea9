// The correction of a stored closing ("FB CAU" in the archive selection) against the local fake
// of the DSFinV-K service over TLS on loopback: an archived day whose closing the service holds
// is rebuilt from its folder and sent anew under its number, the old closing deleted first;
// a cancelled or wrong access code, a day that fails the closing check, a day with a missing
// file and a closing whose folder lies outside the archive change nothing at the service; a
// closing the service holds as deleted is sent without a delete. After each the journal is
// bound to the current day again.

#include "ablage_fixture.h"

#include "closing/abschluss/abschluss.h"
#include "closing/abschluss/tagesabschluss.h"
#include "fake_cloud_process.h"
#include "fiscal/tksv.h"
#include "system/config.h"

#include <QLineEdit>

namespace {

using ablagetest::Ablage;
using namespace closing;
using fakecloud::FakeCloudProcess;

const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const QString kTag = QStringLiteral("20240305_080000");

std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

struct Korrektur : Ablage {
    std::unique_ptr<FakeCloudProcess> fake;
    fiscal::Tksv* ksv = nullptr; // the program's client while the test runs
    std::unique_ptr<TksvTagesDienst> dienst;
    QString altId;
    double nummerDanach = 0;

    Korrektur()
    {
        FakeCloudProcess::Optionen o;
        o.clientIds = { kClient };
        fake = std::make_unique<FakeCloudProcess>(dir.path() + "/cloud", o);
        QString fehler;
        EXPECT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fake->setzAbschlussZustaende({ "COMPLETED" });
        fiscal::TksvEinstellungen e;
        e.cBaseUrl = fake->baseUrl();
        e.cDsfUrl = fake->dsfinvkUrl();
        e.cCaFile = fake->caFile();
        // The correction reaches the service through the program's client.
        fiscal::setzKsv(std::make_unique<fiscal::Tksv>(e));
        ksv = &fiscal::ksv();
        ksv->cClientId = kClient;
        hau->VAR_KEY = "test-api-key";
        hau->VAR_SECRET = "test-api-secret";
        dienst = std::make_unique<TksvTagesDienst>(*ksv);

        // The archived day: a sale of 11,90 in cash and a payout of 3,00 ...
        TagBeginnen(kTag, QDate(2024, 3, 5));
        TagBestand(100, 108.9);
        TagZeile(1, "10:01:00", "10001", "Hammer", 2, 5.95, 19);
        TagGeld(1, "10:01:00", "Einnahme", "Bar", 11.9);
        TagProt(1);
        TagGeld(2, "10:02:00", "Barausgabe", "Bar", -3, "Porto");
        TagProt(2);
        // ... closed and sent as the closing does, recorded in DSFV_AB.
        Kassenabschluss k(*dienst);
        EXPECT_TRUE(k.ErstelleAbschluss(kTag)) << T(Meldungen());
        altId = k.ExportId();
        TagEnde();
        AktuellenTag();
        nummerDanach = Nummer();
        fake->leereAnfragen();
    }
    ~Korrektur() { fiscal::setzKsv(nullptr); }

    double Nummer()
    {
        till::KassBuchung b;
        return b.AbschlussNummer(false);
    }
    // The stored closing's export id.
    QString GespeicherteId()
    {
        xb::Table t;
        t.setDatabaseName(wurzel + "DSFV_AB/");
        t.setTableName("DSFV_AB.DBF");
        t.open();
        t.first();
        return t.asString("DSFINID").trimmed();
    }
    int Anfragen(const QByteArray& methode) { return fake->anzahlAnfragen(methode, "cash_point_closings"); }

    // The access code typed (or the question cancelled with an empty code).
    void Kennwort(const QString& code)
    {
        boxen.handleDialog([code](QDialog& d) {
            d.findChild<QLineEdit*>()->setText(code);
            return code.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
    }
    // Runs "FB CAU" on the first closing of the grid; boxen_ are the boxes it shows.
    bool Korrigieren(const QString& code, int warnungen)
    {
        bool ergebnis = false;
        const bool bericht = Archiv(
            "AblageFinanz",
            [&](TAblageAuswahl& a) {
                a.Button1Click();
                a.dbgAuswahl->setCurrentIndex(a.modell->index(0, 0));
                ergebnis = a.FBCAU1Click();
                return int(QDialog::Rejected);
            },
            [&] {
                Kennwort(code);
                for (int i = 0; i < warnungen; ++i)
                    boxen.expectWarning();
            });
        EXPECT_FALSE(bericht); // a correction prints no report
        return ergebnis;
    }
    static QString Code() { return vdsys::activeConfig().text(vdsys::Setting::ClosingCorrectionPassword); }
};

TEST(AbschlussKorrektur, TheArchivedDayIsSentAnewAndTheOldClosingDeleted)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_FALSE(u.altId.isEmpty());
    EXPECT_TRUE(u.Korrigieren(u.Code(), 1)) << T(u.Meldungen());
    EXPECT_EQ(u.Meldungen().last(), "Vendaro: Korrektur abgeschlossen");
    EXPECT_EQ(u.Anfragen("DELETE"), 1);
    EXPECT_EQ(u.Anfragen("PUT"), 1);
    // The delete went to the old closing, before the new one was put.
    QStringList folge;
    for (const QJsonObject& a : u.fake->anfragen())
        if (a.value("path").toString().contains("cash_point_closings")
            && a.value("method").toString() != "GET")
            folge << a.value("method").toString() + " " + a.value("path").toString().section('/', -1);
    ASSERT_EQ(folge.size(), 2);
    EXPECT_EQ(folge[0], "DELETE " + u.altId);
    EXPECT_TRUE(folge[1].startsWith("PUT ")) << T(folge);
    // The stored closing now names the new one, under the same number; the counter stays.
    const QString neu = u.GespeicherteId();
    EXPECT_FALSE(neu.isEmpty());
    EXPECT_NE(neu, u.altId);
    EXPECT_EQ(folge[1], "PUT " + neu);
    EXPECT_EQ(u.Nummer(), u.nummerDanach);
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(AbschlussKorrektur, WithoutRight13NothingIsAsked)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    u.hau->cZugriff = QString(70, ' ');
    u.hau->cZugriff[12] = 'N';
    bool ergebnis = true;
    EXPECT_FALSE(u.Archiv(
        "AblageFinanz",
        [&](TAblageAuswahl& a) {
            a.Button1Click();
            a.dbgAuswahl->setCurrentIndex(a.modell->index(0, 0));
            ergebnis = a.FBCAU1Click();
            return int(QDialog::Rejected);
        },
        [&u] { u.boxen.expectWarning(); }));
    EXPECT_FALSE(ergebnis);
    EXPECT_EQ(
        u.Meldungen().last(), "Vendaro: Sie haben keine Berechtigung, einen Kassenabschluss zu korrigieren!");
    EXPECT_EQ(u.fake->anfragen().size(), 0);
}

TEST(AbschlussKorrektur, ACancelledOrWrongAccessCodeChangesNothing)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    for (const QString& code : { QString(), QString("falsch") }) {
        EXPECT_FALSE(u.Korrigieren(code, 0)) << T(u.Meldungen());
        EXPECT_EQ(u.fake->anfragen().size(), 0);
        EXPECT_EQ(u.GespeicherteId(), u.altId);
        EXPECT_TRUE(u.AktuellGebunden());
    }
}

TEST(AbschlussKorrektur, ADayThatFailsTheCheckDeletesNothingAtTheService)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    // A line at a rate without a DSFinV-K VAT id in the archived day.
    u.TagBeginnen(kTag, QDate(2024, 3, 5));
    u.TagZeile(1, "10:01:30", "0815", "Brot", 1, 1, 13);
    u.TagEnde();
    u.AktuellenTag();
    // The check's box, the closing's box, "Fehler".
    EXPECT_FALSE(u.Korrigieren(u.Code(), 3)) << T(u.Meldungen());
    EXPECT_EQ(u.Meldungen().last(), "Vendaro: Fehler");
    EXPECT_EQ(u.Anfragen("DELETE"), 0);
    EXPECT_EQ(u.Anfragen("PUT"), 0);
    EXPECT_EQ(u.GespeicherteId(), u.altId);
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(AbschlussKorrektur, ADayWithAMissingFileIsRefusedNeverSentEmpty)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(QFile::remove(u.wurzel + "2024/BESTAND_1_" + kTag + ".dbf"));
    EXPECT_FALSE(u.Korrigieren(u.Code(), 1));
    EXPECT_EQ(u.Meldungen().last(),
        "Vendaro: Die Tagesdatei " + u.wurzel + "2024/BESTAND_1_" + kTag
            + ".dbf fehlt.\r\nDer Kassenabschluss wird nicht korrigiert.")
        << T(u.Meldungen());
    EXPECT_EQ(u.fake->anfragen().size(), 0);
    EXPECT_FALSE(QFile::exists(u.wurzel + "2024/BESTAND_1_" + kTag + ".dbf")); // nothing created
    EXPECT_TRUE(u.AktuellGebunden());
}

TEST(AbschlussKorrektur, AClosingOutsideTheArchiveIsRefused)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    xb::Table t;
    t.setDatabaseName(u.wurzel + "DSFV_AB/");
    t.setTableName("DSFV_AB.DBF");
    t.open();
    t.first();
    t.edit();
    t.setMemoText("FPFAD", u.wurzel + "2024/../../../../etc");
    t.post();
    t.close();
    EXPECT_FALSE(u.Korrigieren(u.Code(), 1));
    EXPECT_TRUE(
        u.Meldungen().last().startsWith("Vendaro: Der Kassenabschluss Nr. 1 nennt keinen Tag der Ablage"))
        << T(u.Meldungen());
    EXPECT_EQ(u.fake->anfragen().size(), 0);
}

TEST(AbschlussKorrektur, AClosingDeletedAtTheServiceIsSentWithoutADelete)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    u.fake->setzAbschlussZustand(u.altId, "DELETED");
    EXPECT_TRUE(u.Korrigieren(u.Code(), 1)) << T(u.Meldungen());
    EXPECT_EQ(u.Anfragen("DELETE"), 0);
    EXPECT_EQ(u.Anfragen("PUT"), 1);
    EXPECT_NE(u.GespeicherteId(), u.altId);
}

TEST(AbschlussKorrektur, AClosingTheServiceHoldsInAnotherStateIsLeftAlone)
{
    Korrektur u;
    ASSERT_FALSE(::testing::Test::HasFailure());
    u.fake->setzAbschlussZustand(u.altId, "ERROR");
    EXPECT_FALSE(u.Korrigieren(u.Code(), 0)) << T(u.Meldungen());
    EXPECT_EQ(u.Anfragen("DELETE"), 0);
    EXPECT_EQ(u.Anfragen("PUT"), 0);
    EXPECT_EQ(u.GespeicherteId(), u.altId);
    EXPECT_TRUE(u.AktuellGebunden());
}

} // namespace
