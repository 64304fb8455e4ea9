// A shop with 100,000 articles (the demo installation with its article range widened; set
// VD_BENCH_ARTIKEL for another count), written once for both benchmarks:
//
// BM_StartBisAnmeldung: tellarix started as a process (offscreen) until its login window is
// painted, as its window protocol reports it (src/app/fenster_protokoll.h); then it is ended.
//
// BM_ArtikelBisPreiszeile: on the till screen as the program opens it (TSE at the local fake
// of the cloud service), an article number typed into the article field and Enter, until the
// line's price stands in the price field. The articles are spread over the whole range; the
// line is discarded ("C") outside the timing.
//
// Both report the median and the 90th percentile of their runs (median_ms, p90_ms).
#include "bench_laden.h"
#include "bench_main.h"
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
#include "xbase/table.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Uhr = std::chrono::steady_clock;

int artikelAnzahl()
{
    const int n = qEnvironmentVariableIntValue("VD_BENCH_ARTIKEL");
    return n > 0 ? n : 100000;
}

// The installation and the fake service, made at the first use and kept for both benchmarks.
struct Installation {
    benchladen::Installation laden;
    bool ok = false;
    Installation() { ok = laden.Schreiben(artikelAnzahl()); }
};

Installation& installation()
{
    static Installation i;
    return i;
}

void Verteilung(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = benchmark::Counter(ms[ms.size() / 2]);
    state.counters["p90_ms"] = benchmark::Counter(ms[std::min(ms.size() - 1, ms.size() * 9 / 10)]);
    state.counters["artikel"] = benchmark::Counter(artikelAnzahl());
}

void BM_StartBisAnmeldung(benchmark::State& state)
{
    Installation& inst = installation();
    if (!inst.ok) {
        state.SkipWithError(inst.laden.fehler.toStdString().c_str());
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VENDARO_FENSTERPROTOKOLL", "1");
    env.insert("VENDARO_CONFIG", inst.laden.Ini());
    std::vector<double> ms;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        const auto a = Uhr::now();
        p.start(QStringLiteral(VD_TELLARIX_EXE), inst.laden.Parameter());
        QByteArray aus;
        QDeadlineTimer frist(30000);
        bool da = false;
        while (!da && !frist.hasExpired() && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(50);
            aus += p.readAllStandardOutput();
            for (const QByteArray& z : aus.split('\n'))
                if (z.startsWith("FENSTER GEMALT ") && z.endsWith(" Anmeldung"))
                    da = true;
        }
        const double dauer = std::chrono::duration<double, std::milli>(Uhr::now() - a).count();
        p.kill();
        p.waitForFinished(10000);
        if (!da) {
            state.SkipWithError(("no login window: " + aus + p.readAllStandardError()).constData());
            break;
        }
        state.SetIterationTime(dauer / 1000.0);
        ms.push_back(dauer);
    }
    Verteilung(state, ms);
}
BENCHMARK(BM_StartBisAnmeldung)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

void BM_ArtikelBisPreiszeile(benchmark::State& state)
{
    Installation& inst = installation();
    if (!inst.ok) {
        state.SkipWithError(inst.laden.fehler.toStdString().c_str());
        return;
    }
    benchladen::Programm programm;
    programm.Starten(inst.laden);
    till::Tfokbkas* kasse = programm.kasse;
    QString& fehler = programm.fehler;
    core::TdmKasse* dm = programm.dm.get();

    std::vector<double> ms;
    if (!kasse) {
        state.SkipWithError(fehler.isEmpty() ? "the till did not open" : fehler.toStdString().c_str());
    } else {
        const int n = artikelAnzahl();
        for (auto _ : state) {
            const QString arnr = QString::number(10001 + QRandomGenerator::global()->bounded(n));
            kasse->EditMenge->setFocus();
            QTest::keyClicks(kasse->EditMenge, "1");
            QTest::keyClick(kasse->EditMenge, Qt::Key_Return);

            const auto a = Uhr::now();
            QTest::keyClicks(kasse->EditArtWg, arnr);
            QTest::keyClick(kasse->EditArtWg, Qt::Key_Return);
            QApplication::processEvents();
            const QString preis = kasse->EditVk->text();
            const double dauer = std::chrono::duration<double, std::milli>(Uhr::now() - a).count();

            if (!fehler.isEmpty() || preis.isEmpty() || preis.startsWith(QLatin1String("0,00"))
                || dm->tabKasse.asString("ISBN").trimmed() != arnr) {
                state.SkipWithError(
                    ("article " + arnr + " not priced: \"" + preis + "\" " + fehler).toStdString().c_str());
                break;
            }
            state.SetIterationTime(dauer / 1000.0);
            ms.push_back(dauer);
            kasse->btClear->click();
            QApplication::processEvents();
        }
    }
    Verteilung(state, ms);
    programm.Beenden();
}
BENCHMARK(BM_ArtikelBisPreiszeile)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return benchmain::Lauf(argc, argv);
}
