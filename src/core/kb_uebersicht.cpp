/*
 * A modal lookup dialog over one xb::Table: a read-only grid shows the configured columns through
 * an xb::TableModel, and search fields soft-seek the table on each field's index tag. Each show
 * refreshes the table and focuses the start field, with sizing on the first show only. Entering a
 * field switches the index but keeps the current record; typing seeks; GridFolgen then moves the
 * grid selection to the table's record. The flag lSeek blocks seeking while the code clears
 * fields, and folgt_ blocks grid clicks from moving the table during GridFolgen. Enter or a
 * double-click sets lGewaehlt and accepts; Escape rejects.
 */
#include "core/kb_uebersicht.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_tastenfeld.h"
#include "core/lib2.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace core {
namespace {

// Rows the grid keeps loaded before the current record.
constexpr int kVorher = 12;
// The window's height without the on-screen keyboard.
constexpr int kHoehe = 460;

// Both the main Return key and the keypad Enter count.
bool IstEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The record is in the table's current view (tag, its condition, scope, filter).
bool ImBlick(xb::Table& t, std::uint32_t rec)
{
    // Record number 0 stands for no current record and is never in view.
    if (rec == 0)
        return false;
    // One record before rec is looked up, then one record from that point (from 0 when none comes
    // before). rec is in view only when that second lookup yields rec itself.
    const auto vor = t.scanBefore(rec, 1);
    const auto ab = t.scanFrom(vor.empty() ? 0 : vor.back(), 1);
    return !ab.empty() && ab.front() == rec;
}

} // namespace

QString UebersichtSuchSchluessel(SuchArt art, const QString& text)
{
    switch (art) {
    case SuchArt::Text:
        // Text keys are upper case, so "abc" gives "ABC".
        return text.toUpper();
    case SuchArt::Nummer: {
        const QString t = text.trimmed();
        // Numbers are right-aligned in 10 places with blanks: "42" gives eight blanks and then
        // "42". A longer text is kept whole, and blank input gives an empty key.
        return t.isEmpty() ? QString() : t.rightJustified(10, QLatin1Char(' '));
    }
    case SuchArt::Datum: {
        // Only a complete dd.MM.yyyy date gives a key, rewritten as yyyyMMdd. Partial or invalid
        // input gives an empty key.
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
        return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    }
    return {};
}

TUebersicht::TUebersicht(UebersichtAufbau aufbau, QWidget* parent)
    : QDialog(parent)
    , aufbau_(std::move(aufbau))
{
    // Every method reaches the table through Tabelle(), so a table must be given.
    Q_ASSERT(aufbau_.tabelle);
    setObjectName(aufbau_.name);
    setWindowTitle(aufbau_.titel);
    setModal(true);
    Aufbauen();
}

TUebersicht::~TUebersicht() = default;

void TUebersicht::Aufbauen()
{
    auto* lay = new QVBoxLayout(this);
    laTitel = new QLabel(aufbau_.titel, this);
    laTitel->setObjectName(QStringLiteral("laTitel"));
    QFont f = laTitel->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    laTitel->setFont(f);
    lay->addWidget(laTitel);

    QStringList felder, titel;
    for (const auto& s : aufbau_.spalten) {
        felder << s.feld;
        titel << s.titel;
    }
    // Grid columns follow the order of aufbau_.spalten; ErsteAktivierung sets column c's width and
    // hidden state from spalten[c].
    modell_ = new xb::TableModel(Tabelle(), felder, this);
    modell_->setTitles(titel);
    modell_->setPlainWholeNumbers(true);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("DBGrid1"));
    Grid->setModel(modell_);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The grid takes the focus only by a click, so Tab moves among the search fields alone.
    Grid->setFocusPolicy(Qt::ClickFocus);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->horizontalHeader()->setStretchLastSection(false);
    lay->addWidget(Grid, 1);

    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(1);
    for (const auto& s : aufbau_.suchfelder) {
        auto* e = new QLineEdit(this);
        e->setObjectName(s.name);
        e->setToolTip(s.hinweis);
        e->setVisible(!s.versteckt);
        // A hidden field still seeks when its text changes, but it cannot be tabbed into.
        if (s.versteckt)
            e->setFocusPolicy(Qt::NoFocus);
        e->installEventFilter(this);
        // A field's index in felder_ equals its index in aufbau_.suchfelder; the handlers use it
        // to find the field's settings.
        const int i = int(felder_.size());
        connect(e, &QLineEdit::textChanged, this, [this, i] { TextGeaendert(i); });
        felder_.push_back(e);
        zeile->addWidget(e);
    }
    zeile->addStretch(1);
    lay->addLayout(zeile);
    if (aufbau_.tastatur) {
        // The keypad types into the focused field, else the last entered one, else the start
        // field.
        tkEingabe = Tastenfeld(
            this, [this] { return AktivesSuchfeld(); }, TastenArt::Suche);
        lay->addWidget(tkEingabe, 0, Qt::AlignHCenter);
    }
    for (std::size_t i = 1; i < felder_.size(); ++i)
        setTabOrder(felder_[i - 1], felder_[i]);
    // The filter sits on the dialog, every field, the grid and the grid's viewport, so Enter and
    // Escape are caught wherever the focus is.
    installEventFilter(this);
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);

    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        ZeileGewaehlt(i.row());
        Waehlen();
    });
    connect(Grid, &QTableView::clicked, this, [this](const QModelIndex& i) { ZeileGewaehlt(i.row()); });
    // Scrolling to the very top loads earlier rows, since the model holds only part of the table.
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int wert) {
        if (wert == Grid->verticalScrollBar()->minimum())
            FrueherLaden();
    });
    resize(760, kHoehe);
}

QLineEdit* TUebersicht::Suchfeld(const QString& name) const
{
    for (QLineEdit* e : felder_)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

QLineEdit* TUebersicht::AktivesSuchfeld() const
{
    for (QLineEdit* e : felder_)
        if (e->hasFocus())
            return e;
    // With no field focused (for instance while a keypad button is pressed), the last entered
    // field is used, then the start field, and otherwise null.
    if (aktiv_ >= 0 && aktiv_ < int(felder_.size()))
        return felder_[std::size_t(aktiv_)];
    const int start = StartFeld();
    return start >= 0 && start < int(felder_.size()) ? felder_[std::size_t(start)] : nullptr;
}

int TUebersicht::FeldIndex(QObject* o) const
{
    for (std::size_t i = 0; i < felder_.size(); ++i)
        if (felder_[i] == o)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------- activation

void TUebersicht::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Translation runs on every show.
    if (aufbau_.uebersetzen)
        FormUebersetzen(this);
    if (tkEingabe) {
        TdmKasse* dm = dmKasse();
        const bool an
            = dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty() && Kvardat(dm->tabVardat).NUMEINGABE();
        tkEingabe->setVisible(an);
        if (an) {
            // The grid keeps its height above the keyboard.
            const int hoehe = std::max(sizeHint().height(), kHoehe + tkEingabe->sizeHint().height());
            if (height() < hoehe || width() < sizeHint().width())
                resize(std::max(width(), sizeHint().width()), std::max(height(), hoehe));
        }
    }
    // skaliert_ limits this sizing to the first show; Aktivieren runs on every show.
    if (!skaliert_) {
        skaliert_ = true;
        ErsteAktivierung();
    }
    Aktivieren();
}

void TUebersicht::ErsteAktivierung()
{
    for (std::size_t c = 0; c < aufbau_.spalten.size(); ++c) {
        Grid->setColumnWidth(int(c), aufbau_.spalten[c].breite);
        Grid->setColumnHidden(int(c), aufbau_.spalten[c].versteckt);
    }
    QStringList felder;
    QList<QLineEdit*> edits;
    for (std::size_t i = 0; i < felder_.size(); ++i) {
        edits << felder_[i];
        felder << aufbau_.suchfelder[i].feld;
    }
    int prozent = 0;
    Tfokbhau* h = fokbhau();
    const QScreen* schirm = QGuiApplication::primaryScreen();
    if (aufbau_.skalieren && h && schirm && h->VAR_SCALE > 0) {
        // The scale percentage comes from the screen height and VAR_SCALE. A screen 1080 high with
        // VAR_SCALE 768 gives a = 140 by integer division; that is above 50, so prozent = 90. A
        // value up to 50 is used as it is.
        const int a = schirm->geometry().height() * 100 / h->VAR_SCALE;
        prozent = a <= 50 ? a : a - 50;
        GridSpaltenSkalieren({ Grid }, prozent);
    }
    // The minimum width is dropped so that SuchFelderAusrichten can size each field to its grid
    // column. The width it gives is then fixed.
    for (QLineEdit* e : edits)
        e->setMinimumWidth(0);
    SuchFelderAusrichten(edits, Grid, false, felder);
    for (QLineEdit* e : edits)
        e->setFixedWidth(e->width());
    // Wide enough for every visible column, so that no figure is cut.
    int breite = 40;
    // The 40 pixels are added to the sum of the visible column widths.
    for (int c = 0; c < modell_->columnCount(); ++c)
        if (!Grid->isColumnHidden(c))
            breite += Grid->columnWidth(c);
    if (width() < breite)
        resize(breite, height());
    if (aufbau_.skalieren && schirm)
        move(schirm->availableGeometry().center() - rect().center());
}

void TUebersicht::Aktivieren()
{
    // Cleared on each show, so it is true only after Waehlen ran during this showing.
    if (Tfokbhau* h = fokbhau())
        h->lGewaehlt = false;
    lSeek = true;
    xb::Table& t = Tabelle();
    try {
        if (t.active()) {
            t.refresh();
            if (!aufbau_.startTag.isEmpty()) {
                // With a start tag, the table is put on that index and on its last record.
                SetzIndex(t, aufbau_.startTag, aufbau_.name);
                t.last();
            }
        }
    } catch (const xb::XBaseError& e) {
        Meldung(QStringLiteral("Vendaro"), QStringLiteral("Fehler beim Lesen der Tabelle ") + e.table());
    }
    GridFolgen();
    const int start = StartFeld();
    if (start >= 0 && start < int(felder_.size())) {
        felder_[std::size_t(start)]->setFocus(Qt::OtherFocusReason);
        // The focus event comes only while the window is the active one; the entry is run
        // once either way.
        if (!felder_[std::size_t(start)]->hasFocus())
            FeldBetreten(start);
    }
}

// ---------------------------------------------------------------- the search fields

void TUebersicht::FeldBetreten(int i)
{
    // The value the field has in the current record is read before anything moves: text trimmed, a
    // number without decimals (42.0 gives "42"), a date as dd.MM.yyyy.
    const UebersichtSuchfeld& s = aufbau_.suchfelder[std::size_t(i)];
    QLineEdit* e = felder_[std::size_t(i)];
    aktiv_ = i;
    xb::Table& t = Tabelle();
    if (!t.active())
        return;
    try {
        const std::uint32_t rec = t.isEmpty() ? 0 : t.recNo();
        QString wert;
        if (rec != 0 && t.hasField(s.feld)) {
            switch (s.art) {
            case SuchArt::Text:
                wert = t.asString(s.feld).trimmed();
                break;
            case SuchArt::Nummer:
                wert = QString::number(t.asNumber(s.feld), 'f', 0);
                break;
            case SuchArt::Datum:
                wert = t.asDate(s.feld).toString(QStringLiteral("dd.MM.yyyy"));
                break;
            }
        }
        // The field is emptied with lSeek off, so TextGeaendert does not seek on the empty text.
        lSeek = false;
        e->clear();
        lSeek = true;
        SetzIndex(t, s.tag, aufbau_.name);
        if (s.ersterVorSuche)
            t.first();
        const QString schluessel = UebersichtSuchSchluessel(s.art, wert);
        // Seeking the old value on the new index keeps the position near the record that was
        // current. An empty table gives no value, so there is no seek.
        if (!schluessel.isEmpty())
            WeichSuchen(t, schluessel);
        // Several records may share the key: the one that was current stays current.
        if (ImBlick(t, rec))
            t.goTo(rec);
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Vendaro"), QStringLiteral("Fehler beim Lesen der Tabelle ") + err.table());
    }
    // The model is reloaded with up to kVorher rows before the current record, so there is room
    // above it in the grid.
    modell_->reloadAround(t.active() && !t.isEmpty() ? t.recNo() : 0, kVorher);
    GridFolgen();
}

void TUebersicht::FeldVerlassen(int i)
{
    // Fields without leerenBeimVerlassen keep their text when the focus leaves them.
    if (!aufbau_.suchfelder[std::size_t(i)].leerenBeimVerlassen)
        return;
    lSeek = false;
    felder_[std::size_t(i)]->clear();
    lSeek = true;
}

void TUebersicht::TextGeaendert(int i)
{
    // Changes made by the code itself (FeldBetreten, FeldVerlassen) are skipped here.
    if (!lSeek)
        return;
    const UebersichtSuchfeld& s = aufbau_.suchfelder[std::size_t(i)];
    xb::Table& t = Tabelle();
    if (!t.active())
        return;
    const QString schluessel = UebersichtSuchSchluessel(s.art, felder_[std::size_t(i)]->text());
    // A date not yet typed whole is not sought.
    if (s.art == SuchArt::Datum && schluessel.isEmpty())
        return;
    try {
        // With ersterBeimTippen, every keystroke seeks from the first record again.
        if (aufbau_.ersterBeimTippen)
            t.first();
        WeichSuchen(t, schluessel);
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Vendaro"), QStringLiteral("Fehler beim Lesen der Tabelle ") + err.table());
    }
    GridFolgen();
}

// ---------------------------------------------------------------- the grid

void TUebersicht::GridFolgen()
{
    xb::Table& t = Tabelle();
    // 0 stands for no record, when the table is inactive or empty.
    const std::uint32_t rec = t.active() && !t.isEmpty() ? t.recNo() : 0;
    int row = rec ? modell_->rowOf(rec) : -1;
    // The model is reloaded around the record when that record is not loaded, or when it sits in
    // the first three rows while earlier rows exist. For example, row 2 with more rows above
    // reloads with 12 rows before it.
    if (rec && (row < 0 || (row < 3 && modell_->canFetchEarlier())))
        row = modell_->reloadAround(rec, kVorher);
    else if (!rec)
        modell_->reload();
    // While folgt_ is set, ZeileGewaehlt ignores rows, so setting the selection here never moves
    // the table.
    folgt_ = true;
    if (row >= 0) {
        const QModelIndex i = modell_->index(row, 0);
        Grid->selectionModel()->setCurrentIndex(
            i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Grid->scrollTo(i, QAbstractItemView::EnsureVisible);
    } else {
        Grid->clearSelection();
    }
    folgt_ = false;
}

void TUebersicht::ZeileGewaehlt(int row)
{
    if (folgt_)
        return;
    const std::uint32_t rec = modell_->recnoAt(row);
    // A row with no record (0) leaves the table where it is.
    if (rec == 0)
        return;
    try {
        Tabelle().goTo(rec);
    } catch (const xb::XBaseError& err) {
        Meldung(QStringLiteral("Vendaro"), QStringLiteral("Fehler beim Lesen der Tabelle ") + err.table());
    }
}

void TUebersicht::FrueherLaden()
{
    if (!modell_->canFetchEarlier())
        return;
    const int n = modell_->fetchEarlier();
    // The new rows go in above the old ones. Moving the scroll bar by n (one step per row) keeps
    // the same rows in sight.
    if (n > 0)
        Grid->verticalScrollBar()->setValue(Grid->verticalScrollBar()->value() + n);
}

// ---------------------------------------------------------------- keys

void TUebersicht::Waehlen()
{
    // lGewaehlt is set before accept(); Aktivieren clears it again on the next show.
    if (Tfokbhau* h = fokbhau())
        h->lGewaehlt = true;
    accept();
}

bool TUebersicht::eventFilter(QObject* watched, QEvent* event)
{
    const int i = FeldIndex(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus changes caused by switching windows or by popups are ignored, so they neither
        // reposition the table nor clear a field.
        if (i >= 0 && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            FeldBetreten(i);
        break;
    case QEvent::FocusOut:
        if (i >= 0 && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            FeldVerlassen(i);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter and Escape are handled for every watched object, the dialog itself included.
        if (IstEnter(key)) {
            Waehlen();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (i >= 0 || watched == Grid) {
            QWidget* control = i >= 0 ? static_cast<QWidget*>(felder_[std::size_t(i)]) : Grid;
            // Other keys from a field or the grid go to UebersichtTasten. When it handles one, the
            // grid follows the table's new position if the dialog is shown.
            if (UebersichtTasten(control, this, Tabelle(), key)) {
                if (isVisible())
                    GridFolgen();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TUebersicht::mouseDoubleClickEvent(QMouseEvent* e)
{
    // With doppelklickFenster set, a double-click that reaches the dialog itself also chooses;
    // otherwise QDialog handles it.
    if (aufbau_.doppelklickFenster) {
        Waehlen();
        return;
    }
    QDialog::mouseDoubleClickEvent(e);
}

} // namespace core
