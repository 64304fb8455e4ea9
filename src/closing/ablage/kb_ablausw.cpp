/*
 * Lets the user limit a period by dates, times and receipt or goods-group numbers, and merges the
 * archived data of that period into the period tables for the report window. btStartClick runs
 * FuellAblage (filter the stored closings, or list archived days when none match), then
 * Ausfuehren, then Start, which gathers the days to merge and calls ZeitraumMischen.
 * cBerichtVersion "N" means the days come from the closings grid and "A" means they come from the
 * day list; nBerichtAbschlNr -1 means every filtered closing, otherwise only the current one.
 * AblageAuswahlZeigen runs the dialog and copies its limits into a static AblageWerte and the
 * report window.
 */
#include "closing/ablage/kb_ablausw.h"

#include "closing/abschluss/abschluss.h"
#include "closing/abschluss/tagesabschluss.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_abverkauf.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/kb_tasten.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "fiscal/tse_einrichtung.h"
#include "system/config.h"
#include "system/message_service.h"
#include "xbase/error.h"
#include "xbase/file_names.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace closing {

namespace {

// Title of the message boxes shown by selection and printing.
const QString kBerichtDrucken = QStringLiteral("Bericht drucken");
// Title of the message boxes shown by the closing correction.
const QString kVendaro = QStringLiteral("Vendaro");

// Every caption and message goes through core::Uebersetze, so it appears in the active language.
QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

// A function-local static holding the limits of the last successful selection. AblageAuswahlZeigen
// resets it at each call, and LetzteAblageWerte hands it out read-only.
AblageWerte& werte()
{
    static AblageWerte w;
    return w;
}

// The closings grid with the captions of its columns.
class AuswahlModell : public xb::TableModel {
public:
    // Shows seven columns of the closings table, in this order; headerData's captions rely on that
    // order.
    AuswahlModell(xb::Table& t, QObject* parent)
        : xb::TableModel(t,
            { QStringLiteral("ABSCHLNR"), QStringLiteral("STDATUM"), QStringLiteral("STZEIT"),
                QStringLiteral("ENDDATUM"), QStringLiteral("ENDZEIT"), QStringLiteral("BELVON"),
                QStringLiteral("BELBIS") },
            parent)
    {
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // The captions are indexed by the column position, so they must match the column list of
        // the constructor.
        static const char* titel[] = { "Abschl.Nr.", "Start-Datum", "Start-Zeit", "End-Datum", "End-Zeit",
            "von Beleg", "bis Beleg" };
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 7)
            return S(titel[section]);
        return xb::TableModel::headerData(section, o, role);
    }
    // Dates show as dd.MM.yyyy, and numbers show with no decimals (1234.0 becomes "1234", 12.6
    // becomes "13").
    QVariant data(const QModelIndex& i, int role) const override
    {
        const QVariant v = xb::TableModel::data(i, role);
        if (role == Qt::DisplayRole && v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (role == Qt::DisplayRole && v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'f', 0);
        return v;
    }
};

QLineEdit* Feld(QWidget* eltern, const char* name, const QString& maske, const QString& text)
{
    auto* e = new QLineEdit(eltern);
    e->setObjectName(QString::fromLatin1(name));
    // An empty mask means free text, as the receipt and goods-group fields have. The text is set
    // after the mask, so the mask shapes it.
    if (!maske.isEmpty())
        e->setInputMask(maske);
    e->setText(text);
    return e;
}

// The folder of a stored closing: FPFAD below the archive root; an empty FPFAD means the
// year folder of the day the record was written.
QString AbschlussOrdner(const QString& fpfad, const QDate& datum, const QString& wurzel)
{
    // An FPFAD given is checked on its own; the date is then not used.
    if (!fpfad.trimmed().isEmpty())
        return GepruefterAblageOrdner(fpfad, wurzel);
    // Without a usable date no year folder can be derived, and the empty result makes callers
    // refuse the closing.
    if (!datum.isValid())
        return QString();
    // Example: root "/k/01/ablage/" and date 05.03.2024 give "/k/01/ablage/2024", which is checked
    // like any FPFAD.
    return GepruefterAblageOrdner(
        QDir::cleanPath(wurzel) + QLatin1Char('/') + QString::number(datum.year()), wurzel);
}

// The numeric keypad of the dialog: digits and "C" (clear) into the field that has the focus
// (its masks place the separators).
QWidget* Zifferntasten(QWidget* eltern)
{
    auto* w = new QWidget(eltern);
    w->setObjectName(QStringLiteral("tkEingabe"));
    auto* raster = new QGridLayout(w);
    // Laid out three per row by i / 3 and i % 3, so "0" lands in row 3, column 0 and "C" in row 3,
    // column 1.
    const char* tasten[] = { "7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "C" };
    for (int i = 0; i < 11; ++i) {
        const QString t = QString::fromLatin1(tasten[i]);
        auto* b = new QPushButton(t, w);
        b->setMinimumSize(56, 48);
        // The buttons take no focus, so the field being typed in keeps it and receives the digit.
        b->setFocusPolicy(Qt::NoFocus);
        raster->addWidget(b, i / 3, i % 3);
        QObject::connect(b, &QPushButton::clicked, w, [w, t] {
            auto* feld = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // A click counts only when a line edit of this dialog has the focus; otherwise it does
            // nothing.
            if (!feld || feld->window() != w->window())
                return;
            if (t == QLatin1String("C"))
                feld->clear();
            else
                feld->insert(t);
        });
    }
    // Hidden until showEvent decides from the till settings whether the keypad is wanted.
    w->hide();
    return w;
}

// The journal bound to the current day again when the object goes, whatever happened.
struct TagZurueck {
    // Set to false once the report window takes over binding, so the destructor leaves the journal
    // alone.
    bool aktiv = true;
    ~TagZurueck()
    {
        if (aktiv)
            AktuellenTagBinden();
    }
};

} // namespace

const AblageWerte& LetzteAblageWerte()
{
    return werte();
}

TAblageAuswahl::TAblageAuswahl(const QString& berichtAuswahl, QWidget* parent, const AbschlussUmfeld& u)
    : QDialog(parent)
    , u_(u)
    , berichtAuswahl_(berichtAuswahl)
{
    setObjectName(QStringLiteral("AblageAuswahl"));
    setWindowTitle(S(kDialogName));
    setModal(true);
    auto* haupt = new QHBoxLayout(this);
    auto* links = new QVBoxLayout;
    haupt->addLayout(links, 1);

    auto* raster = new QGridLayout;
    links->addLayout(raster);
    edDatVon = Feld(this, "edDatVon", QStringLiteral("99.99.9999;_"), QString());
    edDatBis = Feld(this, "edDatBis", QStringLiteral("99.99.9999;_"), QString());
    edZeitVon = Feld(this, "edZeitVon", QStringLiteral("99:99;_"), QStringLiteral("00:00"));
    edZeitBis = Feld(this, "edZeitBis", QStringLiteral("99:99;_"), QStringLiteral("23:59"));
    edBelVon = Feld(this, "edBelVon", QString(), QString());
    edBelBis = Feld(this, "edBelBis", QString(), QString());
    edGruVon = Feld(this, "edGruVon", QString(), QString());
    edGruBis = Feld(this, "edGruBis", QString(), QString());
    edGruVon->setMaxLength(4);
    edGruBis->setMaxLength(4);
    // The goods-group reports put goods-group fields (at most 4 characters) in the third row. The
    // receipt fields then stay hidden, and GrenzenLesen reads them as empty.
    const bool wg
        = berichtAuswahl == QLatin1String("AktuellWGUms") || berichtAuswahl == QLatin1String("AblageWGUms");
    laVon = new QLabel(wg ? S("WG von:") : S("Beleg von:"), this);
    laVon->setObjectName(QStringLiteral("laVon"));
    raster->addWidget(new QLabel(S("Datum von:"), this), 0, 0);
    raster->addWidget(edDatVon, 0, 1);
    raster->addWidget(new QLabel(S("bis:"), this), 0, 2);
    raster->addWidget(edDatBis, 0, 3);
    raster->addWidget(new QLabel(S("Zeit von:"), this), 1, 0);
    raster->addWidget(edZeitVon, 1, 1);
    raster->addWidget(new QLabel(S("bis:"), this), 1, 2);
    raster->addWidget(edZeitBis, 1, 3);
    raster->addWidget(laVon, 2, 0);
    raster->addWidget(wg ? edGruVon : edBelVon, 2, 1);
    raster->addWidget(new QLabel(S("bis:"), this), 2, 2);
    raster->addWidget(wg ? edGruBis : edBelBis, 2, 3);
    (wg ? edBelVon : edGruVon)->hide();
    (wg ? edBelBis : edGruBis)->hide();

    auto* knoepfe = new QHBoxLayout;
    links->addLayout(knoepfe);
    btStart = new QPushButton(S("Zeitraumbericht drucken"), this);
    btStart->setObjectName(QStringLiteral("btStart"));
    Button1 = new QPushButton(S("Bericht nachdrucken"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    for (QPushButton* b : { btStart, Button1 }) {
        // Without auto-default, a dialog button is not pressed by Enter in a field.
        b->setAutoDefault(false);
        b->setMinimumHeight(40);
        knoepfe->addWidget(b);
    }
    connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    GroupBox1 = new QGroupBox(S("Mögliche Berichte vom... (Doppelklick auf den Tag = Drucken) "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* gb = new QVBoxLayout(GroupBox1);
    dbgAuswahl = new QTableView(GroupBox1);
    dbgAuswahl->setObjectName(QStringLiteral("dbgAuswahl"));
    dbgAuswahl->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgAuswahl->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgAuswahl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgAuswahl->verticalHeader()->hide();
    // A right click on the grid offers the FBCAU1 action, the correction of the chosen closing.
    dbgAuswahl->setContextMenuPolicy(Qt::ActionsContextMenu);
    FBCAU1 = new QAction(QStringLiteral("FB CAU"), dbgAuswahl);
    FBCAU1->setObjectName(QStringLiteral("FBCAU1"));
    dbgAuswahl->addAction(FBCAU1);
    connect(FBCAU1, &QAction::triggered, this, [this] { FBCAU1Click(); });
    connect(dbgAuswahl, &QTableView::doubleClicked, this, [this] { dbgAuswahlDblClick(); });
    gb->addWidget(dbgAuswahl);
    lbAblage = new QListWidget(GroupBox1);
    lbAblage->setObjectName(QStringLiteral("lbAblage"));
    // Several days can be selected. Row 0 is the header line, so day i of tage_ sits in row i + 1.
    lbAblage->setSelectionMode(QAbstractItemView::MultiSelection);
    lbAblage->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lbAblage->hide();
    connect(lbAblage, &QListWidget::itemDoubleClicked, this, [this] { lbAblageDblClick(); });
    gb->addWidget(lbAblage);
    links->addWidget(GroupBox1, 1);
    GroupBox1->hide();

    labDatei = new QLabel(this);
    labDatei->setObjectName(QStringLiteral("labDatei"));
    links->addWidget(labDatei);
    GBar = new QProgressBar(this);
    GBar->setObjectName(QStringLiteral("GBar"));
    DatPBar = new QProgressBar(this);
    DatPBar->setObjectName(QStringLiteral("DatPBar"));
    for (QProgressBar* b : { GBar, DatPBar }) {
        b->setTextVisible(false);
        b->setValue(0);
        links->addWidget(b);
    }
    tkEingabe = Zifferntasten(this);
    haupt->addWidget(tkEingabe);

    core::TTastenFilter::Optionen o;
    o.pfeile = false;
    o.enterWeiter = true;
    core::InstalliereTastenSteuer(this, o);
    resize(760, 520);
    // 20 pixels right of the main menu column, 40 below its top.
    if (auto* h = qobject_cast<core::Tfokbhau*>(parent); h && h->menueSpalte()) {
        QWidget* m = h->menueSpalte();
        move(m->mapToGlobal(QPoint(m->width() + 20, 40)));
    } else if (parent) {
        move(parent->geometry().topLeft() + QPoint(20, 40));
    }

    // The table must be opened before the model is bound to it. When it is not open, the model
    // gets no columns and the grid stays empty.
    abOffen_ = AbOeffnen();
    modell = new AuswahlModell(u_.Dm()->tabAb, this);
    dbgAuswahl->setModel(modell);
    if (!abOffen_)
        modell->setColumns({});
}

TAblageAuswahl::~TAblageAuswahl()
{
    core::TdmKasse* dm = u_.Dm();
    // Only a table this dialog opened is unfiltered and closed.
    if (dm && abOffen_) {
        dm->tabAb.setFiltered(false);
        dm->tabAb.setFilter(QString());
        dm->tabAb.close();
    }
}

bool TAblageAuswahl::AbOeffnen()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return false;
    const QString ordner
        = core::MitBackslash(core::GibAblPfad(u_.Parameter(), *h)) + QStringLiteral("DSFV_AB/");
    // The table is closed before its database folder is moved to this till's DSFV_AB, so it
    // reopens from there. The folder setting stays changed even when no table file is found.
    dm->tabAb.close();
    core::TdmKasse::SetzDatenbankOrdner(QStringLiteral("DSFINVK"), ordner);
    // No closing recorded yet: the grid stays empty.
    if (xb::findFileNoCase(ordner, QStringLiteral("DSFV_AB.DBF")).isEmpty())
        return false;
    try {
        dm->tabAb.open();
        dm->tabAb.setTag(QString());
    } catch (const xb::XBaseError& e) {
        core::Meldung(kBerichtDrucken,
            S("Die gespeicherten Kassenabschlüsse können nicht gelesen werden:") + QStringLiteral("\r\n")
                + e.message());
        return false;
    }
    return true;
}

void TAblageAuswahl::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::TdmKasse* dm = u_.Dm();
    // The keypad shows only when the till settings table is open, has a row and asks for numeric
    // input.
    tkEingabe->setVisible(dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()
        && core::Kvardat(dm->tabVardat).NUMEINGABE());
    btStart->setEnabled(true);
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    edDatVon->setFocus();
}

bool TAblageAuswahl::GrenzenLesen(const QString& titel)
{
    QString fehler;
    // Hidden receipt fields are passed as empty, so in goods-group mode no receipt range limits
    // the period.
    if (LiesAblageGrenzen(edDatVon->text(), edDatBis->text(), edZeitVon->text(), edZeitBis->text(),
            edBelVon->isHidden() ? QString() : edBelVon->text(),
            edBelBis->isHidden() ? QString() : edBelBis->text(), grenzen_, &fehler))
        return true;
    core::Meldung(titel, fehler);
    return false;
}

void TAblageAuswahl::Auswahlraster(bool sichtbar)
{
    // Grid and day list share the group box: exactly one of them shows.
    dbgAuswahl->setVisible(sichtbar);
    lbAblage->setVisible(!sichtbar);
}

void TAblageAuswahl::TagesListe(const std::vector<AblageTag>& tage)
{
    tage_ = tage;
    lbAblage->clear();
    lbAblage->addItem(QString::fromLatin1(kAblageKopfzeile));
    for (const AblageTag& t : tage_)
        lbAblage->addItem(t.Zeile());
}

// Returns true when closings match the limits or archived days were listed. Both flags are reset
// first, so every new search starts in closing mode for all closings.
bool TAblageAuswahl::FuellAblage()
{
    nBerichtAbschlNr = -1;
    cBerichtVersion = QStringLiteral("N");
    if (!GrenzenLesen(kBerichtDrucken))
        return false;
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    bool gefunden = false;
    if (abOffen_) {
        const AblageFilter f = AbschlussFilter(grenzen_);
        try {
            dm->tabAb.setFilter(f.ausdruck, f.werte);
            // An empty expression means nothing limits, so the table is left unfiltered.
            dm->tabAb.setFiltered(!f.ausdruck.isEmpty());
            dm->tabAb.first();
            // Checked after first(), so it tells whether any row passes the filter.
            gefunden = !dm->tabAb.isEmpty();
        } catch (const xb::XBaseError& e) {
            core::Meldung(kBerichtDrucken, e.message());
            return false;
        }
        modell->reload();
        // Loads the first batch of rows at once, so the grid is not left empty until it is
        // scrolled.
        if (modell->canFetchMore({}))
            modell->fetchMore({});
    }
    GroupBox1->show();
    Auswahlraster(true);
    if (gefunden)
        return true;
    if (!Abfrage(S("Keine Daten vorhanden. Nach älteren Ablage-Berichten suchen?")))
        return false;
    dbgAuswahl->hide();
    // The day list is built around the dates, so without both of them there is nothing to list.
    if (!grenzen_.datum()) {
        core::Meldung(S("Tag auswählen"), S("Sie müssen erst das Datum einschränken!"));
        return false;
    }
    // Set only after the date check, so a refusal leaves the dialog in closing mode.
    cBerichtVersion = QStringLiteral("A");
    QStringList fehler;
    const std::vector<AblageTag> alle
        = AlleAblageTage(core::GibAblPfad(u_.Parameter(), *h), h->VAR_KASSNR, &fehler);
    // Days that cannot be read are reported, but the list is still built from the others.
    if (!fehler.isEmpty())
        core::Meldung(kBerichtDrucken, fehler.join(QStringLiteral("\r\n")));
    TagesListe(AblageTageFuer(alle, grenzen_.von, grenzen_.bis));
    Auswahlraster(false);
    return !tage_.empty();
}

void TAblageAuswahl::Ausfuehren()
{
    // Only the day list is preselected, and only when a start date is given.
    if (cBerichtVersion != QLatin1String("A") || !grenzen_.von.isValid())
        return;
    lbAblage->clearSelection();
    // The + 1 skips the header line in row 0.
    for (int i : TageAuswaehlen(tage_, grenzen_.von, grenzen_.bis))
        if (QListWidgetItem* it = lbAblage->item(i + 1))
            it->setSelected(true);
}

bool TAblageAuswahl::Start()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h || !GrenzenLesen(kBerichtDrucken))
        return false;
    const QString wurzel = core::GibAblPfad(u_.Parameter(), *h);
    // The archive root is stored in the run state before the merge.
    h->VAR_ABLPFAD = wurzel;
    std::vector<MischTag> tage;
    if (cBerichtVersion == QLatin1String("A")) {
        // In day mode every day of tage_ goes to the merge; the list selection is not read here.
        for (const AblageTag& t : tage_)
            tage.push_back({ t.ordner, t.schluessel });
    } else if (abOffen_) {
        xb::Table& ab = dm->tabAb;
        // After a double-click the current record is the chosen closing, so its position is kept
        // before the loop.
        const std::uint32_t aktuell = ab.recNo();
        try {
            // A chosen closing gives exactly one day (see the break below); otherwise every
            // closing that passes the filter gives one, from the first on.
            if (nBerichtAbschlNr != -1)
                ab.goTo(aktuell);
            else
                ab.first();
            for (; !ab.isEmpty() && !ab.eof(); ab.next()) {
                const QString fname = ab.asString(QStringLiteral("FNAME"));
                const QString key = TagSchluesselAusFname(fname);
                const QString ordner = AbschlussOrdner(
                    ab.memoText(QStringLiteral("FPFAD")), ab.asDate(QStringLiteral("DATUM")), wurzel);
                // A closing whose day name or folder fails the checks stops the whole report
                // rather than merging a partial period.
                if (key.isEmpty() || ordner.isEmpty()) {
                    core::Meldung(kBerichtDrucken,
                        S("Der Kassenabschluss Nr. %1 nennt keinen Tag der Ablage (Ordner oder Name "
                          "ungültig); "
                          "der Bericht wird nicht gedruckt.")
                            .arg(QString::number(ab.asNumber(QStringLiteral("ABSCHLNR")), 'f', 0)));
                    return false;
                }
                tage.push_back({ ordner, key });
                if (nBerichtAbschlNr != -1)
                    break;
            }
        } catch (const xb::XBaseError& e) {
            core::Meldung(kBerichtDrucken, e.message());
            return false;
        }
    }
    // At least 1, since a 0..0 range makes a Qt progress bar show a busy indicator instead of a
    // value.
    GBar->setRange(0, std::max(1, int(tage.size())));
    QString fehler;
    // The merge still takes the main window (ablage_auswahl.h).
    core::Tfokbhau* hau = core::fokbhau();
    if (!hau)
        return false;
    const bool ok
        = ZeitraumMischen(*dm, *hau, tage, grenzen_, &fehler, [this](const QString& key, int n, int max) {
              labDatei->setText(key);
              GBar->setRange(0, std::max(1, max));
              GBar->setValue(n);
              // Keeps the window repainting and the bars moving while days are merged.
              QApplication::processEvents();
          });
    labDatei->clear();
    if (!ok) {
        core::Meldung(
            kBerichtDrucken, fehler + QStringLiteral("\r\n") + S("Der Bericht wird nicht gedruckt."));
        return false;
    }
    return true;
}

void TAblageAuswahl::btStartClick()
{
    if (!GrenzenLesen(kBerichtDrucken))
        return;
    // A start without both dates is refused here, before anything is filtered or merged.
    if (!grenzen_.datum()) {
        core::Meldung(kBerichtDrucken, S("Sie müssen erst das Datum einschränken!"));
        return;
    }
    btStart->setEnabled(false);
    Button1->setEnabled(false);
    // Re-enables both buttons on every way out of this method, including after accept().
    struct Freigeben {
        TAblageAuswahl* w;
        ~Freigeben()
        {
            w->btStart->setEnabled(true);
            w->Button1->setEnabled(true);
        }
    } freigeben { this };
    nBerichtAbschlNr = -1;
    if (!FuellAblage())
        return;
    nBerichtAbschlNr = -1;
    Ausfuehren();
    if (!Start())
        return;
    // lStart is what tells AblageAuswahlZeigen that the period tables are ready.
    lStart = true;
    GroupBox1->hide();
    accept();
}

void TAblageAuswahl::Button1Click()
{
    // Only shows the matches; nothing is merged. The result is not checked, so the group box shows
    // even after a refused input.
    FuellAblage();
    GroupBox1->show();
}

void TAblageAuswahl::dbgAuswahlDblClick()
{
    core::TdmKasse* dm = u_.Dm();
    if (!abOffen_ || !dm)
        return;
    // recnoAt gives 0 when the row holds no record, and then nothing is done.
    const std::uint32_t rec = modell->recnoAt(dbgAuswahl->currentIndex().row());
    if (rec == 0 || !dm->tabAb.goTo(rec))
        return;
    xb::Table& ab = dm->tabAb;
    // In closing mode the date fields take the closing's own start and end dates, so Start's
    // GrenzenLesen uses them as the period.
    if (cBerichtVersion == QLatin1String("N")) {
        edDatVon->setText(ab.asDate(QStringLiteral("STDATUM")).toString(QStringLiteral("dd.MM.yyyy")));
        edDatBis->setText(ab.asDate(QStringLiteral("ENDDATUM")).toString(QStringLiteral("dd.MM.yyyy")));
    }
    // Makes Start merge only this closing's day instead of every filtered closing.
    nBerichtAbschlNr = ab.asNumber(QStringLiteral("ABSCHLNR"));
    if (!Start())
        return;
    lStart = true;
    GroupBox1->hide();
    accept();
}

void TAblageAuswahl::lbAblageDblClick()
{
    const int zeile = lbAblage->currentRow();
    // Row 0 is the header line, and rows past the days are ignored.
    if (zeile < 1 || zeile > int(tage_.size()))
        return;
    // A copy, because TagesListe replaces tage_ on the next line.
    const AblageTag tag = tage_[std::size_t(zeile - 1)];
    // The list is cut down to this one day, so Start merges only it.
    TagesListe({ tag });
    // The date fields take the day's first and last journal dates, so the limits cover all its
    // rows.
    edDatVon->setText(tag.erstesDatum.toString(QStringLiteral("dd.MM.yyyy")));
    edDatBis->setText(tag.letztesDatum.toString(QStringLiteral("dd.MM.yyyy")));
    if (!GrenzenLesen(kBerichtDrucken))
        return;
    Ausfuehren();
    if (!Start())
        return;
    lStart = true;
    GroupBox1->hide();
    accept();
}

bool TAblageAuswahl::FBCAU1Click()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h || !abOffen_)
        return false;
    // The closing chosen now is the one corrected, whatever the grid shows after the question.
    const std::uint32_t rec = modell->recnoAt(dbgAuswahl->currentIndex().row());
    xb::Table& ab = dm->tabAb;
    if (rec == 0 || !ab.goTo(rec))
        return false;
    const double nr = ab.asNumber(QStringLiteral("ABSCHLNR"));
    const QString fname = ab.asString(QStringLiteral("FNAME")).trimmed();
    const QString fpfad = ab.memoText(QStringLiteral("FPFAD"));
    const QDate datum = ab.asDate(QStringLiteral("DATUM"));
    const QString id = ab.asString(QStringLiteral("DSFINID")).trimmed();
    // Users without access right 13 are refused before any password is asked.
    if (!core::HatZugriff(13)) {
        core::Meldung(kVendaro, S("Sie haben keine Berechtigung, einen Kassenabschluss zu korrigieren!"));
        return false;
    }

    // 1. The access code, asked once for the whole correction; a wrong one is ignored.
    QString eingabe;
    // The typed text is lower-cased before it is compared with the configured correction password.
    // A wrong entry, or a cancelled prompt, returns without a message.
    if (!fiscal::GetPassword(kVendaro, QStringLiteral("Kennwort:"), this, eingabe)
        || eingabe.toLower() != vdsys::activeConfig().text(vdsys::Setting::ClosingCorrectionPassword))
        return false;

    // Destructors run in reverse order of declaration: on every return below, Schliessen rejects
    // the dialog first, then TagZurueck binds the current day again.
    TagZurueck zurueck; // the current day bound again, whatever happens below
    struct Schliessen {
        TAblageAuswahl* w;
        ~Schliessen() { w->reject(); }
    } schliessen { this };

    // The record at rec must still carry the same number and name, or nothing is corrected.
    if (!ab.goTo(rec) || ab.asNumber(QStringLiteral("ABSCHLNR")) != nr
        || ab.asString(QStringLiteral("FNAME")).trimmed() != fname) {
        core::Meldung(kVendaro,
            S("Der gewählte Kassenabschluss ist nicht mehr vorhanden; es wurde nichts korrigiert."));
        return false;
    }
    const QString key = TagSchluesselAusFname(fname);
    const QString ordner = AbschlussOrdner(fpfad, datum, core::GibAblPfad(u_.Parameter(), *h));
    if (key.isEmpty() || ordner.isEmpty()) {
        core::Meldung(kVendaro,
            S("Der Kassenabschluss Nr. %1 nennt keinen Tag der Ablage (Ordner oder Name ungültig); es wurde "
              "nichts "
              "korrigiert.")
                .arg(QString::number(nr, 'f', 0)));
        return false;
    }
    // The archived day, complete, before anything goes to the service.
    QString fehler;
    // All four files of the day must bind before the service is contacted, so a missing day stops
    // the correction before any change.
    if (!AblageTagBinden(*dm, ordner, h->VAR_KASSNR, key, &fehler)) {
        core::Meldung(
            kVendaro, fehler + QStringLiteral("\r\n") + S("Der Kassenabschluss wird nicht korrigiert."));
        return false;
    }

    // 2., 3. The service must hold the closing as completed or deleted.
    TagesDienst& dienst = u_.Tagesdienst();
    if (!dienst.Anmelden(h->VAR_KEY, h->VAR_SECRET))
        return false;
    // Without a stored service id the status stays empty, which ends the correction below.
    const QString zustand = id.isEmpty() ? QString() : dienst.Status(id);
    if (zustand != QLatin1String("COMPLETED") && zustand != QLatin1String("DELETED"))
        return false;

    // 4. to 6. Rebuilt, checked, then the old closing deleted and the new one sent.
    if (cBerichtVersion == QLatin1String("N")) {
        edDatVon->setText(ab.asDate(QStringLiteral("STDATUM")).toString(QStringLiteral("dd.MM.yyyy")));
        edDatBis->setText(ab.asDate(QStringLiteral("ENDDATUM")).toString(QStringLiteral("dd.MM.yyyy")));
    }
    nBerichtAbschlNr = nr;
    GroupBox1->hide();
    Kassenabschluss k(dienst, u_);
    k.lKorr = true;
    k.nKorrRec = rec;
    k.lKennwortGeprueft = true;
    // A closing the service already holds as deleted gets no delete id, so only the new one is
    // sent; a completed one is named for deletion first.
    k.cKorrLoeschId = zustand == QLatin1String("DELETED") ? QString() : id;
    k.PBar = DatPBar;
    // lStart stays false, so after a correction AblageAuswahlZeigen prints no report.
    const bool ok = k.ErstelleAbschluss(fname);
    core::Meldung(kVendaro, ok ? S("Korrektur abgeschlossen") : S("Fehler"));
    return ok;
}

bool AblageAuswahlZeigen(TBerichtDrucken& w)
{
    core::Laufzeitzustand* h = w.Umfeld().Zustand();
    if (!h || !w.Umfeld().Dm())
        return false;
    // Cleared first, so a cancelled dialog leaves no limits of an earlier run.
    werte() = AblageWerte {};
    // Binds the current day again when the dialog is cancelled or fails.
    TagZurueck zurueck;
    TAblageAuswahl dlg(h->cBerichtAktiv, core::fokbhau(), w.Umfeld());
    vdsys::messages().runDialog(dlg, QString::fromUtf8(TAblageAuswahl::kDialogName));
    if (!dlg.lStart)
        return false;
    // Disarmed only after a successful start, when the period tables hold the merged days.
    zurueck.aktiv = false; // the report window binds the period, then the current day
    werte().grenzen = dlg.Grenzen();
    werte().gruVon = dlg.edGruVon->text().trimmed();
    werte().gruBis = dlg.edGruBis->text().trimmed();
    // The limits of the goods-group and time reports, for this report only.
    w.cGruVon = werte().gruVon;
    w.cGruBis = werte().gruBis;
    w.cZeitVon = werte().grenzen.zeitVon;
    w.cZeitBis = werte().grenzen.zeitBis;
    // Marks the report as one over the period tables.
    w.cDruAbl = QStringLiteral("ZEITRAUMDRU");
    w.nBerichtAbschlNr = dlg.nBerichtAbschlNr;
    w.cBerichtVersion = dlg.cBerichtVersion;
    return true;
}

void VerdrahteAblageAuswahl()
{
    // Makes AblageAuswahlZeigen the archive selection of the report window, and wires the sell-off
    // part along with it.
    SetzAblageAuswahl([](TBerichtDrucken& w) { return AblageAuswahlZeigen(w); });
    VerdrahteAbverkauf();
}

} // namespace closing
