/*
 * The cash office's slip correction window for one slip tender, cheque or card: it lists the slip
 * table's records of that kind, lets the user tick them, and hands the ticked slips, or all of
 * them, to the posting engine as a withdrawal or as a transfer into the other slip tender or into
 * cash. showEvent takes the kind from the shared cKorrZArt, filters and orders the table, clears
 * stale marks and loads the grid; hideEvent clears marks again and drops the filter. A run first
 * writes its mark on each chosen slip and commits it, then calls the engine's
 * KassBuchen("BELEGE"). If the engine refuses, the marks are taken back; if it throws, they stay
 * for the engine to finish the run; if it posts, the drawer opens, the table is packed and the
 * window closes.
 */
#include "closing/buero/kb_belege.h"

#include "closing/buero/kb_buero.h"
#include "closing/buero/kb_kassbestand.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/kas_dienste.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_regeln.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/error.h"
#include "xbase/table_model.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

namespace closing {

namespace {

// The heading of every message of this window, also used for the permission check in Ausfuehren.
const QString kTitel = QStringLiteral("Korrektur");

core::TdmKasse* Dm()
{
    return core::dmKasse();
}

// True only when the settings table is open and holds a record; every Kvardat read below is
// guarded by it.
bool KvardatDa()
{
    core::TdmKasse* dm = Dm();
    return dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty();
}

// The printed name of a tender (the settings' text, else the kind itself).
QString ZahlArtName(const QString& art)
{
    till::ZahlArtTexte t;
    // Settings are read only when their record exists, so a till without one gets the fallback
    // names.
    if (KvardatDa()) {
        core::Kvardat kv(Dm()->tabVardat);
        t = { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() };
    }
    return till::GibZahlArtTexte(art, t).trimmed();
}

// The marks a slip run works on (as the engine reads them).
bool MarkOffen(const QString& mark)
{
    // Case and surrounding blanks are ignored: " entnahme" and "UMBUCHEN IN Bar" count as open,
    // while an empty mark does not.
    const QString m = mark.trimmed().toUpper();
    return m == QLatin1String("EINLAGE") || m == QLatin1String("ENTNAHME")
        || m.startsWith(QLatin1String("UMBUCHEN"));
}

bool IstEinlage(const QString& mark)
{
    return mark.trimmed().compare(QLatin1String("Einlage"), Qt::CaseInsensitive) == 0;
}

bool BuchungWartet()
{
    // True while the engine holds an unfinished run; marking is then refused and existing marks
    // are kept.
    return till::kasDienste().buchung->HatOffeneBuchung();
}

void TabelleBereit(xb::Table& t)
{
    // Cancels a pending edit or insert so that a refresh, a filter or navigation starts from
    // browse state; an inactive table is left alone.
    if (t.active() && t.state() != xb::Table::State::Browse)
        t.cancel();
}

} // namespace

// The slips as the grid shows them: "." a check box of SEL, the amount with two decimals.
class BelegModell : public xb::TableModel {
public:
    // The column order fixes the view's column numbers used below: 0 SEL, 3 BETRAG, 4 BELEGNR, 5
    // MARK.
    BelegModell(xb::Table& t, QObject* parent)
        : xb::TableModel(t,
            { QStringLiteral("SEL"), QStringLiteral("DATUM"), QStringLiteral("ZEIT"),
                QStringLiteral("BETRAG"), QStringLiteral("BELEGNR"), QStringLiteral("MARK") },
            parent)
    {
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char* titel[] = { ".", "Datum", "Zeit", "Betrag", "Ursprungsbeleg", "Vorgang" };
        // Only the six horizontal display titles are replaced; the vertical header and every other
        // role come from the base model.
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
            return QString::fromLatin1(titel[section]);
        return xb::TableModel::headerData(section, o, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // The box column shows no text: it answers only the check state.
        if (index.column() == 0) {
            // An empty logical reads as false: an inactive box.
            if (role == Qt::CheckStateRole)
                return xb::TableModel::data(index, Qt::EditRole).toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        if (role == Qt::TextAlignmentRole)
            return index.column() == 3 || index.column() == 4 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
        // Only the display role is formatted; the edit role still gives the raw number.
        if (role == Qt::DisplayRole && index.column() == 3)
            return till::Betragstext(xb::TableModel::data(index, Qt::EditRole).toDouble());
        return xb::TableModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = xb::TableModel::flags(index);
        // Checkable for the look of the box, but setData refuses every change, so clicks reach SEL
        // only through the window.
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    // The check box is toggled by the window (AuswahlUmschalten), not by the view.
    bool setData(const QModelIndex&, const QVariant&, int) override { return false; }
};

TEAUBelege::TEAUBelege(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EAUBelege"));
    setWindowTitle(QStringLiteral("Korrektur des Kassenbestandes"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    dbgBelege = new QTableView(this);
    dbgBelege->setObjectName(QStringLiteral("dbgBelege"));
    // One cell at a time and no editing, so SEL changes only through AuswahlUmschalten.
    dbgBelege->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgBelege->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgBelege->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgBelege->verticalHeader()->hide();
    dbgBelege->horizontalHeader()->setStretchLastSection(false);
    dbgBelege->setMinimumSize(520, 260);
    lay->addWidget(dbgBelege, 1);

    auto* knoepfe = new QHBoxLayout;
    // The buttons are 48 pixels high, and none becomes the dialog's default through autoDefault.
    const auto knopf = [this, knoepfe](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(48);
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
        return b;
    };
    btSetEnt = knopf("btSetEnt", QStringLiteral("Entnehmen"));
    Button2 = knopf("Button2", QStringLiteral("Alle entnehmen"));
    btUmbInBel = knopf("btUmbInBel", QStringLiteral("Umbuchen in Karte"));
    btUmbInBar = knopf("btUmbInBar", QStringLiteral("Umbuchen in Bar"));
    lay->addLayout(knoepfe);

    connect(btSetEnt, &QPushButton::clicked, this, [this] { btSetEntClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(btUmbInBel, &QPushButton::clicked, this, [this] { btUmbInBelClick(); });
    connect(btUmbInBar, &QPushButton::clicked, this, [this] { btUmbInBarClick(); });
    // Only a click in the box column toggles; a click elsewhere just moves the current cell.
    connect(dbgBelege, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == 0)
            AuswahlUmschalten(i.row());
    });
    BueroTastensteuerung(this);
    // After the dialog key handling, so that this filter sees the grid's keys first.
    dbgBelege->installEventFilter(this);
    adjustSize();
    FensterSkalieren(this);
}

TEAUBelege::~TEAUBelege()
{
    // The shared table component must not keep this window's filter.
    FilterEntfernen();
}

// Zero before the first model exists.
int TEAUBelege::Zeilen() const
{
    return modell_ ? modell_->rowCount() : 0;
}

// The model is created over the data module's slip table on the first call and reloaded on later
// calls; without a data module there is no model and nothing happens.
void TEAUBelege::ModellNeu()
{
    if (!modell_) {
        core::TdmKasse* dm = Dm();
        if (!dm)
            return;
        modell_ = new BelegModell(dm->tabBelege, this);
        dbgBelege->setModel(modell_);
    } else {
        modell_->reload();
    }
    // Every row is fetched so that Zeilen and recnoAt cover all slips, not only the first batch.
    while (modell_->canFetchMore({}))
        modell_->fetchMore({});
    // The mark column stays hidden; the marks are only read by the engine.
    dbgBelege->setColumnHidden(5, true);
    dbgBelege->resizeColumnsToContents();
}

// Shows only the slips whose trimmed KENNZ equals kennz_, ordered by the "datzeit" tag, and moves
// to the first one; kennz_ must already be set by showEvent.
void TEAUBelege::FilterSetzen()
{
    core::TdmKasse* dm = Dm();
    if (!dm || !dm->tabBelege.active())
        return;
    xb::Table& b = dm->tabBelege;
    TabelleBereit(b);
    xb::Bindings bind;
    bind.insert(QStringLiteral("kennz"), xb::Value::fromText(kennz_.toLatin1()));
    b.setFilter(QStringLiteral("TRIM(KENNZ) == :kennz"), bind);
    b.setFiltered(true);
    b.setTag(QStringLiteral("datzeit"));
    b.refresh();
    b.first();
}

// Touches the table only when a filter is on or set, and works on an inactive table too; it runs
// on hide, after a posted run and in the destructor.
void TEAUBelege::FilterEntfernen()
{
    core::TdmKasse* dm = Dm();
    if (!dm)
        return;
    xb::Table& b = dm->tabBelege;
    if (b.filtered() || !b.filter().isEmpty()) {
        b.setFiltered(false);
        b.setFilter(QString());
    }
}

// Clears SEL and MARK on each slip of the filtered table, except slips a run still needs: every
// open mark while a run waits, and a deposit mark always. With no run waiting, a ticked slip
// marked "Entnahme" loses both; one marked "Einlage" keeps its mark.
void TEAUBelege::Aufraeumen()
{
    core::TdmKasse* dm = Dm();
    if (!dm || !dm->tabBelege.active())
        return;
    xb::Table& b = dm->tabBelege;
    // The slips of an interrupted run stay as they are: the engine finds them by their
    // contents when it finishes the run.
    const bool wartet = BuchungWartet();
    try {
        TabelleBereit(b);
        b.refresh();
        // The record numbers are collected first, so the edits below do not run inside the table
        // walk.
        std::vector<std::uint32_t> saetze;
        for (b.first(); !b.isEmpty() && !b.eof(); b.next())
            saetze.push_back(b.recNo());
        bool geaendert = false;
        for (std::uint32_t nr : saetze) {
            if (!b.goTo(nr) || b.isDeleted())
                continue;
            const QString mark = b.asString(QStringLiteral("MARK"));
            if (MarkOffen(mark) && (wartet || IstEinlage(mark)))
                continue;
            // Slips with nothing to clear are not edited, so commit runs only when something
            // changed.
            if (!b.asBool(QStringLiteral("SEL")) && mark.trimmed().isEmpty())
                continue;
            b.edit();
            b.setBool(QStringLiteral("SEL"), false);
            b.setString(QStringLiteral("MARK"), QString());
            b.post();
            geaendert = true;
        }
        // EBELEGE is flushed by no posting of the data module: each change of this window is
        // flushed by the window itself.
        if (geaendert)
            b.commit();
        b.first();
    } catch (const std::exception& f) {
        TabelleBereit(b);
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
    }
}

void TEAUBelege::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    core::Tfokbhau* h = core::fokbhau();
    // Any value other than "Karte", an empty one included, opens the cheque window; the choice is
    // written back. lMenuActive stays false until hideEvent.
    kennz_ = h && h->cKorrZArt.trimmed() == QLatin1String("Karte") ? QStringLiteral("Karte")
                                                                   : QStringLiteral("Scheck");
    if (h) {
        h->cKorrZArt = kennz_;
        h->lMenuActive = false;
    }
    setWindowTitle(core::Uebersetze(QStringLiteral("Korrektur des ")) + ZahlArtName(kennz_)
        + core::Uebersetze(QStringLiteral("-Bestands")));
    // The cheque window offers a transfer into card and the card window a transfer into cheque.
    // The marks keep the untranslated "Umbuchen in " prefix, which MarkOffen and FehlerMelden
    // test; only the button texts are translated.
    const QString andere
        = kennz_ == QLatin1String("Scheck") ? QStringLiteral("Karte") : QStringLiteral("Scheck");
    markBeleg_ = QStringLiteral("Umbuchen in ") + ZahlArtName(andere);
    markBar_ = QStringLiteral("Umbuchen in ") + ZahlArtName(QStringLiteral("Bar"));
    btUmbInBel->setText(core::Uebersetze(QStringLiteral("Umbuchen in ")) + ZahlArtName(andere));
    btUmbInBar->setText(
        core::Uebersetze(QStringLiteral("Umbuchen in ")) + ZahlArtName(QStringLiteral("Bar")));
    move(30, 30);

    core::TdmKasse* dm = Dm();
    if (dm && dm->tabBestand.active() && dm->tabGeld.active()) {
        try {
            till::KassenbestandErmittlung(*dm);
        } catch (const std::exception&) {
            // The balances are recomputed by every reader; this window shows none.
        }
    }
    try {
        // The filter comes before Aufraeumen, so only this tender's slips are cleaned, and the
        // model is loaded after it, so the grid shows the cleaned marks.
        FilterSetzen();
    } catch (const std::exception& f) {
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
    }
    // Marks left by an earlier showing that never reached the engine are no one's now.
    Aufraeumen();
    ModellNeu();
    // Column 1, because column 0 holds only the box.
    if (Zeilen() > 0)
        dbgBelege->setCurrentIndex(modell_->index(0, 1));
    dbgBelege->setFocus();
}

void TEAUBelege::hideEvent(QHideEvent* e)
{
    if (core::Tfokbhau* h = core::fokbhau())
        h->lMenuActive = true;
    // Cleaning still runs under this tender's filter; the model then reloads against the
    // unfiltered table, and the next showing filters and reloads again.
    Aufraeumen();
    FilterEntfernen();
    if (modell_)
        modell_->reload();
    QDialog::hideEvent(e);
}

bool TEAUBelege::eventFilter(QObject* o, QEvent* e)
{
    if (o == dbgBelege) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // No deleting of slips from the grid.
            if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier))
                return true;
            // Space toggles the current row's box; with no current cell the row is -1 and
            // AuswahlUmschalten does nothing.
            if (k->key() == Qt::Key_Space) {
                AuswahlUmschalten(dbgBelege->currentIndex().row());
                return true;
            }
        } else if (e->type() == QEvent::FocusIn) {
            if (core::Tfokbhau* h = core::fokbhau())
                h->lMenuActive = false;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Flips SEL of the record behind the grid row and commits it at once, then repaints the whole row.
// It returns false for a row out of range, a missing or deleted record, or an error, which is
// reported first.
bool TEAUBelege::AuswahlUmschalten(int zeile)
{
    core::TdmKasse* dm = Dm();
    if (!dm || !modell_ || zeile < 0 || zeile >= Zeilen())
        return false;
    xb::Table& b = dm->tabBelege;
    const std::uint32_t nr = modell_->recnoAt(zeile);
    try {
        if (!b.goTo(nr) || b.isDeleted())
            return false;
        b.edit();
        b.setBool(QStringLiteral("SEL"), !b.asBool(QStringLiteral("SEL")));
        b.post();
        b.commit();
    } catch (const std::exception& f) {
        TabelleBereit(b);
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
        return false;
    }
    const QModelIndex i = modell_->index(zeile, 0);
    emit modell_->dataChanged(i, i.siblingAtColumn(modell_->columnCount() - 1));
    return true;
}

// Alle takes every slip of the filtered table, Gewaehlte only the ticked ones, and both skip slips
// marked as deposits. The table is refreshed so the list matches the disk; an empty table gives an
// empty list.
std::vector<std::uint32_t> TEAUBelege::Saetze(Auswahl auswahl)
{
    std::vector<std::uint32_t> out;
    core::TdmKasse* dm = Dm();
    if (!dm || !dm->tabBelege.active())
        return out;
    xb::Table& b = dm->tabBelege;
    TabelleBereit(b);
    b.refresh();
    for (b.first(); !b.isEmpty() && !b.eof(); b.next())
        // A deposit waiting for its run keeps its mark: the run books it.
        if ((auswahl == Auswahl::Alle || b.asBool(QStringLiteral("SEL")))
            && !IstEinlage(b.asString(QStringLiteral("MARK"))))
            out.push_back(b.recNo());
    return out;
}

// Expects an open data module, which Ausfuehren checks first. Each existing slip gets the mark and
// its old mark is recorded in vorher, and one commit follows. On an error the message is shown,
// the marks written so far are restored and the result is false.
bool TEAUBelege::Markieren(const std::vector<std::uint32_t>& saetze, const QString& mark, Vorher& vorher)
{
    xb::Table& b = Dm()->tabBelege;
    try {
        for (std::uint32_t nr : saetze) {
            if (!b.goTo(nr) || b.isDeleted())
                continue;
            const QString alt = b.asString(QStringLiteral("MARK"));
            b.edit();
            b.setString(QStringLiteral("MARK"), mark);
            b.post();
            vorher.emplace_back(nr, alt);
        }
        // On the disk before the run: an interrupted run finds its slips by their marks.
        b.commit();
        return true;
    } catch (const std::exception& f) {
        TabelleBereit(b);
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
    }
    Zuruecknehmen(vorher);
    return false;
}

void TEAUBelege::Zuruecknehmen(const Vorher& vorher)
{
    // Nothing was posted: the slips get the marks they had.
    xb::Table& b = Dm()->tabBelege;
    // An error on one slip is swallowed so that the others are still restored.
    for (const auto& [nr, alt] : vorher) {
        try {
            if (b.goTo(nr) && !b.isDeleted()) {
                b.edit();
                b.setString(QStringLiteral("MARK"), alt);
                b.post();
            }
        } catch (const std::exception&) {
            TabelleBereit(b);
        }
    }
    if (vorher.empty())
        return;
    try {
        b.commit();
    } catch (const std::exception& f) {
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
    }
}

// Shows the engine's error text. If a run still waits, each chosen slip that still has an open
// mark is listed too. A slip with BELEGNR 1234 marked "Entnahme" gives "Entnahme von <amount>
// (Ursprungsbeleg 1234)", and the run number comes from INPROGRESS.
void TEAUBelege::FehlerMelden(const QString& fehler, const std::vector<std::uint32_t>& saetze)
{
    core::TdmKasse* dm = Dm();
    xb::Table& b = dm->tabBelege;
    TabelleBereit(b);
    QStringList offen;
    for (std::uint32_t nr : saetze) {
        try {
            if (!b.goTo(nr) || b.isDeleted())
                continue;
            const QString mark = b.asString(QStringLiteral("MARK")).trimmed();
            if (!MarkOffen(mark))
                continue;
            const QString art = mark.toUpper().startsWith(QLatin1String("UMBUCHEN"))
                ? core::Uebersetze(QStringLiteral("Umbuchung"))
                : core::Uebersetze(QStringLiteral("Entnahme"));
            offen << core::Uebersetze(QStringLiteral("%1 von %2 (Ursprungsbeleg %3)"))
                         .arg(art, till::Betragstext(b.asNumber(QStringLiteral("BETRAG"))),
                             QString::number(b.asNumber(QStringLiteral("BELEGNR")), 'f', 0));
        } catch (const std::exception&) {
        }
    }
    // Without a settings record the run number shows as 0.
    double laufend = 0;
    if (KvardatDa()) {
        dm->tabVardat.refresh();
        laufend = core::Kvardat(dm->tabVardat).INPROGRESS();
    }
    QString text = fehler;
    // Without a progress record the run never began or was finished: nothing waits.
    if (!offen.isEmpty() && BuchungWartet()) {
        text += QStringLiteral("\r\n\r\n")
            + core::Uebersetze(QStringLiteral("Nicht vollständig gebucht (Buchung Nr. %1):"))
                  .arg(QString::number(laufend, 'f', 0))
            + QStringLiteral("\r\n") + offen.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")
            + core::Uebersetze(
                QStringLiteral("Die Belege bleiben vorgemerkt. Die Buchung wird an der Kasse mit "
                               "TOTAL oder beim nächsten Öffnen der Kasse zu Ende geführt."));
    }
    core::Meldung(kTitel, text);
}

// Checks the data module, the permission and that no run waits, then collects the slips. It sets
// the transfer flag, locks the buttons, writes and commits the marks, and only then calls the
// engine.
bool TEAUBelege::Ausfuehren(Auswahl auswahl, const QString& mark, bool umbuchung)
{
    core::TdmKasse* dm = Dm();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h || !dm->tabBelege.active()) {
        core::Meldung(kTitel, core::Uebersetze(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet.")));
        return false;
    }
    if (!BueroRecht(kRechtKorrektur, kTitel))
        return false;
    // The slips of an interrupted run must stay as that run found them.
    if (BuchungWartet()) {
        core::Meldung(kTitel,
            core::Uebersetze(
                QStringLiteral("Eine unterbrochene Buchung ist noch nicht abgeschlossen. Bitte "
                               "schließen Sie sie an der Kasse mit TOTAL ab. Es wurde nichts gebucht.")));
        return false;
    }
    std::vector<std::uint32_t> saetze;
    try {
        saetze = Saetze(auswahl);
    } catch (const std::exception& f) {
        TabelleBereit(dm->tabBelege);
        core::Meldung(kTitel, QString::fromUtf8(f.what()));
        return false;
    }
    if (saetze.empty()) {
        core::Meldung(kTitel,
            auswahl == Auswahl::Alle
                ? core::Uebersetze(QStringLiteral("Es sind keine Belege vorhanden. Es wurde nichts gebucht."))
                : core::Uebersetze(QStringLiteral("Es ist kein Beleg ausgewählt. Es wurde nichts gebucht.")));
        return false;
    }

    // The transfer flag is read by the engine; it is cleared however the run ends.
    struct Umbuchung {
        core::Tfokbhau* h;
        bool an;
        // Set on construction and cleared on destruction, so every return below, including the
        // error paths, clears the flag.
        Umbuchung(core::Tfokbhau* hau, bool umb)
            : h(hau)
            , an(umb)
        {
            if (an)
                h->lUmbBuch = true;
        }
        ~Umbuchung()
        {
            if (an)
                h->lUmbBuch = false;
        }
    } umb(h, umbuchung);
    // The slip print-out's heading names the tender being corrected.
    h->cKorrZArt = kennz_;

    // The buttons are locked for the run; Freigabe unlocks them again on every return.
    for (QPushButton* k : { btSetEnt, Button2, btUmbInBel, btUmbInBar })
        k->setEnabled(false);
    struct Freigabe {
        TEAUBelege* w;
        ~Freigabe()
        {
            for (QPushButton* k : { w->btSetEnt, w->Button2, w->btUmbInBel, w->btUmbInBar })
                k->setEnabled(true);
        }
    } freigabe { this };

    Vorher vorher;
    // A failed marking has already restored the marks; the grid is reloaded to show them.
    if (!Markieren(saetze, mark, vorher)) {
        ModellNeu();
        return false;
    }
    double nr = 0;
    try {
        nr = till::kasDienste().buchung->KassBuchen(QStringLiteral("BELEGE"), QString());
    } catch (const std::exception& f) {
        // The marks stay as written: FehlerMelden tells the user that the run is finished at the
        // till, and the window is rejected.
        FehlerMelden(QString::fromUtf8(f.what()), saetze);
        reject();
        return false;
    }
    if (nr == 0) {
        // Refused by the engine (it said why): nothing was posted, the marks are taken back.
        Zuruecknehmen(vorher);
        ModellNeu();
        return false;
    }
    // The drawer opens only after a run the engine posted.
    till::kasDienste().lade->OpenLade(true, false);
    FilterEntfernen();
    // The model is dropped before the table is packed, so the grid keeps no record numbers from
    // before the pack.
    if (modell_) {
        dbgBelege->setModel(nullptr);
        delete modell_;
        modell_ = nullptr;
    }
    TabelleBereit(dm->tabBelege);
    core::TabellePacken(dm->tabBelege);
    accept();
    return true;
}

bool TEAUBelege::btSetEntClick()
{
    return Ausfuehren(Auswahl::Gewaehlte, QStringLiteral("Entnahme"), false);
}

bool TEAUBelege::Button2Click()
{
    // Every slip of this tender, ticked or not, except deposit-marked ones.
    return Ausfuehren(Auswahl::Alle, QStringLiteral("Entnahme"), false);
}

bool TEAUBelege::btUmbInBelClick()
{
    // The transfer marks are built in showEvent, into the other slip tender here and into cash
    // below.
    return Ausfuehren(Auswahl::Gewaehlte, markBeleg_, true);
}

bool TEAUBelege::btUmbInBarClick()
{
    return Ausfuehren(Auswahl::Gewaehlte, markBar_, true);
}

// The permission is checked here and again in each run. The kind is passed through cKorrZArt,
// which showEvent reads, and the window lives on the stack for its modal run.
void BelegKorrekturZeigen(const QString& kennz)
{
    if (!BueroRecht(kRechtKorrektur, QStringLiteral("Korrektur")))
        return;
    if (core::Tfokbhau* h = core::fokbhau())
        h->cKorrZArt = kennz;
    TEAUBelege w(QApplication::activeWindow());
    vdsys::messages().runDialog(w, QStringLiteral("Korrektur"));
}

} // namespace closing
