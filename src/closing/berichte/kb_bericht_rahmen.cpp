/*
 * Runs one report at a time in a modal window and keeps the registry of report routines and the
 * archive selection in function-local statics. BerichtStartenMitErgebnis saves the printing state,
 * stores the selector, runs the window and returns its Ergebnis. showEvent defers FormActivate
 * until the event loop turns. FormActivate picks the current day or the archive selection, then
 * calls BerichtAusfuehren, which binds the journal, fills cStart and cEnde and dispatches by
 * selector. FormClose then releases the printer port, and the saved printing state is put back
 * when the start function returns.
 */
#include "closing/berichte/kb_bericht_rahmen.h"

#include "closing/berichte/kb_finanzbericht.h"
#include "core/kb_bericht.h"
#include "core/kb_berichtausgabe.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "devices/byte_port.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/buchung/kas_buchung.h"
#include "till/druck/kas_druck.h"
#include "till/druck/kas_druck_format.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace closing {

namespace {

// Passes every text shown in a box through the program's translation.
QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

// The window title and the name runDialog gets; it is not translated, while box titles built with
// S(kDialogName) are.
const QString kTitel = QString::fromLatin1(TBerichtDrucken::kDialogName);

// A function-local static, so registrations from other units work whatever their static
// initialisation order; keyed by selector, plus "FinanzNL".
QHash<QString, BerichtRoutine>& routinen()
{
    static QHash<QString, BerichtRoutine> r;
    return r;
}

// One archive selection for all reports; an empty function means none is wired.
AblageAuswahl& ablageAuswahl()
{
    static AblageAuswahl a;
    return a;
}

// A QPointer turns null by itself when the window is destroyed, so berichtDrucken() never returns
// a dangling window.
QPointer<TBerichtDrucken>& aktiv()
{
    static QPointer<TBerichtDrucken> w;
    return w;
}

// The selectors of the report list, each with the report's name in the menu.
bool BekannteAuswahl(const QString& a)
{
    // Decides between the "not available" box and doing nothing: "AblageSchub" is known,
    // "AktuellKasse" is not, and the test is case-sensitive.
    static const QStringList namen { QStringLiteral("Finanz"), QStringLiteral("WGUms"),
        QStringLiteral("Zeit"), QStringLiteral("Prot"), QStringLiteral("Abverkauf"),
        QStringLiteral("Schub") };
    for (const QString& n : namen)
        if (a == QStringLiteral("Aktuell") + n || a == QStringLiteral("Ablage") + n)
            return true;
    return false;
}

bool IstAblage(const QString& a)
{
    return a.left(6) == QLatin1String("Ablage");
}

void NichtVerfuegbar()
{
    core::Meldung(S(TBerichtDrucken::kDialogName),
        S("Dieser Bericht ist in diesem Programmstand noch nicht verfügbar."));
}

// The main window's printing state, put back when the report is done, whatever happened.
struct DruckZustand {
    // ziel and lForce read h in their default initialisers, which only works because h is declared
    // before them; both are copies taken when the struct is built.
    core::Laufzeitzustand& h;
    const core::Ausgabeziel ziel = h.ausgabeziel;
    const bool lForce = h.lForceBelegDruck;
    ~DruckZustand()
    {
        h.ausgabeziel = ziel;
        h.lForceBelegDruck = lForce;
    }
};

} // namespace

void SetzBerichtRoutine(const QString& auswahl, BerichtRoutine routine)
{
    // insert replaces a routine already registered for the selector.
    if (routine)
        routinen().insert(auswahl, std::move(routine));
    else
        routinen().remove(auswahl);
}

void SetzAblageAuswahl(AblageAuswahl auswahl)
{
    ablageAuswahl() = std::move(auswahl);
}

void LoescheBerichtVerdrahtung()
{
    routinen().clear();
    ablageAuswahl() = {};
}

TBerichtDrucken* berichtDrucken()
{
    return aktiv().data();
}

bool BerichtStartenMitErgebnis(const QString& berichtAuswahl, const AbschlussUmfeld& u)
{
    // Without run-time state nothing happens: no window, and cBerichtAktiv is left as it was.
    core::Laufzeitzustand* h = u.Zustand();
    if (!h)
        return false;
    // Declared before the window, so the window is destroyed first and its destructor detaches the
    // port before the printing state is restored.
    const DruckZustand zustand { *h };
    h->cBerichtAktiv = berichtAuswahl;
    TBerichtDrucken w(core::fokbhau(), u);
    aktiv() = &w;
    vdsys::messages().runDialog(w, kTitel);
    aktiv() = nullptr;
    // Read after runDialog has returned, when FormActivate has set it or Escape left it false.
    return w.Ergebnis();
}

void BerichtStarten(const QString& berichtAuswahl, const AbschlussUmfeld& u)
{
    BerichtStartenMitErgebnis(berichtAuswahl, u);
}

void VerdrahteBerichte(core::Tfokbhau& hau)
{
    const char* namen[] = { "Finanz", "WGUms", "Zeit", "Prot", "Abverkauf", "Schub" };
    // Menu entry i + 1 maps to namen[i]: "Aktuell1Click" starts "AktuellFinanz", "Ablage6Click"
    // starts "AblageSchub"; each lambda captures its own copy of the name.
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(namen[i]);
        core::SetzMenueHandler(
            QStringLiteral("Aktuell%1Click").arg(i + 1),
            [name] { BerichtStarten(QStringLiteral("Aktuell") + name); }, &hau);
        core::SetzMenueHandler(
            QStringLiteral("Ablage%1Click").arg(i + 1),
            [name] { BerichtStarten(QStringLiteral("Ablage") + name); }, &hau);
    }
}

// ---------------------------------------------------------------- the window

TBerichtDrucken::TBerichtDrucken(QWidget* parent, const AbschlussUmfeld& u)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , u_(u)
{
    setObjectName(QStringLiteral("BerichtDrucken"));
    setWindowTitle(kTitel);
    setModal(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 32));
    setPalette(p);
    auto* lay = new QVBoxLayout(this);
    laHinweis = new QLabel(QString::fromUtf8(kHinweis), this);
    laHinweis->setObjectName(QStringLiteral("laHinweis"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(28); // 21 pt at 96 dpi
    laHinweis->setFont(f);
    laHinweis->setAlignment(Qt::AlignCenter);
    laHinweis->setWordWrap(true);
    lay->addWidget(laHinweis, 1);
    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->setTextVisible(false);
    PBar->hide();
    lay->addWidget(PBar);
    // The window keeps the room of its bar while the bar is hidden.
    QSizePolicy sp = PBar->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    PBar->setSizePolicy(sp);
    resize(427, 129);
    setMinimumSize(427, 129);
    // Centred on the parent's geometry, using the size set just above.
    if (parent) {
        const QRect r = parent->geometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

till::BonDruck* TBerichtDrucken::Druck() const
{
    // Null when the world's printing service is another kind of BonDruckDienst; the port is then
    // opened but never attached.
    return dynamic_cast<till::BonDruck*>(u_.Dienste().druck.get());
}

TBerichtDrucken::~TBerichtDrucken()
{
    // FormClose resets PrintPort, so this only acts when the window is destroyed without FormClose
    // having run.
    if (till::BonDruck* d = Druck(); d && PrintPort)
        d->SetzBerichtPort(nullptr);
}

void TBerichtDrucken::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    // The report runs once the window is on the screen and its event loop turns.
    if (!gelaufen_)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TBerichtDrucken::keyPressEvent(QKeyEvent* e)
{
    // Escape closes the window; while a report runs it takes effect when the report is done.
    if (e->key() == Qt::Key_Escape) {
        if (!laeuft_) {
            // Set before closing, so the pending zero-timer FormActivate finds it and starts no
            // report.
            gelaufen_ = true;
            FormClose();
            reject();
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

void TBerichtDrucken::FormActivate()
{
    // processEvents below can deliver another activation while the report runs; the flags make it
    // return.
    if (gelaufen_ || laeuft_)
        return;
    gelaufen_ = true;
    laeuft_ = true;
    // Starts as false, so every early exit reports failure.
    ergebnis_ = false;
    core::Laufzeitzustand* h = u_.Zustand();
    lStart = h != nullptr;
    if (h && !IstAblage(h->cBerichtAktiv)) {
        // The current day: the number the next closing will carry.
        till::KassBuchung b(nullptr, u_);
        nBerichtAbschlNr = b.AbschlussNummer(false);
        // Current-day reports have version "N" and no goods-group or time limits.
        cBerichtVersion = QStringLiteral("N");
        cGruVon.clear();
        cGruBis.clear();
        cZeitVon.clear();
        cZeitBis.clear();
    } else if (h) {
        lStart = false;
        // An archive report runs only when the selection returns true; without a selection a box
        // is shown and lStart stays false.
        if (ablageAuswahl())
            lStart = ablageAuswahl()(*this);
        else
            core::Meldung(S(kDialogName),
                S("Die Auswahl aus der Ablage ist in diesem Programmstand noch nicht verfügbar."));
    }
    if (lStart) {
        show();
        // Lets the notice be painted before the report blocks the event loop.
        QApplication::processEvents();
        ergebnis_ = BerichtAusfuehren();
    }
    // FormClose and done run on every path, also when no report ran; the dialog result mirrors
    // ergebnis_.
    laeuft_ = false;
    FormClose();
    done(ergebnis_ ? QDialog::Accepted : QDialog::Rejected);
}

void TBerichtDrucken::FormClose()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (dm)
        core::OeffneTabellen({ &dm->tabTag, &dm->tabGeld, &dm->tabBestand, &dm->tabProt }, false);
    if (h)
        h->VAR_ABLPFAD = core::GibAblPfad(u_.Parameter(), *h);
    // Detached before it is closed, so the printing never holds a closed port.
    if (till::BonDruck* d = Druck(); d && PrintPort)
        d->SetzBerichtPort(nullptr);
    if (PrintPort) {
        PrintPort->close();
        PrintPort.reset();
    }
}

bool TBerichtDrucken::BerichtAusfuehren()
{
    core::Laufzeitzustand* h = u_.Zustand();
    core::TdmKasse* dm = u_.Dm();
    if (!h || !dm)
        return false;
    // The window's own printer port, used while the till screen is closed (while it is open
    // the printing writes to the till's port, which holds the device).
    if (!h->lKasseOpen) {
        PrintPort = till::OeffneDruckerPort();
        if (till::BonDruck* d = Druck())
            d->SetzBerichtPort(PrintPort.get());
    }
    // Both targets on for every report; the A4 path and BerichtEnde switch them off only for a
    // moment.
    h->ausgabeziel.bildschirm = true;
    h->ausgabeziel.drucker = true;
    // The current day as the till binds it: a till without network mode keeps it as "LOKAL".
    const QString tagAbl = h->VAR_NETZ ? QString() : QStringLiteral("LOKAL");
    // If binding an archive (cDruAbl, e.g. "ZEITRAUMDRU") fails, the journal is bound back to the
    // current day so it is not left half bound, and cDruAbl is cleared for the next run.
    if (!till::KasRegErzeugen(*dm, *h, false, cDruAbl.isEmpty() ? tagAbl : cDruAbl)) {
        if (!cDruAbl.isEmpty())
            till::KasRegErzeugen(*dm, *h, false, tagAbl);
        cDruAbl.clear();
        return false;
    }
    QString start, ende;
    core::GibTagStartEnde(u_.Dm(), start, ende, nBelVon, nBelBis);
    const QChar t = QLatin1Char('_');
    // Parts 1 and 2 of the '_'-separated start text become date and time: "A_B" gives
    // "Bericht-Start: A um: B".
    cStart = QStringLiteral("Bericht-Start: ") + core::GibTeilString(start, t, 1) + QStringLiteral(" um: ")
        + core::GibTeilString(start, t, 2);
    cEnde = QStringLiteral("Bericht-Ende : ") + core::GibTeilString(ende, t, 1) + QStringLiteral(" um: ")
        + core::GibTeilString(ende, t, 2);

    const QString a = h->cBerichtAktiv;
    bool ok = false;
    if (a == QLatin1String("AktuellFinanz") || a == QLatin1String("AblageFinanz")) {
        // With variant 72 both financial selectors go to the registered "FinanzNL" routine;
        // routines registered under "AktuellFinanz" or "AblageFinanz" are never looked up.
        if (core::IstVersion(72)) {
            const auto it = routinen().constFind(QStringLiteral("FinanzNL"));
            if (it != routinen().constEnd())
                ok = it.value()(*this);
            else
                NichtVerfuegbar();
        } else {
            ok = DruckFinanzbericht();
        }
    } else if (const auto it = routinen().constFind(a); it != routinen().constEnd()) {
        ok = it.value()(*this);
    } else if (BekannteAuswahl(a)) {
        NichtVerfuegbar();
    }
    // Any other selector runs no report.

    till::KasRegErzeugen(*dm, *h, false, tagAbl);
    cDruAbl.clear();
    return ok;
}

bool TBerichtDrucken::DruckFinanzbericht()
{
    core::Laufzeitzustand* h = u_.Zustand();
    core::TdmKasse* dm = u_.Dm();
    if (!h || !dm)
        return false;
    // A range of 0 to 0 shows a busy bar until the progress callback sets a real range.
    PBar->setRange(0, 0);
    PBar->show();
    // Hides the bar on every return, the early ones included.
    struct BalkenAus {
        QProgressBar* b;
        ~BalkenAus() { b->hide(); }
    } balkenAus { PBar };

    core::Kvardat kv(dm->tabVardat);
    FinanzDaten d;
    try {
        till::Preisfindung preise(till::PreisTabellen::AusModul(*dm),
            till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, h), vdsys::activeClock());
        d = LiesFinanzDaten(*dm, preise);
    } catch (const xb::XBaseError& f) {
        core::Meldung(S(kDialogName),
            S("Der Finanzbericht konnte nicht gelesen werden:") + QStringLiteral("\r\n")
                + QString::fromUtf8(f.what()));
        // Nothing is printed and the output target is untouched when the journal cannot be read.
        return false;
    }
    till::ZahlArtTexte texte { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() };
    FinanzEinstellungen e;
    const int w = int(kv.DRUSPALTEN());
    // A width of 0 or less in KVARDAT falls back to 40 columns.
    e.breite = w > 0 ? w : 40;
    e.kassnr = h->VAR_KASSNR;
    e.filiale = kv.FILIALE().trimmed();
    e.wkz1 = kv.WKZ1().trimmed();
    e.gschgru = kv.GSCHGRU();
    e.zentkasse = kv.ZENTKASSE();
    e.gutscheinVerwaltung = h->VAR_GUTVW;
    if (dm->VardatTable.active() && !dm->VardatTable.isEmpty()
        && dm->VardatTable.hasField(QStringLiteral("VERSION")))
        e.version = int(dm->VardatTable.asNumber(QStringLiteral("VERSION")));
    e.bar = till::GibZahlArtTexte(QStringLiteral("Bar"), texte).trimmed();
    e.karte = till::GibZahlArtTexte(QStringLiteral("Karte"), texte).trimmed();
    e.scheck = till::GibZahlArtTexte(QStringLiteral("Scheck"), texte).trimmed();
    FinanzKopf k { nBerichtAbschlNr, cStart, cEnde, vdsys::activeClock().now() };
    // Called every 256 lines and at the last one: 1000 lines give max 999 and calls at 0, 256,
    // 512, 768 and 999.
    const QStringList zeilen = FinanzberichtZeilen(d, e, k, [this](int pos, int max) {
        PBar->setRange(0, max);
        PBar->setValue(pos);
    });

    // Output mode: A4 for a printer with a driver or by the setting, the receipt printer when
    // the closing checklist forces it.
    if (kv.DRUCKONCL().trimmed().toUpper() == QLatin1String("L") || kv.FIBUCRLF())
        h->ausgabeziel.normal = false;
    if (h->lForceBelegDruck)
        h->ausgabeziel.normal = true;

    till::BonDruck* druck = Druck();
    till::BonDruckDienst& dienst = *u_.Dienste().druck;
    // BerichtBeginnen and BerichtBeenden bracket all output; BerichtBeenden runs even when the
    // line table failed.
    if (druck)
        druck->BerichtBeginnen();
    bool ok = true;
    if (!h->ausgabeziel.normal) {
        dienst.VorschauLeeren();
        // The note goes to the preview list only: the printer target is off while it is written.
        h->ausgabeziel.drucker = false;
        dienst.PrintData(S(kDinA4Hinweis), true);
        h->ausgabeziel.drucker = true;
        // Only a freshly created line table counts; any other result prints no lines.
        ok = till::TempTableErzeugen(*dm, *h, QStringLiteral("Finanz"), dm->Temp2Table)
            == till::TempErgebnis::Erzeugt;
        h->ausgabeziel.bildschirm = false;
    }
    if (ok) {
        if (druck)
            druck->KopfFussDruck(QStringLiteral("K"));
        for (const QString& z : zeilen)
            dienst.PrintData(z, true);
        // Feeds and cut belong to the receipt printer only.
        if (h->ausgabeziel.normal)
            BerichtEnde();
    }
    if (druck)
        ok = druck->BerichtBeenden() && ok;

    // A failed commit is ignored and the preview still runs.
    if (!h->ausgabeziel.normal && ok) {
        PBar->hide();
        try {
            if (dm->Temp2Table.active())
                dm->Temp2Table.commit();
        } catch (const xb::XBaseError&) {
        }
        std::unique_ptr<core::BerichtAusgabe> bericht = u_.Bericht(QString::fromLatin1(kVorlage));
        if (!bericht) {
            core::Warnung(S("Bericht"),
                S("Der Bericht konnte nicht angezeigt werden:") + QStringLiteral("\r\n") + h->VAR_LOKALPFAD
                    + QString::fromLatin1(kVorlage));
            ok = false;
        } else {
            ok = core::BerichtVorschau(h->VAR_LOKALPFAD + QString::fromLatin1(kVorlage), *bericht);
        }
    }
    // Closes Temp2Table only when it holds _finanz.dbf (any case), leaving other uses of the table
    // open.
    if (dm->Temp2Table.tableName().compare(QLatin1String("_finanz.dbf"), Qt::CaseInsensitive) == 0)
        dm->Temp2Table.close();
    return ok;
}

void TBerichtDrucken::BerichtEnde()
{
    core::Laufzeitzustand* h = u_.Zustand();
    core::TdmKasse* dm = u_.Dm();
    till::BonDruck* druck = Druck();
    if (!h || !dm || !druck)
        return;
    using namespace till::drucktext;
    core::Kvardat kv(dm->tabVardat);
    const QString druckoncl = kv.DRUCKONCL().trimmed();
    const int lfanz = druck->DruckBefehl(QStringLiteral("LFANZ"));
    // The control bytes go to the printer only; bildschirm is switched back on afterwards.
    h->ausgabeziel.bildschirm = false;
    // "C" ends with a full cut (IM300) or a page feed; "L" with no line feeds ends with a form
    // feed; everything else, "L" with LFANZ 3 included, ends with a partial cut.
    if (druckoncl == QLatin1String("C")) {
        druck->DruckeSteuerzeichen(kv.IM300() ? VollSchnitt(lfanz) : Seitenvorschub(lfanz));
    } else if (druckoncl == QLatin1String("L") && lfanz == 0) {
        druck->DruckeSteuerzeichen(QByteArray("\x0c"));
    } else {
        druck->DruckeSteuerzeichen(TeilSchnitt(lfanz));
    }
    h->ausgabeziel.bildschirm = true;
}

} // namespace closing
