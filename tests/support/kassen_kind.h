// The till of a child process (kind_prozess.h): the program as main() builds it on an
// installation folder whose vendaro.ini points the TSE at the local fake service, with the
// main window, the data module and the wiring of menu, till and TSE (and what the test adds),
// boxes answered and written down, and, when the test wants one, a manual clock.
//
// Beside it, what the parent sets up for such tills: the installation's vendaro.ini at the
// fake, and the tills of one network folder.
//
// Header only: the tests that include it link vd_fiscal, vd_fakecloud and what lies below.
#pragma once

#include "core/kb_steuer.h"
#include "core/kb_struktur.h"
#include "fake_cloud_process.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/kind_prozess.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"

#include <QApplication>
#include <QFile>

#include <functional>
#include <memory>
#include <optional>

namespace vdtest {

struct KassenKind {
    // ordner: the installation; lokal: the till's own folder below it; jetzt: the time of the
    // manual clock (none: the machine's clock, so that a till waiting for another till's lock
    // really waits); weitere: wiring after the TSE's (the closing's, say).
    KassenKind(const QString& o, const QString& lokal, const QString& kasse, std::optional<QDateTime> jetzt,
        const std::function<void(core::Tfokbhau&)>& weitere = {})
        : ordner(o)
        , lokalOrdner(lokal)
        , cfg(vdsys::Config::load(o + "/vendaro.ini"))
    {
        if (jetzt) {
            uhr.emplace(*jetzt);
            uhrAktiv.emplace(*uhr);
        }
        vdsys::resetProgramEnd();
        // Boxes are answered with OK and written down; the parent looks at them.
        boxen.setFailureHandler([](const QString&) {});
        inst.Hauptfenster(kasse);
        core::VerdrahteMenue(*hau);
        till::VerdrahteKasse(*hau);
        tse = fiscal::VerdrahteTse(*hau, *dm);
        if (weitere)
            weitere(*hau);
    }
    ~KassenKind()
    {
        inst.Beenden();
        tse.reset();
    }
    KassenKind(const KassenKind&) = delete;
    KassenKind& operator=(const KassenKind&) = delete;

    // The payment dialog as it ends (the double posts at its end, with the VAT sums of the
    // lines) and the printing (the receipt's lines not written down), both writing into
    // protokoll and its file protokoll.txt in the installation. The payment double, for the
    // test to set its tenders.
    ZahlungDouble& Doubles()
    {
        protokoll.datei = ordner + "/protokoll.txt";
        auto z = std::make_unique<ZahlungDouble>(protokoll);
        z->buchen = true;
        z->mwst = ZahlungDouble::Mwst::NachZeilen;
        ZahlungDouble& zahlung = *z;
        till::kasDienste().zahlung = std::move(z);
        auto d = std::make_unique<DruckDouble>(protokoll);
        d->posAuslassen = true;
        till::kasDienste().druck = std::move(d);
        return zahlung;
    }

    // The main window shown, as at the program's start: the till opens at its first showing.
    till::Tfokbkas* Oeffnen()
    {
        hau->show();
        QApplication::processEvents();
        return till::fokbkas();
    }
    // The boxes shown so far (without the dialogs run, unless mitDialogen), appended to
    // boxen_<name>.txt in the installation.
    void BoxenAufschreiben(const QString& name, bool mitDialogen = true)
    {
        for (const vdsys::ShownBox& b : boxen.shown())
            if (mitDialogen || b.kind != vdsys::BoxKind::Dialog)
                Anhaengen(ordner + "/boxen_" + name + ".txt", b.caption + ": " + b.text);
    }

    QString ordner;
    QString lokalOrdner;
    KasProtokoll protokoll;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    std::optional<vdsys::ManualClock> uhr;
    std::optional<vdsys::ScopedClock> uhrAktiv;
    vdsys::ScopedConfig cfg;
    Installation inst { ordner, lokalOrdner };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    std::unique_ptr<fiscal::TseAnbindung> tse;
};

// Writes vendaro.ini of the installation o: the TSE at the fake (its protocol log below
// o/klog), then weitere (further sections, each line ending in "\n"). False when it cannot.
inline bool EinstellungenSchreiben(
    const QString& o, const fakecloud::FakeCloudProcess& fake, const QString& weitere = {})
{
    QFile ini(o + "/vendaro.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    return ini.write((fake.tseEinstellungen(o + "/klog") + weitere).toUtf8()) >= 0;
}

// Till n of the network installation o: its own folder local<n>/, a copy of local/; the
// closings table where a till in network mode keeps it (netz/<n>/ablage/DSFV_AB); clientId as
// its TSE client in KVAR2 (enciphered under the table password of the settings in force).
inline void NetzKasseAnlegen(const QString& o, int n, const QString& clientId)
{
    const QString lokal = o + QStringLiteral("/local%1/").arg(n);
    KopiereAlles(o + "/local/", lokal);
    KopiereAlles(o + "/local/1/ablage/DSFV_AB/", o + QStringLiteral("/netz/%1/ablage/DSFV_AB/").arg(n));
    xb::Table kv2;
    kv2.setDatabaseName(lokal);
    kv2.setTableName(core::kKvar2Datei);
    kv2.setPassword(vdsys::activeConfig().tablePassword());
    kv2.open();
    kv2.first();
    kv2.edit();
    kv2.setString("CLIENT", clientId);
    kv2.post();
    kv2.close();
}

} // namespace vdtest
