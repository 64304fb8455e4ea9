// The till opened as the program opens it: the TSE set-up on the demo installation, the
// sign-in at the local fake of the cloud service over real TLS, and a sale whose first line
// starts a transaction there.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "fake_cloud_process.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/kas_verdrahtung.h"
#include "till/kb_kas.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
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
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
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
        ini.write(QStringLiteral("[tse]\nbase_url=%1\ndsfinvk_url=%2\nca_file=%3\nlog_folder=%4\n")
                      .arg(fake->baseUrl(), fake->dsfinvkUrl(), fake->caFile(), dir.file("klog"))
                      .toUtf8());
        ini.close();
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("vendaro.ini")));
        ASSERT_TRUE(vdsys::activeConfig().problems().isEmpty()) << vdsys::activeConfig().problems().join('\n').toStdString();
        ASSERT_TRUE(demo::SchreibeDemo(dir.path(), true, &fehler)) << fehler.toStdString();
    }
    void TearDown() override
    {
        if (hau) {
            for (QMdiSubWindow* sub : hau->mdiArea()->subWindowList())
                delete sub;
            hau->lKasseOpen = false;
            hau->close();
        }
        tse.reset();
        hau.reset();
        core::SetzDmKasse(nullptr);
        dm.reset();
        core::LoescheMenueHandler();
        vdsys::resetProgramEnd();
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
    const QString lokal = dir.path() + "/local/";
    hau = std::make_unique<core::Tfokbhau>(core::StartParameters::fromArguments(
        {lokal, dir.path() + "/netz/", dir.path() + "/ordavia/", "1"}));
    dm = std::make_unique<core::TdmKasse>();
    core::SetzDmKasse(dm.get());
    hau->lAppAlreadyStarted = false;
    core::VerdrahteMenue(*hau);
    till::VerdrahteKasse(*hau);
    tse = fiscal::VerdrahteTse(*hau, *dm);
    hau->show(); // start-up (no login wired here) and first activation: the till opens
    QApplication::processEvents();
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

} // namespace
