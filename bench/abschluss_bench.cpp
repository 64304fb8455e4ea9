// The cash point closing of a 2,000-receipt day (10,000 lines): the day read from its
// journal tables, the closing texts built and checked. Target: under 1 s.
//
// BM_AbschlussLesenBauenPruefen times the three together; the counters lesen_ms, bauen_ms
// and pruefen_ms give the parts. The day (five lines at three rates and two payments a
// receipt) is written once, outside the timing.
#include "closing/abschluss_tag.h"
#include "closing/abschluss_text.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "core/start_parameters.h"
#include "demo_installation.h"
#include "fiscal/dsf_pruefung.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/kas_preis.h"
#include "till/kas_register.h"
#include "xbase/table.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Uhr = std::chrono::steady_clock;
constexpr int kBelege = 2000;
constexpr int kZeilen = 5;

double Ms(Uhr::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Tag {
    QTemporaryDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(18, 0)) };
    vdsys::ScopedClock uhrAktiv { uhr };
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
    bool ok = false;

    Tag()
    {
        QString fehler;
        if (!demo::SchreibeDemo(dir.path(), true, &fehler)) {
            std::fprintf(stderr, "%s\n", qPrintable(fehler));
            return;
        }
        const QString lokal = dir.path() + "/local/";
        hau = std::make_unique<core::Tfokbhau>(
            core::StartParameters::fromArguments({ lokal, dir.path() + "/netz/", dir.path() + "/ordavia/", "1" }));
        hau->VAR_LOKALPFAD = lokal;
        hau->VAR_NETZPFAD = dir.path() + "/netz/";
        hau->VAR_AUFPFAD = dir.path() + "/ordavia/";
        hau->VAR_TEMPPFAD = dir.path() + "/temp/";
        hau->VAR_ABLPFAD = dir.path() + "/netz/1/ablage/";
        hau->VAR_KASSNR = "1";
        hau->VAR_NETZ = true;
        core::TdmKasse::SetzDatenbankOrdner("Lokal", lokal);
        core::TdmKasse::SetzDatenbankOrdner("Netz", hau->VAR_NETZPFAD);
        core::TdmKasse::SetzDatenbankOrdner("Auftrag", dir.path() + "/ordavia/daten/");
        dm = std::make_unique<core::TdmKasse>();
        core::SetzDmKasse(dm.get());
        if (!core::OeffneTabellen({ &dm->tabVardat, &dm->VariTable, &dm->tabArtikel, &dm->VardatTable }, true)
            || !till::KasRegErzeugen(*dm, *hau, false, QString()))
            return;
        Schreiben();
        ok = true;
    }
    ~Tag()
    {
        if (dm)
            for (xb::Table* t : dm->Tabellen())
                t->close();
        core::SetzDmKasse(nullptr);
    }

    void Schreiben()
    {
        const double saetze[] = { 19, 7, 0 };
        xb::Table& pos = dm->tabTag;
        xb::Table& geld = dm->tabGeld;
        xb::Table& prot = dm->tabProt;
        for (int n = 1; n <= kBelege; ++n) {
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
            const struct {
                const char* art;
                double betrag;
            } zahl[] = { { "Einnahme", 100 }, { "Rueckgeld", summe - 100 } };
            for (const auto& z : zahl) {
                geld.append();
                geld.setNumber("BELEGNR", n);
                geld.setString("ART", z.art);
                geld.setString("KENNZ", "Bar");
                geld.setNumber("BETRAG", z.betrag);
                geld.setDate("DAT", QDate(2024, 3, 5));
                geld.setString("ZEIT", "10:00:00");
                geld.post();
            }
            prot.append();
            prot.setNumber("BELEGNR", n);
            prot.setString("PROCTYPE", "FINISHED");
            prot.setString("TSETRID", QString("5e6b2a7c-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
            prot.setString("STZEIT", "1709632800");
            prot.setString("ENDZEIT", "1709632805");
            prot.setDate("DATUM", QDate(2024, 3, 5));
            prot.setString("ZEIT", "10:00:00");
            prot.post();
        }
    }
};

void BM_AbschlussLesenBauenPruefen(benchmark::State& state)
{
    Tag tag;
    if (!tag.ok) {
        state.SkipWithError("Der Tag konnte nicht geschrieben werden");
        return;
    }
    double lesen = 0, bauen = 0, pruefen = 0;
    bool bestanden = true;
    for (auto _ : state) {
        const auto t0 = Uhr::now();
        till::Preisfindung preise(till::PreisTabellen::AusModul(*tag.dm),
            till::PreisEinstellungen::Lesen(tag.dm->tabVardat, tag.dm->VardatTable, tag.hau.get()),
            vdsys::activeClock());
        const closing::AbschlussTag t = closing::LiesAbschlussTag({ tag.dm.get(), &preise, "GS" });
        const auto t1 = Uhr::now();
        const closing::AbschlussTexte x = closing::BaueAbschlussTexte(t, { "client-1", QDate(2024, 1, 1), "00:00:00" });
        const auto t2 = Uhr::now();
        bestanden = fiscal::CPClosingOK(x.cFirstTrans, x.cLastTrans, x.cBC, x.cPay, x.cTrans, tag.dir.path()) && bestanden;
        const auto t3 = Uhr::now();
        lesen += Ms(t1 - t0);
        bauen += Ms(t2 - t1);
        pruefen += Ms(t3 - t2);
        benchmark::DoNotOptimize(x.cTrans.size());
    }
    if (!bestanden)
        state.SkipWithError("Der Abschluss hat die Prüfung nicht bestanden");
    const double n = double(state.iterations());
    state.counters["lesen_ms"] = lesen / n;
    state.counters["bauen_ms"] = bauen / n;
    state.counters["pruefen_ms"] = pruefen / n;
}
BENCHMARK(BM_AbschlussLesenBauenPruefen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
