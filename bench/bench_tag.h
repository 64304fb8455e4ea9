// The day the closing benchmarks share: a demo installation in a temporary folder (the
// installation builder of the tests, installation_basis.h), the main window holding a started
// program's state with the data module in force, the tables a closing reads open, the day's
// journal created, and the receipts of the day written into POS_ (five lines at three rates
// each). Boxes are answered by a scripted service, the clock stands at 05.03.2024 18:00.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "support/installation_basis.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/kas_register.h"
#include "xbase/table.h"

#include <QTemporaryDir>

#include <cstdio>

namespace benchtag {

constexpr int kBelege = 2000;
constexpr int kZeilen = 5;

struct Tag {
    QTemporaryDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(18, 0)) };
    vdsys::ScopedClock uhrAktiv { uhr };
    vdtest::InstallationBasis inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;

    ~Tag() { inst.TabellenSchliessen(); }

    // The installation and its day's journal; false (the reason on stderr) when a step fails.
    bool Oeffnen()
    {
        QString fehler;
        if (!inst.Demo(&fehler)) {
            std::fprintf(stderr, "%s\n", qPrintable(fehler));
            return false;
        }
        inst.Zustand(true);
        hau->VAR_ABLPFAD = inst.netz + "1/ablage/";
        inst.Datenbanken(true);
        return core::OeffneTabellen(
                   { &dm->tabVardat, &dm->VariTable, &dm->tabArtikel, &dm->VardatTable }, true)
            && till::KasRegErzeugen(*dm, *hau, false, QString());
    }

    // The POS_ lines of receipt n; their gross sum.
    double Zeilen(int n)
    {
        const double saetze[] = { 19, 7, 0 };
        xb::Table& pos = dm->tabTag;
        double summe = 0;
        for (int i = 0; i < kZeilen; ++i) {
            pos.append();
            pos.setNumber("BELEGNR", n);
            pos.setString("ART", "Bon");
            pos.setString("GRU", "HW");
            pos.setString("ISBN", QString::number(10000 + i));
            pos.setString("BEZ", "Artikel " + QString::number(i));
            pos.setNumber("MENGE", 1 + i % 3);
            pos.setNumber("VK", 1.99 + i);
            pos.setNumber("MWSTSATZ", saetze[i % 3]);
            pos.setString("PERSNR", "1");
            pos.setDate("DAT", QDate(2024, 3, 5));
            pos.setString("ZEIT", "10:00:00");
            pos.post();
            summe += (1 + i % 3) * (1.99 + i);
        }
        return summe;
    }
};

} // namespace benchtag
