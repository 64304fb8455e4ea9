// The dialog "DSfinV-K Export" against the fake service, over real TLS on loopback: the
// duplicate removal, the poll with its times and its cancel, the archive on the disk, and the
// failures (a wrong secret, bad dates, an export in ERROR, a download broken in the middle).
#include "fiscal/dsf_export.h"
#include "fiscal/kb_export_dsfinvk.h"
#include "fiscal/tksv.h"

#include "fake_cloud_process.h"
#include "support/tasten.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fakecloud::FakeCloudProcess;
using fiscal::TExportDSfinVK;
using fiscal::Tksv;

const QString kKey = QStringLiteral("test-api-key");
const QString kSecret = QStringLiteral("test-api-secret");
const QString kClient = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const QString kAndererClient = QStringLiteral("bbbbbbbb-bbbb-cccc-dddd-eeeeeeeeeeee");
// 14.11.2023 22:13:20, the business day of the closings below.
constexpr qint64 kErstellt = 1700000000;

// A manual clock that runs a step at its n-th wait (the cashier presses a button meanwhile).
class SchrittUhr : public vdsys::ManualClock {
public:
    using ManualClock::ManualClock;
    int beiWarten = -1;
    std::function<void()> schritt;
    void wait(int ms) override
    {
        ManualClock::wait(ms);
        if (waits().size() == beiWarten && schritt)
            schritt();
    }
};

class ExportDSfinVK : public ::testing::Test {
protected:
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
        ksv->cClientId = kClient;
        for (const QString& o : { ziel, temp, tmp.file(QStringLiteral("ablage")) })
            ASSERT_TRUE(QDir().mkpath(o));
        w.client = ksv.get();
        w.cStandardPfad = ziel;
        w.cTempOrdner = temp;
        w.cAbschlussOrdner = abschluesse;
        w.show();
        QApplication::processEvents();
        w.VAR_DSfinVK_KEY = kKey;
        w.VAR_DSfinVK_SECRET = kSecret;
    }

    // A completed closing with the number at the fake; its closing id.
    QString abschluss(int nummer, const QString& client = kClient)
    {
        fake->setzAbschlussZustaende({ QStringLiteral("COMPLETED") });
        EXPECT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
        ksv->CreateClosingExportId();
        const QString id = ksv->cClosingExportID;
        EXPECT_FALSE(ksv->dsfSendPutAuth("cash_point_closings/" + id,
                            FakeCloudProcess::beispielAbschluss(client, nummer, kErstellt))
                         .isEmpty())
            << ksv->cLastError.toStdString();
        return id;
    }
    QString zustand(const QString& id)
    {
        EXPECT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
        // The fake moves only pending closings on at a GET.
        return ksv->RetrieveCashPointClosingStatus(id);
    }
    void zeitraum(const QString& von, const QString& bis)
    {
        vdtest::Tippe(w.edDatVon, von);
        vdtest::Tippe(w.edDatBis, bis);
    }
    QStringList dateien() const { return QDir(ziel).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QString letzteBox() const { return boxen.shown().isEmpty() ? QString() : boxen.shown().last().text; }
    QByteArray lies(const QString& datei) const
    {
        QFile f(datei);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    vdtest::TempDir tmp;
    const QString ziel = tmp.file(QStringLiteral("export"));
    const QString temp = tmp.file(QStringLiteral("temp"));
    const QString abschluesse = tmp.file(QStringLiteral("ablage/DSFV_AB"));
    SchrittUhr uhr { QDateTime(QDate(2023, 12, 2), QTime(9, 30)) };
    vdsys::ScopedClock scopedUhr { uhr };
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService scopedBoxen { boxen };
    std::unique_ptr<FakeCloudProcess> fake;
    std::unique_ptr<Tksv> ksv;
    TExportDSfinVK w;
};

TEST_F(ExportDSfinVK, DoppelteAbschluesseWerdenEntferntUndDasArchivGespeichert)
{
    const QString alt = abschluss(5);
    const QString neu = abschluss(5); // sent again under the same number: it stays
    const QString anderer = abschluss(6);
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    ASSERT_TRUE(w.BitBtn1Click()) << letzteBox().toStdString();
    EXPECT_EQ(boxen.pendingAnswers(), 0);

    EXPECT_EQ(zustand(alt), "DELETED");
    EXPECT_EQ(zustand(neu), "COMPLETED");
    EXPECT_EQ(zustand(anderer), "COMPLETED");
    EXPECT_EQ(fake->anzahlAnfragen("DELETE", "cash_point_closings/"), 1);

    // The log of deleted closings: the intent before the request, then its outcome.
    const QStringList log
        = QString::fromUtf8(lies(abschluesse + "/delkassab.log")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "2023-12-02 09:30:00;" + kClient + ";5;" + alt + ";" + neu + ";wird gelöscht");
    EXPECT_TRUE(log[1].endsWith(";5;" + alt + ";" + neu + ";gelöscht")) << log[1].toStdString();
    // The side files of a window are gone; the duplicate listing stays (empty here).
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList { "dupkassab01.11.2023-30.11.2023.csv" });

    // The archive: one file, named by the export id, byte for byte what the service holds.
    const QString id = w.Datei().section('/', -1).mid(9).chopped(4);
    ASSERT_TRUE(Tksv::IstUuid(id)) << w.Datei().toStdString();
    EXPECT_EQ(dateien(), QStringList { "DSfinV-K " + id + ".tar" });
    EXPECT_EQ(letzteBox(), "Die Export-Datei " + ziel + "/DSfinV-K " + id + ".tar wurde erstellt!");
    ASSERT_TRUE(ksv->dsfSendAuth(kKey, kSecret));
    const QByteArray archiv = lies(w.Datei());
    EXPECT_EQ(archiv, ksv->DownloadDSfinVK(id));
    QProcess tar;
    tar.start(QStringLiteral("tar"), { QStringLiteral("-tf"), w.Datei() });
    ASSERT_TRUE(tar.waitForFinished(10000));
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
        (QStringList { "index.txt", "cashpointclosing.csv", "roh.bin" }));
    // The deleted closing is not in the archive.
    EXPECT_FALSE(archiv.contains(alt.toUtf8()));
    EXPECT_TRUE(archiv.contains(neu.toUtf8()));
    EXPECT_TRUE(archiv.contains(anderer.toUtf8()));

    // The export covers the first day to the day after the last, at midnight.
    const QList<QJsonObject> a = fake->anfragen();
    const auto put = std::find_if(a.begin(), a.end(), [](const QJsonObject& o) {
        return o.value("method").toString() == "PUT" && o.value("path").toString().contains("/exports/");
    });
    ASSERT_NE(put, a.end());
    EXPECT_EQ(put->value("body").toString(), R"({"start_date": 1698796800,"end_date": 1701388800})");
}

// The service gives the closing list in pages of at most 100: a number sent again after 100
// other closings of the window stands on the second page, and the earlier closing of that
// number is deleted all the same.
TEST_F(ExportDSfinVK, DieBereinigungLiestJedeSeiteDerAbschlussliste)
{
    const QString alt = abschluss(1);
    for (int n = 2; n <= 101; ++n)
        abschluss(n);
    const QString neu = abschluss(1);
    ASSERT_FALSE(HasFailure());
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    ASSERT_TRUE(w.BitBtn1Click()) << letzteBox().toStdString();
    EXPECT_EQ(zustand(alt), "DELETED");
    EXPECT_EQ(zustand(neu), "COMPLETED");
    EXPECT_EQ(fake->anzahlAnfragen("DELETE", "cash_point_closings/"), 1);
    EXPECT_GE(fake->anzahlAnfragen("GET", "cash_point_closings"), 2);
}

TEST_F(ExportDSfinVK, DasPollenHaeltSeineZeiten)
{
    // PENDING at the trigger, WORKING at the first read, COMPLETED at the second.
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    ASSERT_TRUE(w.BitBtn1Click()) << letzteBox().toStdString();
    // The first state after nine passes of 2 s, the second after ten more.
    EXPECT_EQ(uhr.totalWaited(), 38000);
    for (int ms : uhr.waits())
        EXPECT_LE(ms, 100);
    EXPECT_EQ(fake->anzahlAnfragen("GET", "/exports/"), 3); // two states, one download
}

TEST_F(ExportDSfinVK, DerAbbruchBeendetDasWarten)
{
    fake->setzExportZustaende({ QStringLiteral("PENDING"), QStringLiteral("WORKING") });
    zeitraum("01.11.2023", "30.11.2023");
    uhr.beiWarten = 450; // in the third state's wait
    uhr.schritt = [this] {
        EXPECT_TRUE(w.btInfo->isVisible());
        EXPECT_TRUE(w.btInfo->text().startsWith("DSfinV-K Daten Export läuft. Bitte warten!"));
        w.btAbbruch->click();
    };
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith("Der DSfinV-K Export wurde abgebrochen."))
        << letzteBox().toStdString();
    EXPECT_EQ(uhr.totalWaited(), 45000);
    EXPECT_EQ(fake->anzahlAnfragen("GET", "/download"), 0);
    EXPECT_TRUE(dateien().isEmpty());
    EXPECT_FALSE(w.btInfo->isVisible());
    EXPECT_FALSE(w.Laeuft());
}

TEST_F(ExportDSfinVK, EscapeWaehrendDesExportsBrichtAbStattZuSchliessen)
{
    fake->setzExportZustaende({ QStringLiteral("PENDING") });
    zeitraum("01.11.2023", "30.11.2023");
    uhr.beiWarten = 5;
    uhr.schritt = [this] { w.reject(); };
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith("Der DSfinV-K Export wurde abgebrochen."));
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ExportDSfinVK, EinExportImFehlerzustandZeigtDieAntwort)
{
    fake->setzExportZustaende({ QStringLiteral("PENDING"), QStringLiteral("ERROR") });
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    ASSERT_FALSE(boxen.shown().isEmpty());
    EXPECT_EQ(boxen.shown().last().caption, "FEHLER");
    EXPECT_TRUE(letzteBox().contains("E_EXPORT_FAILED")) << letzteBox().toStdString();
    EXPECT_EQ(fake->anzahlAnfragen("GET", "/download"), 0);
    EXPECT_TRUE(dateien().isEmpty());
}

TEST_F(ExportDSfinVK, EinFalschesSecretSagtEsUndSendetNichtsWeiter)
{
    abschluss(5);
    abschluss(5);
    fake->leereAnfragen();
    w.VAR_DSfinVK_SECRET = QStringLiteral("falsches-geheimnis");
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith("Die Anmeldung am DSFinV-K-Dienst ist fehlgeschlagen."))
        << letzteBox().toStdString();
    EXPECT_FALSE(letzteBox().contains("falsches-geheimnis"));
    const QList<QJsonObject> a = fake->anfragen();
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value("path").toString(), "/dsfinvk/api/v1/auth");
    EXPECT_TRUE(dateien().isEmpty());
    EXPECT_FALSE(QFile::exists(abschluesse + "/delkassab.log"));
}

struct EingabeFall {
    const char* name;
    const char* von;
    const char* bis;
    const char* box; // beginning of the box's text
};

class ExportEingabe : public ExportDSfinVK, public ::testing::WithParamInterface<EingabeFall> { };

TEST_P(ExportEingabe, WirdVorJederAnfrageAbgelehnt)
{
    fake->leereAnfragen();
    zeitraum(GetParam().von, GetParam().bis);
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith(QString::fromUtf8(GetParam().box))) << letzteBox().toStdString();
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faelle, ExportEingabe,
    ::testing::Values(
        EingabeFall { "VonKeinDatum", "32.11.2023", "30.11.2023", "'32.11.2023' ist kein gültiges Datum." },
        EingabeFall { "BisLeer", "01.11.2023", "", "Bitte geben Sie beide Daten des Zeitraums ein." },
        EingabeFall { "VonNachBis", "02.12.2023", "01.12.2023",
            "Das Datum von (02.12.2023) liegt nach dem Datum bis" }),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ExportDSfinVK, EinFehlenderZielPfadWirdVorJederAnfrageAbgelehnt)
{
    fake->leereAnfragen();
    zeitraum("01.11.2023", "30.11.2023");
    w.edPfad->setText(tmp.file("fehlt"));
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith("Der Ziel-Pfad")) << letzteBox().toStdString();
    EXPECT_TRUE(fake->anfragen().isEmpty());
}

TEST_F(ExportDSfinVK, EinAbgebrochenerDownloadHinterlaesstKeineDatei)
{
    abschluss(5);
    fake->setzFehler(QStringLiteral("cut"), QStringLiteral("/download"));
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith("Die Export-Datei konnte nicht geladen werden: "))
        << letzteBox().toStdString();
    EXPECT_EQ(fake->anzahlAnfragen("GET", "/download"), 1);
    EXPECT_TRUE(dateien().isEmpty()) << dateien().join(',').toStdString();
}

TEST_F(ExportDSfinVK, OhneProtokollWirdNichtsGeloescht)
{
    const QString alt = abschluss(5);
    abschluss(5);
    // The closings folder cannot be made: a file lies where it belongs.
    QDir().mkpath(tmp.file("ablage"));
    QFile f(abschluesse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning(); // the deletion refused
    boxen.expectWarning(); // the archive written
    EXPECT_TRUE(w.BitBtn1Click());
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_TRUE(boxen.shown()[0].text.startsWith(
        "Der doppelte Kassenabschluss " + alt + " (Nummer 5) wird nicht gelöscht"))
        << boxen.shown()[0].text.toStdString();
    EXPECT_EQ(fake->anzahlAnfragen("DELETE", "cash_point_closings/"), 0);
    EXPECT_EQ(zustand(alt), "COMPLETED");
}

TEST_F(ExportDSfinVK, EinHalbesJahrFragtFuenfFensterAb)
{
    zeitraum("01.01.2024", "30.06.2024");
    boxen.expectWarning();
    ASSERT_TRUE(w.BitBtn1Click()) << letzteBox().toStdString();
    QStringList fenster;
    for (const QJsonObject& o : fake->anfragen())
        if (o.value("method").toString() == "GET"
            && o.value("path").toString().endsWith("/cash_point_closings")) {
            const QUrlQuery q(o.value("query").toString());
            fenster << q.queryItemValue("business_date_start") + "/" + q.queryItemValue("business_date_end");
            EXPECT_EQ(q.queryItemValue("client_id"), kClient);
        }
    EXPECT_EQ(fenster,
        (QStringList { "2024-01-01/2024-03-01", "2024-02-01/2024-04-01", "2024-03-01/2024-05-01",
            "2024-04-01/2024-06-01", "2024-05-01/2024-06-30" }));
}

// The masked inputs of "Anderer Cash Point": the three values, typed, or a warning.
class AndererCashPoint : public ExportDSfinVK {
protected:
    void eingabe(const QString& text, bool maskiert)
    {
        boxen.handleDialog([text, maskiert](QDialog& d) {
            auto* e = d.findChild<QLineEdit*>();
            EXPECT_EQ(e->echoMode() == QLineEdit::Password, maskiert) << text.toStdString();
            QTest::keyClicks(e, text);
            QTest::keyClick(&d, Qt::Key_Return);
            return d.result();
        });
    }
};

TEST_F(AndererCashPoint, NimmtKeySecretUndClientIdEinesAnderenCashPoints)
{
    eingabe("key-b", true);
    eingabe("secret-b", true);
    eingabe(kAndererClient, false);
    w.AndererCashPoint1Click();
    EXPECT_EQ(boxen.pendingAnswers(), 0);
    EXPECT_EQ(w.VAR_DSfinVK_KEY, "key-b");
    EXPECT_EQ(w.VAR_DSfinVK_SECRET, "secret-b");
    EXPECT_EQ(w.VAR_DSfinVK_ClientId, kAndererClient);
    // Its closings are asked for under its client id (the fake takes only its own key here:
    // the sign-in fails and says so).
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    EXPECT_FALSE(w.BitBtn1Click());
    EXPECT_TRUE(letzteBox().startsWith("Die Anmeldung am DSFinV-K-Dienst ist fehlgeschlagen."));
    EXPECT_FALSE(letzteBox().contains("secret-b"));
    // A new showing returns to the till's own client id.
    w.hide();
    w.show();
    EXPECT_EQ(w.VAR_DSfinVK_ClientId, kClient);
}

TEST_F(AndererCashPoint, MitLeeremSecretBleibtAllesWieEsWar)
{
    eingabe("key-b", true);
    boxen.handleDialog([](QDialog& d) {
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    });
    boxen.expectWarning();
    w.AndererCashPoint1Click();
    ASSERT_FALSE(boxen.shown().isEmpty());
    EXPECT_EQ(boxen.shown().last().caption, "Kasse");
    EXPECT_EQ(letzteBox(), "Bitte geben Sie Key und Secret Ihres Cash Points ein.");
    EXPECT_EQ(w.VAR_DSfinVK_KEY, kKey);
    EXPECT_EQ(w.VAR_DSfinVK_SECRET, kSecret);
    EXPECT_EQ(w.VAR_DSfinVK_ClientId, kClient);
}

TEST_F(AndererCashPoint, EineClientIdOhneUuidFormWirdAbgelehnt)
{
    eingabe("key-b", true);
    eingabe("secret-b", true);
    eingabe("../tss", false);
    boxen.expectWarning();
    w.AndererCashPoint1Click();
    EXPECT_TRUE(letzteBox().startsWith("Die ClientId muss die Form einer UUID haben"));
    EXPECT_EQ(w.VAR_DSfinVK_ClientId, kClient);
    EXPECT_EQ(w.VAR_DSfinVK_KEY, kKey);
}

TEST_F(ExportDSfinVK, EnterFuehrtVonDatumZuDatumZuOk)
{
    w.activateWindow();
    w.edDatVon->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w.edDatVon);
    vdtest::Taste(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.edDatBis);
    vdtest::Taste(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.BitBtn1);
    EXPECT_EQ(w.edPfad->text(), ziel);
    EXPECT_EQ(w.windowTitle(), "DSfinV-K Export");
}

// The folder typed into "Ziel-Pfad:" after the dates (Tab from the last date) is where the
// archive goes; after the message of success the dialog stays open with what was typed, for
// another export, until "Abbrechen".
TEST_F(ExportDSfinVK, EinNachDenDatenGetippterZielPfadGiltUndDasFensterBleibtOffen)
{
    abschluss(5);
    const QString anderer = tmp.file(QStringLiteral("usb-stick"));
    ASSERT_TRUE(QDir().mkpath(anderer));
    w.activateWindow();
    w.edDatVon->setFocus();
    QApplication::processEvents();
    vdtest::Tippe("01.11.2023");
    vdtest::Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.edDatBis);
    vdtest::Tippe("30.11.2023");
    vdtest::Taste(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.edPfad);
    vdtest::Tippe(anderer);
    vdtest::Taste(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.BitBtn1);
    boxen.expectWarning();
    vdtest::Taste(Qt::Key_Space);
    EXPECT_TRUE(letzteBox().endsWith(" wurde erstellt!")) << letzteBox().toStdString();
    EXPECT_TRUE(w.Datei().startsWith(anderer + "/DSfinV-K ")) << w.Datei().toStdString();
    EXPECT_TRUE(QFile::exists(w.Datei()));
    EXPECT_TRUE(dateien().isEmpty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.edPfad->text(), anderer);
    EXPECT_EQ(w.edDatBis->text(), "30.11.2023");
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

} // namespace

namespace {

// A list the service answers with something else than JSON: the window is left as it is, the
// cashier is told, and the export goes on.
TEST_F(ExportDSfinVK, EineUnlesbareListeWirdGemeldetUndDerExportGehtWeiter)
{
    const QString alt = abschluss(5);
    abschluss(5);
    fake->setzFehler(QStringLiteral("nonjson"), QStringLiteral("cash_point_closings"));
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    boxen.expectWarning();
    EXPECT_TRUE(w.BitBtn1Click());
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(boxen.shown()[0].text,
        "Die Kassenabschlüsse vom 01.11.2023 bis 30.11.2023 konnten nicht auf doppelte Abschlüsse geprüft "
        "werden: Die Liste der Kassenabschlüsse ist keine gültige Antwort.");
    EXPECT_EQ(fake->anzahlAnfragen("DELETE", "cash_point_closings/"), 0);
    EXPECT_EQ(zustand(alt), "COMPLETED");
}

// The service refuses a deletion: the log keeps the attempt and its failure, the box says so.
TEST_F(ExportDSfinVK, EineAbgelehnteLoeschungStehtImProtokoll)
{
    const QString alt = abschluss(5);
    const QString neu = abschluss(5);
    fake->setzFehler(QStringLiteral("500"), QStringLiteral("cash_point_closings/") + alt, 1, 0, "DELETE");
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    boxen.expectWarning();
    EXPECT_TRUE(w.BitBtn1Click());
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(fake->anzahlAnfragen("DELETE", "cash_point_closings/"), 1);
    EXPECT_EQ(zustand(alt), "COMPLETED");
    const QString log = QString::fromUtf8(lies(abschluesse + "/delkassab.log"));
    EXPECT_EQ(log.count("\r\n"), 2) << log.toStdString();
    EXPECT_TRUE(boxen.shown()[0].text.startsWith("Der doppelte Kassenabschluss " + alt
        + " (Nummer 5) konnte nicht "
          "gelöscht werden"))
        << boxen.shown()[0].text.toStdString();
    EXPECT_TRUE(log.contains(";5;" + alt + ";" + neu + ";nicht gelöscht: ")) << log.toStdString();
}

} // namespace

namespace {

// An archive folder that is not there (a network folder not mounted) is not made anew: the
// log cannot be written, so nothing is deleted.
TEST_F(ExportDSfinVK, OhneArchivordnerWirdNichtsAngelegtUndNichtsGeloescht)
{
    abschluss(5);
    abschluss(5);
    w.cAbschlussOrdner = tmp.file("netz/ablage/DSFV_AB");
    zeitraum("01.11.2023", "30.11.2023");
    boxen.expectWarning();
    boxen.expectWarning();
    EXPECT_TRUE(w.BitBtn1Click());
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_TRUE(boxen.shown()[0].text.contains("wird nicht gelöscht")) << boxen.shown()[0].text.toStdString();
    EXPECT_EQ(fake->anzahlAnfragen("DELETE", "cash_point_closings/"), 0);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("netz")));
}

} // namespace
