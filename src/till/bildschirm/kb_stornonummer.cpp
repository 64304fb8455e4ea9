/*
 * Builds the list of today's receipt numbers that may be cancelled from the journal, and runs the
 * dialog where the cashier picks one or types one. ListeFuellen clears the combo box and shows the
 * progress bar. It then lets StornierbareBelege walk the table, with a callback that moves the
 * bar, fills the box with the result and hides the bar again. btStornoClick passes the trimmed
 * text to the callback given at construction and only then accepts, so the callback runs while the
 * dialog is still open. Keys in the dialog move the focus rather than pressing the button.
 */
#include "till/bildschirm/kb_stornonummer.h"

#include "core/lib2.h"
#include "xbase/cursor_guard.h"
#include "xbase/table.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>

namespace till {

bool IstBelegArt(const QString& art)
{
    // The kind is compared after trimming, so ART values padded with blanks still match; any kind
    // not in the list gives false.
    static const QStringList arten { QStringLiteral("Bon"), QStringLiteral("Rechnung"),
        QStringLiteral("Rechbez"), QStringLiteral("Liefersch"), QStringLiteral("Liefbez"),
        QStringLiteral("LKRechnung") };
    return arten.contains(art.trimmed());
}

QStringList StornierbareBelege(
    xb::Table& pos, const QDate& heute, const std::function<void(int, int)>& fortschritt)
{
    QStringList out;
    const xb::CursorGuard zurueck(pos);
    pos.refresh();
    // An empty tag reads the rows in record order, so last() is the newest row written and prior()
    // steps back through older rows.
    pos.setTag(QString());
    // A receipt spans several rows. Only the first one met walking backwards, which is its newest
    // row, decides whether the receipt is offered; later rows of a number already seen are
    // skipped.
    QSet<qint64> gesehen;
    // The row count for the progress callback. zeile counts every row visited, skipped ones
    // included, so with 500 rows the callback gets 1/500 up to 500/500.
    const int von = int(pos.recordCount());
    int zeile = 0;
    // isEmpty stops the walk at once on an empty journal.
    for (pos.last(); !pos.isEmpty() && !pos.bof(); pos.prior()) {
        if (fortschritt)
            fortschritt(++zeile, von);
        const qint64 nr = qint64(pos.asNumber(QStringLiteral("BELEGNR")));
        // Rows without a positive number are skipped without being recorded as seen.
        if (nr <= 0 || gesehen.contains(nr))
            continue;
        gesehen.insert(nr);
        // The number is recorded before this test. A receipt whose newest row has a SBELEGNR or
        // another date is therefore never offered, even if an older row of it would qualify.
        if (pos.asNumber(QStringLiteral("SBELEGNR")) == 0 && pos.asDate(QStringLiteral("DAT")) == heute
            && IstBelegArt(pos.asString(QStringLiteral("ART"))))
            out << QString::number(nr);
        if (pos.recNo() == 1)
            break;
    }
    // Numbers come out in the order found: receipts 17, 18 and 19 written in that order give "19",
    // "18", "17".
    return out;
}

TStornoNummerEingabe::TStornoNummerEingabe(std::function<void(const QString&)> stornieren, QWidget* parent)
    : QDialog(parent)
    , stornieren_(std::move(stornieren))
{
    setObjectName(QStringLiteral("TStornoNummerEingabe"));
    setWindowTitle(core::Uebersetze(
        QStringLiteral("Wählen Sie bitte die Belegnummer des zu stornierenden Belegs aus.")));
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(core::Uebersetze(QStringLiteral("Belegnr.:")), this), 0, 0);
    edBeleg = new QComboBox(this);
    edBeleg->setObjectName(QStringLiteral("edBeleg"));
    // Editable so that a number not in the list can be typed; NoInsert keeps a typed number out of
    // the list.
    edBeleg->setEditable(true);
    edBeleg->setInsertPolicy(QComboBox::NoInsert);
    edBeleg->setMinimumWidth(220);
    l->addWidget(edBeleg, 0, 1);
    btStorno = new QPushButton(core::Uebersetze(QStringLiteral("Bon-Storno durchführen")), this);
    btStorno->setObjectName(QStringLiteral("btStorno"));
    // Not auto-default, so Enter does not start the storno; keyPressEvent turns Enter into a focus
    // move instead.
    btStorno->setAutoDefault(false);
    l->addWidget(btStorno, 1, 0, 1, 2);
    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->hide();
    l->addWidget(PBar, 2, 0, 1, 2);
    connect(btStorno, &QPushButton::clicked, this, [this] { btStornoClick(); });
    setMinimumWidth(520);
}

void TStornoNummerEingabe::ListeFuellen(xb::Table& pos, const QDate& heute)
{
    edBeleg->clear();
    PBar->show();
    // The maximum is at least 1, so an empty journal still gives a valid range, and the value is
    // clamped to that maximum.
    const QStringList belege = StornierbareBelege(pos, heute, [this](int zeile, int von) {
        PBar->setMaximum(std::max(1, von));
        PBar->setValue(std::min(zeile, std::max(1, von)));
    });
    edBeleg->addItems(belege);
    PBar->hide();
}

void TStornoNummerEingabe::btStornoClick()
{
    // The edit text, typed or picked, is trimmed; an empty text is passed on as it is.
    const QString nummer = edBeleg->currentText().trimmed();
    if (stornieren_)
        stornieren_(nummer);
    // The dialog is accepted after the callback returns, whatever the callback did.
    accept();
}

void TStornoNummerEingabe::keyPressEvent(QKeyEvent* e)
{
    // Enter and the arrow keys move the focus; Escape closes.
    switch (e->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
