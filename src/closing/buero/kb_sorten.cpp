/*
 * Implements the denomination count. The denominations whose KZC matches wkz1_ (KVARDAT's WKZ1)
 * are copied from variable data type 100 into a temporary count table. A grid shows that table,
 * and its Anzahl column accepts only whole numbers of 0 or more, typed in a cell editor or on the
 * on-screen digit pad. Enter posts the count and moves to the next row only when the count is
 * above zero. OK prints the form SORTEN and closes. The table and grid are rebuilt, with every
 * count back at 0, each time the window is shown.
 */
#include "closing/buero/kb_sorten.h"
#include "closing/buero/kb_kassbestand.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_vardaten.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table_model.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Sortenzählung");

// The count table as the grid shows it: "Sorte" read-only, "Anzahl" a whole number >= 0.
class SortenModell : public xb::TableModel {
public:
    explicit SortenModell(xb::Table& t, QObject* parent)
        : xb::TableModel(t, { QStringLiteral("SORTE"), QStringLiteral("MENGE") }, parent)
    {
        // Only the count is left editable; flags removes editing from the Sorte column.
        setEditable(true);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = xb::TableModel::flags(index);
        if (index.column() == 0)
            f &= ~Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
            return section == 0 ? QStringLiteral("Sorte") : QStringLiteral("Anzahl");
        return xb::TableModel::headerData(section, o, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The display text is built from the raw edit value: German locale without group
        // separators, Sorte with two decimals and Anzahl with none. For example, 0.5 shows as
        // "0,50" and 1200 as "1200".
        const QVariant v = xb::TableModel::data(index, role == Qt::DisplayRole ? Qt::EditRole : role);
        if (role == Qt::DisplayRole && index.isValid()) {
            static const QLocale deutsch(QLocale::German, QLocale::Germany);
            QLocale l = deutsch;
            l.setNumberOptions(QLocale::OmitGroupSeparator);
            return index.column() == 0 ? l.toString(v.toDouble(), 'f', 2) : l.toString(v.toDouble(), 'f', 0);
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return v;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Only the count column accepts edits; everything else is refused.
        if (index.column() != 1)
            return false;
        bool ok = false;
        // Text that is not a whole number ("3,5", "abc") or a negative one is refused, so the cell
        // keeps its old value. " 12 " is stored as "12".
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        if (!ok || n < 0)
            return false;
        return xb::TableModel::setData(index, QString::number(n), role);
    }
};

} // namespace

TSortenZaehlen::TSortenZaehlen(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SortenZaehlen"));
    setWindowTitle(kTitel);
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* oben = new QHBoxLayout;
    dbgSorten = new QTableView(this);
    dbgSorten->setObjectName(QStringLiteral("dbgSorten"));
    dbgSorten->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgSorten->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgSorten->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
        | QAbstractItemView::EditKeyPressed);
    dbgSorten->verticalHeader()->hide();
    dbgSorten->horizontalHeader()->setStretchLastSection(true);
    dbgSorten->setMinimumSize(300, 420);
    dbgSorten->installEventFilter(this);
    oben->addWidget(dbgSorten, 1);

    tkEingabe = new QWidget(this);
    tkEingabe->setObjectName(QStringLiteral("tkEingabe"));
    auto* raster = new QGridLayout(tkEingabe);
    const int ziffern[] = { 7, 8, 9, 4, 5, 6, 1, 2, 3 };
    for (int i = 0; i < 9; ++i) {
        auto* b = new QPushButton(QString::number(ziffern[i]), tkEingabe);
        b->setMinimumSize(60, 60);
        b->setFocusPolicy(Qt::NoFocus);
        raster->addWidget(b, i / 3, i % 3);
        const int z = ziffern[i];
        connect(b, &QPushButton::clicked, this, [this, z] { Taste(z); });
    }
    auto* b0 = new QPushButton(QStringLiteral("0"), tkEingabe);
    auto* bc = new QPushButton(QStringLiteral("C"), tkEingabe);
    auto* be = new QPushButton(QStringLiteral("Enter"), tkEingabe);
    for (QPushButton* b : { b0, bc, be }) {
        b->setMinimumSize(60, 60);
        b->setFocusPolicy(Qt::NoFocus);
    }
    raster->addWidget(b0, 3, 0);
    raster->addWidget(bc, 3, 1);
    raster->addWidget(be, 3, 2);
    connect(b0, &QPushButton::clicked, this, [this] { Taste(0); });
    connect(bc, &QPushButton::clicked, this, [this] { Taste(-1); });
    connect(be, &QPushButton::clicked, this, [this] { EnterImGrid(); });
    tkEingabe->hide();
    oben->addWidget(tkEingabe);
    lay->addLayout(oben);

    auto* unten = new QHBoxLayout;
    btWkz1 = new QPushButton(this);
    btWkz2 = new QPushButton(this);
    btWkz1->hide();
    btWkz2->hide();
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btAbbrechen->setObjectName(QStringLiteral("btAbbrechen"));
    unten->addStretch(1);
    unten->addWidget(btOk);
    unten->addWidget(btAbbrechen);
    lay->addLayout(unten);
    // Enter inside a cell's editor writes the cell, then moves on like Enter in the grid.
    connect(dbgSorten->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
        [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // SubmitModelCache marks Enter in a cell editor. The move is queued so it happens
            // after the editor has closed and written the cell.
            if (hint == QAbstractItemDelegate::SubmitModelCache)
                QMetaObject::invokeMethod(
                    this, [this] { EnterImGrid(); }, Qt::QueuedConnection);
        });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    FensterSkalieren(this);
}

TSortenZaehlen::~TSortenZaehlen() = default;

bool TSortenZaehlen::SortenFuellen(const QString& wkz)
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h)
        return false;
    // The view drops the model before it is deleted, so it never holds a freed model.
    dbgSorten->setModel(nullptr);
    delete modell_;
    modell_ = nullptr;
    // Filling goes on only when the temporary table "Sorten" was newly created; any other outcome
    // returns false with no grid and no box.
    if (till::TempTableErzeugen(*dm, *h, QStringLiteral("Sorten"), dm->TempTable)
        != till::TempErgebnis::Erzeugt)
        return false;
    xb::Table& s = dm->SortenTable;
    xb::Table& vari = core::VarTabelle(*dm, 100);
    try {
        // Filling goes ahead when the search for type 100 found a record, or when vari is not at
        // its end anyway.
        if (core::SucheVarDaten(100, QString(), 0, vari) || !vari.eof()) {
            const QString typ = core::VarSchluessel(100, QString(), 0);
            // The scope limits the loop to records of type 100.
            vari.setScope(typ, typ);
            for (vari.first(); !vari.isEmpty() && !vari.eof(); vari.next()) {
                // Only records whose KZC equals the currency (both trimmed) become denominations.
                if (vari.asString(QStringLiteral("KZC")).trimmed() != wkz.trimmed())
                    continue;
                // Each denomination becomes one appended record: its value from WERT1 and a count
                // of 0.
                xb::EditGuard sorte(s, xb::EditGuard::Mode::Append);
                s.setNumber(QStringLiteral("SORTE"), vari.asNumber(QStringLiteral("WERT1")));
                s.setNumber(QStringLiteral("MENGE"), 0);
                sorte.fertig();
            }
            vari.clearScope();
        }
        s.first();
    } catch (const xb::XBaseError& f) {
        // On failure the scope is released, so vari is left unscoped for the next user.
        if (vari.active())
            vari.clearScope();
        core::Meldung(kTitel,
            core::Uebersetze(QStringLiteral("Die Geldsorten konnten nicht gelesen werden:"))
                + QStringLiteral("\r\n") + QString::fromUtf8(f.what()));
        return false;
    }
    modell_ = new SortenModell(s, this);
    dbgSorten->setModel(modell_);
    // All rows are fetched so that rowCount covers the whole table for Summe, Taste and
    // EnterImGrid.
    while (modell_->canFetchMore({}))
        modell_->fetchMore({});
    // The cursor starts on the first Anzahl cell, ready for typing.
    if (modell_->rowCount() > 0)
        dbgSorten->setCurrentIndex(modell_->index(0, 1));
    dbgSorten->setFocus();
    return true;
}

void TSortenZaehlen::SetzAnzahl(int zeile, double n)
{
    // Out-of-range rows are ignored. The cast truncates n, and the model's setData still refuses
    // negative values.
    if (modell_ && zeile >= 0 && zeile < modell_->rowCount())
        modell_->setData(modell_->index(zeile, 1), QString::number(qlonglong(n)), Qt::EditRole);
}

void TSortenZaehlen::EnterImGrid()
{
    if (!modell_)
        return;
    // The row is posted as the cell is written (the model posts each edit).
    const int zeile = dbgSorten->currentIndex().row();
    // Nothing happens when no cell is current.
    if (zeile < 0)
        return;
    const double n = modell_->data(modell_->index(zeile, 1), Qt::EditRole).toDouble();
    // A count of 0 keeps the cursor on the row, and the last row never moves on.
    if (n > 0 && zeile + 1 < modell_->rowCount())
        dbgSorten->setCurrentIndex(modell_->index(zeile + 1, 1));
}

std::int64_t TSortenZaehlen::Summe() const
{
    std::int64_t summe = 0;
    if (!modell_)
        return 0;
    for (int i = 0; i < modell_->rowCount(); ++i) {
        const double sorte = modell_->data(modell_->index(i, 0), Qt::EditRole).toDouble();
        const double menge = modell_->data(modell_->index(i, 1), Qt::EditRole).toDouble();
        // Each denomination is rounded to cents before multiplying, so 0.05 × 37 gives 5 × 37 =
        // 185 cents and no floating-point remainder.
        summe += std::llround(sorte * 100.0) * std::llround(menge);
    }
    return summe;
}

bool TSortenZaehlen::btOkClick()
{
    till::DruckArgs a;
    a.lFF = true;
    a.cWKz = wkz1_;
    // When printing fails, the dialog stays open; only a successful print accepts it.
    if (!till::kasDienste().druck->MantelDruck(QStringLiteral("SORTEN"), a))
        return false;
    accept();
    return true;
}

void TSortenZaehlen::Taste(int ziffer)
{
    const int zeile = dbgSorten->currentIndex().row();
    if (!modell_ || zeile < 0)
        return;
    const double alt = modell_->data(modell_->index(zeile, 1), Qt::EditRole).toDouble();
    // A negative digit is "C" and sets the count to 0; otherwise the digit is appended. For
    // example, 12 then 3 gives 123.
    const double neu = ziffer < 0 ? 0 : alt * 10 + ziffer;
    // Counts stop at eight digits: 99999999 is accepted and any further digit is ignored.
    if (neu < 1e8)
        SetzAnzahl(zeile, neu);
}

void TSortenZaehlen::FormActivate()
{
    if (till::Tfokbkas* k = till::fokbkas(); k && k->lbBonVor)
        k->lbBonVor->clear();
    till::kasDienste().druck->VorschauLeeren();
    core::TdmKasse* dm = core::dmKasse();
    QString wkz2;
    // Without KVARDAT, wkz1_ stays empty and the keypad keeps whatever visibility it had.
    wkz1_.clear();
    if (dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()) {
        core::Kvardat kv(dm->tabVardat);
        wkz1_ = kv.WKZ1().trimmed();
        wkz2 = kv.WKZ2().trimmed();
        tkEingabe->setVisible(kv.NUMEINGABE());
    }
    btWkz1->setText(wkz1_);
    btWkz2->setText(wkz2);
    // The grid is refilled on every showing, so each visit starts counting from 0.
    SortenFuellen(wkz1_);
}

void TSortenZaehlen::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    FormActivate();
}

bool TSortenZaehlen::eventFilter(QObject* o, QEvent* e)
{
    if (o == dbgSorten && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        // The key is consumed here after the move, so Enter on the grid does not go on to the
        // dialog.
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            EnterImGrid();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void SortenZaehlenZeigen()
{
    // A new window is built for each call and destroyed when the modal run returns.
    TSortenZaehlen w(QApplication::activeWindow());
    vdsys::messages().runDialog(w, kTitel);
}

} // namespace closing
