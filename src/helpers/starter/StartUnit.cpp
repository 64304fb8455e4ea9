/*
 * Shown before the till program starts, this window brings the till's files and tables up to date,
 * then starts the till and ends itself. The constructor builds two progress bars and calls
 * FormCreate. The first showEvent posts FormActivate into the event loop, so the window paints
 * first. FormActivate runs DateiStruUp, which resolves the folders, copies program files from the
 * network folder, copies tables from Ordavia's data folder and structure-updates selected ones. It
 * then runs TellarixStarten, and Timer1 ends the program one second later. Command-line arguments
 * are read 1-based through Parameter.
 */
#include "StartUnit.h"

#include "core/collate.h"
#include "core/kb_kopie.h"
#include "core/kb_kvardat.h"
#include "core/kb_strukturupdate.h"
#include "core/lib2.h"
#include "system/config.h"
#include "system/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

namespace starter {
namespace {

// Adds the slash only when it is missing, so both "a" and "a/" give "a/".
QString ordnerMit(const QString& o)
{
    return o.endsWith(QLatin1Char('/')) ? o : o + QLatin1Char('/');
}

// The till's own tables: a copy in Ordavia's folder never replaces the local one.
bool eigeneTabelle(const QString& name)
{
    // Names are compared in lower case. CopyFiles is called with nurWennFehlt for these, so they
    // are copied only when no local file exists.
    static const QStringList eigene { QStringLiteral("kvardat"), QStringLiteral("kvariable"),
        QStringLiteral("kvar2"), QStringLiteral("kv2stamm"), QStringLiteral("fkonten"),
        QStringLiteral("ebelege"), QStringLiteral("dsfv_ab") };
    return eigene.contains(name.toLower());
}

// The file name of the remote-support program (the first word of its command), if set.
QString fernwartungsDatei()
{
    const QStringList befehl = vdsys::activeConfig().remoteSupportCommand();
    if (befehl.isEmpty())
        return {};
    // For a command {"/opt/fw/hilfe", "-x"} this gives "hilfe", which ProgrammDateien adds to the
    // files copied from the network folder.
    return QFileInfo(befehl.first()).fileName();
}

} // namespace

Ttellbootunit::Ttellbootunit(const QStringList& argumente, const QString& programmOrdner, QWidget* parent)
    : QWidget(parent)
    , argumente_(argumente)
    , programmOrdner_(
          programmOrdner.isEmpty() ? QCoreApplication::applicationDirPath() : NormPfad(programmOrdner))
{
    setObjectName(QStringLiteral("tellbootunit"));
    setWindowTitle(QStringLiteral("Datenbanken werden aktualisiert..."));
    auto* spalte = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Datenbanken werden aktualisiert..."), this);
    spalte->addWidget(text);
    DatPBar = new QProgressBar(this);
    DatPBar->setObjectName(QStringLiteral("DatPBar"));
    // Range 0..1 until the first progress callback of the structure update sets the real maximum.
    DatPBar->setRange(0, 1);
    DatPBar->setValue(0);
    spalte->addWidget(DatPBar);
    GesPBar = new QProgressBar(this);
    GesPBar->setObjectName(QStringLiteral("GesPBar"));
    // One step per entry of TabellenListe, 21 in all, advanced once per entry in DateiStruUp.
    GesPBar->setRange(0, int(TabellenListe().size()));
    GesPBar->setValue(0);
    spalte->addWidget(GesPBar);
    resize(420, 120);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
}

QString Ttellbootunit::Parameter(int n) const
{
    // 1-based: Parameter(1) is the first argument; 0, negative numbers or numbers beyond the count
    // give an empty string, which callers treat as not given.
    return n >= 1 && n <= argumente_.size() ? argumente_.at(n - 1) : QString();
}

void Ttellbootunit::FormCreate()
{
    core::SetzProgrammArt(core::ProgrammArt::Hilfsprogramm);
    core::SetzSortFolge();
    // Single shot so the end runs once; FormActivate starts it after the till program has been
    // launched.
    Timer1.setSingleShot(true);
    Timer1.stop();
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void Ttellbootunit::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // showEvent comes again after the window is hidden and shown; the flag keeps the update and
    // the start from running twice.
    if (aktiviert_)
        return;
    aktiviert_ = true;
    // The window paints first; the preparation runs from the event loop.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void Ttellbootunit::FormActivate()
{
    DateiStruUp();
    TellarixStarten();
    Timer1.start(1000);
}

void Ttellbootunit::Timer1Timer()
{
    emit fertig();
    vdsys::requestProgramEnd(0);
}

QString Ttellbootunit::NormPfad(const QString& pfad)
{
    QString p = pfad.trimmed();
    // Strips trailing slashes and backslashes but never below one character, so "/" stays "/" and
    // "x/y//" becomes "x/y".
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

void Ttellbootunit::OrdnerBestimmen()
{
    const vdsys::Config& cfg = vdsys::activeConfig();
    // A command-line folder wins over the alias folder of the settings.
    cLokal = NormPfad(Parameter(1).isEmpty() ? cfg.aliasFolder(QStringLiteral("kaslokal")) : Parameter(1));
    cNetz = NormPfad(Parameter(2).isEmpty() ? cfg.aliasFolder(QStringLiteral("kasnetz")) : Parameter(2));
    if (!Parameter(3).isEmpty()) {
        cAuftrag = NormPfad(Parameter(3));
    } else {
        // Ordavia's folder as tellarix takes it from the settings: a last folder "daten" off.
        QString o = NormPfad(cfg.ordaviaFolder());
        // "/srv/ordavia/daten" becomes "/srv/ordavia"; chop(6) removes exactly "/daten".
        // DateiStruUp adds "/daten" back when it looks for the tables.
        if (o.endsWith(QStringLiteral("/daten"), Qt::CaseInsensitive))
            o.chop(6);
        cAuftrag = o.isEmpty() ? NormPfad(cfg.aliasFolder(QStringLiteral("ordavdat"))) : o;
    }
    cOldPath = cLokal.isEmpty() ? QString() : cLokal + QStringLiteral("/alt");
}

QStringList Ttellbootunit::ProgrammDateien(bool lokalMitKvardat)
{
    QStringList l { QStringLiteral("tellarix"), QStringLiteral("tellboot") };
    // The help and picture files copied depend on whether the local folder holds kvardat.dbf: with
    // it the dbf/smt/nsx set, else the other set.
    if (lokalMitKvardat)
        l << QStringLiteral("hilfe.dbf") << QStringLiteral("hilfe.smt") << QStringLiteral("hilfe.nsx")
          << QStringLiteral("bmp.dbf") << QStringLiteral("bmp.smt") << QStringLiteral("bmp.nsx");
    else
        for (const char* n : { "hilfe.db", "hilfe.mb", "hilfe.val", "hilfe.px", "hilfe.xg0", "hilfe.yg0",
                 "hilfe.xg1", "hilfe.yg1", "bmp.db", "bmp.mb", "bmp.px", "bmp.val", "bmp.xg0", "bmp.yg0" })
            l << QString::fromLatin1(n);
    const QString fern = fernwartungsDatei();
    if (!fern.isEmpty())
        l << fern;
    return l;
}

// The order is the processing order. Art 'L' tables may be structure-updated locally, 'N' ones are
// only copied, and 'A' is updated in the closings folder. kvardat and kvariable appear twice, so
// they are copied under both arts but updated only under 'L'.
const QList<QPair<QChar, QString>>& Ttellbootunit::TabellenListe()
{
    static const QList<QPair<QChar, QString>> liste = [] {
        QList<QPair<QChar, QString>> l;
        for (const char* n : { "kunden", "adkontak", "artikel", "artpreis", "kvardat", "lager", "kvariable",
                 "vardat", "variable", "vardat2", "artbc", "artkalk", "arstaff", "araktion" })
            l.append({ QLatin1Char('L'), QString::fromLatin1(n) });
        for (const char* n : { "fkonten", "ebelege", "kvardat", "kvariable" })
            l.append({ QLatin1Char('N'), QString::fromLatin1(n) });
        l.append({ QLatin1Char('A'), QStringLiteral("dsfv_ab") });
        l.append({ QLatin1Char('L'), QStringLiteral("kvar2") });
        l.append({ QLatin1Char('L'), QStringLiteral("kv2stamm") });
        return l;
    }();
    return liste;
}

QStringList Ttellbootunit::CopyFiles(
    const QString& quelle, const QString& ziel, const QStringList& namen, bool nurWennFehlt)
{
    QStringList kopiert;
    // An empty source or target folder copies nothing; the result lists the target file names
    // actually replaced.
    if (quelle.isEmpty() || ziel.isEmpty())
        return kopiert;
    for (const QString& name : namen) {
        const QString q = core::DateiImOrdner(quelle, name);
        if (q.isEmpty())
            continue;
        QString z = core::DateiImOrdner(ziel, name);
        if (!z.isEmpty()) {
            // An existing target is skipped when nurWennFehlt is set or when its modification time
            // equals the source's. Any difference, older or newer, replaces it.
            if (nurWennFehlt || QFileInfo(z).lastModified() == QFileInfo(q).lastModified())
                continue;
        } else {
            // A missing target takes the source's file name, with its case, inside the target
            // folder.
            z = ordnerMit(ziel) + QFileInfo(q).fileName();
        }
        if (core::DateiSicherErsetzen(q, z, true).ok)
            kopiert << QFileInfo(z).fileName();
    }
    return kopiert;
}

QString Ttellbootunit::Abschlussordner() const
{
    // The till number names a folder: the one of the command line, else the till's own
    // (tellarix takes it so too). One that is no plain till number gets no closings table
    // here; tellarix refuses it with its message.
    QString kasse = Parameter(4).trimmed();
    // Without parameter 4, the till number comes from the first record's KASSNR. A read error
    // leaves it empty, which then fails the validity check.
    if (kasse.isEmpty()) {
        const QString kv = core::DateiImOrdner(cLokal, QStringLiteral("kvardat.dbf"));
        if (!kv.isEmpty()) {
            try {
                xb::Table t;
                t.setDatabaseName(cLokal);
                t.setTableName(QFileInfo(kv).fileName());
                t.open();
                t.first();
                if (!t.isEmpty() && t.hasField(QStringLiteral("KASSNR")))
                    kasse = t.asString(QStringLiteral("KASSNR")).trimmed();
                t.close();
            } catch (const std::exception&) {
                kasse.clear();
            }
        }
    }
    if (!core::GueltigeKassenIdentifikation(kasse))
        return {};
    // Where tellarix keeps it: below the archive base (parameter 11), else below the network
    // folder, which without network mode is the local folder.
    const QString p11 = Parameter(11).trimmed();
    // "N" in parameter 11 counts as not given. For example, p11 "/arch" and till "3" give
    // "/arch/3/ablage/DSFV_AB".
    QString basis = !p11.isEmpty() && p11 != QLatin1String("N")   ? NormPfad(p11)
        : vdsys::activeConfig().flag(vdsys::Setting::FeatureNetz) ? cNetz
                                                                  : cLokal;
    if (basis.isEmpty())
        return {};
    return basis + QLatin1Char('/') + kasse + QStringLiteral("/ablage/DSFV_AB");
}

void Ttellbootunit::DateiStruUp()
{
    try {
        OrdnerBestimmen();
        // Nothing is copied or converted without a local folder, nor without Ordavia's
        // settings table in its data folder.
        if (cLokal.isEmpty() || !QFileInfo(cLokal).isDir())
            return;
        const QString daten = cAuftrag.isEmpty() ? QString() : cAuftrag + QStringLiteral("/daten");
        if (daten.isEmpty() || core::DateiImOrdner(daten, QStringLiteral("vardat.dbf")).isEmpty())
            return;

        const bool mitKvardat = !core::DateiImOrdner(cLokal, QStringLiteral("kvardat.dbf")).isEmpty();
        if (!cNetz.isEmpty()) {
            CopyFiles(cNetz, cLokal, ProgrammDateien(mitKvardat));
            // A newer tellarix beside the starter, always (checked and renamed into place).
            const QString netzProgramm = core::DateiImOrdner(cNetz, QStringLiteral("tellarix"));
            if (!netzProgramm.isEmpty())
                core::DateiSicherErsetzen(netzProgramm, programmOrdner_ + QStringLiteral("/tellarix"), true);
        }

        const QString abschluss = Abschlussordner();
        if (!abschluss.isEmpty())
            QDir().mkpath(abschluss);
        QDir().mkpath(cOldPath);

        core::TStrukturUpdate upd(TempTable, StruUpTable);
        upd.DatPBar = [this](int position, int maximum) {
            // qMax(1, …) keeps the range non-empty, since a 0..0 range makes a progress bar show a
            // busy indicator instead of a position.
            DatPBar->setRange(0, qMax(1, maximum));
            DatPBar->setValue(position);
            // Excluding user input keeps the window painting without letting clicks run handlers
            // in the middle of a table update.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        GesPBar->setValue(0);
        int schritt = 0;
        for (const auto& [art, name] : TabellenListe()) {
            GesPBar->setValue(++schritt);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!core::DateiImOrdner(daten, name + QStringLiteral(".dbf")).isEmpty()) {
                const QStringList drei { name + QStringLiteral(".dbf"), name + QStringLiteral(".smt"),
                    name + QStringLiteral(".nsx") };
                CopyFiles(daten, cLokal, drei, eigeneTabelle(name));
            }
            // Once program end is requested, the remaining tables are still copied but no longer
            // structure-updated.
            if (vdsys::programEndRequested())
                continue;
            // Only kvardat, kvariable and kvar2 are updated in the local folder; dsfv_ab is
            // updated only when a closings folder was found.
            if (art == QLatin1Char('L')
                && (name == QLatin1String("kvardat") || name == QLatin1String("kvariable")
                    || name == QLatin1String("kvar2")))
                upd.StrukturUpdate(cLokal, name, cOldPath);
            else if (art == QLatin1Char('A') && !abschluss.isEmpty())
                upd.StrukturUpdate(abschluss, name, cOldPath);
        }
        GesPBar->setValue(GesPBar->maximum());
    } catch (const std::exception&) {
        core::Warnung(QStringLiteral("Update"), QStringLiteral("Allgemeiner Fehler"));
    }
}

QStringList Ttellbootunit::TellarixArgumente() const
{
    // The first three arguments are the resolved folders rather than the raw parameters.
    // Parameters 4 to 12 pass through as given, with empty ones kept as empty strings so the
    // positions stay the same.
    QStringList a { cLokal, cNetz, cAuftrag };
    for (int n = 4; n <= 12; ++n)
        a << Parameter(n);
    return a;
}

bool Ttellbootunit::TellarixStarten()
{
    const QString programm = programmOrdner_ + QStringLiteral("/tellarix");
    const vdsys::LaunchResult r = vdsys::launcher().startProgram(programm, TellarixArgumente());
    // On failure only a warning is shown; Timer1 still ends the program one second later.
    if (!r.ok) {
        core::Warnung(QStringLiteral("tellboot"),
            QStringLiteral("Das Kassenprogramm %1 konnte nicht gestartet werden: %2").arg(programm, r.error));
        return false;
    }
    return true;
}

} // namespace starter
