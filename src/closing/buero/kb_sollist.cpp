/*
 * Implements the closing dialog and the function that runs it. The constructor lays out the
 * counted-cash entry, the three book balances, the button and two progress bars; Laeuft swaps the
 * button for the progress widgets. Each showing refreshes the balances and the hint about an
 * interrupted closing. btAbschlussClick runs its checks inside a lambda, hands the counted amount
 * to Tagesabschluss, and closes the dialog with the outcome. SollIstZeigen sets the world and the
 * callback for one modal run, then restores the program's world.
 */
#include "closing/buero/kb_sollist.h"

#include "closing/abschluss/tagesabschluss.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_buero.h"
#include "closing/buero/kb_eingabehilfen.h"
#include "closing/buero/kb_kassbestand.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/regeln/kas_bestand.h"
#include "xbase/table.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Kassenabschluß");
// The right of the closing ("Kassenabschluß" in the main menu).
constexpr int kRechtAbschluss = 13;

void Meldung(const QString& text)
{
    core::Meldung(kTitel, core::Uebersetze(text));
}

QString Wkz1(core::TdmKasse* dm)
{
    // Returns an empty string when KVARDAT is missing, closed or empty; the amounts then show
    // without a currency.
    return dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()
        ? core::Kvardat(dm->tabVardat).WKZ1().trimmed()
        : QString();
}

bool NumEingabe(core::TdmKasse* dm)
{
    // The on-screen keypad is shown only when KVARDAT is open, holds a record and has NUMEINGABE
    // set.
    return dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()
        && core::Kvardat(dm->tabVardat).NUMEINGABE();
}

QLineEdit* Anzeigefeld(QWidget* eltern, const char* name)
{
    auto* e = new QLineEdit(eltern);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(170);
    return e;
}

// True when a table of the day holds a visible record.
bool HatSaetze(xb::Table& t)
{
    // The table is refreshed and repositioned before the test, so the check sees records as they
    // are now.
    t.refresh();
    t.first();
    return !t.isEmpty();
}

} // namespace

TSollIst::TSollIst(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SollIst"));
    setWindowTitle(QStringLiteral("Vergleich zwischen Soll- und Istbestand"));
    setModal(true);
    auto* lay = new QHBoxLayout(this);
    auto* links = new QVBoxLayout;

    auto* gezaehlt = new QGroupBox(QStringLiteral("Gezählter Bestand Bargeld"), this);
    gezaehlt->setObjectName(QStringLiteral("gbGezaehlt"));
    auto* g = new QVBoxLayout(gezaehlt);
    edBarDm = new QLineEdit(gezaehlt);
    edBarDm->setObjectName(QStringLiteral("edBarDm"));
    edBarDm->setAlignment(Qt::AlignRight);
    edBarDm->setMinimumWidth(170);
    g->addWidget(edBarDm);
    links->addWidget(gezaehlt);

    auto* buch = new QGroupBox(QStringLiteral("Sollbestand"), this);
    buch->setObjectName(QStringLiteral("gbSoll"));
    auto* f = new QFormLayout(buch);
    edSBBAR = Anzeigefeld(buch, "edSBBAR");
    edSBKREDIT = Anzeigefeld(buch, "edSBKREDIT");
    edSBSCHECK = Anzeigefeld(buch, "edSBSCHECK");
    f->addRow(QStringLiteral("Aktueller Bestand Bargeld"), edSBBAR);
    f->addRow(QStringLiteral("Akt. Bestand Kreditkarten"), edSBKREDIT);
    f->addRow(QStringLiteral("Aktueller Bestand EC"), edSBSCHECK);
    links->addWidget(buch);

    labOffen = new QLabel(
        QStringLiteral("Ein unterbrochener Kassenabschluss wird mit dem damals gezählten Bestand "
                       "beendet."),
        this);
    labOffen->setObjectName(QStringLiteral("labOffen"));
    labOffen->setWordWrap(true);
    // Kept hidden until FormActivate finds the progress record of an interrupted closing.
    labOffen->hide();
    links->addWidget(labOffen);

    btAbschluss = new QPushButton(QStringLiteral("Kassenabschluß jetzt durchführen"), this);
    btAbschluss->setObjectName(QStringLiteral("btAbschluss"));
    btAbschluss->setMinimumHeight(48);
    btAbschluss->setAutoDefault(false);
    links->addWidget(btAbschluss);

    labHinweis = new QLabel(QStringLiteral("Verarbeitung läuft!"), this);
    labHinweis->setObjectName(QStringLiteral("labHinweis"));
    QFont fett = labHinweis->font();
    fett.setBold(true);
    labHinweis->setFont(fett);
    labHinweis->setAlignment(Qt::AlignCenter);
    links->addWidget(labHinweis);

    auto* fortschritt = new QFormLayout;
    labPBar = new QLabel(QStringLiteral("Akt. Vorgang"), this);
    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    labGesamt = new QLabel(QStringLiteral("Gesamt"), this);
    GPBar = new QProgressBar(this);
    GPBar->setObjectName(QStringLiteral("GPBar"));
    // The overall bar's range is fixed here; Tagesabschluss moves both bars through t.GPBar and
    // t.PBar.
    GPBar->setRange(0, 8);
    fortschritt->addRow(labPBar, PBar);
    fortschritt->addRow(labGesamt, GPBar);
    links->addLayout(fortschritt);
    links->addStretch(1);
    lay->addLayout(links, 1);

    // The keypad types only into the counted-cash field.
    tkEingabe = Tastenfeld(this, edBarDm);
    lay->addWidget(tkEingabe);
    // Starts idle: the button is visible and the progress widgets are hidden.
    Laeuft(false);
    connect(btAbschluss, &QPushButton::clicked, this, [this] { btAbschlussClick(); });
    BueroTastensteuerung(this);
    adjustSize();
    FensterSkalieren(this);
}

void TSollIst::Laeuft(bool ja)
{
    // The button and the progress widgets are never visible at the same time.
    btAbschluss->setVisible(!ja);
    for (QWidget* w : std::initializer_list<QWidget*> { labHinweis, labGesamt, GPBar, labPBar, PBar })
        w->setVisible(ja);
}

void TSollIst::BestandZeigen()
{
    for (QLineEdit* e : { edSBBAR, edSBKREDIT, edSBSCHECK })
        e->clear();
    // With the tables closed, the fields stay empty and no box is shown, unlike the button, which
    // says why.
    core::TdmKasse* dm = Umfeld().Dm();
    if (!dm || !dm->tabBestand.active() || !dm->tabGeld.active())
        return;
    try {
        const till::KassenBestand b = till::KassenbestandErmittlung(*dm);
        const QString wkz = Wkz1(dm);
        edSBBAR->setText(TKassBestand::Anzeige(b.sbBar, wkz));
        edSBKREDIT->setText(TKassBestand::Anzeige(b.sbKredit, wkz));
        edSBSCHECK->setText(TKassBestand::Anzeige(b.sbScheck, wkz));
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Der Kassenbestand konnte nicht ermittelt werden: ")
            + QString::fromUtf8(e.what()));
    }
}

void TSollIst::FormActivate()
{
    edBarDm->clear();
    BestandZeigen();
    core::Laufzeitzustand* h = Umfeld().Zustand();
    // The hint shows only when there is a runtime state and a progress record exists under its
    // VAR_LOKALPFAD.
    labOffen->setVisible(h && AbschlussLaufVorhanden(h->VAR_LOKALPFAD));
    edBarDm->setFocus();
}

void TSollIst::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keypad's visibility is read again on every showing, from the data module of the world
    // set at that moment.
    tkEingabe->setVisible(NumEingabe(Umfeld().Dm()));
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    Laeuft(false);
    FormActivate();
}

bool TSollIst::btAbschlussClick()
{
    core::Laufzeitzustand* h = Umfeld().Zustand();
    core::TdmKasse* dm = Umfeld().Dm();
    const QString text = edBarDm->text(); // taken once
    bool fertig = false;
    bool eingabeFalsch = false;
    // The progress view covers both the checks and the run; Laeuft(false) below hides it on every
    // path the lambda leaves by.
    Laeuft(true);
    PBar->setValue(0);
    GPBar->setValue(0);
    Tagesabschluss t(Umfeld());
    t.GPBar = GPBar;
    t.PBar = PBar;
    // Pending events are processed between steps so the bars repaint, but user input is held back
    // until the closing returns.
    t.schritt = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    // The immediately invoked lambda lets each check leave with a plain return; the code after it
    // always runs.
    [&] {
        if (!h || !dm)
            return;
        // An interrupted closing is continued before any check: the tables, the records and the
        // typed amount are not looked at.
        if (AbschlussLaufVorhanden(h->VAR_LOKALPFAD)) {
            fertig = t.Fortsetzen() == Tagesabschluss::Ergebnis::Fertig;
            return;
        }
        if (!dm->tabTag.active() || !dm->tabGeld.active() || !dm->tabBestand.active()) {
            Meldung(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet."));
            return;
        }
        // 1. A day without any record.
        if (!HatSaetze(dm->tabTag) && !HatSaetze(dm->tabGeld)) {
            Meldung(QStringLiteral("Es liegen keine Daten für einen Kassenabschluß vor!"));
            return;
        }
        // 2. The counted cash.
        const std::optional<double> bar = LiesGezaehltenBestand(text);
        // The only refusal that keeps the dialog open: the amount is selected so the cashier can
        // type over it.
        if (!bar) {
            Meldung(QStringLiteral("Geben Sie einen gültigen Wert bei \"Gezählter Bestand Bargeld\" ein!"));
            eingabeFalsch = true;
            return;
        }
        // 3. Against the book cash, both rounded.
        double buch = 0;
        try {
            buch = till::AusCent(till::KassenbestandErmittlung(*dm).sbBar);
        } catch (const std::exception& e) {
            Meldung(QStringLiteral("Der Kassenbestand konnte nicht ermittelt werden: ")
                + QString::fromUtf8(e.what()));
            return;
        }
        // Amounts that are equal after RundeBetrag go ahead without a question. Otherwise
        // declining the question ends the press as not finished, and the dialog still closes as
        // Rejected.
        if (core::RundeBetrag(*bar) != core::RundeBetrag(buch)
            && !Abfrage(core::Uebersetze(
                QStringLiteral("Gezählter Bestand weicht vom Aktuellen Bestand ab! Fortfahren?"))))
            return;
        // A correction flag left by the archive selection is cleared, so a normal closing is not
        // built as a correction.
        lKorr = false;
        // Durchfuehren receives the counted amount as read, not rounded.
        fertig = t.Durchfuehren(*bar) == Tagesabschluss::Ergebnis::Fertig;
    }();
    Laeuft(false);
    if (eingabeFalsch) {
        // A typing error ends nothing: the dialog stays with the entry for the cashier to correct.
        edBarDm->setFocus(Qt::OtherFocusReason);
        edBarDm->selectAll();
        return false;
    }
    // lFertig carries the outcome of this press to SollIstZeigen.
    lFertig = fertig;
    // The callback runs only when the closing finished, it is set, and the world is not in
    // copy-folder mode.
    if (fertig && nachAbschluss && !Tagesabschluss::KopieModus(Umfeld()))
        nachAbschluss();
    // Every path except the input error closes the dialog: Accepted when finished, Rejected
    // otherwise.
    done(fertig ? QDialog::Accepted : QDialog::Rejected);
    return fertig;
}

bool TSollIst::ErstelleAbschluss(const QString& cKenn)
{
    // A new Kassenabschluss is built for each call and gets the dialog's correction fields by
    // value, along with its progress bar.
    Kassenabschluss a(Umfeld().Tagesdienst(), Umfeld());
    a.lKorr = lKorr;
    a.nKorrRec = nKorrRec;
    a.lKennwortGeprueft = lKennwortGeprueft;
    a.cKorrLoeschId = cKorrLoeschId;
    a.PBar = PBar;
    return a.ErstelleAbschluss(cKenn);
}

TSollIst* SollIst()
{
    // QPointer turns null when the dialog is destroyed, for example along with the main window;
    // the next call then builds a new one.
    static QPointer<TSollIst> instanz;
    if (!instanz) {
        core::Tfokbhau* h = core::fokbhau();
        if (!h)
            return nullptr;
        // The main window is the parent and deletes the instance.
        instanz = new TSollIst(h);
    }
    return instanz;
}

bool SollIstZeigen(const AbschlussUmfeld& u, std::function<void()> nachAbschluss)
{
    TSollIst* w = SollIst();
    // The checks run in this order: instance, data module, then right 13. Only the right test
    // shows a box.
    if (!w || !u.Dm() || !BueroRecht(kRechtAbschluss, kTitel))
        return false;
    // Reset first, so a window closed without a finished closing returns false.
    w->lFertig = false;
    w->nachAbschluss = std::move(nachAbschluss);
    w->SetzUmfeld(u);
    vdsys::messages().runDialog(*w, w->windowTitle());
    // After the run, the program's world is restored so the dialog holds no pointer to u, and the
    // callback is dropped with its captures.
    w->SetzUmfeld(ProgrammAbschlussUmfeld());
    w->nachAbschluss = {};
    return w->lFertig;
}

} // namespace closing
