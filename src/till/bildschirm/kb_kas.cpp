// The till screen: controls, lifecycle (creation, first showing, every activation, closing)
// and the menu entries it serves.
#include "till/bildschirm/kb_kas.h"
#include "till/geraete/kas_ec.h"

#include "core/kb_anmeldung.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_ftasten.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_tasten.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_vorschau_zeichner.h"
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/table.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace till {
namespace {

// Function-local static that holds the one open till; a QPointer turns null by itself when the
// widget it points to is destroyed. The constructor sets it, and the destructor and BeimSchliessen
// clear it only while it still points at that till.
QPointer<Tfokbkas>& offen()
{
    static QPointer<Tfokbkas> k;
    return k;
}

// Buttons get Qt::NoFocus, so clicking one leaves the keyboard focus in the entry field that had
// it. The object name lets the button be found by name.
QPushButton* knopf(const char* name, const QString& text, QWidget* parent, const QString& hint = {})
{
    auto* k = new QPushButton(text, parent);
    k->setObjectName(QString::fromLatin1(name));
    k->setToolTip(hint);
    k->setFocusPolicy(Qt::NoFocus);
    return k;
}

QLineEdit* feld(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

// Returns null when no till screen exists or the last one was destroyed. Callers such as the
// payment-text callback depend on that.
Tfokbkas* fokbkas()
{
    return offen().data();
}

// Widgets are built before Verbinden runs, because Verbinden connects to the pointers Aufbauen
// fills. lCreate stays true until the first FormActivate has done its one-time setup. The receipt
// starts in the head state (lKassKopf), so no receipt is open.
Tfokbkas::Tfokbkas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fokbkas"));
    setWindowTitle(QStringLiteral("Kasse"));
    Aufbauen();
    Verbinden();
    lCreate = true;
    lKeyDown = false;
    beleg.lKassKopf = true;
    if (core::Tfokbhau* h = core::fokbhau()) {
        h->lKasseOpen = true;
        // Output goes to the normal target, the screen and the printer together while the till is
        // open.
        h->ausgabeziel = core::Ausgabeziel { .normal = true, .bildschirm = true, .drucker = true };
        h->kassenFenster = this;
    }
    offen() = this;
}

// Each registration is cleared only while it still names this till, so a registration that already
// points elsewhere is left alone.
Tfokbkas::~Tfokbkas()
{
    if (offen() == this)
        offen() = nullptr;
    if (core::Tfokbhau* h = core::fokbhau(); h && h->kassenFenster == this)
        h->kassenFenster = nullptr;
}

// Layout from top to bottom: the entry grid (labels in row 0, fields in row 1), the POS/TOTAL row,
// the button row, the hidden customer box, the receipt preview (which takes the spare height), the
// hidden numeric-entry panel, and a timer.
void Tfokbkas::Aufbauen()
{
    auto* haupt = new QVBoxLayout(this);
    auto* eingabe = new QWidget(this);
    eingabe->setObjectName(QStringLiteral("panEingabe"));
    auto* raster = new QGridLayout(eingabe);

    auto* lMenge = new QLabel(QStringLiteral("Menge"), eingabe);
    EditMenge = feld("EditMenge", eingabe);
    udMenge = new QSpinBox(eingabe);
    udMenge->setObjectName(QStringLiteral("udMenge"));
    // Negative quantities are accepted as well as positive ones. The spin box never takes focus,
    // so typing stays in EditMenge.
    udMenge->setRange(-10000, 10000);
    udMenge->setValue(1);
    udMenge->setFocusPolicy(Qt::NoFocus);
    udMenge->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    laArtikel = new QLabel(QStringLiteral("Artikel"), eingabe);
    EditArtWg = feld("EditArtWg", eingabe);
    auto* lVk = new QLabel(QStringLiteral("Preis"), eingabe);
    EditVk = feld("EditVk", eingabe);
    auto* lRabatt = new QLabel(QStringLiteral("Rabatt"), eingabe);
    EditRabatt = feld("EditRabatt", eingabe);
    btArtikel = knopf("btArtikel", QStringLiteral("Artikel"), eingabe,
        QStringLiteral("Auswahl eines Artikels aus der Warenwirtschaft"));
    raster->addWidget(lMenge, 0, 0);
    raster->addWidget(laArtikel, 0, 2);
    raster->addWidget(lVk, 0, 4);
    raster->addWidget(lRabatt, 0, 5);
    raster->addWidget(EditMenge, 1, 0);
    raster->addWidget(udMenge, 1, 1);
    raster->addWidget(EditArtWg, 1, 2);
    raster->addWidget(btArtikel, 1, 3);
    raster->addWidget(EditVk, 1, 4);
    raster->addWidget(EditRabatt, 1, 5);
    haupt->addWidget(eingabe);

    auto* summen = new QHBoxLayout;
    auto* posBox = new QVBoxLayout;
    posBox->addWidget(new QLabel(QStringLiteral("POS"), this));
    laPos = new QLabel(QStringLiteral("0"), this);
    laPos->setObjectName(QStringLiteral("laPos"));
    posBox->addWidget(laPos);
    auto* totalBox = new QVBoxLayout;
    totalBox->addWidget(new QLabel(QStringLiteral("TOTAL"), this));
    laTotal = new QLabel(QStringLiteral("0"), this);
    laTotal->setObjectName(QStringLiteral("laTotal"));
    QFont gross = laTotal->font();
    // TOTAL is drawn at twice the label's standard point size.
    gross.setPointSize(gross.pointSize() * 2);
    laTotal->setFont(gross);
    totalBox->addWidget(laTotal);
    laZurText = new QLabel(QStringLiteral("Rückgabe"), this);
    laZurText->setObjectName(QStringLiteral("laZurText"));
    laZurueck = new QLabel(this);
    laZurueck->setObjectName(QStringLiteral("laZurueck"));
    // The change label and its amount stay hidden until code elsewhere shows them.
    laZurText->hide();
    laZurueck->hide();
    summen->addLayout(posBox);
    // Stretch 1 gives the TOTAL column all the spare width of the row; POS and the change display
    // keep their natural width.
    summen->addLayout(totalBox, 1);
    summen->addWidget(laZurText);
    summen->addWidget(laZurueck);
    haupt->addLayout(summen);

    auto* knoepfe = new QHBoxLayout;
    btGru = knopf("btGru", QStringLiteral("W.Gruppe"), this, QStringLiteral("Auswahl einer Warengruppe"));
    btGut = knopf("btGut", QStringLiteral("Gutschein"), this);
    btSchnell = knopf("btSchnell", QStringLiteral("Schnellerfassung aus"), this);
    btPosOk = knopf("btPosOk", QStringLiteral("POS OK"), this);
    btTotal = knopf("btTotal", QStringLiteral("TOTAL"), this);
    btClear = knopf("btClear", QStringLiteral("C"), this, QStringLiteral("Aktuelle Position löschen"));
    btGratis = knopf("btGratis", QStringLiteral("Gratis"), this);
    // The buttons appear from left to right in the order of this list.
    for (QPushButton* k : { btGru, btGut, btSchnell, btPosOk, btTotal, btClear, btGratis })
        knoepfe->addWidget(k);
    haupt->addLayout(knoepfe);

    gbKunde = new QGroupBox(QStringLiteral("Kunde"), this);
    gbKunde->setObjectName(QStringLiteral("gbKunde"));
    auto* kundeLayout = new QVBoxLayout(gbKunde);
    labKunde = new QLabel(gbKunde);
    labKunde->setObjectName(QStringLiteral("labKunde"));
    labKunde2 = new QLabel(gbKunde);
    labKunde2->setObjectName(QStringLiteral("labKunde2"));
    // The customer's names in a larger, bold type: at the screen's small standard size the
    // diaeresis of a capital letter ("Özdemir") shows only as two faint pixels.
    QFont kundeSchrift = labKunde->font();
    kundeSchrift.setPointSizeF(kundeSchrift.pointSizeF() * 1.5);
    kundeSchrift.setBold(true);
    labKunde->setFont(kundeSchrift);
    labKunde2->setFont(kundeSchrift);
    kundeLayout->addWidget(labKunde);
    kundeLayout->addWidget(labKunde2);
    gbKunde->hide();
    haupt->addWidget(gbKunde);

    lbBonVor = new QListWidget(this);
    lbBonVor->setObjectName(QStringLiteral("lbBonVor"));
    // One printed line per row, all alike: the list need not measure every row again when a
    // line is added.
    lbBonVor->setUniformItemSizes(true);
    // Its rows are repainted whole at every change of focus; each is drawn once.
    lbBonVor->setItemDelegate(new VorschauZeichner(lbBonVor));
    // The preview shows the receipt as the printer prints it: column for column.
    lbBonVor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Stretch factor 1: the preview list gets all the height left over by the other rows.
    haupt->addWidget(lbBonVor, 1);

    tkEingabe = new QWidget(this);
    tkEingabe->setObjectName(QStringLiteral("tkEingabe"));
    tkEingabe->hide();
    haupt->addWidget(tkEingabe);

    WerbeText = new QTimer(this);
    WerbeText->setObjectName(QStringLiteral("WerbeText"));
    // Ticks every 100 ms once started; it is not started here.
    WerbeText->setInterval(100);

    // Tab order runs quantity → article → price → discount. The spin box and the buttons have no
    // focus policy, so tabbing skips them.
    setTabOrder(EditMenge, EditArtWg);
    setTabOrder(EditArtWg, EditVk);
    setTabOrder(EditVk, EditRabatt);
}

void Tfokbkas::Verbinden()
{
    connect(btPosOk, &QPushButton::clicked, this, [this] { btPosOkClick(); });
    connect(btTotal, &QPushButton::clicked, this, [this] { btTotalClick(); });
    connect(btClear, &QPushButton::clicked, this, [this] { btClearClick(); });
    connect(btSchnell, &QPushButton::clicked, this, [this] { btSchnellClick(); });
    connect(btGratis, &QPushButton::clicked, this, [this] { btGratisClick(); });
    connect(btGru, &QPushButton::clicked, this, [this] { btGruClick(); });
    connect(btGut, &QPushButton::clicked, this, [this] { btGutClick(); });
    // Each change of the spin box goes to UpDownGeaendert with the new value.
    connect(udMenge, &QSpinBox::valueChanged, this, [this](int v) { UpDownGeaendert(v); });
    connect(WerbeText, &QTimer::timeout, this, [this] { WerbetextTimer(); });
    // Events of the screen itself, the four entry fields and the preview pass through this
    // object's eventFilter before the widgets see them.
    for (QWidget* w :
        std::initializer_list<QWidget*> { this, EditMenge, EditArtWg, EditVk, EditRabatt, lbBonVor })
        w->installEventFilter(this);

    // The menu entries the till serves live as long as the till.
    core::SetzMenueHandler(
        QStringLiteral("KassArtBonClick"), [this] { KassArtBonClick(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("KassArtRechBezClick"), [this] { KassArtRechBezClick(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("KassArtLiefBezClick"), [this] { KassArtLiefBezClick(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("Kundenauswhlen1Click"), [this] { Kundenauswhlen1Click(); }, this);
    connect(btArtikel, &QPushButton::clicked, this, [this] { btArtikelClick(); });
    // The customer box is filtered the same way.
    gbKunde->installEventFilter(this);
    core::SetzMenueHandler(
        QStringLiteral("btCloseClick"), [this] { btCloseClick(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("Benutzerwechseln1Click"), [this] { Benutzerwechseln1Click(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("Schubladeffnen1Click"), [this] { Schubladeffnen1Click(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("Retour1Click"), [this] { Retour1Click(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("Gesamtrabatt1Click"), [this] { Gesamtrabatt1Click(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("TotalStorno1Click"), [this] { TotalStorno1Click(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("btStornoClick"), [this] { btStornoClick(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("BonStorno1Click"), [this] { BonStorno1Click(); }, this);
    core::SetzMenueHandler(
        QStringLiteral("BonNachdrucknachNummer1Click"), [this] { BonNachdrucknachNummer1Click(); }, this);
    // The global callback does not capture this. It looks the till up again at every call, so
    // after the till has closed it still works and returns the key unchanged.
    core::SetzZahlArtTextGeber([](const QString& art) {
        Tfokbkas* k = fokbkas();
        return k ? k->GibZahlArtTexte(art) : art;
    });
}

// ---------------------------------------------------------------- tables

void Tfokbkas::MenueZustand(bool neu)
{
    // Chooses the menu state from the receipt: "Kasse" while no receipt is open (lKassKopf),
    // "KasseAktiverBeleg" while one is. Without neu, the menu is rebuilt only when the state
    // differs from the current one. A registered menueAufbauen step takes precedence over
    // core::MenueAufbauen.
    core::Tfokbhau* h = core::fokbhau();
    if (!h)
        return;
    const QString zustand = beleg.lKassKopf ? QStringLiteral("Kasse") : QStringLiteral("KasseAktiverBeleg");
    if (!neu && core::MenueZustand() == zustand)
        return;
    if (h->schritte.menueAufbauen)
        h->schritte.menueAufbauen(zustand);
    else
        core::MenueAufbauen(*h, zustand);
}

QString Tfokbkas::GibZahlArtTexte(const QString& cZArt) const
{
    // Stays default-constructed when the settings table is not open. till::GibZahlArtTexte then
    // receives empty texts.
    ZahlArtTexte t;
    if (core::TdmKasse* dm = core::dmKasse(); dm && dm->tabVardat.active()) {
        core::Kvardat kv(dm->tabVardat);
        t = { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() };
    }
    return till::GibZahlArtTexte(cZArt, t);
}

// ---------------------------------------------------------------- first showing

void Tfokbkas::showEvent(QShowEvent* e)
{
    // The base handler runs first. gezeigt_ limits the one-time setup to the first show, even
    // though Qt sends a show event each time the widget becomes visible again.
    QWidget::showEvent(e);
    if (!gezeigt_) {
        FormShow();
        // The activation follows when the frame becomes the active sub-window; a till shown
        // outside an MDI area is activated here.
        if (!qobject_cast<QMdiSubWindow*>(parentWidget()))
            QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

// One-time start of the screen. It reads the settings, then chooses exactly one start path in this
// order of precedence: continue an open posting, recover an interrupted receipt (INPROGRESS > 0),
// or create fresh "Kasse" and "Zahlung" temporary tables and the till register.
void Tfokbkas::FormShow()
{
    if (gezeigt_)
        return;
    gezeigt_ = true;
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    // Key handling is switched on from here; BeimSchliessen switches it off again.
    lKeyDown = true;
    bool numEingabe = false;
    double inProgress = 0;
    if (dm && dm->tabVardat.active()) {
        // The settings record is refreshed first, so NUMEINGABE and INPROGRESS are read anew
        // rather than taken from the record's earlier state.
        dm->tabVardat.refresh();
        core::Kvardat kv(dm->tabVardat);
        numEingabe = kv.NUMEINGABE();
        inProgress = kv.INPROGRESS();
    }
    tkEingabe->setVisible(numEingabe);
    // When IstVersion(64) holds, the title also carries the till number, e.g. "Kasse - 2" for
    // VAR_KASSNR "2".
    if (h && core::IstVersion(64))
        setWindowTitle(QStringLiteral("Kasse - ") + h->VAR_KASSNR);
    // mkpath creates the whole temporary path, parents included, and does nothing when the path
    // already exists.
    if (h && !h->VAR_TEMPPFAD.isEmpty())
        QDir().mkpath(h->VAR_TEMPPFAD);
    if (core::IstVersion(4))
        btGratis->hide();

    if (kasDienste().buchung->HatOffeneBuchung()) {
        OffeneBuchungFortsetzen();
    } else if (inProgress > 0) {
        // Taken up again in local and in network mode alike: a till that skipped it could
        // never be closed and would lose the lines typed so far.
        WiederherstellungAusfuehren(inProgress);
    } else {
        // These names are used as they stand. In network mode the register gets an empty mode
        // text; in local mode it gets "LOKAL".
        TempTableErzeugen(QStringLiteral("Kasse"));
        TempTableErzeugen(QStringLiteral("Zahlung"));
        KasRegErzeugen(false, h && h->VAR_NETZ ? QString() : QStringLiteral("LOKAL"), QString());
    }
    // Applied again after the start path has run, so the panel ends as NUMEINGABE says whatever
    // that path did with it.
    tkEingabe->setVisible(numEingabe);
    // Built anew: the opening showed the state "Kasse" before this screen served its entries.
    MenueZustand(true);
    // The translation runs last, over every control built and labelled by then.
    core::FormUebersetzen(this);
}

// ---------------------------------------------------------------- every activation

void Tfokbkas::FormActivate()
{
    // An activation that arrives before the first show still runs the one-time setup first.
    if (!gezeigt_)
        FormShow();
    // A box of the check may activate the screen again while it runs: no second check then.
    if (!lPendingPruefung_) {
        // This flag is set around the call and cleared after it. A re-entrant activation during
        // the call skips the check instead of nesting it.
        lPendingPruefung_ = true;
        till::kasDienste().tse->OffeneAbschluesseAbschliessen();
        lPendingPruefung_ = false;
    }
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    // The reprint receipt number is cleared at every activation. The remembered quantity survives
    // only the activation that directly follows a recovery.
    beleg.cNDBon.clear();
    if (!lWiederhergestellt)
        cMerkMenge.clear();
    if (dm && dm->tabVardat.active())
        lSchnellScan = core::Kvardat(dm->tabVardat).AUTOSCAN();
    SchnellCaption();
    // The barcode table is unlinked from any master, so lookups see all of its records.
    if (dm && dm->ArtBCTable.active())
        dm->ArtBCTable.setMaster(nullptr, QString());
    if (h) {
        h->lMenuActive = true;
        h->lComboActive = false;
    }
    // The total is recomputed from the lines, so an open receipt keeps its total on screen.
    laTotal->setText(QStringLiteral("0"));
    // Line counter and its label are reset together. ShowTotal(true, false) then rebuilds the
    // display from the lines.
    beleg.nPos = 0;
    laPos->setText(QStringLiteral("0"));
    ShowTotal(true, false);
    core::SetzFormAktiv(QStringLiteral("Kasse"));
    // Core code that needs a fresh input line calls back here: a new empty line, then focus on the
    // quantity field. BeimSchliessen unregisters it.
    core::SetzKasseNeueZeile([this] {
        NeueLeereZeile();
        FokusMenge();
    });

    // First activation only: function keys, button states, receipt type, customer, the change
    // caption, a till-number fallback from the settings, the unfiltered turnover table in network
    // mode, and the devices. lCreate is cleared at the end, so none of this repeats.
    if (lCreate) {
        SetzFTastenDerKasse(true);
        btTotal->setEnabled(false);
        btGratis->setEnabled(true);
        beleg.nKassArt = kKassArtBon;
        beleg.snFormNr = 0;
        if (h) {
            if (!lWiederhergestellt)
                h->VAR_KUNDE.clear();
            QString wkz;
            if (dm && dm->tabVardat.active())
                wkz = core::Kvardat(dm->tabVardat).WKZ1();
            // With WKZ1 "EUR" the caption reads "ZURÜCK (EUR)". With the settings table closed it
            // reads "ZURÜCK ()".
            laZurText->setText(QStringLiteral("ZURÜCK (") + wkz + QLatin1Char(')'));
            if (h->VAR_KASSNR.isEmpty() && dm && dm->tabVardat.active())
                h->VAR_KASSNR = core::Kvardat(dm->tabVardat).KASSNR();
            // In network mode the turnover table is unlinked and unfiltered, so it shows every
            // record.
            if (h->VAR_NETZ && dm && dm->UmsTable.active()) {
                dm->UmsTable.setMaster(nullptr, QString());
                dm->UmsTable.setFiltered(false);
            }
        }
        lKasseCanClose = true;
        OeffneGeraete();
        lCreate = false;
    } else {
        core::SetzFTastenArray(MFSPB, MHint); // the till's set again, after another window's
    }
    // With a posting still open, the screen is held on that posting. Otherwise focus returns to
    // the quantity field.
    if (BuchungOffen())
        BuchungOffenHalten(); // an unfinished posting is finished with TOTAL first
    else
        FokusMenge();
    // Reset after its last use above, so the next ordinary activation clears the remembered
    // quantity and the customer.
    lWiederhergestellt = false;
}

// Ten entries, F1 to F10 in order. F1 gets "NIL"; F3, F5 and F10 get handlers and hints. F7 to F9
// get an empty name when lAlle is true and core::kFTasteNil otherwise.
void Tfokbkas::SetzFTastenDerKasse(bool lAlle)
{
    // At the activation every key is set; entering the quantity field clears F2, F4 and F6,
    // sets F3, F5 and F10 and leaves the others.
    const QString frei = lAlle ? QString() : QString::fromLatin1(core::kFTasteNil);
    core::SetzFTasten({ { { "NIL", "" }, { "", "" }, { "f3_f3", "Warengruppeübersicht" }, { "", "" },
                          { "f5_f5", "Artikelübersicht" }, { "", "" }, { frei, "" }, { frei, "" },
                          { frei, "" }, { "f10_f10", "Menü öffnen" } } },
        MFSPB, MHint);
}

void Tfokbkas::SchnellCaption()
{
    // The caption follows lSchnellScan and is passed through the translation each time.
    btSchnell->setText(core::Uebersetze(
        lSchnellScan ? QStringLiteral("Schnellerfassung an") : QStringLiteral("Schnellerfassung aus")));
}

// ---------------------------------------------------------------- state

void Tfokbkas::InitVorBeleg()
{
    // Back to the head state with no open receipt. The overall discount, receipt type, form
    // number, customer, line count, barcode list and its count are all reset. laPos is emptied
    // rather than set to "0".
    beleg.lKassKopf = true;
    beleg.nRabGes = 0;
    beleg.nKassArt = kKassArtBon;
    beleg.snFormNr = 0;
    if (core::Tfokbhau* h = core::fokbhau())
        h->VAR_KUNDE.clear();
    beleg.nPos = 0;
    laPos->clear();
    beleg.cBCPliste.clear();
    beleg.nBCInhalt = 0;
    gbKunde->hide();
}

void Tfokbkas::EnDisablePosEingabe(bool lEnabled)
{
    // Disabling the field with the focus hands it on; that is no entry of the next field.
    const bool vorher = fokusSperre_;
    // The lock is set around the enabling and then restored to its previous value, so a call
    // nested inside another locked section keeps the outer lock in force.
    fokusSperre_ = true;
    for (QWidget* w : std::initializer_list<QWidget*> {
             btArtikel, EditArtWg, udMenge, EditMenge, EditVk, EditRabatt, btPosOk, btSchnell })
        w->setEnabled(lEnabled);
    fokusSperre_ = vorher;
}

double Tfokbkas::GezeigtesTotal() const
{
    // Reads back the shown total in German notation: "1.234,50" gives 1234.5. Text that does not
    // parse, an empty label included, gives 0.
    static const QLocale deutsch(QLocale::German, QLocale::Germany);
    bool ok = false;
    const double v = deutsch.toDouble(laTotal->text().trimmed(), &ok);
    return ok ? v : 0;
}

QWidget* Tfokbkas::NumEin() const
{
    // Maps cNumField to the field that the numeric panel types into. "vk" → price, "rabatt" →
    // discount, "isbn" → article. Any other value, including empty, → quantity.
    if (cNumField == QLatin1String("vk"))
        return EditVk;
    if (cNumField == QLatin1String("rabatt"))
        return EditRabatt;
    if (cNumField == QLatin1String("isbn"))
        return EditArtWg;
    return EditMenge;
}

bool Tfokbkas::AktiverKunde()
{
    // Hidden first, so every failed lookup leaves the box hidden. The method returns true only
    // when the customer was found and shown.
    gbKunde->hide();
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    if (!h || !dm || h->VAR_KUNDE.isEmpty() || !dm->KundTable.active())
        return false;
    xb::Table& k = dm->KundTable;
    if (!core::SetzIndex(k, QStringLiteral("SORTNR"), QStringLiteral("Kasse")))
        return false;
    // Keys are upper case and padded to 15 characters: "k12" is sought as "K12" followed by 12
    // spaces.
    if (!k.seek(h->VAR_KUNDE.toUpper().leftJustified(15, QLatin1Char(' '))))
        return false;
    gbKunde->setTitle(QStringLiteral("Kunde: ") + h->VAR_KUNDE);
    labKunde->setText(k.asString(QStringLiteral("NAME1")).trimmed());
    labKunde2->setText(k.asString(QStringLiteral("NAME2")).trimmed());
    gbKunde->show();
    // An invoice or delivery-note payment is never reduced by the customer's overall discount
    // (a delivery note brings its own).
    if (beleg.nRabGes == 0 && beleg.nKassArt != kKassArtRechBez && beleg.nKassArt != kKassArtLiefBez
        && k.hasField(QStringLiteral("GRAB")))
        beleg.nRabGes = k.asNumber(QStringLiteral("GRAB"));
    return true;
}

// ---------------------------------------------------------------- menu entries

void Tfokbkas::KassArtBonClick()
{
    // Switching back to a plain receipt also drops the selected customer.
    if (core::Tfokbhau* h = core::fokbhau())
        h->VAR_KUNDE.clear();
    beleg.nKassArt = kKassArtBon;
    FokusMenge();
}

void Tfokbkas::Benutzerwechseln1Click()
{
    // After the user change, the menu is rebuilt through the registered step, first "Haupt" and
    // then "Kasse". The receipt state is reset to the head.
    core::Benutzerwechsel();
    if (core::Tfokbhau* h = core::fokbhau()) {
        if (h->schritte.menueAufbauen) {
            h->schritte.menueAufbauen(QStringLiteral("Haupt"));
            h->schritte.menueAufbauen(QStringLiteral("Kasse"));
        }
    }
    InitVorBeleg();
    FokusMenge();
}

void Tfokbkas::Schubladeffnen1Click()
{
    // The drawer opens only with a reason. A cancelled dialog, or a reason that is empty after
    // trimming, does nothing.
    QInputDialog box(this);
    box.setWindowTitle(core::Uebersetze(QStringLiteral("Schublade öffnen")));
    box.setLabelText(core::Uebersetze(QStringLiteral("Begründung:")));
    box.setInputMode(QInputDialog::TextInput);
    if (vdsys::messages().runDialog(box, QStringLiteral("Schublade öffnen")) != QDialog::Accepted)
        return;
    const QString grund = box.textValue().trimmed();
    if (grund.isEmpty())
        return;
    KasDienste& d = kasDienste();
    // Order: open the drawer, print the "LADE" slip with the reason, post "Schub1", then print the
    // "FUSSTSE" footer. If the posting throws, the drawer is already open and the slip already
    // printed; the footer is skipped and the focus is not moved.
    d.lade->OpenLade(true, false);
    d.druck->MantelDruck(QStringLiteral("LADE"), false, false, grund);
    try {
        d.buchung->KassBuchen(QStringLiteral("Schub1"), grund);
    } catch (const std::exception& e) {
        BuchungFehlgeschlagen(e);
        return;
    }
    d.druck->MantelDruck(QStringLiteral("FUSSTSE"), true);
    FokusMenge();
}

// ---------------------------------------------------------------- closing

void Tfokbkas::btCloseClick()
{
    // Inside an MDI area the frame is closed. The frame forwards the close to this widget, so
    // closeEvent still decides whether it goes.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

bool Tfokbkas::DarfSchliessen()
{
    // INPROGRESS is read fresh at each attempt, and stays 0 without a settings table. The decision
    // uses the total as shown on screen.
    double inProgress = 0;
    if (core::TdmKasse* dm = core::dmKasse(); dm && dm->tabVardat.active()) {
        dm->tabVardat.refresh();
        inProgress = core::Kvardat(dm->tabVardat).INPROGRESS();
    }
    switch (PruefeSchliessen(GezeigtesTotal(), inProgress, lECAngemeldet, lKasseCanClose)) {
    case SchliessErgebnis::Erlaubt:
        return true;
    case SchliessErgebnis::OffenerBeleg:
        core::Meldung(QStringLiteral("Kassierfehler"),
            core::Uebersetze(QStringLiteral("Bevor Sie die Kasse schließen können müssen Sie den aktuellen "
                                            "Kassiervorgang beenden!")));
        FokusMenge();
        return false;
    case SchliessErgebnis::TerminalAbmelden:
        // The log-off goes first; the terminal's answer (or its time-out) closes the screen
        // again. Without a link there is nobody to log off from.
        lECAngemeldet = false;
        // Returns false only when a log-off was actually started now. Without a terminal, or with
        // a log-off already running, the answer is lKasseCanClose.
        if (ec && ec->cEcCommand != QLatin1String("Abmeldung") && ec->ECAbmeldung())
            return false;
        return lKasseCanClose;
    case SchliessErgebnis::Warten:
        return false;
    }
    return false;
}

void Tfokbkas::closeEvent(QCloseEvent* e)
{
    // Once a close has been accepted, later close events pass without asking again.
    if (!schliesstSchon_ && !DarfSchliessen()) {
        e->ignore();
        return;
    }
    schliesstSchon_ = true;
    // Teardown runs before the event is accepted and before geschlossen is emitted, so receivers
    // of the signal see the till already unregistered.
    BeimSchliessen();
    e->accept();
    emit geschlossen();
}

void Tfokbkas::BeimSchliessen()
{
    // Key handling stops first, so no key reaches the receipt while the teardown runs.
    lKeyDown = false;
    // A new article still being completed goes with the till (as its abort does).
    if (artErfassung_) {
        // A shown article entry is closed through its frame. One without a frame is deleted here.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(artErfassung_->parentWidget()))
            sub->close();
        else
            delete artErfassung_.data(); // not shown yet: freed here, which discards
    }
    SchliesseGeraete();
    // Devices close before the print port is released and the till table is closed.
    PrintPort.reset();
    if (core::TdmKasse* dm = core::dmKasse())
        dm->tabKasse.close();
    // The empty callback stops core code from calling into a till that is going away.
    core::SetzKasseNeueZeile({});
    if (core::Tfokbhau* h = core::fokbhau()) {
        h->cFormActive.clear();
        h->lKasseOpen = false;
        if (h->kassenFenster == this)
            h->kassenFenster = nullptr;
        // The till's function keys are removed, and the main menu is rebuilt through the
        // registered step when there is one.
        core::LoescheFTasten(MFSPB, MHint);
        if (h->schritte.menueAufbauen)
            h->schritte.menueAufbauen(QStringLiteral("Haupt"));
        else
            core::MenueAufbauen(*h, QStringLiteral("Haupt"));
    }
    if (offen() == this)
        offen() = nullptr;
}

// ---------------------------------------------------------------- opening

Tfokbkas* OeffneKasse()
{
    // Returns null when the main window or the till's data module is missing. An existing till is
    // only brought to the front and returned, so at most one is open.
    core::Tfokbhau* h = core::fokbhau();
    if (!h || !core::dmKasse())
        return nullptr;
    QMdiArea* mdi = h->mdiArea();
    if (Tfokbkas* k = fokbkas()) {
        // Activates the frame that holds the existing till; finding none, it changes nothing.
        for (QMdiSubWindow* sub : mdi->subWindowList())
            if (sub->widget() == k)
                mdi->setActiveSubWindow(sub);
        return k;
    }
    // Created without a parent. addSubWindow puts it into a new frame.
    auto* k = new Tfokbkas;
    // On a narrow screen the till does not fit: the area scrolls, so that every button of
    // it (TOTAL, C, the discount field) stays within reach.
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QMdiSubWindow* sub = mdi->addSubWindow(k);
    // Closing the frame deletes it and the till with it; the destructor then clears the
    // registrations.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(k->windowTitle());
    // The till fills the main window: no minimise button. Minimised in the middle of a receipt
    // all the same (from the window's menu), or restored after the closing started it
    // minimised, it comes back whole, so that no key typed for it goes astray.
    sub->setWindowFlags(sub->windowFlags() & ~Qt::WindowMinimizeButtonHint);
    // Two cases maximise the frame again, after the state change has finished: it was minimised
    // while a receipt is open (lKassKopf false), or it left the minimised state for a normal one.
    // Minimising with no open receipt is left as it is.
    QObject::connect(
        sub, &QMdiSubWindow::windowStateChanged, k, [k, sub](Qt::WindowStates alt, Qt::WindowStates neu) {
            if ((neu & Qt::WindowMinimized) && !k->beleg.lKassKopf)
                QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
            else if ((alt & Qt::WindowMinimized) && !(neu & (Qt::WindowMinimized | Qt::WindowMaximized)))
                QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
        });
    // Every activation of this frame runs FormActivate. The connection ends when the till is
    // destroyed, because k is its context.
    QObject::connect(mdi, &QMdiArea::subWindowActivated, k, [k, sub](QMdiSubWindow* neu) {
        if (neu == sub)
            k->FormActivate();
    });
    sub->showMaximized();
    mdi->setActiveSubWindow(sub);
    // An area that was already showing this frame as active sends no new activation.
    if (mdi->activeSubWindow() == sub && k->lCreate)
        k->FormActivate();
    return k;
}

} // namespace till
