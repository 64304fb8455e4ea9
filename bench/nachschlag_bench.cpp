// The article lookup over a shop with 100,000 articles (the demo installation with its article
// range widened; VD_BENCH_ARTIKEL for another count): the window "Artikelauswahl" shown over
// the program's article table, one character typed into a search field until the grid shows
// the record found (the soft seek, the rows around it loaded, the grid painted). Each run types
// an article number or a description character by character; the field is emptied outside the
// timing. Target: under 20 ms a character. Reports the median and the 90th percentile
// (median_ms, p90_ms).
#include "bench_laden.h"
#include "core/kb_uebersichten.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Uhr = std::chrono::steady_clock;

int artikelAnzahl()
{
    const int n = qEnvironmentVariableIntValue("VD_BENCH_ARTIKEL");
    return n > 0 ? n : 100000;
}

struct Laden {
    benchladen::Installation laden;
    bool ok = false;
    Laden() { ok = laden.Schreiben(artikelAnzahl()); }
};

Laden& laden()
{
    static Laden l;
    return l;
}

void Verteilung(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
}

// feld: the search field's name; text: what is typed in one run.
void Tippen(benchmark::State& state, const char* feld, const std::function<QString()>& text)
{
    Laden& l = laden();
    if (!l.ok) {
        state.SkipWithError(l.laden.fehler.toStdString().c_str());
        return;
    }
    benchladen::Programm programm;
    if (!programm.Starten(l.laden)) {
        state.SkipWithError(programm.fehler.toStdString().c_str());
        return;
    }
    core::TArtUeb* f = core::ArtUeb();
    f->show();
    QApplication::processEvents();
    QLineEdit* e = f->Suchfeld(QString::fromLatin1(feld));
    e->setFocus();
    QApplication::processEvents();
    std::vector<double> ms;
    QString eingabe;
    int stelle = 0;
    for (auto _ : state) {
        if (stelle >= eingabe.size()) {
            e->clear();
            QApplication::processEvents();
            eingabe = text();
            stelle = 0;
        }
        const auto a = Uhr::now();
        QTest::keyClick(e, eingabe.at(stelle).toLatin1());
        f->Grid->viewport()->repaint();
        QApplication::processEvents();
        const double dauer = std::chrono::duration<double, std::milli>(Uhr::now() - a).count();
        ++stelle;
        const std::uint32_t rec = f->Tabelle().recNo();
        const QModelIndex i = f->Grid->selectionModel()->currentIndex();
        if (!i.isValid() || f->Modell()->recnoAt(i.row()) != rec) {
            state.SkipWithError("the grid does not show the record found");
            break;
        }
        state.SetIterationTime(dauer / 1000.0);
        ms.push_back(dauer);
    }
    f->hide();
    Verteilung(state, ms);
    programm.Beenden();
}

void BM_ArtikelnummerTippen(benchmark::State& state)
{
    const int n = artikelAnzahl();
    Tippen(state, "edArnr", [n] { return QString::number(10001 + QRandomGenerator::global()->bounded(n)); });
}
BENCHMARK(BM_ArtikelnummerTippen)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();

void BM_BezeichnungTippen(benchmark::State& state)
{
    static const char* const anfaenge[] = { "APFEL", "BIRNEN", "MILCH", "BROT", "KAESE", "WURST", "SAFT" };
    Tippen(
        state, "edBez", [] { return QString::fromLatin1(anfaenge[QRandomGenerator::global()->bounded(7)]); });
}
BENCHMARK(BM_BezeichnungTippen)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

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
