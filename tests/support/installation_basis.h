// An installation for a test or a benchmark: its folders (local/, netz/, ordavia/, temp/
// below one root), the demo data when it wants them, its settings and variant, and the main
// window with the data module as it needs them:
//   Programm()    as main() wires them (menu, then the caller's wiring, e.g. the till's
//                 services and the TSE), shown and activated: the first activation opens the
//                 till when the wiring does;
//   Starten()     the start-up Tfokbhau::Starten(), with the login and the menu as set;
//   Zustand()     the main window only constructed, its paths, till number and network mode
//                 set straight into its fields, as a started program holds them;
//   Hauptfenster() constructed only, the data module in force.
// Beenden() (and the destructor) ends them as ProgrammBeenden does.
//
// Header only and free of the test framework, so that benchmarks build on it too; tests use
// Installation (installation.h), which fails the test when the demo cannot be written.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_steuer.h"
#include "core/start_parameters.h"
#include "demo_installation.h"
#include "support/programm_ende.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace vdtest {

// Sets fields of the current record of an open table: bools as logicals, texts as
// characters, everything else as numbers.
inline void SetzeFelder(xb::Table& t, std::initializer_list<std::pair<const char*, QVariant>> werte)
{
    t.first();
    if (t.isEmpty())
        t.append();
    else
        t.edit();
    for (const auto& [feld, wert] : werte) {
        if (wert.typeId() == QMetaType::Bool)
            t.setBool(feld, wert.toBool());
        else if (wert.typeId() == QMetaType::QString || wert.typeId() == QMetaType::QByteArray
            || wert.typeId() == QMetaType::Char)
            t.setString(feld, wert.toString());
        else
            t.setNumber(feld, wert.toDouble());
    }
    t.post();
}

// The voucher table GSINFO.DBF in the structure the posting keeps vouchers in (number, value,
// the sale, three redemptions), with its tag GSNR, in the folder; an old one there is replaced.
inline void GutscheinTabelle(const QString& ordner)
{
    for (const char* e : { "GSINFO.DBF", "GSINFO.nsx", "GSINFO.NSX" })
        QFile::remove(ordner + e);
    xb::FieldList gs { xb::field("GSNR", 'N', 10), xb::field("WERT", 'N', 12, 2),
        xb::field("AUSBELNR", 'N', 10), xb::field("AUSDATUM", 'D', 8), xb::field("SORTNR", 'C', 20) };
    for (int i = 1; i <= 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        gs.push_back(xb::field(QByteArray("EINWERT" + n).constData(), 'N', 12, 2));
        gs.push_back(xb::field(QByteArray("EINBELNR" + n).constData(), 'N', 10));
        gs.push_back(xb::field(QByteArray("EINDATUM" + n).constData(), 'D', 8));
    }
    xb::Table::createTable(ordner + "GSINFO.DBF", gs, { xb::TagDef { "GSNR", "STR(GSNR,10)", {}, false } });
}

class InstallationBasis {
public:
    // The folders below wurzel (nothing is created yet); lokalOrdner names the till's own
    // folder (several tills on one network folder each have one).
    explicit InstallationBasis(const QString& wurzel, const QString& lokalOrdner = QStringLiteral("local"))
        : wurzel(wurzel)
        , lokal(wurzel + "/" + lokalOrdner + "/")
        , netz(wurzel + "/netz/")
        , ordavia(wurzel + "/ordavia/")
        , temp(wurzel + "/temp/")
    {
    }
    ~InstallationBasis() { Beenden(); }
    InstallationBasis(const InstallationBasis&) = delete;
    InstallationBasis& operator=(const InstallationBasis&) = delete;

    const QString wurzel, lokal, netz, ordavia, temp;
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;

    // Writes the demo installation over the folders; artikel > 0 widens its article range.
    // False with the reason in *fehler when it cannot.
    bool Demo(QString* fehler, int artikel = 0) const
    {
        return artikel > 0 ? demo::SchreibeDemo(wurzel, true, artikel, fehler)
                           : demo::SchreibeDemo(wurzel, true, fehler);
    }

    // The command line of tellarix for this installation.
    QStringList Parameter(const QString& kasse = "1") const
    {
        return QStringList { lokal, netz, ordavia, kasse } + weitereParameter;
    }
    // Parameters 5 and on of the command line (parameter 7 "OP": { "", "", "OP" }).
    QStringList weitereParameter;

    // Changes the till's settings record (KVARDAT.DBF in the local folder) before the start.
    void Einstellungen(std::initializer_list<std::pair<const char*, QVariant>> werte) const
    {
        Tabelle(lokal, "KVARDAT.DBF", [&](xb::Table& t) { SetzeFelder(t, werte); });
    }
    // The same through fn, called on the record in edit mode.
    void Einstellungen(const std::function<void(xb::Table&)>& fn) const
    {
        Tabelle(lokal, "KVARDAT.DBF", [&](xb::Table& t) {
            t.edit();
            fn(t);
            t.post();
        });
    }
    // The installation variant (VERSION of Ordavia's settings VARDAT.DBF, 56, 64, 72, 100, ...)
    // in every copy of VARDAT.DBF the installation holds, before the start.
    void Variante(int nummer) const
    {
        QDirIterator it(wurzel, { "VARDAT.DBF" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            Tabelle(f.absolutePath() + "/", f.fileName(), [&](xb::Table& t) {
                SetzeFelder(t, { { "VERSION", nummer } });
            });
        }
    }

    // The main window and the data module, the data module in force; nothing started.
    core::Tfokbhau& Hauptfenster(const QString& kasse = "1") { return Hauptfenster(Parameter(kasse)); }
    // The same with the command line of tellarix given whole.
    core::Tfokbhau& Hauptfenster(const QStringList& parameter)
    {
        Beenden();
        hau = std::make_unique<core::Tfokbhau>(core::StartParameters::fromArguments(parameter));
        dm = std::make_unique<core::TdmKasse>();
        core::SetzDmKasse(dm.get());
        hau->lAppAlreadyStarted = false;
        return *hau;
    }

    // As main() builds the program: the menu wired, then verdrahtung (the till's services,
    // the TSE, ...), the main window shown (and, with aktivieren, activated at once), the events
    // processed.
    void Programm(const std::function<void(core::Tfokbhau&, core::TdmKasse&)>& verdrahtung = {},
        const QString& kasse = "1", bool aktivieren = true)
    {
        Hauptfenster(kasse);
        core::VerdrahteMenue(*hau);
        if (verdrahtung)
            verdrahtung(*hau, *dm);
        hau->show();
        if (aktivieren)
            hau->activateWindow();
        QApplication::processEvents();
    }

    // The start-up (Tfokbhau::Starten) of a new main window; without anmeldung the login
    // passes at once and the menu is not built.
    bool Starten(bool anmeldung = true, const QString& kasse = "1")
    {
        Hauptfenster(kasse);
        if (!anmeldung) {
            hau->schritte.anmelden = [] { return true; };
            hau->schritte.menueAufbauen = [](const QString&) {};
        }
        return hau->Starten();
    }

    // A new main window holding the state of a started program: the paths (the network folder
    // the local one in local mode), the till number and operator, the network mode.
    core::Tfokbhau& Zustand(bool netzModus = true, const QString& kasse = "1")
    {
        Hauptfenster(kasse);
        hau->VAR_LOKALPFAD = lokal;
        hau->VAR_NETZPFAD = netzModus ? netz : lokal;
        hau->VAR_AUFPFAD = ordavia;
        hau->VAR_TEMPPFAD = temp;
        hau->VAR_KASSNR = kasse;
        hau->VAR_NETZ = netzModus;
        return *hau;
    }

    // The database aliases as the program sets them for this installation: "Lokal", "Netz" (the
    // local folder in local mode) and "Auftrag" (Ordavia's data in network mode, else the
    // local copies).
    void Datenbanken(bool netzModus = true) const
    {
        core::TdmKasse::SetzDatenbankOrdner("Lokal", lokal);
        core::TdmKasse::SetzDatenbankOrdner("Netz", netzModus ? netz : lokal);
        core::TdmKasse::SetzDatenbankOrdner("Auftrag", netzModus ? ordavia + "daten/" : lokal);
    }

    // Closes every table of the data module.
    void TabellenSchliessen()
    {
        if (dm)
            for (xb::Table* t : dm->Tabellen())
                t->close();
    }
    // Ends what was started as ProgrammBeenden does (the till is not closed by its rules, as
    // a crash would end it).
    void Beenden() { ProgrammBeenden(hau, dm); }

private:
    static void Tabelle(
        const QString& ordner, const QString& datei, const std::function<void(xb::Table&)>& fn)
    {
        xb::Table t;
        t.setDatabaseName(ordner);
        t.setTableName(datei);
        t.open();
        t.first();
        fn(t);
        t.close();
    }
};

} // namespace vdtest
