// The set-up the till benchmarks share: an installation in a temporary folder (the demo data,
// the local fake of the cloud service, vendaro.ini pointing the TSE at it or at another
// address) and the program on it as main() builds it (menu, till, TSE), opened at its first
// showing.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "demo_installation.h"
#include "fake_cloud_process.h"
#include "fiscal/tse_verdrahtung.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_verdrahtung.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace benchladen {

struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString fehler;

    // Starts the fake, writes vendaro.ini (the TSE at the fake, or with tseBasis, scheme, host,
    // port and "/", at that address with the fake's CA trusted) and the demo (artikel > 0
    // widens its article range). False with fehler set when a step fails.
    bool Schreiben(int artikel = 0, const QString& tseBasis = {})
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.filePath("cloud"));
        if (!fake->starte(&fehler))
            return false;
        QFile ini(Ini());
        if (!ini.open(QIODevice::WriteOnly)) {
            fehler = QStringLiteral("vendaro.ini");
            return false;
        }
        if (tseBasis.isEmpty())
            ini.write(fake->tseEinstellungen(dir.filePath("klog")).toUtf8());
        else
            ini.write(QStringLiteral(
                "[tse]\nbase_url=%1api/v2/\ndsfinvk_url=%1dsfinvk/api/v1/\nca_file=%2\nlog_folder=%3\n")
                          .arg(tseBasis, fake->caFile(), dir.filePath("klog"))
                          .toUtf8());
        ini.close();
        return artikel > 0 ? demo::SchreibeDemo(dir.path(), true, artikel, &fehler)
                           : demo::SchreibeDemo(dir.path(), true, &fehler);
    }
    QString Ini() const { return dir.filePath("vendaro.ini"); }
    // The command line of tellarix for this installation.
    QStringList Parameter() const
    {
        return { dir.path() + "/local/", dir.path() + "/netz/", dir.path() + "/ordavia/", "1" };
    }
};

// The program on an installation. Boxes are not shown; the text of the last one is fehler.
struct Programm {
    vdsys::ScriptedMessageService boxen;
    std::unique_ptr<vdsys::ScopedMessageService> boxenAktiv;
    std::unique_ptr<vdsys::ScopedConfig> cfg;
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
    std::unique_ptr<fiscal::TseAnbindung> tse;
    till::Tfokbkas* kasse = nullptr;
    QString fehler;
    double oeffnenSekunden = 0; // the first showing of the main window, which opens the till

    ~Programm() { Beenden(); }

    // Builds the program with its configuration, runs vorDemZeigen (e.g. to wrap the services)
    // and shows it. False with fehler set when the till did not open.
    bool Starten(const Installation& inst, const std::function<void()>& vorDemZeigen = {})
    {
        vdsys::resetProgramEnd();
        boxen.setFailureHandler([this](const QString& m) { fehler = m; });
        boxenAktiv = std::make_unique<vdsys::ScopedMessageService>(boxen);
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(inst.Ini()));
        hau = std::make_unique<core::Tfokbhau>(core::StartParameters::fromArguments(inst.Parameter()));
        dm = std::make_unique<core::TdmKasse>();
        core::SetzDmKasse(dm.get());
        hau->lAppAlreadyStarted = false;
        core::VerdrahteMenue(*hau);
        till::VerdrahteKasse(*hau);
        tse = fiscal::VerdrahteTse(*hau, *dm);
        if (vorDemZeigen)
            vorDemZeigen();
        const auto a = std::chrono::steady_clock::now();
        hau->show();
        QApplication::processEvents();
        oeffnenSekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        kasse = till::fokbkas();
        if (!kasse && fehler.isEmpty())
            fehler = QStringLiteral("the till did not open");
        return kasse != nullptr;
    }

    void Beenden()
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
        kasse = nullptr;
    }
};

} // namespace benchladen
