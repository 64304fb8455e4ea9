// The cash point closing of a 2,000-receipt day (10,000 lines): the day read from its
// journal tables, the closing texts built and checked. Target: under 300 ms.
//
// BM_AbschlussLesenBauenPruefen times the three together; the counters lesen_ms, bauen_ms
// and pruefen_ms give the parts. The day (five lines at three rates and two payments a
// receipt) is written once, outside the timing.
#include "bench_main.h"
#include "bench_tag.h"
#include "closing/abschluss/abschluss_tag.h"
#include "closing/abschluss/abschluss_text.h"
#include "fiscal/dsf_pruefung.h"
#include "till/regeln/kas_preis.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using Uhr = std::chrono::steady_clock;

// Divides in double milliseconds, so a part lasting 1.5 ms adds 1.5 to its counter instead of
// being cut to 1.
double Ms(Uhr::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The day's receipts, each paid 100,00 in cash with the change, and signed.
struct Tag : benchtag::Tag {
    bool ok = false;

    // If Oeffnen fails, ok stays false and nothing is written; the benchmark checks ok and skips
    // with an error instead of timing an empty day.
    Tag()
    {
        if (!Oeffnen())
            return;
        Schreiben();
        ok = true;
    }

    void Schreiben()
    {
        xb::Table& geld = dm->tabGeld;
        xb::Table& prot = dm->tabProt;
        for (int n = 1; n <= benchtag::kBelege; ++n) {
            const double summe = Zeilen(n);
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
            // The receipt number is zero-padded to 12 digits, so receipt 7 ends in 000000000007
            // and every receipt gets a distinct transaction id.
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
    // The day is built and written here, once, before the timed loop.
    Tag tag;
    if (!tag.ok) {
        state.SkipWithError("Der Tag konnte nicht geschrieben werden");
        return;
    }
    double lesen = 0, bauen = 0, pruefen = 0;
    bool bestanden = true;
    for (auto _ : state) {
        const auto t0 = Uhr::now();
        // The price lookup is rebuilt from the tables each iteration, so lesen_ms includes its
        // set-up along with the reading of the day.
        till::Preisfindung preise(till::PreisTabellen::AusModul(*tag.dm),
            till::PreisEinstellungen::Lesen(tag.dm->tabVardat, tag.dm->VardatTable, tag.hau.get()),
            vdsys::activeClock());
        const closing::AbschlussTag t = closing::LiesAbschlussTag({ tag.dm.get(), &preise, "GS" });
        const auto t1 = Uhr::now();
        const closing::AbschlussTexte x
            = closing::BaueAbschlussTexte(t, { "client-1", QDate(2024, 1, 1), "00:00:00" });
        const auto t2 = Uhr::now();
        // The check is called before && bestanden, so it still runs in every iteration after an
        // earlier failure.
        bestanden = fiscal::CPClosingOK(x.cFirstTrans, x.cLastTrans, x.cBC, x.cPay, x.cTrans, tag.dir.path())
            && bestanden;
        const auto t3 = Uhr::now();
        lesen += Ms(t1 - t0);
        bauen += Ms(t2 - t1);
        pruefen += Ms(t3 - t2);
        benchmark::DoNotOptimize(x.cTrans.size());
    }
    // Failure is reported after the loop, so every iteration is still timed and the counters below
    // are still set.
    if (!bestanden)
        state.SkipWithError("Der Abschluss hat die Prüfung nicht bestanden");
    // With the fixed 5 iterations, each counter is the mean of its part over the five runs.
    const double n = double(state.iterations());
    state.counters["lesen_ms"] = lesen / n;
    state.counters["bauen_ms"] = bauen / n;
    state.counters["pruefen_ms"] = pruefen / n;
}
BENCHMARK(BM_AbschlussLesenBauenPruefen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchmain::Lauf(argc, argv);
}
