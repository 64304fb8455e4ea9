/*
 * Runs the operators window over the data module's variable table, which the grid model, this code
 * and the password check all share, cursor and filter included. FormShow filters on type 103,
 * fetches every row and loads the current row's rights. A change of row saves the check list into
 * the row it was loaded for, then loads the new row; geladenFuer_ holds that record number.
 * Insert, or Down on the last row, appends an operator, and a double click sets a password.
 * Closing through done saves once more and lifts the filter.
 */
#include "core/kb_benutzer.h"

#include "core/kb_anmeldung.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_passwort.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table_model.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace core {
namespace {

// The rights list has this many rows; RechteListe asserts the count.
constexpr int kRechteZeilen = 51;

// Every read and write in this window moves this shared table's record pointer.
xb::Table& kvariable()
{
    return dmKasse()->tabVariable;
}

// The grid's model: the table's fields under the window's own column titles.
class BenutzerModell : public xb::TableModel {
public:
    BenutzerModell(xb::Table& t, QObject* parent)
        : xb::TableModel(t, { QStringLiteral("BEZEICH"), QStringLiteral("WERT4") }, parent)
    {
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Only horizontal display titles of the two columns are replaced; everything else comes
        // from the base model.
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titel_.size())
            return titel_.at(section);
        return xb::TableModel::headerData(section, o, role);
    }
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& v, int role) override
    {
        // Returns false outside the two columns, so other sections keep their titles.
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titel_.size())
            return false;
        titel_[section] = v.toString();
        emit headerDataChanged(o, section, section);
        return true;
    }

private:
    QStringList titel_ { QStringLiteral("Name"), QStringLiteral("KZ") };
};

bool nurBuchstabenUndZiffern(const QString& s)
{
    // An empty string passes, because all_of over no characters is true.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

const QStringList& RechteListe()
{
    // Built once, on the first call.
    static const QStringList liste = [] {
        // FREI rows keep the positions of right numbers that are not in use.
        const QString frei = QStringLiteral("FREI");
        const QString linie(46, QLatin1Char('-'));
        QStringList l { QStringLiteral("Zahlungsart Scheck"), QStringLiteral("Zahlungsart Kreditkarte"),
            QStringLiteral("Zahlungsart Gutschein"), QStringLiteral("Zahlungsart Rabatt"),
            QStringLiteral("Gesamtrabatte vergeben"), QStringLiteral("Stornieren von Positionen"),
            QStringLiteral("Bon-Storno"), QStringLiteral("Kassenbestand sehen"),
            QStringLiteral("Barausgaben"), QStringLiteral("Kassenkorrekturen"),
            QStringLiteral("Schublade manuell öffnen"), frei, QStringLiteral("Kassenabschluß"),
            QStringLiteral("Rechnung"), QStringLiteral("Rechnung bezahlen"), QStringLiteral("Lieferschein"),
            QStringLiteral("Lieferschein bezahlen") };
        // After 17 rows, positions 18 to 23 are free.
        for (int i = 18; i <= 23; ++i)
            l << frei;
        l << linie << QStringLiteral("Stammdaten allgemein") << QStringLiteral("Artikelverwaltung")
          << QStringLiteral("Kundenverwaltung") << QStringLiteral("Benutzerverwaltung") << frei << frei
          << linie << QStringLiteral("Berichte allgemein") << QStringLiteral("Finanzbericht")
          << QStringLiteral("Warengruppenbericht") << QStringLiteral("Zeitbericht")
          << QStringLiteral("Journal nachdrucken") << QStringLiteral("Abverkaufsliste")
          << QStringLiteral("Schubladenkontrolle") << QStringLiteral("Minusbestände");
        // After the reports block ends at row 39, positions 40 to 44 are free.
        for (int i = 40; i <= 44; ++i)
            l << frei;
        // The last block fills rows 45 to 51.
        l << linie << QStringLiteral("Diverse allgemein") << QStringLiteral("Variable Daten")
          << QStringLiteral("Einstellungen") << QStringLiteral("Fibuübergabe")
          << QStringLiteral("Formulargenerator") << QStringLiteral("Informationsbildschirm");
        Q_ASSERT(l.size() == kRechteZeilen);
        return l;
    }();
    return liste;
}

QString RechteText(const QList<bool>& erlaubt)
{
    QString s;
    s.reserve(erlaubt.size());
    for (bool e : erlaubt)
        s += e ? QLatin1Char(' ') : QLatin1Char('N');
    return s;
}

TBenutzer::TBenutzer(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Benutzer"));
    setWindowTitle(QStringLiteral("Benutzer"));
    auto* spalten = new QHBoxLayout(this);
    auto* links = new QVBoxLayout;
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    modell_ = new BenutzerModell(kvariable(), this);
    modell_->setEditable(true);
    grid_->setModel(modell_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->installEventFilter(this);
    links->addWidget(grid_, 1);
    btRechte_ = new QPushButton(QStringLiteral("Rechte bearbeiten"), this);
    btRechte_->setObjectName(QStringLiteral("btRechte"));
    btRechte_->setAutoDefault(false);
    links->addWidget(btRechte_);
    btSpeichern_ = new QPushButton(QStringLiteral("Speichern"), this);
    btSpeichern_->setObjectName(QStringLiteral("btSpeichern"));
    btSpeichern_->setAutoDefault(false);
    links->addWidget(btSpeichern_);
    spalten->addLayout(links, 1);

    // The check list in two columns: top to bottom, then the next column.
    clbRechte_ = new QListWidget(this);
    clbRechte_->setObjectName(QStringLiteral("clbRechte"));
    clbRechte_->setFlow(QListView::TopToBottom);
    clbRechte_->setWrapping(true);
    clbRechte_->setResizeMode(QListView::Adjust);
    for (const QString& zeile : RechteListe()) {
        auto* item = new QListWidgetItem(zeile, clbRechte_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Each row starts checked until RechteLaden sets it.
        item->setCheckState(Qt::Checked);
    }
    clbRechte_->installEventFilter(this);
    spalten->addWidget(clbRechte_, 2);
    // The check list and Speichern stay hidden until "Rechte bearbeiten" is pressed.
    ZeigeRechte(false);

    connect(btRechte_, &QPushButton::clicked, this, [this] { ZeigeRechte(true); });
    connect(btSpeichern_, &QPushButton::clicked, this, [this] {
        // Hides the list first, then saves; the save result is not looked at here.
        ZeigeRechte(false);
        RechteSpeichern();
    });
    // Every change of the current row goes through ZeileGewechselt, which saves the old row before
    // loading the new one.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& jetzt, const QModelIndex&) { ZeileGewechselt(jetzt.row()); });
    connect(grid_, &QTableView::doubleClicked, this, [this] { KennwortAendern(); });
    resize(760, 520);
}

TBenutzer::~TBenutzer() = default;

void TBenutzer::ZeigeRechte(bool zeigen)
{
    clbRechte_->setVisible(zeigen);
    btSpeichern_->setVisible(zeigen);
    btRechte_->setVisible(!zeigen);
}

void TBenutzer::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs on the first show, and again after FormClose has cleared offen_.
    if (!offen_)
        FormShow();
}

void TBenutzer::FormShow()
{
    offen_ = true;
    if (Tfokbhau* hau = fokbhau()) {
        // Saved so that FormClose can restore the main window's menu flag.
        menueAktivVorher_ = hau->lMenuActive;
        hau->lMenuActive = false; // Enter reaches the grid
    }
    xb::Table& t = kvariable();
    try {
        // A read error shows a box, but the window still opens with whatever the table holds.
        t.setFilter(QStringLiteral("type = 103"));
        t.setFiltered(true);
        t.refresh();
        t.first();
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Benutzer"),
            QStringLiteral("Die Benutzer können nicht gelesen werden: ") + err.message());
    }
    SetzVariAkt(103);
    modell_->reload();
    // A shop has a handful of operators: every row is fetched, so each has its grid row.
    while (modell_->canFetchMore({}))
        modell_->fetchMore({});
    // Grid row of the table's current record, or -1 when no operator exists.
    const int zeile = t.isEmpty() ? -1 : modell_->rowOf(t.recNo());
    geladenFuer_ = 0;
    if (zeile >= 0) {
        // The signal is blocked so ZeileGewechselt does not run here; RechteLaden below loads from
        // the table's current record.
        QSignalBlocker sperre(grid_->selectionModel());
        grid_->setCurrentIndex(modell_->index(zeile, 0));
    }
    RechteLaden();
    FormUebersetzen(this);
    grid_->setFocus();
}

void TBenutzer::RechteLaden()
{
    xb::Table& t = kvariable();
    geladenFuer_ = 0;
    // Nothing counts as loaded (geladenFuer_ stays 0) unless the current record is a live type-103
    // row.
    if (!t.active() || t.isEmpty() || t.isDeleted() || int(t.asNumber(QStringLiteral("TYPE"))) != 103)
        return;
    const QString rechte = t.asString(QStringLiteral("BEZEICH2"));
    for (int i = 0; i < clbRechte_->count(); ++i) {
        // Only "N" denies. Missing positions and any other character grant, so "N N" unchecks rows
        // 1 and 3 and leaves the rest checked.
        const bool verweigert = i < rechte.size() && rechte.at(i) == QLatin1Char('N');
        clbRechte_->item(i)->setCheckState(verweigert ? Qt::Unchecked : Qt::Checked);
    }
    // Remembered so the save goes back to this row even after the cursor has moved.
    geladenFuer_ = t.recNo();
}

bool TBenutzer::RechteSpeichern()
{
    // With no row loaded there is nothing to write, which still counts as success.
    if (geladenFuer_ == 0)
        return true;
    QList<bool> erlaubt;
    for (int i = 0; i < clbRechte_->count(); ++i)
        erlaubt << (clbRechte_->item(i)->checkState() == Qt::Checked);
    const QString neu = RechteText(erlaubt);
    xb::Table& t = kvariable();
    try {
        if (t.tag().compare(QLatin1String("TYPKZNC"), Qt::CaseInsensitive) != 0)
            t.setTag(QStringLiteral("TYPKZNC"));
        if (!t.goTo(geladenFuer_) || t.isDeleted() || int(t.asNumber(QStringLiteral("TYPE"))) != 103) {
            // A row deleted or changed meanwhile is dropped quietly.
            geladenFuer_ = 0; // the row is gone
            return true;
        }
        const QString alt = t.asString(QStringLiteral("BEZEICH2"));
        bool gleich = true;
        for (int i = 0; i < neu.size() && gleich; ++i)
            gleich = (i < alt.size() && alt.at(i) == QLatin1Char('N')) == (neu.at(i) == QLatin1Char('N'));
        if (!gleich) {
            // The row is written only when some right has changed.
            xb::EditGuard g(t, xb::EditGuard::Mode::Edit);
            t.setString(QStringLiteral("BEZEICH2"), neu);
            g.fertig();
        }
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Benutzer"),
            QStringLiteral("Die Rechte konnten nicht gespeichert werden: ") + err.message());
        // geladenFuer_ and the check list are kept, so the caller can stay on the row.
        return false;
    }
    Tfokbhau* hau = fokbhau();
    if (hau && AngemeldeterBedienerSatz() != 0 && geladenFuer_ == AngemeldeterBedienerSatz())
        hau->cZugriff = t.asString(QStringLiteral("BEZEICH2"));
    return true;
}

void TBenutzer::ZeileGewechselt(int zeile)
{
    if (!offen_)
        return;
    // Record number of the new row, or 0 when no row is current.
    const std::uint32_t satz = zeile >= 0 ? modell_->recnoAt(zeile) : 0;
    // A row change that lands on the already loaded record loads nothing.
    if (satz == geladenFuer_)
        return;
    const std::uint32_t vorher = geladenFuer_;
    if (!RechteSpeichern()) {
        // Not saved: stay on the row, so its check list is not lost.
        const int alteZeile = modell_->rowOf(vorher);
        if (alteZeile >= 0) {
            // Blocked so that moving back does not re-enter this method.
            QSignalBlocker sperre(grid_->selectionModel());
            grid_->setCurrentIndex(modell_->index(alteZeile, 0));
        }
        return;
    }
    xb::Table& t = kvariable();
    try {
        // A row that cannot be reached leaves no check list loaded.
        if (satz != 0 && t.goTo(satz))
            RechteLaden();
        else
            geladenFuer_ = 0;
    } catch (const xb::XBaseError& err) {
        geladenFuer_ = 0;
        Meldung(QStringLiteral("Benutzer"),
            QStringLiteral("Die Benutzer können nicht gelesen werden: ") + err.message());
    }
}

void TBenutzer::NeueZeile()
{
    // A failed save of the current row stops the append, so its check list is not lost.
    if (!RechteSpeichern())
        return;
    xb::Table& t = kvariable();
    try {
        // stamped with the current code-list type 103 and posted by the data module
        xb::EditGuard g(t, xb::EditGuard::Mode::Append);
        // TYPE is set only when the append left the new record in edit state.
        if (t.state() != xb::Table::State::Browse)
            t.setNumber(QStringLiteral("TYPE"), 103);
        g.fertig();
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Benutzer"),
            QStringLiteral("Der Benutzer kann nicht angelegt werden: ") + err.message());
        return;
    }
    const std::uint32_t satz = t.recNo();
    modell_->reload();
    // Rows are fetched until the new record's row exists, so the grid can move onto it.
    while (modell_->rowOf(satz) < 0 && modell_->canFetchMore({}))
        modell_->fetchMore({});
    const int zeile = modell_->rowOf(satz);
    if (zeile >= 0)
        grid_->setCurrentIndex(modell_->index(zeile, 0)); // loads the new row's check list
}

void TBenutzer::KennwortAendern()
{
    // Without a loaded row there is no record to write the password to.
    if (geladenFuer_ == 0)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("KennwortDialog"));
    dlg.setWindowTitle(QStringLiteral("Vendaro"));
    auto* spalte = new QVBoxLayout(&dlg);
    spalte->addWidget(new QLabel(QStringLiteral("Kennwort:"), &dlg));
    auto* ed = new QLineEdit(&dlg);
    ed->setObjectName(QStringLiteral("edKennwort"));
    ed->setEchoMode(QLineEdit::Password);
    ed->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    ed->setMaxLength(kKennwortLaenge);
    spalte->addWidget(ed);
    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(knoepfe, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    spalte->addWidget(knoepfe);
    FormUebersetzen(&dlg);
    if (vdsys::messages().runDialog(dlg, QStringLiteral("Kennwort")) != QDialog::Accepted)
        return;
    const QString kennwort = ed->text();
    // The typed text is removed from the field once it has been taken.
    ed->clear();
    // An empty password passes this check and clears the stored one below.
    if (!nurBuchstabenUndZiffern(kennwort)) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral(
                "Das Kennwort darf nur aus Buchstaben und Ziffern bestehen (höchstens 20 Zeichen)."));
        return;
    }
    xb::Table& t = kvariable();
    try {
        // A password that KennwortVergeben reports as taken is refused with a box, and nothing is
        // written.
        if (KennwortVergeben(t, kennwort, geladenFuer_)) {
            Meldung(QStringLiteral("Vendaro"),
                QStringLiteral(
                    "Dieses Kennwort ist bereits vergeben. Bitte wählen Sie ein anderes Kennwort."));
            return;
        }
        // The row is sought again by its record number before the edit, since the check above
        // works on the same table.
        if (!t.goTo(geladenFuer_))
            return;
        xb::EditGuard g(t, xb::EditGuard::Mode::Edit);
        t.setString(
            QStringLiteral("KZC"), kennwort.isEmpty() ? QString() : KennwortDigest(Kennwort1Form(kennwort)));
        g.fertig();
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Vendaro"),
            QStringLiteral("Das Kennwort konnte nicht gespeichert werden: ") + err.message());
    }
}

void TBenutzer::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        // Goes through done, so FormClose saves the rights and lifts the filter.
        reject();
        return;
    case Qt::Key_F8:
        focusNextPrevChild(true);
        return;
    case Qt::Key_F1:
    case Qt::Key_F3:
    case Qt::Key_F5:
        // These keys are swallowed while this window is open.
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

bool TBenutzer::eventFilter(QObject* o, QEvent* e)
{
    if (o == grid_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // The last row counts only when no more rows can be fetched.
        const bool letzteZeile
            = grid_->currentIndex().row() == modell_->rowCount() - 1 && !modell_->canFetchMore({});
        if (k->key() == Qt::Key_Insert
            || (k->key() == Qt::Key_Down && (letzteZeile || modell_->rowCount() == 0))) {
            NeueZeile();
            return true;
        }
    }
    if (o == clbRechte_ && e->type() == QEvent::FocusOut) {
        const auto grund = static_cast<QFocusEvent*>(e)->reason();
        // Leaving the check list saves it; a box or another window taking the focus does not.
        if (offen_ && grund != Qt::ActiveWindowFocusReason && grund != Qt::PopupFocusReason)
            RechteSpeichern();
    }
    return QDialog::eventFilter(o, e);
}

void TBenutzer::done(int r)
{
    // Saves and restores before the base closes the dialog, for accept, reject and Escape alike.
    FormClose();
    QDialog::done(r);
}

void TBenutzer::FormClose()
{
    // Runs once per show; a second done does nothing.
    if (!offen_)
        return;
    // A failed save shows its box, but the window closes anyway.
    RechteSpeichern();
    offen_ = false;
    geladenFuer_ = 0;
    SetzVariAkt(0);
    // Lifts the type-103 filter from the shared table for the rest of the program.
    kvariable().setFiltered(false);
    if (Tfokbhau* hau = fokbhau())
        hau->lMenuActive = menueAktivVorher_;
}

void BenutzerZeigen()
{
    // Without a data module there is no table to show.
    if (!dmKasse())
        return;
    // Lives on the stack, so it is freed when the dialog returns.
    TBenutzer fenster(fokbhau());
    vdsys::messages().runDialog(fenster, QStringLiteral("TBenutzer"));
}

} // namespace core
