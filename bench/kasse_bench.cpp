// A receipt of 20 lines from TOTAL to the next entry line: the payment dialog paid in cash,
// the foot printed, the posting with its journal records, the TSE finish at the local fake of
// the cloud service over TLS, the TSE block and the reset for the next receipt.
//
// The TSE calls are timed apart (counter tse_ms); lokal_ms is the rest, the till's own work;
// druck_ms and buchung_ms (the posting, its TSE calls included) are parts of the whole.
// syncs: the flushes to the disk per receipt through the engine's file seam (each fdatasync
// of a file and each fsync of a folder). The lines are entered outside the timing.
//
// BM_ErsteZeileBeiStummemDienst: the opening and a receipt's first line while the cloud
// service accepts connections and never answers.
#include "bench_laden.h"
#include "bench_main.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "demo_installation.h"
#include "fake_cloud_process.h"
#include "fiscal/tse_verdrahtung.h"
#include "support/schreib_punkte.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"
#include "xbase/file_io.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Uhr = std::chrono::steady_clock;

// Forwards to the real TSE service and adds up the time spent in it.
class ZeitTse : public till::TseDienst {
public:
    explicit ZeitTse(std::unique_ptr<till::TseDienst> echt)
        : echt_(std::move(echt))
    {
    }
    double sekunden = 0;

    bool HatTransaktion(double n) override
    {
        return mess([&] { return echt_->HatTransaktion(n); });
    }
    void StartTrans(const QString& art, int retry, double n) override
    {
        mess([&] {
            echt_->StartTrans(art, retry, n);
            return true;
        });
    }
    int nRevCount() const override { return echt_->nRevCount(); }
    bool UpTransPos(
        const QString& t, const QString& b, double m, double p, double n, const QString& meta) override
    {
        return mess([&] { return echt_->UpTransPos(t, b, m, p, n, meta); });
    }
    bool UpTransMwst(const QString& t, double s, double mb, double br, double n) override
    {
        return mess([&] { return echt_->UpTransMwst(t, s, mb, br, n); });
    }
    bool UpTransZahl(const QString& t, const QString& z, double b, double n) override
    {
        return mess([&] { return echt_->UpTransZahl(t, z, b, n); });
    }
    bool FinishTrans(const QString& t, double n, const QString& meta) override
    {
        return mess([&] { return echt_->FinishTrans(t, n, meta); });
    }
    bool InitBelegArrays(double n) override
    {
        return mess([&] { return echt_->InitBelegArrays(n); });
    }
    bool SendAuth() override
    {
        return mess([&] { return echt_->SendAuth(); });
    }
    bool HatOffeneTransaktion() const override { return echt_->HatOffeneTransaktion(); }
    bool TransaktionAufnehmen(double n) override
    {
        return mess([&] { return echt_->TransaktionAufnehmen(n); });
    }
    bool IstAbgeschlossen(double n) override
    {
        return mess([&] { return echt_->IstAbgeschlossen(n); });
    }

private:
    template <typename F> bool mess(F f)
    {
        const auto a = Uhr::now();
        const bool r = f();
        sekunden += std::chrono::duration<double>(Uhr::now() - a).count();
        return r;
    }
    std::unique_ptr<till::TseDienst> echt_;
};

// Forwards to the real printing and adds up the time spent in it.
class ZeitDruck : public till::BonDruckDienst {
public:
    explicit ZeitDruck(std::unique_ptr<till::BonDruckDienst> echt)
        : echt_(std::move(echt))
    {
    }
    double sekunden = 0;
    using BonDruckDienst::MantelDruck;
    bool MantelDruck(const QString& cKz, const till::DruckArgs& a) override
    {
        const auto t = Uhr::now();
        const bool r = echt_->MantelDruck(cKz, a);
        sekunden += std::chrono::duration<double>(Uhr::now() - t).count();
        return r;
    }
    void PrintData(const QString& z, bool lf) override { echt_->PrintData(z, lf); }
    void VorschauLeeren() override { echt_->VorschauLeeren(); }

private:
    std::unique_ptr<till::BonDruckDienst> echt_;
};

// Forwards to the real posting engine and adds up the time spent in it (TSE calls included).
class ZeitBuchung : public till::BuchungsDienst {
public:
    explicit ZeitBuchung(std::unique_ptr<till::BuchungsDienst> echt)
        : echt_(std::move(echt))
    {
    }
    double sekunden = 0;
    double VarNummer(bool i) override { return echt_->VarNummer(i); }
    double KassBuchen(const QString& c, const QString& g) override { return KassBuchen(c, g, {}); }
    double KassBuchen(const QString& c, const QString& g, const till::BuchungsEingaben& e) override
    {
        const auto t = Uhr::now();
        const double r = echt_->KassBuchen(c, g, e);
        sekunden += std::chrono::duration<double>(Uhr::now() - t).count();
        return r;
    }
    double OffeneBuchungAbschliessen() override { return echt_->OffeneBuchungAbschliessen(); }
    bool HatOffeneBuchung() override { return echt_->HatOffeneBuchung(); }

private:
    std::unique_ptr<till::BuchungsDienst> echt_;
};

// The installation and the program of bench_laden.h, with the TSE, the printing and the
// posting timed apart.
struct Laden {
    benchladen::Installation inst;
    benchladen::Programm programm;
    ZeitTse* zeitTse = nullptr;
    ZeitDruck* zeitDruck = nullptr;
    ZeitBuchung* zeitBuchung = nullptr;
    till::Tfokbkas* kasse = nullptr;
    vdsys::ScriptedMessageService& boxen = programm.boxen;
    QString fehler;
    QString tseBasis; // when set: the TSE client's address (scheme, host, port, "/")
    bool fakeStumm = false; // the fake takes the connection and the handshake, then never answers in time
    double oeffnenSekunden = 0; // the till's opening (first showing of the main window)

    bool aufbauen()
    {
        if (!inst.Schreiben(0, tseBasis)) {
            fehler = inst.fehler;
            return false;
        }
        if (fakeStumm)
            inst.fake->setzFehler(QStringLiteral("slow"), QString(), 1000000, 600000);
        const bool ok = programm.Starten(inst, [this] {
            auto z = std::make_unique<ZeitTse>(std::move(till::kasDienste().tse));
            zeitTse = z.get();
            till::kasDienste().tse = std::move(z);
            auto d = std::make_unique<ZeitDruck>(std::move(till::kasDienste().druck));
            zeitDruck = d.get();
            till::kasDienste().druck = std::move(d);
            auto b = std::make_unique<ZeitBuchung>(std::move(till::kasDienste().buchung));
            zeitBuchung = b.get();
            till::kasDienste().buchung = std::move(b);
        });
        oeffnenSekunden = programm.oeffnenSekunden;
        kasse = programm.kasse;
        fehler = programm.fehler;
        return ok;
    }

    void zeilen(int anzahl)
    {
        for (int i = 0; i < anzahl; ++i) {
            kasse->EditMenge->setFocus();
            QTest::keyClicks(kasse->EditMenge, "1");
            QTest::keyClick(kasse->EditMenge, Qt::Key_Return);
            QTest::keyClicks(kasse->EditArtWg, QString::number(10001 + i));
            QTest::keyClick(kasse->EditArtWg, Qt::Key_Return);
            QTest::keyClick(kasse->EditVk, Qt::Key_Return);
        }
        QApplication::processEvents();
    }

    void abbauen() { programm.Beenden(); }
};

void BM_BelegVonTotalBisZurNaechstenZeile(benchmark::State& state)
{
    // Before the first table opens, so that every file of the till goes through it: its
    // flushes counted while the counter is armed.
    vdtest::SchreibPunkte zaehler(vdtest::kSichern | vdtest::kOrdnerSichern);
    long syncs = 0;
    zaehler.vorher = [&syncs](const vdtest::Schreibvorgang&) { ++syncs; };
    zaehler.scharf = false;
    zaehler.Einsetzen();
    struct Zurueck {
        ~Zurueck() { xb::io::setFileSystem(nullptr); }
    } zurueck;
    Laden laden;
    if (!laden.aufbauen()) {
        state.SkipWithError(laden.fehler.toStdString().c_str());
        laden.abbauen();
        return;
    }
    double tse = 0;
    double gesamt = 0;
    double druck = 0;
    double buchung = 0;
    for (auto _ : state) {
        state.PauseTiming();
        laden.zeilen(20);
        if (laden.kasse->laPos->text() != QLatin1String("20")) {
            state.SkipWithError("the 20 lines were not entered");
            break;
        }
        laden.boxen.handleDialog([](QDialog& d) {
            auto* z = qobject_cast<till::Tfokbzahl*>(&d);
            if (!z)
                return int(QDialog::Rejected);
            z->FormShow();
            z->btSetGeldClick();
            z->btBarClick();
            return z->result();
        });
        const double tseVorher = laden.zeitTse->sekunden;
        const double druckVorher = laden.zeitDruck->sekunden;
        const double buchungVorher = laden.zeitBuchung->sekunden;
        state.ResumeTiming();

        zaehler.scharf = true;
        const auto a = Uhr::now();
        laden.kasse->btTotal->click();
        QApplication::processEvents();
        const double dauer = std::chrono::duration<double>(Uhr::now() - a).count();
        zaehler.scharf = false;

        state.PauseTiming();
        gesamt += dauer;
        tse += laden.zeitTse->sekunden - tseVorher;
        druck += laden.zeitDruck->sekunden - druckVorher;
        buchung += laden.zeitBuchung->sekunden - buchungVorher;
        if (!laden.programm.fehler.isEmpty() || !laden.kasse->beleg.lKassKopf) {
            state.SkipWithError(laden.programm.fehler.isEmpty()
                    ? "the receipt was not finished"
                    : laden.programm.fehler.toStdString().c_str());
            state.ResumeTiming();
            break;
        }
        state.ResumeTiming();
    }
    const double n = double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["tse_ms"] = benchmark::Counter(tse / n * 1000.0);
    state.counters["lokal_ms"] = benchmark::Counter((gesamt - tse) / n * 1000.0);
    // Parts of the whole: the printing, and the posting without its TSE calls.
    state.counters["druck_ms"] = benchmark::Counter(druck / n * 1000.0);
    state.counters["buchung_ms"] = benchmark::Counter(buchung / n * 1000.0);
    state.counters["syncs"] = benchmark::Counter(double(syncs) / n);
    laden.abbauen();
}
BENCHMARK(BM_BelegVonTotalBisZurNaechstenZeile)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// A cloud service that accepts connections and never answers: the till's opening (oeffnen_ms)
// and the first line of a receipt, from its keys to the line shown with the transaction's
// start tried. Each receipt is paid in cash outside the timing. First argument 0: the receipts
// follow each other within the minute after the opening's time-out; 1: the clock moves on 61 s
// before each receipt, so each first line tries the one sign-in of its minute (the worst case,
// once a minute). Second argument 0: a listener that does not even complete the TLS handshake;
// 1: the fake, which completes the handshake, reads the request and never answers in time. The
// target: laengste_ms under 3000.
void BM_ErsteZeileBeiStummemDienst(benchmark::State& state)
{
    vdsys::ManualClock uhr(QDateTime::currentDateTime());
    vdsys::ScopedClock scopedUhr(uhr);
    QTcpServer stumm;
    if (!stumm.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("no listener");
        return;
    }
    Laden laden;
    if (state.range(1) == 0)
        laden.tseBasis = QStringLiteral("https://127.0.0.1:%1/").arg(stumm.serverPort());
    else
        laden.fakeStumm = true;
    if (!laden.aufbauen()) {
        state.SkipWithError(laden.fehler.toStdString().c_str());
        laden.abbauen();
        return;
    }
    const bool nachEinerMinute = state.range(0) != 0;
    double laengste = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uhr.advance(nachEinerMinute ? 61000 : 5000);
        state.ResumeTiming();
        const auto a = Uhr::now();
        laden.zeilen(1);
        const double dauer = std::chrono::duration<double>(Uhr::now() - a).count();
        state.PauseTiming();
        laengste = std::max(laengste, dauer);
        if (laden.kasse->laPos->text() != QLatin1String("1")) {
            state.SkipWithError("the line was not entered");
            break;
        }
        laden.boxen.handleDialog([](QDialog& d) {
            auto* z = qobject_cast<till::Tfokbzahl*>(&d);
            if (!z)
                return int(QDialog::Rejected);
            z->FormShow();
            z->btSetGeldClick();
            z->btBarClick();
            return z->result();
        });
        laden.kasse->btTotal->click();
        QApplication::processEvents();
        if (!laden.kasse->beleg.lKassKopf) {
            state.SkipWithError("the receipt was not finished");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["oeffnen_ms"] = benchmark::Counter(laden.oeffnenSekunden * 1000.0);
    state.counters["laengste_ms"] = benchmark::Counter(laengste * 1000.0);
    laden.abbauen();
}
BENCHMARK(BM_ErsteZeileBeiStummemDienst)
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchmain::Lauf(argc, argv);
}
