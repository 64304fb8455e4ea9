// The financial report of a 2,000-receipt day (10,000 lines, 4,000 money records and a few
// payouts, deposits and transfers) to its last line, as the menu entry runs it: the report
// window, the journal bound, the balances brought up to date, the day read, the lines
// computed and printed. Target: under 1 s.
//
// BM_FinanzberichtBelegdrucker: line by line through the till's printing to the receipt
// printer (an in-memory port). BM_FinanzberichtDinA4: into the line table and through the
// template Finanzbericht.rtm into a PDF file. The day is written once, outside the timing.
#include "bench_main.h"
#include "bench_tag.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_bericht.h"
#include "devices/memory_port.h"
#include "report/report.h"
#include "support/port_verweis.h"
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/kas_umfeld.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// The A4 report's preview writes the PDF file.
class PdfBericht : public core::Bericht {
public:
    explicit PdfBericht(QString datei)
        : datei_(std::move(datei))
    {
    }
    void preview() override
    {
        report().setVariable("TEMP", core::fokbhau()->VAR_TEMPPFAD);
        report().setVariable("LOCAL", core::fokbhau()->VAR_LOKALPFAD);
        report().printToPdf(datei_);
    }

private:
    QString datei_;
};

// The day's receipts, every fourth paid by card, and a few payouts, deposits and transfers;
// the till's real printing on an in-memory receipt printer, the A4 report into a PDF file.
struct Tag : benchtag::Tag {
    dev::MemoryPort drucker; // outlives the printing, which keeps a port onto it
    till::KasDienste dienste;
    std::unique_ptr<till::ScopedKasDienste> diensteAktiv;
    // The report's world: the program's tables, state and services, a report of the test's own.
    core::StartParameters parameter;
    closing::FestesAbschlussUmfeld welt { till::ProgrammUmfeld(), parameter };
    bool ok = false;

    Tag()
    {
        if (!Oeffnen())
            return;
        dm->tabVardat.first();
        dm->tabVardat.edit();
        dm->tabVardat.setNumber("COMDRUCKER", 1);
        dm->tabVardat.post();
        dienste.druck = std::make_unique<till::BonDruck>();
        diensteAktiv = std::make_unique<till::ScopedKasDienste>(dienste);
        till::SetzDruckerPortFabrik(
            [this](int, qint32) { return std::make_unique<vdtest::PortVerweis>(drucker); });
        parameter = hau->Parameter();
        welt.bericht = [this](const QString&) -> std::unique_ptr<core::Bericht> {
            return std::make_unique<PdfBericht>(dir.path() + "/finanz.pdf");
        };
        Schreiben();
        ok = true;
    }
    ~Tag()
    {
        till::SetzDruckerPortFabrik({});
        diensteAktiv.reset();
    }

    void Geld(int n, const char* art, const char* kennz, double betrag, const char* kst = "")
    {
        xb::Table& geld = dm->tabGeld;
        geld.append();
        geld.setNumber("BELEGNR", n);
        geld.setString("ART", art);
        geld.setString("KENNZ", kennz);
        geld.setString("KST", kst);
        geld.setNumber("BETRAG", betrag);
        geld.setString("WKZ", "EUR");
        geld.setDate("DAT", QDate(2024, 3, 5));
        geld.setString("ZEIT", "10:00:00");
        geld.post();
    }

    void Schreiben()
    {
        for (int n = 1; n <= benchtag::kBelege; ++n) {
            const double summe = Zeilen(n);
            Geld(n, "Einnahme", n % 4 ? "Bar" : "Karte", 100);
            Geld(n, "Rueckgeld", "Bar", summe - 100);
        }
        int n = benchtag::kBelege;
        for (int i = 0; i < 10; ++i) {
            Geld(++n, "Barausgabe", "Bar", -12.5);
            Geld(++n, "Einlage", "Bar", 50);
            Geld(++n, "Entnahme", "Bar", -20, "UMBENT");
            Geld(++n, "Einlage", "Karte", 20, "UMBEIN");
        }
    }
};

void Lauf(benchmark::State& state, bool dinA4)
{
    Tag tag;
    if (!tag.ok) {
        state.SkipWithError("Der Tag konnte nicht geschrieben werden");
        return;
    }
    tag.dm->tabVardat.first();
    tag.dm->tabVardat.edit();
    tag.dm->tabVardat.setBool("FIBUCRLF", dinA4);
    tag.dm->tabVardat.post();
    bool bestanden = true;
    for (auto _ : state) {
        tag.drucker.clear();
        tag.boxen.handleDialog([](QDialog& d) {
            dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
            return d.result();
        });
        bestanden = closing::BerichtStartenMitErgebnis("AktuellFinanz", tag.welt) && bestanden;
        benchmark::DoNotOptimize(tag.drucker.bytes().size());
    }
    if (!bestanden)
        state.SkipWithError("Der Bericht ist nicht gelaufen");
    state.counters["bytes"] = double(tag.drucker.bytes().size());
}

void BM_FinanzberichtBelegdrucker(benchmark::State& state)
{
    Lauf(state, false);
}
BENCHMARK(BM_FinanzberichtBelegdrucker)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FinanzberichtDinA4(benchmark::State& state)
{
    Lauf(state, true);
}
BENCHMARK(BM_FinanzberichtDinA4)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchmain::Lauf(argc, argv);
}
