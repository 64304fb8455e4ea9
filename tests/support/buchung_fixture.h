// The posting engine on a copy of the demo installation: the data module with the tables a
// posting needs open (KVARDAT, code lists, articles, vouchers, the day's journal, kasse.dbf
// and zahlung.dbf), the real engine, and doubles of the TSE and the printing that record
// every call (support/kas_doubles.h). The clock is a manual one at 05.03.2024 10:15.
//
// The TSE double keeps the service's side (started and finished transactions with the sums
// they were finished with) apart from the client's (the transaction held, the amounts
// collected), so that Neustart() can stand for the program starting again after an
// interruption: the client's side is lost, the service's stays.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_katalog.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace buchtest {

using namespace till;

inline const QDateTime kJetzt(QDate(2024, 3, 5), QTime(10, 15, 30));

// German amount text with two decimals.
inline QString B(double v)
{
    return vdtest::Betrag(v);
}
inline QString N(double v)
{
    return QString::number(v, 'f', 0);
}
// Lines for a readable comparison in test output.
inline std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

// The shared doubles: the TSE client over its service's side (TseStand), the printing.
using vdtest::DruckDouble;
using vdtest::TseAbschluss;
using vdtest::TseDouble;
using vdtest::TseStand;

// Thrown by the test hook: stands for an interruption at a step.
struct Absturz {
    int schritt;
};

// ---------------------------------------------------------------- files

// The real file system without its flushes to the disk: these tests stand for a process
// that ends, whose writes the operating system keeps; flushing would only cost time.
class OhneSync : public xb::io::FileSystem {
public:
    class Datei : public xb::io::File {
    public:
        explicit Datei(std::unique_ptr<xb::io::File> f)
            : f_(std::move(f))
        {
        }
        std::size_t read(void* b, std::size_t n, std::int64_t o) override { return f_->read(b, n, o); }
        void write(const void* b, std::size_t n, std::int64_t o) override { f_->write(b, n, o); }
        std::int64_t size() override { return f_->size(); }
        void truncate(std::int64_t n) override { f_->truncate(n); }
        void sync() override { }
        bool tryLock(std::int64_t o, xb::io::LockType t) override { return f_->tryLock(o, t); }
        void lock(std::int64_t o, xb::io::LockType t) override { f_->lock(o, t); }
        void unlock(std::int64_t o) override { f_->unlock(o); }
        const QString& label() const override { return f_->label(); }
        bool headIs(const char* b, std::size_t n) override { return f_->headIs(b, n); }
        xb::io::FileStamp stamp() override { return f_->stamp(); }

    private:
        std::unique_ptr<xb::io::File> f_;
    };
    std::unique_ptr<xb::io::File> open(const QString& p, const QString& l, bool c, bool t) override
    {
        return std::make_unique<Datei>(xb::io::posixFileSystem().open(p, l, c, t));
    }
    void rename(const QString& a, const QString& b, const QString& l) override
    {
        xb::io::posixFileSystem().rename(a, b, l);
    }
    void remove(const QString& p, const QString& l) override { xb::io::posixFileSystem().remove(p, l); }
    void syncFolder(const QString&, const QString&) override { }
};

// Installed by the fixture (its first member) over whatever file system was in use: a
// power-cut file system installed before the fixture sees none of its tables. A power-cut
// test installs one after the fixture is made and opens the tables again through it
// (Neustart), and puts this one back before the till starts again after the cut.
struct OhneSyncAktiv {
    OhneSync fs;
    OhneSyncAktiv() { xb::io::setFileSystem(&fs); }
    ~OhneSyncAktiv() { xb::io::setFileSystem(nullptr); }
};

// Another till's redemption of 2.00 on its receipt 7, as its posting makes it: written into
// the first free slot of the current record of a voucher table (GSINFO), positioned there.
inline void AndereKasseLoestEin(xb::Table& g)
{
    g.edit();
    for (int i = 1; i <= 3; ++i)
        if (g.asNumber(QStringLiteral("EINWERT%1").arg(i)) == 0) {
            g.setNumber(QStringLiteral("EINWERT%1").arg(i), 2);
            g.setNumber(QStringLiteral("EINBELNR%1").arg(i), 7);
            break;
        }
    g.post();
}

// ---------------------------------------------------------------- the installation

// The demo installation, written once per test program, with GSINFO in the structure the
// posting keeps vouchers in and an article sold per 10 pieces.
inline const QString& Vorlage()
{
    static vdtest::TempDir dir;
    static bool fertig = false;
    if (!fertig) {
        fertig = true;
        QString fehler;
        if (!demo::SchreibeDemo(dir.path(), true, &fehler))
            ADD_FAILURE() << fehler.toStdString();
        for (const QString& ordner : { dir.path() + "/local/", dir.path() + "/ordavia/daten/" }) {
            vdtest::GutscheinTabelle(ordner);
            // A small article table: the posting looks articles up only for their price unit.
            for (const char* e : { "ARTIKEL.DBF", "ARTIKEL.NSX", "ARTIKEL.SMT" })
                QFile::remove(ordner + e);
            xb::Table::createTable(ordner + "ARTIKEL.DBF", core::KatalogFelder("ARTIKEL.DBF"),
                { xb::TagDef { "ARNR", "UPPER(ARNR)", {}, false } });
            xb::Table art;
            art.setDatabaseName(ordner);
            art.setTableName("ARTIKEL.DBF");
            art.setTagDefs({ xb::TagDef { "ARNR", "UPPER(ARNR)", {}, false } });
            art.open();
            for (const char* arnr : { "ZEHNER", "10001" }) {
                art.append();
                art.setString("ARNR", arnr);
                art.setString("BEZ", arnr);
                art.setString("GRU", "HW");
                art.setString("MWKZ", "2");
                art.setNumber("PP", QByteArray(arnr) == "ZEHNER" ? 10 : 0);
                art.post();
            }
            art.close();
        }
        xb::Table kv;
        kv.setDatabaseName(dir.path() + "/local/");
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        kv.setString("GSCHGRU", "GS");
        kv.setNumber("BELEGNR", 41);
        kv.post();
        kv.close();
    }
    return dir.path();
}

// Copies the folders of the installation and the tables a posting reads or writes.
inline void KopiereBaum(const QString& von, const QString& nach)
{
    static const QStringList tabellen { "KVARDAT", "KVAR2", "KVARIABLE", "VARIABLE", "VARDAT", "ARTIKEL",
        "GSINFO" };
    QDirIterator it(von, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(nach);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString ziel = nach + p.mid(von.size());
        if (QFileInfo(p).isDir()) {
            QDir().mkpath(ziel);
        } else if (tabellen.contains(QFileInfo(p).baseName().toUpper())) {
            QDir().mkpath(QFileInfo(ziel).path());
            QFile::copy(p, ziel);
        }
    }
}

// A kasse.dbf line.
struct Zeile {
    QString isbn;
    double menge = 1;
    double vk = 0;
    QString mwst = "2";
    double rabatt = 0;
    QString bez = {};
    double gutnr = 0;
    QString gru = {};
    double pp = 0;
    QString sokz = {};
};

// A tender slot.
struct Zahl {
    QString art;
    double betrag = 0;
    QString inst = {};
    double gutnr = 0;
};

struct MwSt {
    QString kz;
    double betr = 0;
    double bas = 0;
};

// A till and its posting engine over a fresh copy of the installation.
class BuchungsUmgebung {
public:
    explicit BuchungsUmgebung(bool netz = true)
        : netz_(netz)
    {
        vdsys::resetProgramEnd();
        boxen.setFailureHandler([this](const QString& m) {
            unerwartet << m;
            ADD_FAILURE() << m.toStdString();
        });
        KopiereBaum(Vorlage(), dir.path());
        inst.Zustand(netz);
        hau->VAR_ABLPFAD = lokal + "1/ablage/";
        hau->VAR_BEDNUMMER = "2";
        inst.Datenbanken(netz);
        dienste.druck = std::make_unique<DruckDouble>(druck);
        Neustart(false);
    }
    ~BuchungsUmgebung()
    {
        KassBuchung::SetzTestHaken({});
        inst.TabellenSchliessen();
        core::SetzDmKasse(nullptr);
        vdsys::resetProgramEnd();
    }

    // The program as it starts: a new data module with the tables opened, a TSE client that
    // holds nothing, a new engine. Without behalteBelege the receipt tables are created anew.
    void Neustart(bool behalteBelege = true)
    {
        if (dm) {
            inst.TabellenSchliessen();
            core::SetzDmKasse(nullptr);
        }
        dm = std::make_unique<core::TdmKasse>();
        core::SetzDmKasse(dm.get());
        ASSERT_TRUE(core::OeffneTabellen(
            { &dm->tabVardat, &dm->VariTable, &dm->tabArtikel, &dm->VardatTable, &dm->GSTable }, true));
        ASSERT_TRUE(till::KasRegErzeugen(*dm, *hau, false, netz_ ? QString() : QStringLiteral("LOKAL")));
        if (behalteBelege) {
            for (auto [t, datei] :
                { std::pair { &dm->tabKasse, "kasse.dbf" }, std::pair { &dm->tabZahl, "zahlung.dbf" } }) {
                t->setDatabaseName(lokal);
                t->setTableName(datei);
                if (QFile::exists(lokal + datei))
                    t->open();
            }
        } else {
            ASSERT_EQ(till::TempTableErzeugen(*dm, *hau, "Kasse", dm->TempTable), TempErgebnis::Erzeugt);
            ASSERT_EQ(till::TempTableErzeugen(*dm, *hau, "Zahlung", dm->TempTable), TempErgebnis::Erzeugt);
        }
        auto client = std::make_unique<TseDouble>(tse);
        client->protokoll = [this](double nr, const QString& tx, int rev, const QJsonDocument& antwort) {
            if (tseProtokoll)
                tseProtokoll(nr, tx, rev, antwort);
        };
        dienste.tse = std::move(client);
        dienste.buchung = std::make_unique<KassBuchung>(ordavia ? ordavia() : nullptr);
        aktiv_.reset();
        aktiv_ = std::make_unique<ScopedKasDienste>(dienste);
    }

    KassBuchung& engine() { return static_cast<KassBuchung&>(*dienste.buchung); }

    // The files of the installation and the TSE service's state, to go back to.
    struct Abbild {
        std::map<QString, QByteArray> dateien;
        TseStand tse;
    };
    Abbild Sichern() const
    {
        Abbild a;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                a.dateien[f.fileName()] = f.readAll();
        }
        a.tse = tse;
        return a;
    }
    // Every file as it was in a (files written since removed), then Neustart().
    void Zuruecksetzen(const Abbild& a)
    {
        for (xb::Table* t : dm->Tabellen())
            t->close();
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!a.dateien.count(p))
                QFile::remove(p);
        }
        for (const auto& [p, inhalt] : a.dateien) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly) && f.readAll() == inhalt)
                continue;
            f.close();
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(inhalt);
        }
        tse = a.tse;
        druck.zeilen.clear();
        Neustart();
    }

    // ---- the receipt
    void Zeilen(const std::vector<Zeile>& zeilen, bool eingabeZeile = true)
    {
        xb::Table& k = dm->tabKasse;
        for (const Zeile& z : zeilen) {
            k.append(); // the new-record event posts the blank line at once
            if (k.state() == xb::Table::State::Browse)
                k.edit();
            k.setString("ISBN", z.isbn);
            k.setString("BEZ", z.bez.isEmpty() ? z.isbn : z.bez);
            k.setString("ORGIBEZ", z.bez.isEmpty() ? z.isbn : z.bez);
            k.setString("GRU", z.gru);
            k.setNumber("MENGE", z.menge);
            k.setNumber("VK", z.vk);
            k.setString("MWST", z.mwst);
            k.setNumber("RABATT", z.rabatt);
            k.setNumber("GUTNR", z.gutnr);
            k.setNumber("PP", z.pp);
            k.setString("SOKZ", z.sokz);
            k.setString("LAGBES", "J");
            k.setNumber("LASTREV", 1);
            k.post();
        }
        if (eingabeZeile) {
            k.append(); // the entry line (MENGE 1 by the table's new-record event)
            if (k.state() != xb::Table::State::Browse)
                k.post();
        }
    }
    void Zahlung(const std::vector<Zahl>& zahlungen, const QString& zaZurueck = {}, double betZurueck = 0,
        double gutNrZur = 0, const std::vector<MwSt>& mwst = {})
    {
        xb::Table& z = dm->tabZahl;
        z.first();
        if (z.isEmpty())
            z.append();
        else
            z.edit();
        for (std::size_t i = 0; i < zahlungen.size(); ++i) {
            const QString n = QString::number(i + 1);
            z.setString("ZAHLART" + n, zahlungen[i].art);
            z.setNumber("BETRAG" + n, zahlungen[i].betrag);
            z.setString("INST" + n, zahlungen[i].inst);
            z.setNumber("GUTNR" + n, zahlungen[i].gutnr);
        }
        z.setString("ZAZURUECK", zaZurueck);
        z.setNumber("BETZURUECK", betZurueck);
        z.setNumber("GUTNRZUR", gutNrZur);
        for (std::size_t i = 0; i < mwst.size(); ++i) {
            const QString n = QString::number(i + 1);
            z.setString("MWKZ" + n, mwst[i].kz);
            z.setNumber("MWBETR" + n, mwst[i].betr);
            z.setNumber("MWBAS" + n, mwst[i].bas);
        }
        z.post();
    }
    void Gutschein(double gsnr, double wert, double ausbelnr)
    {
        xb::Table& g = dm->GSTable;
        g.append();
        g.setNumber("GSNR", gsnr);
        g.setNumber("WERT", wert);
        g.setNumber("AUSBELNR", ausbelnr);
        g.setDate("AUSDATUM", QDate(2024, 1, 10));
        g.post();
    }
    // An EBELEGE slip.
    void Beleg(
        const QString& mark, const QString& kennz, double betrag, double belegnr, const QString& inst = {})
    {
        xb::Table& b = dm->tabBelege;
        b.append();
        b.setString("MARK", mark);
        b.setString("KASSNR", "1");
        b.setDate("DATUM", QDate(2024, 3, 4));
        b.setString("ZEIT", "09:00");
        b.setNumber("BELEGNR", belegnr);
        b.setString("KENNZ", kennz);
        b.setString("INSTITUT", inst);
        b.setNumber("BETRAG", betrag);
        b.setBool("SEL", true);
        b.post();
    }
    // The transaction of a sale, started with the receipt's first line.
    void VerkaufBegonnen()
    {
        const double n = engine().VarNummer(false);
        dienste.tse->StartTrans("RECEIPT", 0, n);
    }

    // A receipt of 10.00 paying betrag with voucher gsnr and the rest in cash, posted as the
    // payment posts it (kasse.dbf made anew first). The receipt number.
    double GutscheinEinloesen(double gsnr, double betrag)
    {
        EXPECT_EQ(till::TempTableErzeugen(*dm, *hau, "Kasse", dm->TempTable), TempErgebnis::Erzeugt);
        Zeilen({ { "GT", 1, 10.00, "2" } });
        Zahlung(
            { { "Gutschein", betrag, {}, gsnr }, { "Bar", 10 - betrag } }, {}, 0, 0, { { "2", 1.60, 10 } });
        VerkaufBegonnen();
        return engine().KassBuchen("Kassieren", {});
    }
    // The storno of such a receipt as the till rebuilds it (lines and tenders negated), ready
    // for KassBuchen("BONSTORNO") with stornoVon.
    void GutscheinStornoVorbereiten(double gsnr, double betrag)
    {
        EXPECT_EQ(till::TempTableErzeugen(*dm, *hau, "Kasse", dm->TempTable), TempErgebnis::Erzeugt);
        Zeilen({ { "GT", -1, 10.00, "2" } }, false);
        Zahlung({ { "Gutschein", -betrag, {}, gsnr }, { "Bar", betrag - 10 } }, {}, 0, 0,
            { { "2", -1.60, -10 } });
    }
    // The three redemption slots of the first voucher record set to werte (amount,
    // receipt), the rest emptied: what other tills (or Ordavia) left there.
    void GutscheinSlots(const std::vector<std::pair<double, double>>& werte)
    {
        xb::Table& g = dm->GSTable;
        g.first();
        g.edit();
        for (std::size_t i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            g.setNumber("EINWERT" + n, i < werte.size() ? werte[i].first : 0);
            g.setNumber("EINBELNR" + n, i < werte.size() ? werte[i].second : 0);
        }
        g.post();
    }

    // ---- reading
    double Kv(const char* feld)
    {
        dm->tabVardat.refresh();
        dm->tabVardat.first();
        return dm->tabVardat.asNumber(feld);
    }
    static QStringList Felder(xb::Table& t, const QStringList& felder)
    {
        QStringList out;
        const QString tag = t.tag();
        t.setTag(QString());
        t.refresh();
        for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
            QStringList z;
            for (const QString& f : felder) {
                const int i = t.fieldIndex(f);
                if (i < 0)
                    continue;
                const char typ = t.fields()[std::size_t(i)].type;
                if (typ == 'N')
                    z << B(t.asNumber(f)).replace(",00", "");
                else if (typ == 'D')
                    z << (t.asDate(f).isValid() ? t.asDate(f).toString("dd.MM.yyyy") : QString());
                else if (typ == 'L')
                    z << (t.asBool(f) ? "T" : "F");
                else
                    z << t.asString(f).trimmed();
            }
            out << z.join('|');
        }
        t.setTag(tag);
        return out;
    }
    // Every field of every visible record, for comparing two installations.
    static QStringList Alles(xb::Table& t)
    {
        QStringList namen;
        for (const auto& f : t.fields())
            namen << f.name;
        return Felder(t, namen);
    }
    QStringList Pos()
    {
        return Felder(dm->tabTag,
            { "BELEGNR", "ART", "ISBN", "BEZ", "MENGE", "VK", "MWST", "MWSTSATZ", "KRAB", "GRAB", "GUTNR" });
    }
    QStringList Geld()
    {
        return Felder(dm->tabGeld, { "BELEGNR", "ART", "KENNZ", "BETRAG", "GRUND", "KST", "INSTITUT" });
    }
    QStringList Belege()
    {
        return Felder(dm->tabBelege, { "BELEGNR", "MARK", "KENNZ", "BETRAG", "INSTITUT", "SEL" });
    }
    QStringList Gs()
    {
        return Felder(dm->GSTable,
            { "GSNR", "WERT", "AUSBELNR", "EINWERT1", "EINBELNR1", "EINWERT2", "EINBELNR2", "EINWERT3",
                "EINBELNR3" });
    }
    bool LaufDa() const { return LaufOffen(LaufDateiPfad(lokal)); }

    OhneSyncAktiv ohneSync;
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { kJetzt };
    vdsys::ScopedClock uhrAktiv { uhr };
    QStringList unerwartet;
    vdtest::Installation inst { dir.path() };
    const QString& lokal = inst.lokal;
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    TseStand tse;
    vdtest::KasProtokoll druck; // the printing's calls
    KasDienste dienste;
    // Where the TSE client's steps go (TseDouble::protokoll), for every client Neustart makes;
    // empty: nowhere, the day's PROT_ stays as the test writes it.
    std::function<void(double nr, const QString& tx, int rev, const QJsonDocument& antwort)> tseProtokoll;
    // The postings into Ordavia's tables the engine gets at each start (empty: none).
    std::function<std::unique_ptr<OrdaviaBuchung>()> ordavia;

private:
    bool netz_;
    std::unique_ptr<ScopedKasDienste> aktiv_;
};

} // namespace buchtest
