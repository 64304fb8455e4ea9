/*
 * Builds the program's main window and runs its start-up. The constructor lays out an info panel,
 * a menu column, the MDI area and a progress bar, then FormCreate sets the screen-dependent scale,
 * the folders from the start parameters, the feature flags, the single-instance lock and the fixed
 * VARI_ numbers. The first showEvent calls Starten, which binds the database folders, asks for
 * login, refuses a second instance, binds and opens Ordavia's and the till's tables, and then runs
 * either the branch closing or the till set-up and network steps. FormActivate runs on each later
 * activation, and closeEvent refuses while the till screen is open and otherwise cleans up.
 */
#include "core/kb_hau.h"
#include "core/kb_ftasten.h"

#include "core/collate.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/config.h"
#include "system/paths.h"
#include "system/program.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QVBoxLayout>
#include <stdexcept>

namespace core {
namespace {

// The window fokbhau() returns: set by the constructor, cleared only by the destructor of that
// same window.
Tfokbhau* gHau = nullptr;

// An empty path stays empty rather than gaining a separator, so callers can still test it with
// isEmpty.
QString mitTrenner(const QString& p)
{
    return p.isEmpty() ? p : vdsys::withTrailingSlash(p);
}

// Till numbers become parts of folder and file names: 1 to 10 letters, digits, '-', '_'.
bool gueltigeKassenNummer(const QString& nr)
{
    // The anchors make the whole number match: "K1" and "Kasse_2" pass, while "K 1", "K/1" or an
    // 11-character number fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,10}$"));
    return re.match(nr).hasMatch();
}

// Installation variant 64: the receipt header lines KOZ1 to KOZ7 of the till's settings are
// Ordavia's firm lines FIRMA1 to FIRMA4, empty ones skipped, the rest of the lines cleared.
void KopfzeilenAusFirma(xb::Table& kvardat, const xb::Table& vardat)
{
    // KOZ1 to KOZ7 are filled in this order from the non-empty firm lines.
    static constexpr KvFeld koz[] = { KvFeld::KOZ1, KvFeld::KOZ2, KvFeld::KOZ3, KvFeld::KOZ4, KvFeld::KOZ5,
        KvFeld::KOZ6, KvFeld::KOZ7 };
    // Example: FIRMA1 "A", FIRMA2 empty, FIRMA3 "B" and no FIRMA4 give KOZ1 "A", KOZ2 "B", and
    // KOZ3 to KOZ7 emptied. A missing FIRMA field counts as empty.
    QStringList zeilen;
    for (int i = 1; i <= 4; ++i) {
        const QString feld = QStringLiteral("FIRMA%1").arg(i);
        const QString text = vardat.hasField(feld) ? vardat.asString(feld).trimmed() : QString();
        if (!text.isEmpty())
            zeilen << text;
    }
    Kvardat kv(kvardat);
    kv.SatzSichern();
    SatzSperren(kvardat);
    xb::EditGuard g(kvardat, xb::EditGuard::Mode::Edit); // the edit SatzSperren took
    for (std::size_t i = 0; i < std::size(koz); ++i)
        kv.SetzText(koz[i], i < std::size_t(zeilen.size()) ? zeilen.at(qsizetype(i)) : QString());
    g.fertig();
}

} // namespace

Tfokbhau* fokbhau()
{
    return gHau;
}

Tfokbhau::Tfokbhau(const StartParameters& parameter, QWidget* parent)
    : QMainWindow(parent)
    , parameter_(parameter)
{
    // Set before FormCreate, so anything reached during it through fokbhau() already finds this
    // window.
    gHau = this;
    setObjectName(QStringLiteral("fokbhau"));
    setWindowTitle(QStringLiteral("Hauptmenü"));
    auto* zentrum = new QWidget(this);
    auto* spalten = new QVBoxLayout(zentrum);
    spalten->setContentsMargins(0, 0, 0, 0);
    infoPanel_ = new QLabel(zentrum);
    infoPanel_->setObjectName(QStringLiteral("pnInfo"));
    infoPanel_->hide();
    spalten->addWidget(infoPanel_);
    auto* mitte = new QHBoxLayout;
    menue_ = new QWidget(zentrum);
    menue_->setObjectName(QStringLiteral("Menue"));
    menue_->setLayout(new QVBoxLayout);
    mitte->addWidget(menue_);
    // The stretch factor 1 below gives the MDI area all the width the fixed-width menu column
    // leaves.
    mdi_ = new QMdiArea(zentrum);
    mdi_->setObjectName(QStringLiteral("MDIArea"));
    mitte->addWidget(mdi_, 1);
    spalten->addLayout(mitte, 1);
    fortschritt_ = new QProgressBar(zentrum);
    fortschritt_->setObjectName(QStringLiteral("ProgressBar"));
    fortschritt_->hide();
    spalten->addWidget(fortschritt_);
    setCentralWidget(zentrum);
    FormCreate();
}

Tfokbhau::~Tfokbhau()
{
    // Cleared only while it still points here, so a window created later is not forgotten.
    if (gHau == this)
        gHau = nullptr;
}

void Tfokbhau::FormCreate()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a width of 1920 is assumed, which selects the middle case.
    const int breite = screen ? screen->size().width() : 1920;
    // Example: 1280 pixels wide gives scale 750 and a 170 menu; 1920 gives 600 and 240; 2560 gives
    // 800 and 300.
    if (breite < 1300) {
        VAR_SCALE = 750;
        menue_->setFixedWidth(170);
    } else if (breite <= 2400) {
        VAR_SCALE = 600;
        menue_->setFixedWidth(240);
    } else {
        VAR_SCALE = 800;
        menue_->setFixedWidth(300);
    }
    SetzSortFolge();
    // The bar is made here, hidden with every key off, before any window sets its keys.
    FTastenLeiste(*this); // every key off
    lKasseOpen = lKaAbAktiv = lUmbBuch = false;

    VAR_LOKALPFAD = mitTrenner(parameter_.at(1));
    VAR_NETZPFAD = mitTrenner(parameter_.at(2));
    if (!parameter_.at(3).isEmpty()) {
        VAR_AUFPFAD = mitTrenner(parameter_.at(3));
    } else {
        // Without parameter 3 Ordavia's folder comes from the settings; a last folder "daten"
        // is taken off (its tables lie there).
        QString ordavia = vdsys::activeConfig().ordaviaFolder();
        // Trailing slashes go first so that "daten/" matches too. For example "/srv/ord/daten/"
        // becomes "/srv/ord/", and "/srv/ord" becomes "/srv/ord/".
        while (ordavia.endsWith(QLatin1Char('/')))
            ordavia.chop(1);
        if (ordavia.endsWith(QStringLiteral("/daten"), Qt::CaseInsensitive))
            ordavia.chop(6);
        VAR_AUFPFAD = ordavia.isEmpty() ? QString() : ordavia + QLatin1Char('/');
    }

    const auto& cfg = vdsys::activeConfig();
    VAR_NETZ = cfg.flag(vdsys::Setting::FeatureNetz);
    VAR_AUFTRAG = cfg.flag(vdsys::Setting::FeatureAuftrag);
    VAR_WG = cfg.flag(vdsys::Setting::FeatureWg);
    VAR_BESTAND = cfg.flag(vdsys::Setting::FeatureBestand);
    VAR_LAGER = cfg.flag(vdsys::Setting::FeatureLager);
    VAR_STUECK = cfg.flag(vdsys::Setting::FeatureStueck);
    VAR_GUTVW = cfg.flag(vdsys::Setting::FeatureGutvw);
    VAR_GASTRO = cfg.flag(vdsys::Setting::FeatureGastro);
    // Parameter 9 "ML" forces VAR_LAGER on and VAR_BESTAND off, whatever the settings say.
    if (parameter_.at(9) == QLatin1String("ML")) {
        VAR_LAGER = true;
        VAR_BESTAND = false;
    }

    // One running program per data folder: a lock file in the local folder.
    lAppAlreadyStarted = false;
    // Without an existing local folder no lock is taken, and the program counts as the first
    // instance.
    if (!VAR_LOKALPFAD.isEmpty() && QFileInfo(VAR_LOKALPFAD).isDir()) {
        instanz_ = std::make_unique<vdsys::SingleInstance>(VAR_LOKALPFAD + QStringLiteral(".tellarix.lock"));
        // The lock object stays in instanz_ for the window's lifetime. A failed acquire marks this
        // run as the second one.
        lAppAlreadyStarted = !instanz_->acquire();
    }
    // At this point variante64_ is still false and VAR_KASSNR unset, so no till subfolder is
    // added. NetzStarten and FormActivate compute the folder again later.
    VAR_TEMPPFAD = TempOrdner();
    // A second instance leaves the first one's temporary files alone.
    if (!lAppAlreadyStarted)
        LoescheFinanzTabellen();

    VARI_ANR = 1;
    VARI_LAND = 2;
    VARI_ZAB = 3;
    VARI_BZAB = 301;
    VARI_ZUST = 4;
    VARI_KGRU = 5;
    VARI_ERLOESE = 6;
    VARI_ME = 7;
    VARI_PREISPER = 8;
    VARI_EKPP = 801;
    // These get consecutive numbers from 9 up: VARI_WAGRU is 9 and VARI_ETIKETT is 27. Inserting
    // an entry renumbers every entry after it.
    int* folge[] = { &VARI_WAGRU, &VARI_KOSTEN, &VARI_FSPRACHE, &VARI_SELKZ, &VARI_DATANORM, &VARI_VERTRETER,
        &VARI_MELDETEXT, &VARI_ABRECHTXT, &VARI_LIEFERTXT, &VARI_WAEHRUNG, &VARI_LISTEN, &VARI_PERSONAL,
        &VARI_TEXTBAU, &VARI_ZUGRIFF, &VARI_LAGERORT, &VARI_MANDANT, &VARI_SONDERST, &VARI_EXTRA,
        &VARI_ETIKETT };
    int nr = 9;
    for (int* f : folge)
        *f = nr++;
    VARI_SORTEN = 100;
    VARI_RABATT = 101;
    VARI_INSTITUT = 102;
    VARI_BEDIENER = 103;
    lCreate = true;
}

QString Tfokbhau::TempOrdner() const
{
    QString ordner = mitTrenner(vdsys::activeConfig().tempFolder(VAR_LOKALPFAD));
    // Variant 64 with a till number gives each till its own subfolder, created if missing. For
    // example temp "/tmp/v/" and till "K1" give "/tmp/v/K1/".
    if (variante64_ && !ordner.isEmpty() && !VAR_KASSNR.isEmpty()) {
        ordner += VAR_KASSNR + QLatin1Char('/');
        QDir().mkpath(ordner);
    }
    return ordner;
}

void Tfokbhau::LoescheFinanzTabellen()
{
    if (VAR_TEMPPFAD.isEmpty())
        return;
    // The temp folder itself plus each configured subfolder that isPlainName accepts.
    QStringList ordner { VAR_TEMPPFAD };
    for (const QString& u : vdsys::activeConfig().tempSubfolders())
        if (vdsys::isPlainName(u))
            ordner << VAR_TEMPPFAD + u + QLatin1Char('/');
    for (const QString& o : ordner)
        for (const QString& n : { QStringLiteral("_finanz.dbf"), QStringLiteral("_finanz.nsx") }) {
            QDir dir(o);
            // Names are compared without case, so "_FINANZ.DBF" is removed as well.
            for (const QString& e : dir.entryList(QDir::Files))
                if (e.compare(n, Qt::CaseInsensitive) == 0)
                    QFile::remove(dir.filePath(e));
        }
}

bool Tfokbhau::Ende()
{
    // With startOk_ false, neither showEvent nor changeEvent calls FormActivate. The false return
    // lets callers write `return Ende();`.
    startOk_ = false;
    vdsys::requestProgramEnd(0);
    return false;
}

void Tfokbhau::ZeigeInfo(const QString& text)
{
    infoPanel_->setText(text);
    infoPanel_->setVisible(!text.isEmpty());
    // Painted at once, so the text appears even while a long step keeps the event loop busy.
    infoPanel_->repaint();
}

bool Tfokbhau::KasseOffen()
{
    if (!lKasseOpen)
        return false;
    Meldung(QStringLiteral("Kasse noch offen"),
        QStringLiteral("Sie müssen den Kassenbildschirm vorher schließen!"));
    return true;
}

void Tfokbhau::PfadAend(xb::Table& tabelle, const QString& ordnerOderAlias)
{
    // If any step throws, the table stays closed, since close ran first. The box then names the
    // folder behind an alias rather than the alias itself.
    try {
        tabelle.close();
        tabelle.setDatabaseName(ordnerOderAlias);
        tabelle.open();
    } catch (const std::exception&) {
        const QString ordner = xb::Databases::isAlias(ordnerOderAlias)
            ? xb::Databases::folder(ordnerOderAlias)
            : ordnerOderAlias;
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Fehler beim öffnen von: %1 (%2)").arg(tabelle.componentName(), ordner));
    }
}

QString GibAblPfad(const StartParameters& parameter, const Installation& zustand)
{
    const QString p11 = parameter.at(11);
    // Parameter 11, unless empty or "N", replaces the network folder. Example: "/arch" and till
    // "K1" give "/arch/K1/ablage/"; "N" with network folder "/net/" gives "/net/K1/ablage/".
    QString basis = (!p11.isEmpty() && p11 != QLatin1String("N")) ? mitTrenner(p11) : zustand.VAR_NETZPFAD;
    return basis + zustand.VAR_KASSNR + QStringLiteral("/ablage/");
}

QString Tfokbhau::GibAblPfad() const
{
    return core::GibAblPfad(parameter_, *this);
}

void Tfokbhau::GibTagStartEnde(QString& start, QString& ende, double& ersteNr, double& letzteNr)
{
    core::GibTagStartEnde(dmKasse(), start, ende, ersteNr, letzteNr);
}

bool Tfokbhau::Starten()
{
    // Set first, so a later first showing does not run the start-up again, even when it ended
    // early.
    gestartet_ = true;
    TdmKasse* dm = dmKasse();
    if (!dm)
        return Ende();

    // A missing local folder is refused before any file is touched.
    if (!vdsys::requireFolder(VAR_LOKALPFAD).ok()) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Der lokale Datenordner \"%1\" fehlt. Das Programm wird beendet!")
                .arg(parameter_.at(1)));
        return Ende();
    }
    DatenOrdnerSetzen(dm);

    // In branch-closing mode there is no login.
    const bool filab = parameter_.at(4) == QLatin1String("FILAB");
    if (!filab) {
        lAnmeldESC = false;
        if (schritte.anmelden && !schritte.anmelden()) {
            lAnmeldESC = true;
            return Ende();
        }
    }
    // The instance check comes after the login, and each failure ends through Ende.
    if (lAppAlreadyStarted) {
        Meldung(QStringLiteral("Tessavo"),
            QStringLiteral("Diese Kasse ist bereits in einem anderen Task geöffnet! "
                           "Das Programm befindet sich unten auf der Taskleiste"));
        return Ende();
    }
    // Closed here; StammTabellenOeffnen opens it again once OrdaviaOrdnerSetzen has rebound the
    // aliases.
    dm->tabVariable.close();

    if (!OrdaviaOrdnerSetzen(dm) || !StammTabellenOeffnen(dm))
        return Ende();

    if (filab) {
        FilialAbschlussStarten();
        return Ende();
    }

    if (!KasseEinrichten(dm))
        return Ende();

    if (VAR_NETZ)
        NetzStarten();
    if (schritte.menueAufbauen)
        schritte.menueAufbauen(QStringLiteral("Haupt"));
    // A step may have asked for the program's end; then the result is false.
    return !vdsys::programEndRequested();
}

void Tfokbhau::DatenOrdnerSetzen(TdmKasse* dm)
{
    // Tables hide deleted records; soft seek is off (every seek says whether it is soft).
    PfadAend(dm->tabBMP, VAR_LOKALPFAD);
    PfadAend(dm->HilfeTable, VAR_LOKALPFAD);

    const QString sprache = parameter_.at(10);
    // "deutsch" in any case means the empty language; any other value is kept as given.
    VAR_SPRACHE = sprache.compare(QLatin1String("deutsch"), Qt::CaseInsensitive) == 0 ? QString() : sprache;
    cZugriff = QString(70, QLatin1Char(' '));

    TdmKasse::SetzDatenbankOrdner(QStringLiteral("Lokal"), VAR_LOKALPFAD);
    TdmKasse::SetzDatenbankOrdner(QStringLiteral("Netz"), VAR_NETZPFAD);
    TdmKasse::SetzDatenbankOrdner(
        QStringLiteral("Auftrag"), mitTrenner(VAR_AUFPFAD) + QStringLiteral("daten/"));
    // Rebinding "Netz" here happens before tabVariable is bound to it.
    if (!VAR_NETZ) {
        // Without network mode the operators are read from the local folder.
        TdmKasse::SetzDatenbankOrdner(QStringLiteral("Netz"), VAR_LOKALPFAD);
    }
    PfadAend(dm->tabVariable, QStringLiteral("Netz"));
}

bool Tfokbhau::OrdaviaOrdnerSetzen(TdmKasse* dm)
{
    const auto& cfg = vdsys::activeConfig();
    // Without network mode, all three aliases and both path variables point to the local folder.
    if (!VAR_NETZ) {
        VAR_NETZPFAD = VAR_LOKALPFAD;
        VAR_AUFPFAD = VAR_LOKALPFAD;
        for (const char* a : { "Lokal", "Netz", "Auftrag" })
            TdmKasse::SetzDatenbankOrdner(QString::fromLatin1(a), VAR_LOKALPFAD);
    }

    // Only in network mode does a missing Ordavia folder end the program.
    if ((VAR_AUFTRAG || VAR_GUTVW) && VAR_NETZ && VAR_AUFPFAD.trimmed().isEmpty()) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Der Datenordner von Ordavia ist nicht angegeben (Parameter 3 oder Einstellung "
                           "ordavia/data_folder). Das Programm wird beendet!"));
        return false;
    }
    std::vector<xb::Table*> ordavia
        = { &dm->tabArtikel, &dm->tabArtikel2, &dm->tabArtVK, &dm->tabLager, &dm->VariTable, &dm->VardatTable,
              &dm->KundTable, &dm->ArtBCTable, &dm->ArtKalkTable, &dm->AStTable, &dm->AktTable };
    if (VAR_AUFTRAG && VAR_NETZ) {
        PfadAend(dm->VardatTable, QStringLiteral("Auftrag"));
        // Read only here, from Ordavia's settings record; TempOrdner depends on it.
        variante64_
            = dm->VardatTable.active() && int(dm->VardatTable.asNumber(QStringLiteral("VERSION"))) == 64;
        // Installation variant 64 keeps its master data in a folder of its own (a setting).
        QString stamm = QStringLiteral("Auftrag");
        if (variante64_) {
            const QString ordner = cfg.text(vdsys::Setting::Variant64MasterData);
            if (!ordner.trimmed().isEmpty())
                stamm = mitTrenner(ordner);
        }
        // VariTable and VardatTable always stay in Ordavia's folder; the other tables follow the
        // master-data folder.
        for (xb::Table* t : ordavia)
            PfadAend(*t, (t == &dm->VariTable || t == &dm->VardatTable) ? QStringLiteral("Auftrag") : stamm);
        // The search tables are only bound here; StammTabellenOeffnen opens them.
        for (xb::Table* t : { &dm->ArtSuch, &dm->ArtVKSuch, &dm->ArtBCSuch, &dm->KundSuch })
            t->setDatabaseName(stamm);
        PfadAend(dm->UmsTable, QStringLiteral("Auftrag"));
        if (VAR_GUTVW)
            PfadAend(dm->GSTable, QStringLiteral("Auftrag"));
    } else {
        // Vardat2Table is bound only in this branch.
        ordavia.push_back(&dm->Vardat2Table);
        for (xb::Table* t : ordavia)
            PfadAend(*t, QStringLiteral("Lokal"));
        for (xb::Table* t : { &dm->ArtSuch, &dm->ArtVKSuch, &dm->ArtBCSuch, &dm->KundSuch })
            t->setDatabaseName(QStringLiteral("Lokal"));
        // The vouchers stay in Ordavia's folder, which every till of the network shares (without
        // the network it is the local folder): a voucher sold at one till is found at the others.
        dm->GSTable.setDatabaseName(QStringLiteral("Auftrag"));
    }
    return true;
}

bool Tfokbhau::StammTabellenOeffnen(TdmKasse* dm)
{
    if (!OeffneTabellen({ &dm->tabArtikel, &dm->tabArtikel2, &dm->tabArtVK, &dm->tabLager, &dm->VariTable,
                            &dm->VardatTable, &dm->Vardat2Table, &dm->KundTable, &dm->ArtBCTable,
                            &dm->ArtKalkTable, &dm->tabVariable, &dm->tabVardat, &dm->ArtSuch, &dm->ArtVKSuch,
                            &dm->ArtBCSuch, &dm->KundSuch, &dm->AStTable, &dm->AktTable, &dm->LangTable },
            true))
        return false;
    if (VAR_GUTVW && !OeffneTabellen({ &dm->GSTable }, true))
        return false;
    if (VAR_NETZ && !OeffneTabellen({ &dm->FKontTable }, true))
        return false;
    // Checked on the record itself, so the header lines are copied in either folder layout. A
    // failure shows only its box and start-up goes on; a locked record is reported by its detail.
    if (IstVersion(dm->VardatTable, 64)) {
        try {
            KopfzeilenAusFirma(dm->tabVardat, dm->VardatTable);
        } catch (const xb::XBaseError& e) {
            Meldung(QStringLiteral("Vendaro"),
                QStringLiteral("Die Kopfzeilen der Kasse konnten nicht aus den Firmenzeilen von Ordavia "
                               "übernommen werden: %1")
                    .arg(e.kind() == xb::ErrorKind::RecordLocked ? e.detail() : e.message()));
        }
    }
    SetzSprache(VAR_SPRACHE, &dm->LangTable);
    return true;
}

void Tfokbhau::FilialAbschlussStarten()
{
    // The temporary folder becomes "tempfilab/" under the parent of the local folder.
    VAR_TEMPPFAD = mitTrenner(QFileInfo(VAR_LOKALPFAD + QStringLiteral("..")).absoluteFilePath())
        + QStringLiteral("tempfilab/");
    QDir().mkpath(VAR_TEMPPFAD);
    // The till number "FILAB" marks the branch closing's run.
    VAR_KASSNR = QStringLiteral("FILAB");
    if (schritte.filialAbschluss)
        schritte.filialAbschluss();
}

bool Tfokbhau::KasseEinrichten(TdmKasse* dm)
{
    FormUebersetzen(this);
    // Parameter 4 overrides the KASSNR of the till's record. "ZENTRAL" is exempt from the check,
    // since NetzStarten tests for it.
    VAR_KASSNR = parameter_.at(4).isEmpty() ? dm->tabVardat.asString(QStringLiteral("KASSNR")).trimmed()
                                            : parameter_.at(4);
    if (VAR_KASSNR != QLatin1String("ZENTRAL") && !gueltigeKassenNummer(VAR_KASSNR)) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Die Kassennummer \"%1\" ist ungültig: erlaubt sind 1 bis 10 Buchstaben, Ziffern, "
                           "'-' und '_'. Das Programm wird beendet!")
                .arg(VAR_KASSNR));
        return false;
    }

    // Several tills on one screen (or one support session looking at several) tell by the
    // caption which till a window belongs to.
    setWindowTitle(Uebersetze(QStringLiteral("Hauptmenü")) + QStringLiteral(" - Kasse ") + VAR_KASSNR);

    VAR_ABLPFAD = GibAblPfad();
    // A slash followed by the current year.
    VAR_ABLPFADZS = QStringLiteral("/") + QString::number(QDate::currentDate().year());
    TdmKasse::SetzDatenbankOrdner(QStringLiteral("DSFINVK"), VAR_ABLPFAD + QStringLiteral("DSFV_AB/"));
    // tabAb is opened twice, first with true and then with false; only a failure of the first ends
    // the program.
    if (!OeffneTabellen({ &dm->tabAb }, true))
        return false;
    OeffneTabellen({ &dm->tabAb }, false);
    return true;
}

void Tfokbhau::NetzStarten()
{
    // Computed again now that the till number and variante64_ are known.
    VAR_TEMPPFAD = TempOrdner();
    if (schritte.lokal2Netz)
        schritte.lokal2Netz();
    if (schritte.updateNetz)
        schritte.updateNetz();
    if (parameter_.at(4) == QLatin1String("ZENTRAL") && schritte.zentraleSammeln)
        schritte.zentraleSammeln();
}

void Tfokbhau::ZeigeMaximiert()
{
    QScreen* schirm = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect bereich = vdsys::activeConfig().windowArea();
    // The configured area is clipped to the screen. If they do not overlap, the screen's available
    // area is used, and the window is shown without being maximised.
    if (!bereich.isNull() && schirm) {
        const QRect teil = bereich.intersected(schirm->geometry());
        setGeometry(teil.isEmpty() ? schirm->availableGeometry() : teil);
        show();
        return;
    }
    // The geometry is set only before the first showing, so that a kiosk without a window manager
    // still fills the screen.
    if (schirm && !isVisible())
        setGeometry(schirm->availableGeometry());
    showMaximized();
}

void Tfokbhau::FormActivate()
{
    // Every activation resets the output target and forced printing and computes the temporary
    // folder again.
    ausgabeziel.normal = true;
    lForceBelegDruck = false;
    VAR_TEMPPFAD = TempOrdner();
    if (!aktiviert_) {
        aktiviert_ = true;
        VAR_ECIP.clear();
        const QString ini = VAR_LOKALPFAD + QStringLiteral("ini.ecp");
        if (QFileInfo::exists(ini)) {
            try {
                // Only the file's first line is used, trimmed; a read failure leaves the address
                // empty.
                VAR_ECIP = GetTxtFileData(ini).trimmed();
            } catch (const std::exception&) {
                VAR_ECIP.clear();
                Meldung(QStringLiteral("Vendaro"),
                    QStringLiteral("Die Datei ini.ecp mit der Adresse des Kartenterminals kann nicht gelesen "
                                   "werden. Das Kartenterminal wird ohne Netzwerkadresse betrieben."));
            }
        }
        if (schritte.kasseOeffnen)
            schritte.kasseOeffnen();
        // lCreate stays true until the first activation has opened the till.
        lCreate = false;
        emit ersteAktivierung();
    }
}

void Tfokbhau::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (gezeigt_)
        return;
    gezeigt_ = true;
    // When Starten ended the program, the window is not activated.
    if (!gestartet_ && !Starten())
        return;
    if (startOk_)
        FormActivate();
}

void Tfokbhau::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Activations count only after the first one made through showEvent.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && gezeigt_ && startOk_ && aktiviert_)
        FormActivate();
}

void Tfokbhau::closeEvent(QCloseEvent* e)
{
    if (KasseOffen()) {
        e->ignore();
        return;
    }
    // Offen.Txt is removed on every close that is accepted.
    QFile::remove(VAR_LOKALPFAD + QStringLiteral("Offen.Txt"));
    if (TdmKasse* dm = dmKasse()) {
        dm->TempTable.close();
        dm->Temp2Table.close();
    }
    if (!lAppAlreadyStarted)
        LoescheFinanzTabellen();
    e->accept();
}

QString GetTxtFileData(const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(
            QStringLiteral("Datei %1 kann nicht gelesen werden").arg(datei).toStdString());
    QTextStream in(&f);
    // The first line without its line end; an empty file gives an empty string.
    return in.readLine();
}

void SetTxtFileData(const QString& datei, const QString& text)
{
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(datei).toStdString());
    // Written as UTF-8; a short write throws. Because of Truncate, the old content is already gone
    // by then.
    const QByteArray b = text.toUtf8();
    if (f.write(b) != b.size())
        throw std::runtime_error(
            QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(datei).toStdString());
}

} // namespace core
