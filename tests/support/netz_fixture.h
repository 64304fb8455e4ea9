// A demo installation in network mode with the order link and stock in the article records,
// with helpers to write a till's journal files (the offline journal of a till that worked
// without the network, a till's current day on the network folder), to start the program's
// start-up on it (Tfokbhau::Starten with the network steps wired), and to read tables back.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/kas_tabellen.h"
#include "till/netz/kas_netz.h"
#include "xbase/table.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace netztest {

// The fixed moment of NetzUmgebung's manual clock; Journal dates every record it writes one day
// before it, so a written journal always looks like the previous day's work.
inline const QDateTime kJetzt(QDate(2024, 3, 5), QTime(10, 15, 30));

// One receipt line of a journal: number, article, quantity, price.
struct Zeile {
    // The receipt number: Journal sums every line with the same number into one receipt, and lines
    // of one receipt need not be adjacent.
    double beleg;
    const char* artikel;
    double menge;
    double vk;
};

// Splits pfad into folder (database name) and file name and opens that table; the caller owns the
// returned table.
inline std::unique_ptr<xb::Table> Offen(const QString& pfad)
{
    auto t = std::make_unique<xb::Table>();
    t->setDatabaseName(QFileInfo(pfad).path());
    t->setTableName(QFileInfo(pfad).fileName());
    t->open();
    return t;
}

// -1 for an empty or nonexistent path lets a test tell a journal that was never written from an
// empty one (0); the table is opened only for the count and dropped at the end of the statement.
inline int Anzahl(const QString& pfad)
{
    if (pfad.isEmpty() || !QFile::exists(pfad))
        return -1;
    return int(Offen(pfad)->recordCount());
}

// The one file in ordner matching muster (no regard to case); empty when none.
inline QString Datei(const QString& ordner, const QString& muster)
{
    // With several matches, the first in entryList's order is taken.
    const QStringList l = QDir(ordner).entryList({ muster }, QDir::Files);
    return l.isEmpty() ? QString() : ordner + "/" + l.first();
}

// Copies every file below von, hidden ones included, to the same relative place below nach; the
// target is removed first because QFile::copy does not overwrite, so copying again replaces older
// files.
inline void Kopiere(const QString& von, const QString& nach)
{
    QDirIterator it(von, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // The relative part is cut off by von's length, so von must be spelled exactly as the
        // iterator returns its paths.
        const QString ziel = nach + p.mid(von.size());
        QDir().mkpath(QFileInfo(ziel).path());
        QFile::remove(ziel);
        QFile::copy(p, ziel);
    }
}

// Writes the journal of a till into ordner: POS_, GELDEA_, PROT_, BESTAND_ with the suffix
// and EBELEGE.DBF; a money record, a TSE row per receipt and a card slip for every second one.
inline void Journal(const QString& ordner, const QString& suffix, const QString& kasse,
    const QList<Zeile>& zeilen, double anfangsBar = 100)
{
    using till::Journal;
    QDir().mkpath(ordner);
    // neu creates an empty journal table of the given kind, with JournalFelder's field offsets
    // zeroed, and then reopens it with that kind's tags so records can be appended.
    const auto neu = [&](Journal art, const QString& datei) {
        const QString p = ordner + "/" + datei;
        xb::FieldList f = till::JournalFelder(art, 3);
        for (auto& d : f)
            d.offset = 0;
        xb::Table::createTable(p, f, till::JournalTags(art));
        auto t = std::make_unique<xb::Table>();
        t->setDatabaseName(ordner);
        t->setTableName(datei);
        t->setTagDefs(till::JournalTags(art));
        t->open();
        return t;
    };
    auto pos = neu(Journal::Pos, "POS_" + suffix + ".dbf");
    auto geld = neu(Journal::Geld, "GELDEA_" + suffix + ".dbf");
    auto prot = neu(Journal::Prot, "PROT_" + suffix + ".dbf");
    auto best = neu(Journal::Bestand, "BESTAND_" + suffix + ".dbf");
    auto bel = neu(Journal::Belege, "EBELEGE.DBF");
    // summe holds each receipt's total (the sum of quantity × price over its lines); folge keeps
    // the receipts in first-seen order, which the QMap, sorted by key, would lose.
    QMap<double, double> summe;
    QList<double> folge;
    // minute counts the receipts seen so far. For lines {1, 2×3.5}, {1, 1×1}, {2, 1×4}: receipt 1
    // totals 8 with time 09:01:00 and receipt 2 totals 4 with time 09:02:00.
    int minute = 0;
    for (const Zeile& z : zeilen) {
        if (!summe.contains(z.beleg)) {
            folge << z.beleg;
            ++minute;
        }
        summe[z.beleg] += z.menge * z.vk;
        pos->append();
        pos->setString("KASSNR", kasse);
        pos->setString("PERSNR", "1");
        pos->setDate("DAT", kJetzt.date().addDays(-1));
        pos->setString("ZEIT", QStringLiteral("09:%1:00").arg(minute, 2, 10, QLatin1Char('0')));
        pos->setString("ART", "Bon");
        pos->setString("LAGBES", "J");
        pos->setNumber("BELEGNR", z.beleg);
        pos->setString("ISBN", z.artikel);
        pos->setString("BEZ", QStringLiteral("Artikel %1").arg(z.artikel));
        pos->setString("GRU", "OB");
        pos->setNumber("MENGE", z.menge);
        pos->setNumber("VK", z.vk);
        pos->setString("MWST", "1");
        pos->setNumber("MWSTSATZ", 7);
        pos->post();
    }
    // The second pass counts from 0 again, so each receipt's money, protocol and slip records get
    // the same time as its lines.
    minute = 0;
    for (double b : folge) {
        ++minute;
        const QString zeit = QStringLiteral("09:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
        geld->append();
        geld->setString("KASSNR", kasse);
        geld->setDate("DAT", kJetzt.date().addDays(-1));
        geld->setString("ZEIT", zeit);
        geld->setNumber("BELEGNR", b);
        geld->setString("ART", "Einnahme");
        // Receipts are alternated by position: the 2nd, 4th and so on are paid by card and get a
        // slip in EBELEGE below, the others in cash.
        geld->setString("KENNZ", minute % 2 == 0 ? "Karte" : "Bar");
        geld->setNumber("BETRAG", summe[b]);
        geld->post();
        prot->append();
        prot->setDate("DATUM", kJetzt.date().addDays(-1));
        prot->setString("ZEIT", zeit);
        prot->setNumber("BELEGNR", b);
        prot->setString("PROCTYPE", "FINISHED");
        // STZEIT and ENDZEIT are numbers written as text, always 5 apart, and both advance by 60
        // per receipt in step with minute.
        prot->setString("STZEIT", QString::number(1709542800 + minute * 60));
        prot->setString("ENDZEIT", QString::number(1709542805 + minute * 60));
        // For example, till "2" and receipt 1 give "tx-2-1", because a whole double prints without
        // decimals.
        prot->setString("TSETRID", QStringLiteral("tx-%1-%2").arg(kasse).arg(b));
        prot->setMemoText("STATUS", "FINISHED");
        // arg fills both %1 markers with the same total at two decimals, for example 8 → "8.00".
        prot->setMemoText(
            "PROCDATA", QStringLiteral("Beleg^%1_0.00_0.00_0.00_0.00^%1:Bar").arg(summe[b], 0, 'f', 2));
        prot->post();
        if (minute % 2 == 0) {
            bel->append();
            bel->setString("KASSNR", kasse);
            bel->setDate("DATUM", kJetzt.date().addDays(-1));
            bel->setString("ZEIT", zeit);
            bel->setNumber("BELEGNR", b);
            bel->setString("KENNZ", "Karte");
            bel->setNumber("BETRAG", summe[b]);
            bel->post();
        }
    }
    // One stock record per journal: ABBAR and SBBAR both get anfangsBar, and ABGUTSCH is fixed at
    // 5.
    best->append();
    best->setNumber("ABBAR", anfangsBar);
    best->setNumber("SBBAR", anfangsBar);
    best->setNumber("ABGUTSCH", 5);
    best->post();
    // All five tables are closed so their files are complete before the program under test opens
    // them.
    for (auto* t : { pos.get(), geld.get(), prot.get(), best.get(), bel.get() })
        t->close();
}

// Linear scan of ARTIKEL.DBF under daten, which must end in a slash as Daten() does; ARNR is
// trimmed before comparing. The result is -1 when the table is empty or has no such article.
inline double Bestand(const QString& daten, const QString& arnr)
{
    auto a = Offen(daten + "ARTIKEL.DBF");
    for (a->first(); !a->isEmpty() && !a->eof(); a->next())
        if (a->asString("ARNR").trimmed() == arnr)
            return a->asNumber("IST");
    return -1;
}

// Members are built in declaration order: dir before inst, which uses its path, and each service
// before the scope that activates it.
class NetzUmgebung {
public:
    vdtest::TempDir dir;
    vdtest::Installation inst { dir.path() };
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { kJetzt };
    vdsys::ScopedClock uhrAktiv { uhr };
    // A pointer so that Ini can replace the active configuration.
    std::unique_ptr<vdsys::ScopedConfig> cfg;

    // With demo false the installation is left without the demo data.
    NetzUmgebung(bool demo = true)
    {
        boxen.setFailureHandler([](const QString&) {});
        vdsys::resetProgramEnd();
        if (demo)
            inst.Demo();
        QDir().mkpath(inst.netz);
        Ini("[features]\nnetwork=true\norder_link=true\nstock=true\n");
    }
    ~NetzUmgebung()
    {
        // The installation is ended before the program-end state is reset, so whatever the ending
        // leaves is cleared for the next test.
        inst.Beenden();
        vdsys::resetProgramEnd();
    }

    void Ini(const QString& text)
    {
        QFile f(inst.wurzel + "/vendaro.ini");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        f.close();
        // The old scope is ended before the new configuration is loaded and activated, not after
        // it.
        cfg.reset();
        cfg = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(inst.wurzel + "/vendaro.ini"));
    }

    // The start-up with the network steps, as main() wires them (login passes, no menu).
    bool Starten(const QStringList& parameter)
    {
        inst.Hauptfenster(parameter);
        // The stubs are set after VerdrahteNetz, so they replace whatever it wires for login and
        // menu building.
        till::VerdrahteNetz(*inst.hau);
        inst.hau->schritte.anmelden = [] { return true; };
        inst.hau->schritte.menueAufbauen = [](const QString&) {};
        return inst.hau->Starten();
    }
    // Defaults to till "1", the till whose local folder Offline() and Abschlusstabelle copy from.
    bool Starten(const QString& kasse = "1") { return Starten(inst.Parameter(kasse)); }

    // One entry per box in the order shown, as "caption | text".
    QStringList Boxen() const
    {
        QStringList l;
        for (const auto& b : boxen.shown())
            l << b.caption + " | " + b.text;
        return l;
    }
    // Ends in a slash, as Bestand expects of its folder.
    QString Daten() const { return inst.ordavia + "daten/"; }
    void Datenbanken() const { inst.Datenbanken(true); }
    // The closings table of a till where it lies in network mode.
    void Abschlusstabelle(const QString& kasse) const
    {
        // Till 1's local closings table serves as the template for every till's network copy.
        Kopiere(inst.lokal + "1/ablage/DSFV_AB", inst.netz + kasse + "/ablage/DSFV_AB");
    }
    QString Aktuell(const QString& kasse) const { return inst.netz + kasse + "/aktuell"; }
    QString Offline() const { return inst.lokal + "1/aktuell"; }
};

} // namespace netztest
