/*
 * Implements the two cash dialogs of the office menu: a payout (TBarAusgabe) and a cash correction
 * (TEAUBarGeld) that offers a withdrawal, a deposit, or a transfer into the cheque or card stock.
 * Both read an amount from a line edit, with an on-screen keypad when the settings enable numeric
 * entry, and show the current cash balance. Each prints its voucher, posts it through the booking
 * engine and prints the TSE footer only after a receipt number came back; it then opens the drawer
 * and closes. A transfer is a withdrawal followed by a deposit slip appended to tabBelege and
 * booked by the slip run. The main window's lUmbBuch and cKorrZArt are changed only for the length
 * of the transfer. BarAusgabeZeigen and BarKorrekturZeigen check the user's right before they show
 * a dialog.
 */
#include "closing/buero/kb_barbuero.h"

#include "closing/buero/kb_buero.h"
#include "closing/buero/kb_eingabehilfen.h"
#include "closing/buero/kb_kassbestand.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "fiscal/tse_transaktion.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_regeln.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>

namespace closing {

namespace {

// The text is translated where it is shown, not here.
const QString kFalscherBetrag = QStringLiteral("Sie müssen einen gültigen Betrag eingeben!");

core::TdmKasse* Dm()
{
    return core::dmKasse();
}

// The settings record is used only when tabVardat is open and holds a record; otherwise callers
// fall back to no currency text and no keypad.
bool KvardatDa()
{
    core::TdmKasse* dm = Dm();
    return dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty();
}

QString Wkz1()
{
    return KvardatDa() ? core::Kvardat(Dm()->tabVardat).WKZ1().trimmed() : QString();
}

bool NumEingabe()
{
    return KvardatDa() && core::Kvardat(Dm()->tabVardat).NUMEINGABE();
}

// The amount typed, or nothing after the message when it is not a valid amount.
std::optional<double> GueltigerBetrag(const QLineEdit* feld)
{
    // Only a result of kind Gueltig yields a value; every other kind of input shows the message
    // and returns nothing, so the caller stops without posting.
    const till::Zahlbetrag z = till::LiesZahlbetrag(feld->text());
    if (z.art != till::BetragsEingabe::Gueltig) {
        core::Meldung(QStringLiteral("Korrektur"), core::Uebersetze(kFalscherBetrag));
        return std::nullopt;
    }
    return z.wert;
}

// The current cash balance by the cash balance rule into the field (empty when the day's
// tables are not open or the rule failed; the cashier then sees no balance, nothing else).
void BestandZeigen(QLineEdit* feld)
{
    feld->clear();
    core::TdmKasse* dm = Dm();
    // The cash balance rule needs both tabBestand and tabGeld; when either is closed the field
    // stays cleared.
    if (!dm || !dm->tabBestand.active() || !dm->tabGeld.active())
        return;
    try {
        const till::KassenBestand b = till::KassenbestandErmittlung(*dm);
        // Only the cash part sbBar of the balance is shown, with the currency text of the
        // settings.
        feld->setText(TKassBestand::Anzeige(b.sbBar, Wkz1()));
    } catch (const std::exception& f) {
        core::Meldung(QStringLiteral("Kassenbestand"),
            core::Uebersetze(QStringLiteral("Der Kassenbestand konnte nicht ermittelt werden:"))
                + QStringLiteral("\r\n") + QString::fromUtf8(f.what()));
    }
}

void VorschauLeeren()
{
    BueroVorschauLeeren();
}

void Drucken(const QString& code, till::DruckArgs a, bool lFF = false)
{
    // In this file lFF is set only for the FUSSTSE footer, the last print of each operation.
    a.lFF = lFF;
    // A failed print is only reported; the caller goes on and posts regardless.
    if (!till::kasDienste().druck->MantelDruck(code, a))
        core::Meldung(QStringLiteral("Drucken"),
            core::Uebersetze(QStringLiteral("Der Druck \"%1\" ist fehlgeschlagen.")).arg(code));
}

// Posts through the engine; the receipt number, 0 when nothing was posted (the engine told
// why) or the engine failed (its message is shown here; an interrupted posting is finished
// when the till next opens).
double Buchen(const QString& code, const till::BuchungsEingaben& e)
{
    try {
        // The engine is called with an empty second argument for every operation in this file.
        return till::kasDienste().buchung->KassBuchen(code, QString(), e);
    } catch (const std::exception& f) {
        core::Meldung(QStringLiteral("Korrektur"), QString::fromUtf8(f.what()));
        // An engine exception is folded into the same 0 as "nothing posted", so every caller needs
        // only one check.
        return 0;
    }
}

QLineEdit* BestandFeld(QWidget* eltern)
{
    auto* e = new QLineEdit(eltern);
    e->setObjectName(QStringLiteral("edBestand"));
    // The balance is display only and takes no focus, so typing and the keypad always reach the
    // amount field.
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(160);
    return e;
}

QLineEdit* BetragFeld(QWidget* eltern)
{
    auto* e = new QLineEdit(eltern);
    e->setObjectName(QStringLiteral("edAusBetrag"));
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(160);
    return e;
}

void Tastensteuerung(QDialog* d)
{
    BueroTastensteuerung(d);
}

} // namespace

// ---------------------------------------------------------------- payout

TBarAusgabe::TBarAusgabe(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BarAusgabe"));
    setWindowTitle(QStringLiteral("Barausgabe"));
    setModal(true);
    auto* lay = new QHBoxLayout(this);
    auto* links = new QVBoxLayout;
    auto* form = new QFormLayout;
    edBestand = BestandFeld(this);
    edAusBetrag = BetragFeld(this);
    edGrund = new QComboBox(this);
    edGrund->setObjectName(QStringLiteral("edGrund"));
    edGrund->setEditable(true);
    edGrund->setInsertPolicy(QComboBox::NoInsert);
    edGrund->setMinimumWidth(260);
    // The reason goes whole into the payout's TSE metadata, whose values the service limits.
    edGrund->lineEdit()->setMaxLength(fiscal::kMetaWertMax);
    form->addRow(QStringLiteral("Bestand:"), edBestand);
    form->addRow(QStringLiteral("Ausgabe:"), edAusBetrag);
    form->addRow(QStringLiteral("Grund:"), edGrund);
    links->addLayout(form);
    btBarausgabe = new QPushButton(QStringLiteral("Barausgabe durchführen"), this);
    btBarausgabe->setObjectName(QStringLiteral("btBarausgabe"));
    btBarausgabe->setMinimumHeight(48);
    btBarausgabe->setAutoDefault(false);
    links->addStretch(1);
    links->addWidget(btBarausgabe);
    lay->addLayout(links, 1);
    // The keypad types into edAusBetrag; showEvent decides on each showing whether it is visible.
    tkEingabe = Tastenfeld(this, edAusBetrag);
    lay->addWidget(tkEingabe);
    connect(btBarausgabe, &QPushButton::clicked, this, [this] { btBarausgabeClick(); });
    Tastensteuerung(this);
    adjustSize();
    FensterSkalieren(this);
}

void TBarAusgabe::GruendeFuellen()
{
    edGrund->clear();
    core::TdmKasse* dm = Dm();
    if (!dm)
        return;
    xb::Table& fk = dm->FKontTable;
    // selbst records whether this method opened FKONTEN itself; only then is OeffneTabellen called
    // again with false at the end, and an already open table is left as the caller had it.
    bool selbst = false;
    if (!fk.active()) {
        // Without payout accounts the reason is typed freely: no error.
        if (!QFile::exists(fk.filePath()))
            return;
        if (!core::OeffneTabellen({ &fk }, true))
            return;
        selbst = true;
    }
    // FKONTEN also holds the accounts of the money kinds and of the discount for the accounting
    // transfer: those are no reasons of a payout ("EC" and "Rabatt" as the transfer looks them
    // up, and the till's own tender texts).
    QStringList keinGrund { QStringLiteral("BAR"), QStringLiteral("KARTE"), QStringLiteral("SCHECK"),
        QStringLiteral("RECHNUNG"), QStringLiteral("KASSENDIFFERENZ"), QStringLiteral("EC"),
        QStringLiteral("RABATT") };
    if (dm->tabVardat.active() && !dm->tabVardat.isEmpty()) {
        const core::Kvardat kv(dm->tabVardat);
        // The tender texts are added trimmed and upper-cased, because each account text is
        // compared in upper case below: a BARTEXT of "Bar " excludes "bar".
        for (const QString& t :
            { kv.BARTEXT(), kv.SCHECKTEXT(), kv.KARTETEXT(), kv.GUTTEXT(), kv.ZARABTEXT() })
            if (!t.trimmed().isEmpty())
                keinGrund << t.trimmed().toUpper();
    }
    QStringList gruende;
    try {
        const xb::CursorGuard zurueck(fk);
        // An empty tag walks the table in record order, so reasons appear in file order.
        fk.setTag(QString());
        for (fk.first(); !fk.isEmpty() && !fk.eof(); fk.next()) {
            const QString t = fk.asString(QStringLiteral("OTEXT")).trimmed();
            // The exclusion test ignores case, but the duplicate test does not: "Porto" and
            // "PORTO" both appear.
            if (!t.isEmpty() && !keinGrund.contains(t.toUpper()) && !gruende.contains(t))
                gruende << t;
        }
    } catch (const std::exception& f) {
        // A read error is shown, and the reasons collected up to that point are still offered.
        core::Meldung(QStringLiteral("Barausgabe"), QString::fromUtf8(f.what()));
    }
    if (selbst)
        core::OeffneTabellen({ &fk }, false);
    edGrund->addItems(gruende);
    // Nothing is preselected, so the reason field starts empty on every showing.
    edGrund->setCurrentIndex(-1);
    edGrund->clearEditText();
}

// Runs on every showing: it empties the amount and the reason, reads the balance afresh and puts
// the cursor in the amount field.
void TBarAusgabe::FormActivate()
{
    VorschauLeeren();
    edAusBetrag->clear();
    edGrund->setCurrentIndex(-1);
    edGrund->clearEditText();
    BestandZeigen(edBestand);
    edAusBetrag->setFocus();
}

void TBarAusgabe::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    tkEingabe->setVisible(NumEingabe());
    // The reasons are rebuilt on each showing, so a change to FKONTEN is visible the next time the
    // dialog opens.
    GruendeFuellen();
    FormActivate();
}

bool TBarAusgabe::btBarausgabeClick()
{
    // An invalid amount keeps the dialog open after the message, and nothing is printed or posted.
    const std::optional<double> betrag = GueltigerBetrag(edAusBetrag);
    if (!betrag)
        return false;
    till::BuchungsEingaben e;
    e.ausBetrag = *betrag;
    // The reason may be empty or free text that is not in the list.
    e.grund = edGrund->currentText().trimmed();
    till::DruckArgs a;
    a.cWKz = Wkz1();
    a.kasse = e;
    VorschauLeeren();
    // The voucher is printed before the posting; the TSE footer follows only once a receipt number
    // has come back.
    Drucken(QStringLiteral("BARAUSGABE"), a);
    // With no receipt number the dialog stays open, and the drawer does not open.
    if (Buchen(QStringLiteral("BARAUSGABE"), e) == 0)
        return false;
    Drucken(QStringLiteral("FUSSTSE"), a, true);
    till::kasDienste().lade->OpenLade(true, false);
    accept();
    return true;
}

// ---------------------------------------------------------------- cash correction

TEAUBarGeld::TEAUBarGeld(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EAUBarGeld"));
    setWindowTitle(QStringLiteral("Kassenkorrektur"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* oben = new QHBoxLayout;
    rgVorgang = new QGroupBox(QStringLiteral("Vorgang"), this);
    rgVorgang->setObjectName(QStringLiteral("rgVorgang"));
    auto* v = new QVBoxLayout(rgVorgang);
    vorgaenge_ = new QButtonGroup(this);
    // The button ids are the positions 0, 1 and 2 in this order; btBarKorrClick passes the checked
    // id on as e.vorgang and compares it with Umbuchung.
    const char* namen[] = { "Entnahme", "Einlage", "Umbuchung" };
    for (int i = 0; i < 3; ++i) {
        rbVorgang[i] = new QRadioButton(QString::fromLatin1(namen[i]), rgVorgang);
        rbVorgang[i]->setObjectName(QStringLiteral("rb") + QString::fromLatin1(namen[i]));
        rbVorgang[i]->setMinimumHeight(36);
        vorgaenge_->addButton(rbVorgang[i], i);
        // A radio button reacts only on its circle and caption: no dead stretch beside them.
        v->addWidget(rbVorgang[i], 0, Qt::AlignLeft);
    }
    oben->addWidget(rgVorgang);
    rgUmbZArt = new QGroupBox(QStringLiteral("Umbuchen in..."), this);
    rgUmbZArt->setObjectName(QStringLiteral("rgUmbZArt"));
    auto* z = new QVBoxLayout(rgUmbZArt);
    ziele_ = new QButtonGroup(this);
    // Target id 0 is the cheque stock and id 1 the card stock; Umbuchen marks id 0 as "Scheck" and
    // any other id as "Karte".
    for (int i = 0; i < 2; ++i) {
        rbUmbZArt[i] = new QRadioButton(rgUmbZArt);
        rbUmbZArt[i]->setObjectName(QStringLiteral("rbZiel%1").arg(i));
        rbUmbZArt[i]->setMinimumHeight(36);
        ziele_->addButton(rbUmbZArt[i], i);
        z->addWidget(rbUmbZArt[i], 0, Qt::AlignLeft);
    }
    // The targets are hidden until "Umbuchung" is chosen; the amount panel below is hidden until
    // an operation, and for a transfer a target too, has been chosen.
    rgUmbZArt->hide();
    oben->addWidget(rgUmbZArt);
    lay->addLayout(oben);

    pnBetrag = new QWidget(this);
    pnBetrag->setObjectName(QStringLiteral("pnBetrag"));
    auto* b = new QHBoxLayout(pnBetrag);
    b->setContentsMargins(0, 0, 0, 0);
    auto* links = new QVBoxLayout;
    auto* form = new QFormLayout;
    edBestand = BestandFeld(pnBetrag);
    edAusBetrag = BetragFeld(pnBetrag);
    form->addRow(QStringLiteral("Bestand:"), edBestand);
    form->addRow(QStringLiteral("Betrag:"), edAusBetrag);
    links->addLayout(form);
    links->addStretch(1);
    btBarKorr = new QPushButton(QStringLiteral("Bargeld jetzt korrigieren"), pnBetrag);
    btBarKorr->setObjectName(QStringLiteral("btBarKorr"));
    btBarKorr->setMinimumHeight(48);
    btBarKorr->setAutoDefault(false);
    links->addWidget(btBarKorr);
    b->addLayout(links, 1);
    tkEingabe = Tastenfeld(pnBetrag, edAusBetrag);
    b->addWidget(tkEingabe);
    pnBetrag->hide();
    lay->addWidget(pnBetrag);
    lay->addStretch(1);

    // The window keeps the room of the hidden parts, so that it does not jump when they show.
    for (QWidget* teil : { static_cast<QWidget*>(rgUmbZArt), pnBetrag, tkEingabe }) {
        QSizePolicy sp = teil->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        teil->setSizePolicy(sp);
    }
    connect(vorgaenge_, &QButtonGroup::idClicked, this, [this] { VorgangGewaehlt(); });
    connect(ziele_, &QButtonGroup::idClicked, this, [this] { ZielGewaehlt(); });
    connect(btBarKorr, &QPushButton::clicked, this, [this] { btBarKorrClick(); });
    Tastensteuerung(this);
    setMinimumWidth(520);
    adjustSize();
    FensterSkalieren(this);
}

int TEAUBarGeld::GewaehlterVorgang() const
{
    // checkedId gives -1 while no button of the group is checked; the callers test for that.
    return vorgaenge_->checkedId();
}

int TEAUBarGeld::GewaehltesZiel() const
{
    return ziele_->checkedId();
}

void TEAUBarGeld::FormActivate()
{
    VorschauLeeren();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while every button is cleared.
    for (QButtonGroup* g : { vorgaenge_, ziele_ }) {
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    }
    edAusBetrag->clear();
    BestandZeigen(edBestand);
    rgUmbZArt->hide();
    pnBetrag->hide();
    btBarKorr->setEnabled(true);
    rbVorgang[0]->setFocus();
}

void TEAUBarGeld::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    QString scheck, karte;
    if (KvardatDa()) {
        core::Kvardat kv(Dm()->tabVardat);
        scheck = kv.SCHECKTEXT().trimmed();
        karte = kv.KARTETEXT().trimmed();
    }
    // The captions come from the tender texts of the settings, with "Scheck" and "Kreditkarte"
    // when a text is empty.
    rbUmbZArt[0]->setText(scheck.isEmpty() ? QStringLiteral("Scheck") : scheck);
    rbUmbZArt[1]->setText(karte.isEmpty() ? QStringLiteral("Kreditkarte") : karte);
    FormActivate();
}

void TEAUBarGeld::hideEvent(QHideEvent* e)
{
    rgUmbZArt->hide();
    QDialog::hideEvent(e);
}

void TEAUBarGeld::VorgangGewaehlt()
{
    pnBetrag->hide();
    rgUmbZArt->hide();
    // Choosing a transfer clears any earlier target and keeps the amount hidden until a target is
    // picked; any other operation shows the amount at once.
    if (GewaehlterVorgang() == Umbuchung) {
        ziele_->setExclusive(false);
        for (QAbstractButton* b : ziele_->buttons())
            b->setChecked(false);
        ziele_->setExclusive(true);
        rgUmbZArt->show();
    } else if (GewaehlterVorgang() >= 0) {
        BetragZeigen();
    }
}

void TEAUBarGeld::ZielGewaehlt()
{
    // A target click counts only while the chosen operation is a transfer.
    if (GewaehlterVorgang() == Umbuchung && GewaehltesZiel() >= 0)
        BetragZeigen();
}

void TEAUBarGeld::BetragZeigen()
{
    pnBetrag->show();
    tkEingabe->setVisible(NumEingabe());
    edAusBetrag->setFocus();
}

bool TEAUBarGeld::btBarKorrClick()
{
    // The operation and target as chosen now, the amount as typed now: read once.
    const int vorgang = GewaehlterVorgang();
    const int ziel = GewaehltesZiel();
    // A click without an operation, or a transfer without a target, does nothing and shows no
    // message.
    if (vorgang < 0 || (vorgang == Umbuchung && ziel < 0))
        return false;
    const std::optional<double> betrag = GueltigerBetrag(edAusBetrag);
    if (!betrag)
        return false;
    // The button is disabled while the operation prints and posts, so it cannot start a second
    // posting during this one.
    btBarKorr->setEnabled(false);
    bool ok = false;
    if (vorgang == Umbuchung) {
        ok = Umbuchen(*betrag, ziel);
    } else {
        till::BuchungsEingaben e;
        e.ausBetrag = *betrag;
        e.vorgang = vorgang;
        till::DruckArgs a;
        a.cWKz = Wkz1();
        a.kasse = e;
        VorschauLeeren();
        Drucken(QStringLiteral("KORREKTUR"), a);
        // Success means a receipt number other than 0; only then is the footer printed.
        ok = Buchen(QStringLiteral("KORREKTUR"), e) != 0;
        if (ok)
            Drucken(QStringLiteral("FUSSTSE"), a, true);
    }
    btBarKorr->setEnabled(true);
    if (!ok)
        return false;
    // The drawer opens after a successful withdrawal, deposit or transfer, and the dialog closes.
    till::kasDienste().lade->OpenLade(true, false);
    accept();
    return true;
}

bool TEAUBarGeld::Umbuchen(double betrag, int ziel)
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = Dm();
    // A transfer appends to tabBelege, so it needs that table open as well as the main window and
    // the data module.
    if (!h || !dm || !dm->tabBelege.active()) {
        core::Meldung(QStringLiteral("Korrektur"),
            core::Uebersetze(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet.")));
        return false;
    }
    // The transfer flag is read by the engine; it is cleared however the transfer ends.
    struct Umbuchung {
        core::Tfokbhau* h;
        QString korrZArt;
        explicit Umbuchung(core::Tfokbhau* hau)
            : h(hau)
            , korrZArt(hau->cKorrZArt)
        {
            h->lUmbBuch = true;
        }
        ~Umbuchung()
        {
            h->lUmbBuch = false;
            h->cKorrZArt = korrZArt;
        }
    } umbuchung(h);
    const QString kennz = ziel == 0 ? QStringLiteral("Scheck") : QStringLiteral("Karte");

    // 1. The cash leaves the drawer as a withdrawal.
    till::BuchungsEingaben e;
    e.ausBetrag = betrag;
    e.vorgang = Entnahme;
    till::DruckArgs a;
    a.cWKz = Wkz1();
    a.kasse = e;
    VorschauLeeren();
    Drucken(QStringLiteral("KORREKTUR"), a);
    const double entnahme = Buchen(QStringLiteral("KORREKTUR"), e);
    // When the withdrawal is not posted, no slip is written and no slip booking is attempted.
    if (entnahme == 0)
        return false;
    Drucken(QStringLiteral("FUSSTSE"), a, true);

    // 2. The amount enters the cheque or card stock as a slip marked for deposit, which the
    // slip run books. A slip the run could not book stays marked, and the next run books it.
    try {
        xb::Table& b = dm->tabBelege;
        const QDateTime jetzt = vdsys::activeClock().now();
        xb::EditGuard beleg(b, xb::EditGuard::Mode::Append);
        b.setString(QStringLiteral("KASSNR"), h->VAR_KASSNR);
        b.setNumber(QStringLiteral("BELEGNR"), till::kasDienste().buchung->VarNummer(false));
        b.setDate(QStringLiteral("DATUM"), jetzt.date());
        b.setString(QStringLiteral("ZEIT"), jetzt.time().toString(QStringLiteral("hh:mm:ss")));
        b.setString(QStringLiteral("KENNZ"), kennz);
        b.setString(QStringLiteral("INSTITUT"), QString());
        b.setNumber(QStringLiteral("BETRAG"), betrag);
        // The slip is stored unselected with MARK "Einlage", the mark for a slip that the slip run
        // is to book as a deposit.
        b.setBool(QStringLiteral("SEL"), false);
        b.setString(QStringLiteral("MARK"), QStringLiteral("Einlage"));
        beleg.fertig();
    } catch (const std::exception& f) {
        // The slip's append is cancelled by then.
        core::Meldung(QStringLiteral("Korrektur"), QString::fromUtf8(f.what()));
    }
    // The slip print-out's heading names the tender the cash goes into.
    h->cKorrZArt = kennz;
    Drucken(QStringLiteral("BELEGE"), a);
    // The slip booking takes no inputs of its own. On failure the message gives the amount, the
    // withdrawal receipt number without decimals (1234.0 is shown as "1234") and the target
    // caption.
    if (Buchen(QStringLiteral("BELEGE"), {}) == 0) {
        core::Meldung(QStringLiteral("Korrektur"),
            core::Uebersetze(QStringLiteral("Die Entnahme von %1 (Beleg %2) ist gebucht, die Einlage in den "
                                            "Bestand \"%3\" nicht. Sie wird bei der nächsten Belegkorrektur "
                                            "gebucht."))
                .arg(till::Betragstext(betrag), QString::number(entnahme, 'f', 0), rbUmbZArt[ziel]->text()));
    }
    // The cash has left the drawer either way.
    return true;
}

// ---------------------------------------------------------------- menu

void BarAusgabeZeigen()
{
    // Without the right the dialog is not built, and the user sees only what BueroRecht shows.
    if (!BueroRecht(kRechtBarAusgabe, QStringLiteral("Barausgabe")))
        return;
    // The dialog lives on the stack for the length of the modal run and is opened over the
    // currently active window.
    TBarAusgabe w(QApplication::activeWindow());
    vdsys::messages().runDialog(w, w.windowTitle());
}

void BarKorrekturZeigen()
{
    if (!BueroRecht(kRechtKorrektur, QStringLiteral("Kassenkorrektur")))
        return;
    TEAUBarGeld w(QApplication::activeWindow());
    vdsys::messages().runDialog(w, w.windowTitle());
}

} // namespace closing
