// The merge of an archived period for a report over the archive: 30 closed days of 2,000
// receipts each (two lines and one money record a receipt, a TSE row each) merged into the
// period tables, as the archive selection does before every report of a period. Target:
// under 1 s. The period tables take their rows by bulk append (runs of records, one header
// write a run) and their tags in one pass at the end.
//
// The days are written once, outside the timing: one day of the till, then copied under
// the stamps of 30 days into the archive's year folder.
#include "closing/ablage/ablage_auswahl.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "core/start_parameters.h"
#include "demo_installation.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/kas_register.h"
#include "till/kas_tabellen.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kTage = 30;
constexpr int kBelege = 2000;

struct Archiv {
    QTemporaryDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 31), QTime(18, 0)) };
    vdsys::ScopedClock uhrAktiv { uhr };
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
    std::vector<closing::MischTag> tage;
    QString wurzel;
    bool ok = false;

    Archiv()
    {
        QString fehler;
        if (!demo::SchreibeDemo(dir.path(), true, &fehler)) {
            std::fprintf(stderr, "%s\n", qPrintable(fehler));
            return;
        }
        const QString lokal = dir.path() + "/local/";
        hau = std::make_unique<core::Tfokbhau>(core::StartParameters::fromArguments(
            { lokal, dir.path() + "/netz/", dir.path() + "/ordavia/", "1" }));
        hau->VAR_LOKALPFAD = lokal;
        hau->VAR_NETZPFAD = dir.path() + "/netz/";
        hau->VAR_TEMPPFAD = dir.path() + "/temp/";
        hau->VAR_KASSNR = "1";
        hau->VAR_NETZ = true;
        wurzel = hau->GibAblPfad();
        core::TdmKasse::SetzDatenbankOrdner("Lokal", lokal);
        core::TdmKasse::SetzDatenbankOrdner("Netz", hau->VAR_NETZPFAD);
        core::TdmKasse::SetzDatenbankOrdner("Auftrag", dir.path() + "/ordavia/daten/");
        dm = std::make_unique<core::TdmKasse>();
        core::SetzDmKasse(dm.get());
        if (!core::OeffneTabellen({ &dm->tabVardat, &dm->VardatTable }, true))
            return;
        const QString jahr = wurzel + "2024/";
        QDir().mkpath(jahr);
        hau->VAR_ABLPFAD = jahr;
        if (!till::KasRegErzeugen(*dm, *hau, false, "20240301_080000"))
            return;
        for (int b = 1; b <= kBelege; ++b) {
            const QString zeit = QTime(8, 0).addSecs(b * 15).toString("hh:mm:ss");
            for (int z = 0; z < 2; ++z) {
                xb::Table& t = dm->tabTag;
                t.append();
                t.setNumber("BELEGNR", b);
                t.setString("ART", "Bon");
                t.setString("GRU", "HW");
                t.setString("ISBN", QString::number(10001 + z));
                t.setString("BEZ", "Artikel");
                t.setNumber("MENGE", 1);
                t.setNumber("VK", 2.5);
                t.setNumber("MWSTSATZ", 19);
                t.setDate("DAT", QDate(2024, 3, 1));
                t.setString("ZEIT", zeit);
                t.post();
            }
            xb::Table& g = dm->tabGeld;
            g.append();
            g.setNumber("BELEGNR", b);
            g.setString("ART", "Einnahme");
            g.setString("KENNZ", "Bar");
            g.setNumber("BETRAG", 5);
            g.setDate("DAT", QDate(2024, 3, 1));
            g.setString("ZEIT", zeit);
            g.post();
            xb::Table& p = dm->tabProt;
            p.append();
            p.setNumber("BELEGNR", b);
            p.setString("PROCTYPE", "FINISHED");
            p.setString("TSETRID", "TX");
            p.setDate("DATUM", QDate(2024, 3, 1));
            p.setString("ZEIT", zeit);
            p.post();
        }
        for (xb::Table* t : { &dm->tabTag, &dm->tabGeld, &dm->tabBestand, &dm->tabProt, &dm->tabBelege })
            t->close();
        hau->VAR_ABLPFAD = wurzel;
        const QStringList dateien = QDir(jahr).entryList({ "*_20240301_080000.*" }, QDir::Files);
        for (int d = 1; d <= kTage; ++d) {
            const QString key = QDate(2024, 3, d).toString("yyyyMMdd") + "_080000";
            if (d > 1)
                for (const QString& f : dateien)
                    QFile::copy(jahr + f, jahr + QString(f).replace("20240301_080000", key));
            tage.push_back({ jahr, key });
        }
        // A copy is newer than its index file, which the first open rebuilds: opened once
        // here, so that the timing finds the days as the till leaves them.
        for (const QString& f : QDir(jahr).entryList({ "*.dbf" }, QDir::Files)) {
            xb::Table t;
            t.setDatabaseName(jahr);
            t.setTableName(f);
            for (till::Journal art : { till::Journal::Pos, till::Journal::Geld, till::Journal::Prot })
                if (f.startsWith(till::JournalPraefix(art), Qt::CaseInsensitive))
                    t.setTagDefs(till::JournalTags(art));
            t.open();
        }
        ok = true;
    }
};

Archiv& archiv()
{
    static Archiv a;
    return a;
}

void BM_Zeitraum30Tage(benchmark::State& state)
{
    Archiv& a = archiv();
    if (!a.ok) {
        state.SkipWithError("Archiv nicht angelegt");
        return;
    }
    closing::AblageGrenzen g;
    closing::LiesAblageGrenzen("01.03.2024", "31.03.2024", "", "", "", "", g, nullptr);
    for (auto _ : state) {
        QString fehler;
        if (!closing::ZeitraumMischen(*a.dm, *a.hau, a.tage, g, &fehler)) {
            state.SkipWithError(qPrintable(fehler));
            return;
        }
    }
    xb::Table pos;
    pos.setDatabaseName(a.wurzel);
    pos.setTableName("POS_1_ZEITRAUM.dbf");
    pos.open();
    state.counters["Zeilen"] = double(pos.recordCount());
}
BENCHMARK(BM_Zeitraum30Tage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
