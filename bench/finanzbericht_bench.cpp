// The financial report of a 2,000-receipt day (10,000 lines, 4,000 money records and a few
// payouts, deposits and transfers) to its last line, as the menu entry runs it: the report
// window, the journal bound, the balances brought up to date, the day read, the lines
// computed and printed. Target: under 1 s.
//
// BM_FinanzberichtBelegdrucker: line by line through the till's printing to the receipt
// printer (an in-memory port). BM_FinanzberichtDinA4: into the line table and through the
// template Finanzbericht.rtm into a PDF file. The day is written once, outside the timing.
#include "closing/kb_bericht_rahmen.h"
#include "core/kb_bericht.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "core/start_parameters.h"
#include "demo_installation.h"
#include "devices/memory_port.h"
#include "report/report.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/kas_dienste.h"
#include "till/kas_druck.h"
#include "till/kas_register.h"
#include "xbase/table.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kBelege = 2000;
constexpr int kZeilen = 5;

// A port over a MemoryPort the benchmark keeps (the report window closes the one it gets).
class Verweis : public dev::BytePort {
public:
    explicit Verweis(dev::MemoryPort& p)
        : p_(p)
    {
    }
    bool open() override { return p_.open(); }
    bool isOpen() const override { return p_.isOpen(); }
    void close() override { p_.close(); }
    qint64 write(const QByteArray& b) override { return p_.write(b); }
    int freeTransmitSpace() const override { return p_.freeTransmitSpace(); }
    bool waitForBytesWritten(int ms) override { return p_.waitForBytesWritten(ms); }
    QByteArray readAvailable() override { return p_.readAvailable(); }
    QString errorText() const override { return p_.errorText(); }

private:
    dev::MemoryPort& p_;
};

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

struct Tag {
    QTemporaryDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(18, 0)) };
    vdsys::ScopedClock uhrAktiv { uhr };
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
    till::KasDienste dienste;
    std::unique_ptr<till::ScopedKasDienste> diensteAktiv;
    dev::MemoryPort drucker;
    bool ok = false;

    Tag()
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
        dm->tabVardat.first();
        dm->tabVardat.edit();
        dm->tabVardat.setNumber("COMDRUCKER", 1);
        dm->tabVardat.post();
        dienste.druck = std::make_unique<till::BonDruck>();
        diensteAktiv = std::make_unique<till::ScopedKasDienste>(dienste);
        till::SetzDruckerPortFabrik([this](int, qint32) { return std::make_unique<Verweis>(drucker); });
        closing::SetzFinanzBerichtFabrik(
            [this] { return std::make_unique<PdfBericht>(dir.path() + "/finanz.pdf"); });
        Schreiben();
        ok = true;
    }
    ~Tag()
    {
        till::SetzDruckerPortFabrik({});
        closing::SetzFinanzBerichtFabrik({});
        diensteAktiv.reset();
        if (dm)
            for (xb::Table* t : dm->Tabellen())
                t->close();
        core::SetzDmKasse(nullptr);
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
        const double saetze[] = { 19, 7, 0 };
        xb::Table& pos = dm->tabTag;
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
            Geld(n, "Einnahme", n % 4 ? "Bar" : "Karte", 100);
            Geld(n, "Rueckgeld", "Bar", summe - 100);
        }
        int n = kBelege;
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
        bestanden = closing::BerichtStartenMitErgebnis("AktuellFinanz") && bestanden;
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
