// The journal report of a 30-day period of 2,000 receipts a day (60,000 receipts of three
// lines, 120,000 money records, a payout and a deposit a day) to its last line, as the menu
// entry runs it: the report window, the journal bound, the lines and money records read, every
// receipt printed again line by line through the till's printing to the receipt printer (an
// in-memory port). Target: under 2 s. The period is written once, outside the timing.
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/berichte/kb_tagesberichte.h"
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
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "xbase/table.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The period starts on 1 March 2024, so its 30th day is 30 March, the date the benchmark looks for
// after the runs.
constexpr int kTage = 30;
constexpr int kBelege = 2000; // a day
// Line i of each receipt has quantity 1 + i % 3 and price 1.99 + i, so the three lines are 1 ×
// 1.99, 2 × 2.99 and 3 × 3.99.
constexpr int kZeilen = 3;

// A port over a MemoryPort the benchmark keeps (the report window closes the one it gets).
class Verweis : public dev::BytePort {
public:
    // Holds only a reference, so Tag::drucker must outlive every Verweis the port factory hands
    // out; ~Tag clears the factory before the members go.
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

// Each Scoped… member comes after the object it installs, so it is built after that object and
// destroyed before it.
struct Tag {
    QTemporaryDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    // A fixed time of 18:00 on 5 March 2024, which lies inside the written period.
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(18, 0)) };
    vdsys::ScopedClock uhrAktiv { uhr };
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
    till::KasDienste dienste;
    std::unique_ptr<till::ScopedKasDienste> diensteAktiv;
    dev::MemoryPort drucker;
    bool ok = false;

    // Any early return leaves ok false, and BM_JournalZeitraum then skips with an error instead of
    // running the report.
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
        // Both arguments are ignored, so every print job, whatever its port number, lands in the
        // same in-memory drucker.
        till::SetzDruckerPortFabrik([this](int, qint32) { return std::make_unique<Verweis>(drucker); });
        closing::VerdrahteTagesberichte();
        // The whole period is written here, once per Tag, which is why it stays out of the timed
        // loop.
        Schreiben();
        ok = true;
    }
    // The factory is cleared first because its lambda captures this; the tables are closed while
    // dm still exists, and only then is the global data module unset.
    ~Tag()
    {
        till::SetzDruckerPortFabrik({});
        diensteAktiv.reset();
        if (dm)
            for (xb::Table* t : dm->Tabellen())
                t->close();
        core::SetzDmKasse(nullptr);
    }

    // Writes one money record with the given receipt number, kind, flag, amount and time, all in
    // EUR on the given day.
    void Geld(int n, const QDate& tag, const char* art, const char* kennz, double betrag, const char* zeit)
    {
        xb::Table& geld = dm->tabGeld;
        geld.append();
        geld.setNumber("BELEGNR", n);
        geld.setString("ART", art);
        geld.setString("KENNZ", kennz);
        geld.setNumber("BETRAG", betrag);
        geld.setString("WKZ", "EUR");
        geld.setDate("DAT", tag);
        geld.setString("ZEIT", zeit);
        geld.post();
    }

    // Receipt numbers run without gaps: 2,000 receipts, then one payout and one deposit each day,
    // so 2,002 numbers a day and 60,060 over the period.
    void Schreiben()
    {
        const char* codes[] = { "2", "1", "0" };
        const double saetze[] = { 19, 7, 0 };
        xb::Table& pos = dm->tabTag;
        int n = 0;
        for (int t = 0; t < kTage; ++t) {
            const QDate tag = QDate(2024, 3, 1).addDays(t);
            for (int b = 0; b < kBelege; ++b) {
                ++n;
                // Receipts are 15 s apart from 08:00, so receipt b = 1999 is at 29,985 s, that is
                // 16:19:45, before the payout and deposit of the evening.
                const QString zeit = QTime(8, 0).addSecs(b * 15).toString("HH:mm:ss");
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
                    pos.setString("MWST", codes[i % 3]);
                    pos.setNumber("MWSTSATZ", saetze[i % 3]);
                    pos.setString("PERSNR", "1");
                    pos.setDate("DAT", tag);
                    pos.setString("ZEIT", zeit);
                    pos.post();
                    // The receipt total is 1.99 + 5.98 + 11.97 = 19.94.
                    summe += (1 + i % 3) * (1.99 + i);
                }
                // Each receipt is paid 100, and the change record carries 19.94 − 100 = −80.06; b
                // % 4 == 0 (b = 0, 4, 8, …) marks a card payment, so a quarter of the receipts are
                // card.
                Geld(n, tag, "Einnahme", b % 4 ? "Bar" : "Karte", 100, qPrintable(zeit));
                Geld(n, tag, "Rueckgeld", "Bar", summe - 100, qPrintable(zeit));
            }
            // Payout and deposit each take a receipt number of their own.
            Geld(++n, tag, "Barausgabe", "Bar", -12.5, "20:00:00");
            Geld(++n, tag, "Einlage", "Bar", 50, "20:10:00");
        }
    }
};

void BM_JournalZeitraum(benchmark::State& state)
{
    Tag tag;
    if (!tag.ok) {
        state.SkipWithError("Der Zeitraum konnte nicht geschrieben werden");
        return;
    }
    bool bestanden = true;
    for (auto _ : state) {
        // The buffer is emptied so that it holds the output of this run only.
        tag.drucker.clear();
        // The report dialog is activated directly and its result returned, in place of a user; a
        // dialog of another type makes the reference dynamic_cast throw std::bad_cast.
        tag.boxen.handleDialog([](QDialog& d) {
            dynamic_cast<closing::TBerichtDrucken&>(d).FormActivate();
            return d.result();
        });
        // Combined with the earlier value, so one failed run keeps the whole result false.
        bestanden = closing::BerichtStartenMitErgebnis("AktuellProt") && bestanden;
        benchmark::DoNotOptimize(tag.drucker.bytes().size());
    }
    // The last line of the report reached the printer: the deposit of the last day.
    if (!bestanden || !tag.drucker.bytes().contains("Datum 30.03.2024  Zeit 20:10:00"))
        state.SkipWithError("Der Bericht ist nicht bis zu seiner letzten Zeile gelaufen");
    // The byte count is that of the last run, since the buffer is cleared before each one.
    state.counters["bytes"] = double(tag.drucker.bytes().size());
}
BENCHMARK(BM_JournalZeitraum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
int main(int argc, char** argv)
{
    // The offscreen platform is used unless the environment already names one, so no display is
    // needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Runs after QApplication has taken its own arguments; the benchmark library removes its
    // flags, and any argument left over ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
