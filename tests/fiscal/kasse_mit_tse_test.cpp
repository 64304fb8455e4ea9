// The till opened as the program opens it: the TSE set-up on the demo installation, the
// sign-in at the local fake of the cloud service over real TLS, a sale whose first line
// starts a transaction there, and a sale paid in cash through the payment dialog whose
// printed receipt carries the service's signature.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "devices/memory_port.h"
#include "fake_cloud_process.h"
#include "fiscal/dsf_pending.h"
#include "fiscal/kb_export_dsfinvk.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_transaktion.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/installation.h"
#include "support/kassen_tasten.h"
#include "support/tasten.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/kas_verdrahtung.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KasseMitTse : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    std::unique_ptr<vdsys::ScopedConfig> cfg;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    std::unique_ptr<fiscal::TseAnbindung> tse;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(fake->tseEinstellungen(dir.file("klog")).toUtf8());
        ini.close();
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("vendaro.ini")));
        ASSERT_TRUE(vdsys::activeConfig().problems().isEmpty())
            << vdsys::activeConfig().problems().join('\n').toStdString();
        ASSERT_TRUE(inst.Demo());
    }
    void TearDown() override
    {
        inst.Beenden();
        tse.reset();
        vdsys::resetProgramEnd();
    }

    // The program wired as main() wires it (no login), shown: the till opens at the first
    // activation.
    void ProgrammStarten()
    {
        inst.Programm(
            [this](core::Tfokbhau& h, core::TdmKasse& d) {
                till::VerdrahteKasse(h);
                tse = fiscal::VerdrahteTse(h, d);
            },
            "1", false);
    }

    // Points the program's TSE client at another address (the fake's CA stays trusted).
    void TseAdresse(const QString& basis)
    {
        QFile ini(dir.file("vendaro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral(
            "[tse]\nbase_url=%1api/v2/\ndsfinvk_url=%1dsfinvk/api/v1/\nca_file=%2\nlog_folder=%3\n")
                      .arg(basis, fake->caFile(), dir.file("klog"))
                      .toUtf8());
        ini.close();
        cfg.reset();
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("vendaro.ini")));
    }

    // One line of article nr through the keys.
    static void Zeile(till::Tfokbkas* k, const char* artikel)
    {
        vdtest::KassenZeileInFelder(*k, "1", artikel);
    }

    // TOTAL and 100 in cash through the payment dialog (the demo's prices are below 30).
    void BarBezahlen(till::Tfokbkas* k)
    {
        boxes.handleDialog([](QDialog& d) {
            auto* z = qobject_cast<till::Tfokbzahl*>(&d);
            EXPECT_NE(z, nullptr);
            if (!z)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            QTest::keyClicks(z->edGegeben, "100");
            QTest::keyClick(z->edGegeben, Qt::Key_Return);
            d.hide();
            QApplication::processEvents();
            return d.result();
        });
        k->btTotal->click();
        QApplication::processEvents();
    }

    QStringList pfade() const
    {
        QStringList out;
        for (const QJsonObject& a : fake->anfragen())
            out << a.value("method").toString() + " " + a.value("path").toString();
        return out;
    }
};

TEST_F(KasseMitTse, OpensSignsInAndSignsTheFirstLine)
{
    ProgrammStarten();
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr) << boxes.shown().size();
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(pfade().contains("POST /api/v2/auth")) << pfade().join(", ").toStdString();

    // One line through the keys starts the receipt's transaction at the service.
    k->EditMenge->setFocus();
    QTest::keyClicks(k->EditMenge, "1");
    QTest::keyClick(k->EditMenge, Qt::Key_Return);
    QTest::keyClicks(k->EditArtWg, "10001");
    QTest::keyClick(k->EditArtWg, Qt::Key_Return);
    QTest::keyClick(k->EditVk, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(k->laPos->text(), "1");
    bool gestartet = false;
    for (const QJsonObject& a : fake->anfragen())
        if (a.value("method").toString() == "PUT" && a.value("path").toString().contains("/tx/")
            && a.value("body").toString().contains("ACTIVE"))
            gestartet = true;
    EXPECT_TRUE(gestartet) << pfade().join(", ").toStdString();
    // The secret never reaches the protocol log.
    QStringList logs;
    QDirIterator it(dir.file("klog"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("test-api-secret"));
        logs << f.fileName();
    }
    EXPECT_FALSE(logs.isEmpty());
}

// The opening shows the menu state "Kasse" before the till screen exists; once the till is
// open its own entries are there too (they were missing until the state changed).
TEST_F(KasseMitTse, TheOpenedTillOffersItsOwnMenuEntries)
{
    ProgrammStarten();
    ASSERT_NE(till::fokbkas(), nullptr);
    QStringList bild;
    for (core::TMenueKategorie* kat : core::cgMenu(*inst.hau)->Kategorien()) {
        QStringList knoepfe;
        for (QPushButton* b : kat->Knoepfe())
            knoepfe << b->text();
        bild << kat->Caption() + ": " + knoepfe.join(", ");
    }
    const QString text = bild.join(" | ");
    for (const char* eintrag : { "Kassierart: Bon", "Retour-Taste", "Bon Nachdruck", "Bon Storno",
             "Schublade öffnen", "Benutzerwechsel", "Beenden" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(eintrag))) << eintrag << " fehlt: " << text.toStdString();
}

TEST_F(KasseMitTse, SellsPaysInCashPrintsTheSignedReceiptAndKeepsItInTheJournal)
{
    ProgrammStarten();
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr);
    // The receipt printer: a port that keeps what it is sent.
    auto port = std::make_unique<dev::MemoryPort>();
    ASSERT_TRUE(port->open());
    dev::MemoryPort* drucker = port.get();
    k->PrintPort = std::move(port);
    const double beleg = dm->tabVardat.asNumber("BELEGNR");

    for (const char* artikel : { "10001", "10002" }) {
        k->EditMenge->setFocus();
        QTest::keyClicks(k->EditMenge, "1");
        QTest::keyClick(k->EditMenge, Qt::Key_Return);
        QTest::keyClicks(k->EditArtWg, artikel);
        QTest::keyClick(k->EditArtWg, Qt::Key_Return);
        QTest::keyClick(k->EditVk, Qt::Key_Return);
    }
    QApplication::processEvents();
    ASSERT_EQ(k->laPos->text(), "2");
    boxes.handleDialog([](QDialog& d) {
        auto* z = qobject_cast<till::Tfokbzahl*>(&d);
        EXPECT_NE(z, nullptr);
        if (!z)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        QTest::keyClicks(z->edGegeben, "100");
        QTest::keyClick(z->edGegeben, Qt::Key_Return);
        d.hide();
        QApplication::processEvents();
        return d.result();
    });
    k->btTotal->click();
    QApplication::processEvents();
    for (const vdsys::ShownBox& b : boxes.shown())
        if (b.kind != vdsys::BoxKind::Dialog)
            ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();

    // The receipt on paper: lines, total, tender, change and the signed TSE block.
    const QString bon = QString::fromLatin1(drucker->bytes());
    for (const char* teil : { "Summe", "Bar", "Zur", "TSE - Transaktion:", "Signatur  : ", "Trans-Nr  : " })
        EXPECT_TRUE(bon.contains(QLatin1String(teil))) << teil << "\n" << bon.toStdString();
    EXPECT_FALSE(bon.contains("KEINE VERBINDUNG ZUR TSE")) << bon.toStdString();

    // The journal holds the receipt under its number; the marker is cleared.
    int zeilen = 0;
    for (dm->tabTag.first(); !dm->tabTag.eof(); dm->tabTag.next())
        zeilen += dm->tabTag.asNumber("BELEGNR") == beleg ? 1 : 0;
    EXPECT_EQ(zeilen, 2);
    QStringList geld;
    for (dm->tabGeld.first(); !dm->tabGeld.eof(); dm->tabGeld.next())
        if (dm->tabGeld.asNumber("BELEGNR") == beleg)
            geld << dm->tabGeld.asString("ART").trimmed() + " " + dm->tabGeld.asString("KENNZ").trimmed()
                    + " " + QString::number(dm->tabGeld.asNumber("BETRAG"), 'f', 2);
    ASSERT_EQ(geld.size(), 2) << geld.join(", ").toStdString();
    EXPECT_EQ(geld[0], "Einnahme Bar 100.00");
    EXPECT_TRUE(geld[1].startsWith("Rueckgeld Bar -")) << geld[1].toStdString();
    dm->tabVardat.refresh();
    EXPECT_EQ(dm->tabVardat.asNumber("INPROGRESS"), 0);
    EXPECT_EQ(dm->tabVardat.asNumber("BELEGNR"), beleg + 1);
    // The service finished the receipt's transaction once.
    int abschluesse = 0;
    for (const QJsonObject& a : fake->anfragen())
        if (a.value("method").toString() == "PUT" && a.value("body").toString().contains("FINISHED"))
            ++abschluesse;
    EXPECT_EQ(abschluesse, 1);
    EXPECT_EQ(fake->offeneTransaktionen(fiscal::ksv().cClientId), QStringList());
    // The next receipt begins.
    EXPECT_TRUE(k->beleg.lKassKopf);
}

// A service that accepts connections and never answers (not even the TLS handshake) costs
// the till one time-out a minute: the opening's sign-in times out, the receipts of the next
// minute try no sign-in and record their failure at once; after the minute one sign-in is
// tried again. The time-out's length is a benchmark figure (bench/), not asserted here.
TEST_F(KasseMitTse, SilentServiceCostsOneTimeOutAMinuteAndEachReceiptRecordsItsFailure)
{
    vdsys::ManualClock uhr(QDateTime::currentDateTime());
    vdsys::ScopedClock scopedUhr(uhr);
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> verbindungen; // held open, never answered
    auto zaehle = [&] {
        while (stumm.waitForNewConnection(0) && stumm.hasPendingConnections())
            verbindungen << stumm.nextPendingConnection();
        while (stumm.hasPendingConnections())
            verbindungen << stumm.nextPendingConnection();
        return verbindungen.size();
    };
    TseAdresse(QStringLiteral("https://127.0.0.1:%1/").arg(stumm.serverPort()));

    ProgrammStarten();
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(zaehle(), 1) << "the opening's sign-in";
    auto port = std::make_unique<dev::MemoryPort>();
    ASSERT_TRUE(port->open());
    dev::MemoryPort* drucker = port.get();
    k->PrintPort = std::move(port);

    QList<double> belege;
    for (int i = 0; i < 2; ++i) {
        dm->tabVardat.refresh();
        belege << dm->tabVardat.asNumber("BELEGNR");
        uhr.advance(10000);
        Zeile(k, "10001");
        EXPECT_EQ(zaehle(), 1) << "receipt " << i << " tried the silent service again within the minute";
        BarBezahlen(k);
    }
    const QString bon = QString::fromLatin1(drucker->bytes());
    EXPECT_EQ(bon.count("KEINE VERBINDUNG ZUR TSE"), 2) << bon.toStdString();
    for (double b : belege) {
        const fiscal::TseBelegDaten d = fiscal::LeseBelegDaten(dm->tabProt, qint64(b));
        EXPECT_FALSE(d.lSigniert);
        dm->tabProt.setTag("beleg");
        ASSERT_TRUE(dm->tabProt.seek(QString::number(qint64(b)).rightJustified(10, ' '))) << b;
        EXPECT_EQ(dm->tabProt.memoText("STATUS").trimmed(), "FEHLER") << b;
    }

    // A minute after the time-out the next receipt tries one sign-in again.
    uhr.advance(61000);
    Zeile(k, "10001");
    EXPECT_EQ(zaehle(), 2);
    qDeleteAll(verbindungen);
}

// A receipt whose finish the service refused twice is printed unsigned and its transaction
// stays ACTIVE at the service; the next opening of the till sends the kept finish.
TEST_F(KasseMitTse, RefusedFinishIsSentAtTheNextOpening)
{
    ProgrammStarten();
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr);
    auto port = std::make_unique<dev::MemoryPort>();
    ASSERT_TRUE(port->open());
    dev::MemoryPort* drucker = port.get();
    k->PrintPort = std::move(port);
    const qint64 beleg = qint64(dm->tabVardat.asNumber("BELEGNR"));
    Zeile(k, "10001");
    const QString client = fiscal::ksv().cClientId;
    ASSERT_EQ(fake->offeneTransaktionen(client).size(), 1);
    fake->setzFehler("500", "/tx/", 2);
    BarBezahlen(k);
    EXPECT_TRUE(QString::fromLatin1(drucker->bytes()).contains("KEINE VERBINDUNG ZUR TSE"));
    EXPECT_EQ(fake->offeneTransaktionen(client).size(), 1);

    vdtest::ProgrammBeenden(hau, dm);
    tse.reset();
    ProgrammStarten();
    ASSERT_NE(till::fokbkas(), nullptr);
    EXPECT_EQ(fake->offeneTransaktionen(client), QStringList());
    const fiscal::TseBelegDaten d = fiscal::LeseBelegDaten(dm->tabProt, beleg);
    EXPECT_TRUE(d.lSigniert);
}

// Closings still pending at the service are asked for at every activation of the till screen:
// one that has been completed since leaves the table, one in ERROR is reported each time.
TEST_F(KasseMitTse, PendingClosingsAreCompletedAtTheNextActivation)
{
    ProgrammStarten();
    till::Tfokbkas* k = till::fokbkas();
    ASSERT_NE(k, nullptr);
    fiscal::Tksv& ksv = fiscal::ksv();
    ASSERT_TRUE(ksv.dsfSendAuth(hau->VAR_KEY, hau->VAR_SECRET)) << ksv.cLastError.toStdString();
    auto senden = [&](const QStringList& zustaende) {
        fake->setzAbschlussZustaende(zustaende);
        ksv.CreateClosingExportId();
        const QString id = ksv.cClosingExportID;
        EXPECT_FALSE(ksv.dsfSendPutAuth("cash_point_closings/" + id,
                            fakecloud::FakeCloudProcess::beispielAbschluss(ksv.cClientId, 1))
                         .isEmpty())
            << ksv.cLastError.toStdString();
        return id;
    };
    const QString spaeter = senden({ "PENDING", "WORKING", "COMPLETED" });
    const QString fehler = senden({ "PENDING", "ERROR" });
    const QString ordner = hau->VAR_ABLPFAD + "/DSFV_AB";
    ASSERT_TRUE(QDir().mkpath(ordner));
    ASSERT_TRUE(fiscal::InsertPending(ordner, spaeter));
    ASSERT_TRUE(fiscal::InsertPending(ordner, fehler));

    boxes.expectWarning();
    k->FormActivate();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "VENDARO!");
    EXPECT_EQ(fiscal::PendingIds(ordner), (QStringList { spaeter, fehler }));

    boxes.expectWarning();
    k->FormActivate();
    EXPECT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(fiscal::PendingIds(ordner), QStringList { fehler });
}

} // namespace

namespace {

// The main menu's "DSFinV-K Export" on the opened till: the dialog gets the till's key, secret
// and client id, and its folders are the program's (the archive in the temporary folder shown,
// the log of deleted closings in the closings folder below the archive).
TEST_F(KasseMitTse, DerExportAusDemHauptmenueNimmtDieDatenDerKasse)
{
    // A temporary folder of the test's own.
    ASSERT_TRUE(QDir().mkpath(dir.file("temp")));
    QFile ini(dir.file("vendaro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(("\n[folders]\ntemp=" + dir.file("temp") + "\n").toUtf8());
    ini.close();
    cfg.reset();
    cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("vendaro.ini")));
    ProgrammStarten();
    ASSERT_NE(till::fokbkas(), nullptr);
    ASSERT_TRUE(core::HatMenueHandler("DSFinExp1Click"));
    fiscal::Tksv& k = fiscal::ksv();
    const QString client = k.cClientId;
    ASSERT_TRUE(fiscal::Tksv::IstUuid(client)) << client.toStdString();
    // Closing number 1 twice, of 14.11.2023: the second one supersedes the first.
    fake->setzAbschlussZustaende({ "COMPLETED" });
    ASSERT_TRUE(k.dsfSendAuth(hau->VAR_KEY, hau->VAR_SECRET));
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        k.CreateClosingExportId();
        ids << k.cClosingExportID;
        ASSERT_FALSE(k.dsfSendPutAuth("cash_point_closings/" + ids.last(),
                          fakecloud::FakeCloudProcess::beispielAbschluss(client, 1))
                         .isEmpty());
    }
    vdsys::ManualClock uhr(QDateTime(QDate(2023, 12, 2), QTime(9, 30)));
    QString datei;
    boxes.handleDialog([&](QDialog& d) {
        auto* w = qobject_cast<fiscal::TExportDSfinVK*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "DSfinV-K Export");
        EXPECT_EQ(w->VAR_DSfinVK_KEY, hau->VAR_KEY);
        EXPECT_EQ(w->VAR_DSfinVK_SECRET, hau->VAR_SECRET);
        EXPECT_EQ(w->VAR_DSfinVK_ClientId, client);
        EXPECT_EQ(w->edPfad->text(), hau->VAR_TEMPPFAD);
        vdsys::ScopedClock s(uhr);
        vdtest::Tippe(w->edDatVon, "01.11.2023");
        vdtest::Tippe(w->edDatBis, "30.11.2023");
        EXPECT_TRUE(w->BitBtn1Click());
        datei = w->Datei();
        d.hide();
        return int(QDialog::Accepted);
    });
    boxes.expectWarning(); // "Die Export-Datei ... wurde erstellt!"
    EXPECT_TRUE(fiscal::DSFinExp1Click());
    EXPECT_EQ(boxes.pendingAnswers(), 0);
    EXPECT_TRUE(hau->VAR_TEMPPFAD.startsWith(dir.path())) << hau->VAR_TEMPPFAD.toStdString();
    EXPECT_TRUE(datei.startsWith(hau->VAR_TEMPPFAD)) << datei.toStdString();
    EXPECT_TRUE(QFile::exists(datei));
    QFile log(core::MitBackslash(hau->VAR_ABLPFAD) + "DSFV_AB/delkassab.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(";1;" + ids[0] + ";" + ids[1] + ";gelöscht\r\n")) << text.toStdString();
    ASSERT_TRUE(k.dsfSendAuth(hau->VAR_KEY, hau->VAR_SECRET));
    EXPECT_EQ(k.RetrieveCashPointClosingStatus(ids[0]), "DELETED");
    EXPECT_EQ(k.RetrieveCashPointClosingStatus(ids[1]), "COMPLETED");
}

} // namespace
