/*
 * Two modal dialogs let the cashier pick an invoice or a delivery note to pay at the till, either
 * by typing its number or through a lookup window, and pass what was found to the till screen.
 * Each dialog opens the tables it reads when it is shown, and in done() hands them back to
 * OeffneTabellen with false. Every key press of the dialog and its children passes through its
 * event filter. There, Enter in the number field runs the lookup before the shared key routine
 * moves the focus. RechBez and LiefBez each keep a single instance, which is rebuilt when the main
 * window changes.
 */
#include "till/bildschirm/kb_rechbez.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_tasten.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "till/bildschirm/kb_kas.h"
#include "till/regeln/kas_rechbez.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {
namespace {

const QString kRechTitel = QStringLiteral("Rechnung bezahlen");
const QString kLiefTitel = QStringLiteral("Lieferschein bezahlen");
const QString kUnvollstaendig = QStringLiteral("Die Daten sind nicht vollständig. Vorgang abgebrochen");

// Both the main Return key and the keypad Enter key count.
bool IstEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Read-only fields also take no focus, so the focus moves made by Enter and the arrow keys skip
// them.
QLineEdit* Feld(const char* name, QWidget* parent, bool nurLesen)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(nurLesen);
    if (nurLesen)
        e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QPushButton* Knopf(const char* name, const QString& text, QWidget* parent)
{
    auto* k = new QPushButton(text, parent);
    k->setObjectName(QString::fromLatin1(name));
    // Without auto-default, Enter does not press a dialog default button on its own; DialogTaste
    // clicks only the button that has the focus.
    k->setAutoDefault(false);
    return k;
}

// The dialog is centred over the main window's geometry; with no main window it stays where Qt
// placed it.
void Zentrieren(QWidget* w)
{
    if (QWidget* h = core::fokbhau())
        w->move(h->geometry().center() - w->rect().center());
}

// The number the cashier typed (a whole number of up to 10 digits), or 0.
double Nummer(const QLineEdit* e)
{
    bool ok = false;
    const qlonglong n = e->text().trimmed().toLongLong(&ok);
    // Worked examples: "4711" gives 4711, while "0", "-5", "12a" and "12345678901" (11 digits) all
    // give 0, which every caller treats as no number.
    return ok && n > 0 && n <= 9999999999LL ? double(n) : 0;
}

// A modal dialog's key handling: Enter on a button presses it, every other key goes to the
// shared dialog key routine (Enter and the arrows move the focus, Escape closes).
bool DialogTaste(QDialog* d, QObject* watched, QKeyEvent* ke)
{
    // Enter on a focused button clicks it and ends there; Enter anywhere else falls through to the
    // shared routine.
    if (IstEnter(ke->key()))
        if (auto* k = qobject_cast<QPushButton*>(watched)) {
            k->click();
            return true;
        }
    int key = ke->key();
    QWidget* aktiv = qobject_cast<QWidget*>(watched);
    // When the watched object is not a widget, the dialog itself is passed as the active widget.
    return core::TastenSteuer(d, aktiv ? aktiv : d, key, ke->modifiers(), true, false);
}

// A table that is already active counts as open and is not opened again.
bool Oeffnen(xb::Table& t)
{
    if (t.active())
        return true;
    return core::OeffneTabellen({ &t }, true);
}

} // namespace

// ---------------------------------------------------------------- invoice

TRechBez::TRechBez(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RechBez"));
    setWindowTitle(QStringLiteral("Rechungen bezahlen"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edRnr = Feld("edRnr", this, false);
    edKunde = Feld("edKunde", this, true);
    edBetrag = Feld("edBetrag", this, true);
    edBetrag->setAlignment(Qt::AlignRight);
    edRab = Feld("edRab", this, true);
    form->addRow(new QLabel(QStringLiteral("Rechnungsnummer: "), this), edRnr);
    form->addRow(new QLabel(QStringLiteral("Kundennummer:"), this), edKunde);
    form->addRow(new QLabel(QStringLiteral("Rechnungsbetrag:"), this), edBetrag);
    form->addRow(new QLabel(QStringLiteral("Gewährter Rab.-%:"), this), edRab);
    lay->addLayout(form);
    auto* knoepfe = new QHBoxLayout;
    btRechWaehl = Knopf("btRechWaehl", QStringLiteral("Rechnung wählen"), this);
    btOk = Knopf("btOk", QStringLiteral("OK"), this);
    knoepfe->addWidget(btRechWaehl);
    knoepfe->addStretch(1);
    knoepfe->addWidget(btOk);
    lay->addLayout(knoepfe);
    connect(btRechWaehl, &QPushButton::clicked, this, [this] { btRechWaehlClick(); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    // The filter sits on the dialog and on each child, so keys reach eventFilter before the
    // widgets handle them.
    for (QWidget* w :
        std::initializer_list<QWidget*> { this, edRnr, edKunde, edBetrag, edRab, btRechWaehl, btOk })
        w->installEventFilter(this);
    // The width is fixed at 420; the height follows the layout.
    resize(420, sizeHint().height());
}

bool TRechBez::OffenePosten() const
{
    core::Tfokbhau* h = core::fokbhau();
    // Parameter 7 set to "OP" switches the dialog to the open-items table; any other value uses
    // the archive table.
    return h && h->Parameter().at(7) == QLatin1String("OP");
}

void TRechBez::Leeren()
{
    for (QLineEdit* e : { edRnr, edKunde, edBetrag, edRab })
        e->clear();
    // Clearing also ends hand entry, so customer and amount become read-only again.
    HandEingabe(false);
}

void TRechBez::HandEingabe(bool an)
{
    // manuell_ is passed to RechBezUebernehmen in btOkClick, telling the till that customer and
    // amount were typed by hand.
    manuell_ = an;
    for (QLineEdit* e : { edKunde, edBetrag }) {
        e->setReadOnly(!an);
        e->setFocusPolicy(an ? Qt::StrongFocus : Qt::NoFocus);
    }
}

void TRechBez::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    Zentrieren(this);
    core::TdmKasse* dm = core::dmKasse();
    // Only the table of the current mode is opened; if it cannot be opened, the dialog is rejected
    // at once. Without a data module the dialog goes on.
    if (dm && !Oeffnen(OffenePosten() ? dm->RBTable : dm->Abl1Table)) {
        reject();
        return;
    }
    if (core::Tfokbhau* h = core::fokbhau())
        h->lMenuActive = true;
    Leeren();
    edRnr->setFocus(Qt::OtherFocusReason);
}

void TRechBez::done(int r)
{
    // Both invoice tables are handed back, whichever one was opened.
    if (core::TdmKasse* dm = core::dmKasse())
        core::OeffneTabellen({ &dm->Abl1Table, &dm->RBTable }, false);
    QDialog::done(r);
}

void TRechBez::btRechWaehlClick()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm)
        return;
    // Choosing from the lookup window always ends hand entry.
    HandEingabe(false);
    const bool op = OffenePosten();
    core::TUebersicht* fenster = op ? static_cast<core::TUebersicht*>(core::RBUeber())
                                    : static_cast<core::TUebersicht*>(core::AblUeb());
    // A cancelled lookup, an empty table or a position past the end leaves the fields as they
    // were.
    if (!core::UebersichtZeigen(fenster) || fenster->Tabelle().isEmpty() || fenster->Tabelle().eof())
        return;
    const RechnungZahlDaten r = RechnungAusSatz(fenster->Tabelle(), op);
    // The 'f', 0 format prints no decimals, e.g. 4711.0 becomes "4711".
    edRnr->setText(QString::number(r.rnr, 'f', 0));
    edKunde->setText(r.sortnr);
    edBetrag->setText(BetragText(r.betrag));
    btOk->setFocus(Qt::OtherFocusReason);
}

void TRechBez::edRnrEnter()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm)
        return;
    const bool op = OffenePosten();
    const double nr = Nummer(edRnr);
    std::optional<RechnungZahlDaten> r;
    try {
        // A number that Nummer rejects skips the search, so r stays empty.
        if (nr > 0)
            r = RechnungSuchen(op ? dm->RBTable : dm->Abl1Table, op, nr);
    } catch (const xb::XBaseError& e) {
        core::Meldung(kRechTitel, QStringLiteral("Fehler beim Lesen der Tabelle ") + e.table());
        return;
    }
    if (r) {
        HandEingabe(false);
        edKunde->setText(r->sortnr);
        edBetrag->setText(BetragText(r->betrag));
        return;
    }
    // Hand entry is offered only in open-items mode, in variant 64, and with a non-empty number
    // field; otherwise a number that was not found leaves the fields unchanged.
    if (!op || !core::IstVersion(64) || edRnr->text().trimmed().isEmpty())
        return;
    edKunde->clear();
    edBetrag->clear();
    if (core::FrageJaNein(
            kRechTitel, core::Uebersetze(QStringLiteral("Rechnung nicht gefunden. Daten per Hand erfassen?")))
        == core::IDYES) {
        HandEingabe(true);
        edKunde->setFocus(Qt::OtherFocusReason);
    } else {
        edRnr->clear();
        edRnr->setFocus(Qt::OtherFocusReason);
    }
}

void TRechBez::btOkClick()
{
    double betrag = 0;
    const double nr = Nummer(edRnr);
    // The customer number is compared upper-cased.
    const QString kunde = edKunde->text().trimmed().toUpper();
    // Any missing part clears the number and returns the focus to it; the dialog stays open.
    if (nr <= 0 || kunde.isEmpty() || !BetragLesen(edBetrag->text(), betrag)) {
        core::Meldung(kRechTitel, core::Uebersetze(kUnvollstaendig));
        edRnr->clear();
        edRnr->setFocus(Qt::OtherFocusReason);
        return;
    }
    Tfokbkas* k = fokbkas();
    if (!k)
        return;
    // When the till refuses the customer, the dialog stays open with its fields for another try.
    if (!k->RechBezUebernehmen(nr, kunde, betrag, manuell_)) {
        core::Meldung(kRechTitel,
            core::Uebersetze(QStringLiteral("Der Kunde konnte nicht gefunden werden. Der Vorgang wird "
                                            "abgebrochen. Versuchen Sie es erneut!")));
        return;
    }
    accept();
}

bool TRechBez::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // After the lookup, the key is consumed if the dialog has closed or the focus has moved,
        // for example to edKunde for hand entry. While edRnr keeps the focus, Enter also goes on
        // to DialogTaste.
        if (IstEnter(ke->key()) && watched == edRnr) {
            edRnrEnter();
            if (!isVisible() || !edRnr->hasFocus())
                return true;
        }
        if (DialogTaste(this, watched, ke))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- delivery note

TLiefBez::TLiefBez(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LiefBez"));
    setWindowTitle(QStringLiteral("Lieferschein bezahlen"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edRnr = Feld("edRnr", this, false);
    edKunde = Feld("edKunde", this, true);
    edBetrag = Feld("edBetrag", this, true);
    edBetrag->setAlignment(Qt::AlignRight);
    form->addRow(new QLabel(QStringLiteral("Lieferscheinnummer: "), this), edRnr);
    form->addRow(new QLabel(QStringLiteral("Kundennummer:"), this), edKunde);
    form->addRow(new QLabel(QStringLiteral("Lieferscheinbetrag:"), this), edBetrag);
    lay->addLayout(form);
    auto* knoepfe = new QHBoxLayout;
    btRechWaehl = Knopf("btRechWaehl", QStringLiteral("Lieferschein wählen"), this);
    btOk = Knopf("btOk", QStringLiteral("OK"), this);
    knoepfe->addWidget(btRechWaehl);
    knoepfe->addStretch(1);
    knoepfe->addWidget(btOk);
    lay->addLayout(knoepfe);
    connect(btRechWaehl, &QPushButton::clicked, this, [this] { btRechWaehlClick(); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    for (QWidget* w : std::initializer_list<QWidget*> { this, edRnr, edKunde, edBetrag, btRechWaehl, btOk })
        w->installEventFilter(this);
    resize(420, sizeHint().height());
}

void TLiefBez::Leeren()
{
    for (QLineEdit* e : { edRnr, edKunde, edBetrag })
        e->clear();
}

void TLiefBez::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    Zentrieren(this);
    core::TdmKasse* dm = core::dmKasse();
    if (dm && !Oeffnen(dm->LS1Table)) {
        reject();
        return;
    }
    // If the first table opened but the second did not, the dialog is rejected all the same, and
    // done() hands back both.
    if (dm && !Oeffnen(dm->LS2Table)) {
        reject();
        return;
    }
    if (core::Tfokbhau* h = core::fokbhau())
        h->lMenuActive = true;
    Leeren();
    edRnr->setFocus(Qt::OtherFocusReason);
}

void TLiefBez::done(int r)
{
    if (core::TdmKasse* dm = core::dmKasse())
        core::OeffneTabellen({ &dm->LS1Table, &dm->LS2Table }, false);
    QDialog::done(r);
}

// Returns false for a missing data module, a non-positive number, a read error (after its message)
// or a note that was not found; the fields change only on success.
bool TLiefBez::Fuellen(double nr)
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || nr <= 0)
        return false;
    std::optional<LieferscheinDaten> l;
    try {
        l = LieferscheinSuchen(dm->LS1Table, dm->LS2Table, nr);
    } catch (const xb::XBaseError& e) {
        core::Meldung(kLiefTitel, QStringLiteral("Fehler beim Lesen der Tabelle ") + e.table());
        return false;
    }
    if (!l)
        return false;
    edRnr->setText(QString::number(l->rnr, 'f', 0));
    edKunde->setText(l->sortnr);
    edBetrag->setText(BetragText(l->betrag));
    return true;
}

void TLiefBez::btRechWaehlClick()
{
    core::TLifUeb* fenster = core::LifUeb();
    if (!core::UebersichtZeigen(fenster) || fenster->Tabelle().isEmpty() || fenster->Tabelle().eof())
        return;
    // The lookup's name order shows every delivery note: one paid meanwhile is refused here.
    const double nr = fenster->Tabelle().asNumber(QStringLiteral("RNR"));
    if (!Fuellen(nr)) {
        core::Meldung(kLiefTitel,
            core::Uebersetze(
                QStringLiteral("Falsche Lieferscheinnummer, nicht gedruckt oder schon bezahlt!")));
        Leeren();
        edRnr->setFocus(Qt::OtherFocusReason);
        return;
    }
    btOk->setFocus(Qt::OtherFocusReason);
}

void TLiefBez::edRnrEnter()
{
    if (Fuellen(Nummer(edRnr)))
        return;
    core::Meldung(kLiefTitel,
        core::Uebersetze(QStringLiteral("Falsche Lieferscheinnummer, nicht gedruckt oder schon bezahlt!")));
    Leeren();
    edRnr->setFocus(Qt::OtherFocusReason);
}

void TLiefBez::btOkClick()
{
    core::TdmKasse* dm = core::dmKasse();
    double betrag = 0;
    const double nr = Nummer(edRnr);
    // Unlike the invoice dialog, incomplete data here rejects the whole dialog.
    if (!dm || nr <= 0 || edKunde->text().trimmed().isEmpty() || !BetragLesen(edBetrag->text(), betrag)) {
        core::Meldung(kLiefTitel, core::Uebersetze(kUnvollstaendig));
        reject();
        return;
    }
    std::optional<LieferscheinDaten> l;
    try {
        // The note is looked up again at OK, so the till receives what the tables hold now, not
        // what the fields showed.
        l = LieferscheinSuchen(dm->LS1Table, dm->LS2Table, nr);
    } catch (const xb::XBaseError& e) {
        core::Meldung(kLiefTitel, QStringLiteral("Fehler beim Lesen der Tabelle ") + e.table());
        return;
    }
    if (!l) {
        core::Meldung(kLiefTitel,
            core::Uebersetze(
                QStringLiteral("Falsche Lieferscheinnummer, nicht gedruckt oder schon bezahlt!")));
        Leeren();
        edRnr->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Tfokbkas* k = fokbkas())
        k->LiefBezUebernehmen(*l);
    accept();
}

bool TLiefBez::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (IstEnter(ke->key()) && watched == edRnr) {
            edRnrEnter();
            // Every failed lookup ends in Leeren, so an empty customer field marks the number as
            // not found.
            if (edKunde->text().isEmpty())
                return true; // not found: the key is swallowed
        }
        if (DialogTaste(this, watched, ke))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the instances

namespace {

// Keeps one dialog per main window. A dialog built for another main window is deleted, and a new
// one is created with the current main window as parent. The QPointer also turns null if Qt
// deletes the dialog along with its parent, which leads to a rebuild. Returns nullptr without a
// main window or a data module.
template <class T> T* Dialog(QPointer<T>& d, core::Tfokbhau*& fuer)
{
    core::Tfokbhau* h = core::fokbhau();
    if (!h || !core::dmKasse())
        return nullptr;
    if (d && fuer != h)
        delete d.data();
    if (!d) {
        d = new T(h);
        fuer = h;
    }
    return d.data();
}

} // namespace

TRechBez* RechBez()
{
    // Function-local statics give each dialog type its own instance and its own record of the main
    // window it was built for.
    static QPointer<TRechBez> d;
    static core::Tfokbhau* fuer = nullptr;
    return Dialog(d, fuer);
}

TLiefBez* LiefBez()
{
    static QPointer<TLiefBez> d;
    static core::Tfokbhau* fuer = nullptr;
    return Dialog(d, fuer);
}

} // namespace till
