/*
 * Builds the closing checklist dialog: one large button per step in a grid, with a disabled mark
 * beside each that the click handlers tick once their step has run. Steps that reach other parts
 * of the program go through replaceable function members (reports, the closing dialog, the two
 * accounting transfers), whose defaults are set in the constructor. Each program-initiated show
 * resets the run state, labels and enables the buttons, and places the window. Each activation may
 * first need exclusive access to the day tables. Report runs save the main window's print state
 * and put it back afterwards.
 */
#include "closing/abschluss/kb_kaabmenu.h"

#include "closing/abschluss/tagesabschluss.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/buero/kb_barbuero.h"
#include "closing/buero/kb_belege.h"
#include "closing/buero/kb_buero.h"
#include "closing/buero/kb_kassbestand.h"
#include "closing/buero/kb_sollist.h"
#include "closing/buero/kb_sorten.h"
#include "closing/fibu/fibu_uebergabe.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "till/bildschirm/kb_kas.h"
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "till/kas_umfeld.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <exception>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Kassenabschluß");

// These are right numbers checked by Erlaubt when enabling buttons and by the click handlers
// before a step runs.
constexpr int kRechtFinanz = 33;
constexpr int kRechtWarengruppen = 34;
constexpr int kRechtKassenbuch = 49;
constexpr int kRechtAbschluss = 13;

// The transfer's surroundings: the data module, the main window's state, the progress bar.
FibuUmfeld FibuUmfeldVon(QProgressBar* bar)
{
    // The progress callback keeps the maximum at least 1, so a transfer of zero records gets the
    // range 0..1 rather than 0..0, which QProgressBar would show as a busy indicator. The two
    // trailing members stay default.
    return FibuUmfeld { till::ProgrammUmfeld(),
        [bar](int position, int anzahl) {
            bar->setMaximum(std::max(anzahl, 1));
            bar->setValue(position);
        },
        {}, {} };
}

QString ZahlArtName(const QString& art)
{
    till::ZahlArtTexte t;
    core::TdmKasse* dm = core::dmKasse();
    // Without an open, non-empty KVARDAT table the five texts stay empty, and the name is whatever
    // GibZahlArtTexte makes of the tender with empty texts.
    if (dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()) {
        core::Kvardat kv(dm->tabVardat);
        t = { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() };
    }
    return till::GibZahlArtTexte(art, t).trimmed();
}

// The cash book is written by the transfer only when the accounting folder holds no
// accounting file of Ordavia (the closing writes that one instead).
bool KassenbuchMoeglich()
{
    // Returns false at the first missing prerequisite: the right, an open non-empty KVARDAT, a
    // non-blank FIBUPFAD. Only then is the folder searched case-insensitively for fakdatfi.dbf,
    // and the transfer is possible only if none is found.
    if (!core::HatZugriff(kRechtKassenbuch))
        return false;
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabVardat.active() || dm->tabVardat.isEmpty())
        return false;
    const QString ordner = core::Kvardat(dm->tabVardat).FIBUPFAD().trimmed();
    if (ordner.isEmpty())
        return false;
    return xb::findFileNoCase(ordner, QStringLiteral("fakdatfi.dbf")).isEmpty();
}

QPushButton* Knopf(QWidget* eltern, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, eltern);
    b->setObjectName(QString::fromLatin1(name));
    QFont f = b->font();
    // The font is four points larger than the default and semi-condensed, so the long step names
    // fit the 340-pixel minimum width.
    f.setPointSize(f.pointSize() + 4);
    f.setStretch(QFont::SemiCondensed);
    b->setFont(f);
    b->setMinimumSize(340, 44);
    // The buttons share the window's height: a window scaled to the screen has taller buttons.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // With autoDefault off, a focused button does not become the dialog's default, so Enter does
    // not start whichever step holds the focus.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* Marke(QWidget* eltern, const char* name)
{
    auto* c = new QCheckBox(QStringLiteral("Erledigt"), eltern);
    c->setObjectName(QString::fromLatin1(name));
    // The mark is disabled and never takes focus, so neither a click nor the keyboard can toggle
    // it; only setChecked from the handlers changes it.
    c->setEnabled(false);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
}

} // namespace

TKaAbMenu::TKaAbMenu(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KaAbMenu"));
    setWindowTitle(kTitel);
    setModal(true);
    auto* raster = new QGridLayout(this);
    raster->setVerticalSpacing(6);
    raster->setHorizontalSpacing(16);
    btSoZaehl = Knopf(this, "btSoZaehl", QStringLiteral("Sortenzählung"));
    btBAus = Knopf(this, "btBAus", QStringLiteral("Bar-Ausgabe"));
    btBarKorr = Knopf(this, "btBarKorr", QStringLiteral("Bargeld-Korrektur"));
    btScheckKorr = Knopf(this, "btScheckKorr", QStringLiteral("Scheck-Korrektur"));
    btKartenKorr = Knopf(this, "btKartenKorr", QStringLiteral("Kreditkarten-Korrektur"));
    btFiBericht = Knopf(this, "btFiBericht", QStringLiteral("Finanzbericht (Belegdrucker)"));
    btFiDinA4 = Knopf(this, "btFiDinA4", QStringLiteral("Finanzbericht (DIN A4)"));
    btWgBericht = Knopf(this, "btWgBericht", QStringLiteral("Warengruppen drucken"));
    btFUeb = Knopf(this, "btFUeb", QStringLiteral("Übergabe ans Kassenbuch"));
    btAb = Knopf(this, "btAb", QStringLiteral("Abschließen"));
    cbSoZaehl = Marke(this, "cbSoZaehl");
    cbBAus = Marke(this, "cbBAus");
    cbBarKorr = Marke(this, "cbBarKorr");
    cbScheckKorr = Marke(this, "cbScheckKorr");
    cbKartenKorr = Marke(this, "cbKartenKorr");
    cbFiBericht = Marke(this, "cbFiBericht");
    cbWgBericht = Marke(this, "cbWgBericht");
    cbFUeb = Marke(this, "cbFUeb");
    cbAb = Marke(this, "cbAb");

    // Grid rows: the first five steps take rows 0 to 4. The two financial-report buttons take rows
    // 5 and 6, with one mark spanning both. The goods-group report, transfer and closing take rows
    // 7 to 9, and the progress bar spans both columns in row 10.
    int zeile = 0;
    for (auto [knopf, marke] : { std::pair { btSoZaehl, cbSoZaehl }, std::pair { btBAus, cbBAus },
             std::pair { btBarKorr, cbBarKorr }, std::pair { btScheckKorr, cbScheckKorr },
             std::pair { btKartenKorr, cbKartenKorr } }) {
        raster->addWidget(knopf, zeile, 0);
        raster->addWidget(marke, zeile++, 1);
    }
    // One mark for both financial reports, between their buttons.
    raster->addWidget(btFiBericht, zeile, 0);
    raster->addWidget(btFiDinA4, zeile + 1, 0);
    raster->addWidget(cbFiBericht, zeile, 1, 2, 1, Qt::AlignVCenter);
    zeile += 2;
    for (auto [knopf, marke] :
        { std::pair { btWgBericht, cbWgBericht }, std::pair { btFUeb, cbFUeb }, std::pair { btAb, cbAb } }) {
        raster->addWidget(knopf, zeile, 0);
        raster->addWidget(marke, zeile++, 1);
    }
    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->hide();
    raster->addWidget(PBar, zeile, 0, 1, 2);

    connect(btSoZaehl, &QPushButton::clicked, this, [this] { btSoZaehlClick(); });
    connect(btBAus, &QPushButton::clicked, this, [this] { btBAusClick(); });
    connect(btBarKorr, &QPushButton::clicked, this, [this] { btBarKorrClick(); });
    connect(btScheckKorr, &QPushButton::clicked, this, [this] { btScheckKorrClick(); });
    connect(btKartenKorr, &QPushButton::clicked, this, [this] { btKartenKorrClick(); });
    connect(btFiBericht, &QPushButton::clicked, this, [this] { btFiBerichtClick(); });
    connect(btFiDinA4, &QPushButton::clicked, this, [this] { btFiDinA4Click(); });
    connect(btWgBericht, &QPushButton::clicked, this, [this] { btWgBerichtClick(); });
    connect(btFUeb, &QPushButton::clicked, this, [this] { btFUebClick(); });
    connect(btAb, &QPushButton::clicked, this, [this] { btAbClick(); });

    // The default implementations are replaced by tests; the handlers only ever call these
    // members, never the functions behind them.
    BerichtStarten = [](const QString& auswahl) { return closing::BerichtStartenMitErgebnis(auswahl); };
    SollIstZeigen = [](std::function<void()> nachAbschluss) {
        return closing::SollIstZeigen(ProgrammAbschlussUmfeld(), std::move(nachAbschluss));
    };
    // kasKonto_ is set only while Akt2Kb runs, so the cash account reaches the transfer through
    // the member rather than through the signature. The bar is left visible here; btFUebClick
    // hides it afterwards.
    Kassenbuch = [this](bool lFilAb, const QString& ordner) {
        PBar->setValue(0);
        PBar->show();
        FibuUmfeld u = FibuUmfeldVon(PBar);
        u.kasKonto = kasKonto_;
        // The second argument is true for the till's own closing. The folder is passed only for a
        // branch; otherwise it is empty, so the accounting folder is used.
        return UebergabeKassenbuch(u, !lFilAb, lFilAb ? ordner : QString());
    };
    // The branch flag is ignored; this transfer shows and hides the bar itself.
    Fibudatei = [this](bool) {
        PBar->setValue(0);
        PBar->show();
        const bool ok = UebergabeFibudatei(FibuUmfeldVon(PBar));
        PBar->hide();
        return ok;
    };

    BueroTastensteuerung(this);
    adjustSize();
    FensterSkalieren(this);
}

// ---------------------------------------------------------------- showing and activation

bool TKaAbMenu::Erlaubt(const QPushButton* b) const
{
    // Buttons not listed, such as the count, are always allowed. The transfer is additionally
    // refused in copy-folder mode, so FormShow must set kopieModus_ before enabling.
    if (b == btBAus)
        return core::HatZugriff(kRechtBarAusgabe);
    if (b == btBarKorr || b == btScheckKorr || b == btKartenKorr)
        return core::HatZugriff(kRechtKorrektur);
    if (b == btFiBericht || b == btFiDinA4)
        return core::HatZugriff(kRechtFinanz);
    if (b == btWgBericht)
        return core::HatZugriff(kRechtWarengruppen);
    if (b == btFUeb)
        return core::HatZugriff(kRechtKassenbuch) && !kopieModus_;
    if (b == btAb)
        return core::HatZugriff(kRechtAbschluss);
    return true;
}

void TKaAbMenu::ButtonsFreigeben(bool enable)
{
    // findChildren searches recursively. Comparing the exact meta-object leaves out child objects
    // of QPushButton subclasses, which keep their own state.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->metaObject() == &QPushButton::staticMetaObject)
            b->setEnabled(enable && Erlaubt(b));
}

void TKaAbMenu::FormShow()
{
    // 1. The transfer to the cash book only with the right, an accounting folder and no
    // accounting file of Ordavia in it.
    const bool kassenbuch = KassenbuchMoeglich();
    btFUeb->setVisible(kassenbuch);
    cbFUeb->setVisible(kassenbuch);
    // 2. The correction buttons carry the tenders' printed names.
    btBarKorr->setText(ZahlArtName(QStringLiteral("Bar")) + QStringLiteral("-Korrektur"));
    btScheckKorr->setText(ZahlArtName(QStringLiteral("Scheck")) + QStringLiteral("-Korrektur"));
    btKartenKorr->setText(ZahlArtName(QStringLiteral("Karte")) + QStringLiteral("-Korrektur"));
    // 3. In the copy-folder mode the closing does not hand the day to the cash book here.
    kopieModus_ = Tagesabschluss::KopieModus(ProgrammAbschlussUmfeld());
    ButtonsFreigeben(true);
    // 4. Without the transfer "Abschließen" follows "Warengruppen drucken" directly: the
    // layout closes the row up, now, before the window is painted.
    layout()->activate();
    // 5. Texts and place: beside the main window's menu column.
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    // The window is placed 20 pixels to the right of the menu column and 40 pixels below its top.
    // Without a main window or menu column, the window keeps its position.
    if (core::Tfokbhau* h = core::fokbhau(); h && h->menueSpalte()) {
        const QWidget* spalte = h->menueSpalte();
        const QPoint oben = spalte->mapToGlobal(QPoint(0, 0));
        move(oben.x() + spalte->width() + 20, oben.y() + 40);
    }
}

void TKaAbMenu::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show, such as a restore by the window system, keeps the marks and state. Only
    // a show issued by the program resets them and runs FormShow.
    if (e->spontaneous())
        return;
    laeuft_ = false;
    neuGeoeffnet_ = true;
    // exklusiv_ is cleared so each opening takes the day tables exclusively again. neuGeoeffnet_
    // makes the next successful activation clear the marks.
    exklusiv_ = false;
    FormShow();
    FormActivate();
}

void TKaAbMenu::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // Every activation runs FormActivate, so a failed exclusive test is retried each time the
    // window becomes active again.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

bool TKaAbMenu::ZentralExklusiv()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm)
        return false;
    // Tables already held exclusively are skipped. The first one that cannot be taken stops the
    // check, and those taken before stay exclusive.
    for (xb::Table* t : { &dm->tabTag, &dm->tabGeld, &dm->tabBestand })
        if (!t->exclusive() && !core::TabelleExklusiv(*t, true))
            return false;
    try {
        // A reindex failure is reported in a box and counts as not exclusive, so the test runs
        // again on the next activation.
        dm->tabTag.reindex();
        dm->tabGeld.reindex();
    } catch (const std::exception& f) {
        core::Meldung(QStringLiteral("Zentralkasse"), QString::fromUtf8(f.what()));
        return false;
    }
    return true;
}

void TKaAbMenu::FormActivate()
{
    // The guard stops re-entry: closing the message box reactivates this window, and changeEvent
    // would start the test again while it is still running.
    if (imZentralTest_)
        return;
    if (core::IstVersion(4) && !exklusiv_) {
        imZentralTest_ = true;
        const bool ok = ZentralExklusiv();
        if (!ok)
            core::Meldung(QStringLiteral("Zentralkasse"),
                core::Uebersetze(
                    QStringLiteral("Bitte beenden Sie auf allen anderen Rechnern das Kassenprogramm bevor "
                                   "Sie die diese Meldung bestätigen! Versuchen Sie es dann erneut.")));
        imZentralTest_ = false;
        // On failure it returns before clearing the marks, so neuGeoeffnet_ stays set and the
        // marks are cleared after the first activation that succeeds.
        if (!ok)
            return;
        exklusiv_ = true;
    }
    if (neuGeoeffnet_) {
        neuGeoeffnet_ = false;
        MarkenLoeschen();
    }
}

void TKaAbMenu::MarkenLoeschen()
{
    // The goods-group report and the transfer keep their marks.
    for (QCheckBox* c : { cbSoZaehl, cbBAus, cbAb, cbKartenKorr, cbScheckKorr, cbBarKorr, cbFiBericht })
        c->setChecked(false);
}

// ---------------------------------------------------------------- closing the window

void TKaAbMenu::closeEvent(QCloseEvent* e)
{
    // While the transfer or the closing runs, the close request is ignored, leaving the window
    // open until laeuft_ is reset.
    if (laeuft_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TKaAbMenu::reject()
{
    if (laeuft_)
        return;
    QDialog::reject();
}

// ---------------------------------------------------------------- the steps

void TKaAbMenu::btSoZaehlClick()
{
    // The drawer is opened before the count window, so the cashier can count what it holds.
    till::kasDienste().lade->OpenLade(true, false);
    SortenZaehlenZeigen();
    cbSoZaehl->setChecked(true);
}

void TKaAbMenu::btBAusClick()
{
    BarAusgabeZeigen();
    cbBAus->setChecked(true);
}

void TKaAbMenu::btBarKorrClick()
{
    BarKorrekturZeigen();
    cbBarKorr->setChecked(true);
}

void TKaAbMenu::btScheckKorrClick()
{
    BelegKorrekturZeigen(QStringLiteral("Scheck"));
    cbScheckKorr->setChecked(true);
}

void TKaAbMenu::btKartenKorrClick()
{
    BelegKorrekturZeigen(QStringLiteral("Karte"));
    cbKartenKorr->setChecked(true);
}

void TKaAbMenu::btFiBerichtClick()
{
    if (BueroRecht(kRechtFinanz, kTitel))
        BerichtLauf(QStringLiteral("AktuellFinanz"), Ausgabe::Belegdrucker, cbFiBericht);
}

void TKaAbMenu::btFiDinA4Click()
{
    if (BueroRecht(kRechtFinanz, kTitel))
        BerichtLauf(QStringLiteral("AktuellFinanz"), Ausgabe::DinA4, cbFiBericht);
}

void TKaAbMenu::btWgBerichtClick()
{
    if (BueroRecht(kRechtWarengruppen, kTitel))
        BerichtLauf(QStringLiteral("AktuellWGUms"), Ausgabe::Normal, cbWgBericht);
}

// Runs one report selector with a chosen output. The mark is ticked only when BerichtStarten
// reports that it printed.
void TKaAbMenu::BerichtLauf(const QString& auswahl, Ausgabe ausgabe, QCheckBox* haken)
{
    core::Tfokbhau* h = core::fokbhau();
    if (!h)
        return;
    // The till's printing as it is now, put back however the report ends.
    struct Druckzustand {
        core::Tfokbhau* h;
        core::Ausgabeziel ziel;
        explicit Druckzustand(core::Tfokbhau* hau)
            : h(hau)
            , ziel(hau->ausgabeziel)
        {
            h->lKasseOpen = false;
            if (till::Tfokbkas* k = till::fokbkas())
                k->PrintPort.reset();
        }
        ~Druckzustand()
        {
            // lForceBelegDruck is always reset to false and the restored target's normal flag
            // forced to true, whatever they were before. The journal is bound again, as "LOKAL"
            // unless VAR_NETZ is set.
            h->lForceBelegDruck = false;
            h->ausgabeziel = ziel;
            h->ausgabeziel.normal = true;
            if (till::Tfokbkas* k = till::fokbkas())
                till::OeffneDruckerPort(*k);
            h->lKasseOpen = till::fokbkas() != nullptr;
            if (core::TdmKasse* dm = core::dmKasse())
                till::KasRegErzeugen(*dm, *h, false, h->VAR_NETZ ? QString() : QStringLiteral("LOKAL"));
        }
    };
    bool gedruckt = false;
    {
        Druckzustand zustand(h);
        // Receipt printer forces receipt printing. DIN A4 clears the normal flag for the run.
        // Normal leaves the target as saved.
        if (ausgabe == Ausgabe::Belegdrucker)
            h->lForceBelegDruck = true;
        else if (ausgabe == Ausgabe::DinA4)
            h->ausgabeziel.normal = false;
        h->cBerichtAktiv = auswahl;
        // An exception is shown in a box and leaves gedruckt false, so a failed report is not
        // marked done.
        try {
            gedruckt = BerichtStarten(auswahl);
        } catch (const std::exception& f) {
            core::Meldung(kTitel, QString::fromUtf8(f.what()));
        }
    }
    // A report that failed (it printed nowhere, or its template could not be shown) has said
    // so; it is not marked as done.
    if (gedruckt)
        haken->setChecked(true);
}

bool TKaAbMenu::Akt2Kb(bool lFilAb, const QString& cKbOrdner, std::optional<double> nKasKonto)
{
    // The account is set only for this call and cleared afterwards, so a later transfer without
    // nKasKonto does not inherit a branch's account.
    kasKonto_ = nKasKonto;
    const bool ok = Kassenbuch(lFilAb, cKbOrdner);
    kasKonto_.reset();
    if (ok)
        cbFUeb->setChecked(true);
    return ok;
}

bool TKaAbMenu::Akt2FDFI(bool lFilAb)
{
    return Fibudatei(lFilAb);
}

void TKaAbMenu::btFUebClick()
{
    if (!BueroRecht(kRechtKassenbuch, kTitel))
        return;
    // Disabling every button and setting laeuft_ keeps the window open and stops any other step
    // from starting while the transfer runs.
    ButtonsFreigeben(false);
    laeuft_ = true;
    try {
        Akt2Kb(false);
    } catch (const std::exception& f) {
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
    }
    // The Kassenbuch default leaves the bar visible, so it is hidden here whether the transfer
    // succeeded, failed or threw.
    PBar->hide();
    laeuft_ = false;
    ButtonsFreigeben(true);
}

void TKaAbMenu::btAbClick()
{
    if (!BueroRecht(kRechtAbschluss, kTitel))
        return;
    ButtonsFreigeben(false);
    laeuft_ = true;
    try {
        // The mark is ticked either by the callback when the closing finishes or by a true result,
        // so both paths of a finished closing show it.
        if (SollIstZeigen([this] { cbAb->setChecked(true); }))
            cbAb->setChecked(true);
    } catch (const std::exception& f) {
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
    }
    laeuft_ = false;
    ButtonsFreigeben(true);
    // Closed whatever the closing made of the day; the till that opened it closes too.
    accept();
}

} // namespace closing
