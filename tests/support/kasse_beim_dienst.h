// The program in this process as main() wires it, with the TSE at the local fake of the cloud
// service (tests/fakes/cloud, which checks every body against the service's published schemas):
// the settings of the installation's vendaro.ini in force, the program started without a login
// and shown (the till screen opens at its first showing), the receipt printer a memory port.
// Beside it, the cashier's steps through the real windows: a line typed into the till screen's
// fields, TOTAL paid in the payment dialog, a button of the main menu, the closing through its
// dialog; and the bodies of the cash point closings the fake was sent.
//
// Every box the program shows unasked fails the test. The vendaro.ini is the caller's
// (EinstellungenSchreiben of kassen_kind.h writes the fake's settings into it).
//
// Header only: the tests that include it link the till, the TSE client and, for the closing's
// steps, the closing.
#pragma once

#include "support/installation.h"
#include "support/kassen_tasten.h"

#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_sollist.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "devices/memory_port.h"
#include "fake_cloud_process.h"
#include "fiscal/tse_verdrahtung.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/kas_verdrahtung.h"
#include "till/netz/kas_netz.h"
#include "xbase/table.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vdtest {

class KasseBeimDienst {
public:
    // wurzel: the installation's folder, as Installation takes it.
    explicit KasseBeimDienst(const QString& wurzel)
        : inst(wurzel)
    {
        vdsys::resetProgramEnd();
        aktiv_ = std::make_unique<vdsys::ScopedMessageService>(boxes);
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    }
    ~KasseBeimDienst() { Beenden(); }
    KasseBeimDienst(const KasseBeimDienst&) = delete;
    KasseBeimDienst& operator=(const KasseBeimDienst&) = delete;

    vdsys::ScriptedMessageService boxes;
    Installation inst;
    std::unique_ptr<vdsys::ScopedConfig> cfg;
    std::unique_ptr<fiscal::TseAnbindung> tse;
    till::Tfokbkas* k = nullptr; // the till screen, once started
    dev::MemoryPort* drucker = nullptr; // its receipt printer

    // The settings of the installation's vendaro.ini in force from now on (Starten loads them
    // when this was not called).
    void EinstellungenLaden()
    {
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(inst.wurzel + "/vendaro.ini"));
    }

    // The program wired as main() wires it and started as till kasse: netz: the network
    // mode's start-up steps first; weitere: more wiring after the TSE's (the closing's, say).
    // The till screen and its printer are in k and drucker when it opened.
    void Starten(const QString& kasse = QStringLiteral("1"), bool netz = false,
        std::function<void(core::Tfokbhau&)> weitere = {})
    {
        if (!cfg)
            EinstellungenLaden();
        inst.Programm(
            [this, netz, weitere = std::move(weitere)](core::Tfokbhau& h, core::TdmKasse& d) {
                if (netz)
                    till::VerdrahteNetz(h);
                till::VerdrahteKasse(h);
                tse = fiscal::VerdrahteTse(h, d);
                if (weitere)
                    weitere(h);
            },
            kasse, false);
        k = till::fokbkas();
        if (!k)
            return;
        auto port = std::make_unique<dev::MemoryPort>();
        EXPECT_TRUE(port->open());
        drucker = port.get();
        k->PrintPort = std::move(port);
    }

    // The program ended, the TSE's wiring undone (also at the destruction).
    void Beenden()
    {
        inst.Beenden();
        tse.reset();
        vdsys::resetProgramEnd();
    }

    // One line typed into the till screen's fields from the quantity field.
    void Zeile(const char* menge, const char* artikel, const char* preis)
    {
        KassenZeileInFelder(*k, menge, artikel, preis);
    }
    // TOTAL; each amount typed into the payment dialog and taken by the tender of its button
    // (btBar, btKredit, ...), in turn.
    void Bezahlen(const std::vector<std::pair<const char*, const char*>>& tender)
    {
        boxes.handleDialog([tender](QDialog& d) {
            auto* z = qobject_cast<till::Tfokbzahl*>(&d);
            EXPECT_NE(z, nullptr);
            if (!z)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            for (const auto& [betrag, knopf] : tender) {
                z->edGegeben->selectAll();
                QTest::keyClicks(z->edGegeben, betrag);
                d.findChild<QPushButton*>(knopf)->click();
                QApplication::processEvents();
            }
            d.hide();
            return d.result();
        });
        k->btTotal->click();
        QApplication::processEvents();
    }
    // The receipt number the next receipt takes (KVARDAT's counter).
    double Belegnr()
    {
        core::TdmKasse& dm = *inst.dm;
        dm.tabVardat.refresh();
        dm.tabVardat.first();
        return dm.tabVardat.asNumber("BELEGNR");
    }
    // The main menu's button of that caption clicked; a failure when there is none.
    void Menue(const QString& knopf)
    {
        const QList<QPushButton*> knoepfe = core::cgMenu(*inst.hau)->findChildren<QPushButton*>();
        for (QPushButton* b : knoepfe)
            if (b->text() == knopf) {
                b->click();
                QApplication::processEvents();
                return;
            }
        QStringList da;
        for (QPushButton* b : knoepfe)
            da << b->text();
        ADD_FAILURE() << "kein Menüknopf " << knopf.toStdString() << " in " << da.join(", ").toStdString();
    }
    // The closing through its dialog: the cash counted typed in, the difference confirmed.
    // Whether the closing ended.
    bool Abschliessen(const char* gezaehlt)
    {
        boxes.handleDialog([gezaehlt](QDialog& d) {
            auto& w = static_cast<closing::TSollIst&>(d);
            w.show();
            QTest::keyClicks(w.edBarDm, gezaehlt);
            QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
            return w.result();
        });
        boxes.handleDialog([](QDialog& f) {
            auto& a = static_cast<closing::TAbfrageForm&>(f);
            a.show();
            QTest::mouseClick(a.btJa, Qt::LeftButton);
            return a.result();
        });
        return closing::SollIstZeigen(closing::ProgrammAbschlussUmfeld(), [] {});
    }

    // The bodies of the cash point closings the fake was sent, in their order.
    static QStringList Abschluesse(const fakecloud::FakeCloudProcess& fake)
    {
        QStringList out;
        for (const QJsonObject& a : fake.anfragen())
            if (a.value("method").toString() == "PUT"
                && a.value("path").toString().contains("cash_point_closings/"))
                out << a.value("body").toString();
        return out;
    }

private:
    std::unique_ptr<vdsys::ScopedMessageService> aktiv_;
};

} // namespace vdtest
