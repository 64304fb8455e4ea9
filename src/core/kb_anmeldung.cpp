/*
 * Runs the login dialog. The constructor builds the date and password fields, a hidden
 * central-till checkbox and a hidden digit keypad, and routes the key presses of every child
 * through FormKeyDown. Each showing runs FormShow, which picks visibility from the main window's
 * parameters and KVARDAT, and then FormActivate, which resets the counter, the date and the rights
 * and learns whether any password exists. Pruefen looks the password up and either records the
 * operator in the main window and in gAngemeldet, or counts the failure. Ende closes the dialog
 * once, and AnmeldungStart and Benutzerwechsel run it modally in start or change mode.
 */
#include "core/kb_anmeldung.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_passwort.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/error.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace core {
namespace {

// Record number of the last successful login. AnmeldungStart resets it to 0, while a change of
// operator keeps it until a login succeeds.
std::uint32_t gAngemeldet = 0;

QString alleRechte()
{
    // The full-rights string of seventy blanks. It is given when nobody has a password, and in
    // start mode until a login sets real rights.
    return QString(70, QLatin1Char(' '));
}

bool istEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

std::uint32_t AngemeldeterBedienerSatz()
{
    return gAngemeldet;
}

TAnForm::TAnForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AnForm"));
    setWindowTitle(QStringLiteral("Anmeldung"));

    auto* spalte = new QVBoxLayout(this);
    auto* titel = new QLabel(QStringLiteral("Vendaro 2.0"), this);
    titel->setObjectName(QStringLiteral("lbTitel"));
    QFont gross = titel->font();
    gross.setPointSize(gross.pointSize() * 2);
    gross.setBold(true);
    titel->setFont(gross);
    spalte->addWidget(titel);
    auto* tse = new QLabel(QStringLiteral("FISKALY SIGN (TSE)"), this);
    tse->setObjectName(QStringLiteral("lbTse"));
    spalte->addWidget(tse);

    auto* felder = new QGridLayout;
    auto* lbDatum = new QLabel(QStringLiteral("Datum     :"), this);
    edDatum_ = new QLineEdit(this);
    edDatum_->setObjectName(QStringLiteral("edDatum"));
    // In a Qt input mask 9 requires a digit and 0 only allows one, so day and month each need at
    // least one digit, and empty positions show as '_'.
    edDatum_->setInputMask(QStringLiteral("90.90.0000;_"));
    lbDatum->setBuddy(edDatum_);
    auto* lbKennwort = new QLabel(QStringLiteral("Kennwort:"), this);
    edKennwort_ = new QLineEdit(this);
    edKennwort_->setObjectName(QStringLiteral("edKennwort"));
    edKennwort_->setEchoMode(QLineEdit::Password);
    edKennwort_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    edKennwort_->setMaxLength(kKennwortLaenge);
    lbKennwort->setBuddy(edKennwort_);
    felder->addWidget(lbDatum, 0, 0);
    felder->addWidget(edDatum_, 0, 1);
    felder->addWidget(lbKennwort, 1, 0);
    felder->addWidget(edKennwort_, 1, 1);
    spalte->addLayout(felder);

    btWeiter_ = new QPushButton(QStringLiteral("Weiter"), this);
    btWeiter_->setObjectName(QStringLiteral("btWeiter"));
    // Not an auto-default button, so Enter is left to FormKeyDown and does not click Weiter.
    btWeiter_->setAutoDefault(false);
    connect(btWeiter_, &QPushButton::clicked, this, &TAnForm::Pruefen);
    spalte->addWidget(btWeiter_);

    cbZentral_ = new QCheckBox(QStringLiteral("Zentralkasse ohne Daten sammeln"), this);
    cbZentral_->setObjectName(QStringLiteral("cbZentral"));
    cbZentral_->hide();
    spalte->addWidget(cbZentral_);

    // On-screen keyboard: digits typed into the password field, which keeps the focus.
    tastatur_ = new QWidget(this);
    tastatur_->setObjectName(QStringLiteral("pnTastatur"));
    auto* tasten = new QGridLayout(tastatur_);
    const QString ziffern = QStringLiteral("789456123");
    for (int i = 0; i < 10; ++i) {
        const QString z = i < 9 ? QString(ziffern.at(i)) : QStringLiteral("0");
        auto* b = new QPushButton(z, tastatur_);
        b->setObjectName(QStringLiteral("btZiffer") + z);
        // NoFocus keeps the focus in the password field while keys are tapped.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, z] { edKennwort_->insert(z); });
        // Indices 0 to 8 put 7 8 9 / 4 5 6 / 1 2 3 into rows 0 to 2. Index 9 is the 0 at row 3,
        // column 1, left of C.
        tasten->addWidget(b, i < 9 ? i / 3 : 3, i < 9 ? i % 3 : 1);
    }
    auto* loeschen = new QPushButton(QStringLiteral("C"), tastatur_);
    loeschen->setObjectName(QStringLiteral("btLoeschen"));
    loeschen->setFocusPolicy(Qt::NoFocus);
    loeschen->setAutoDefault(false);
    connect(loeschen, &QPushButton::clicked, edKennwort_, &QLineEdit::clear);
    tasten->addWidget(loeschen, 3, 2);
    tastatur_->hide();
    spalte->addWidget(tastatur_);

    // Scaled by the screen height against the design height of 768.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // For example, a 1080-pixel-high screen gives 1.40625, so the window opens at 506×365. With no
    // screen it opens at 360×260.
    const double faktor = screen ? screen->size().height() / 768.0 : 1.0;
    resize(int(360 * faktor), int(260 * faktor));

    // Every child's key press passes through eventFilter, so Escape, F8 and Enter are handled even
    // in a child that would otherwise use them.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TAnForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
    FormActivate();
}

void TAnForm::FormShow()
{
    const Tfokbhau* hau = fokbhau();
    // A fifth parameter equal to ZENTRAL marks a central till. Only then does the checkbox show,
    // checked when offen.txt exists under ZENTRAL/aktuell of the network path.
    const bool zentral = hau && hau->Parameter().at(4) == QLatin1String("ZENTRAL");
    cbZentral_->setVisible(zentral);
    if (zentral)
        cbZentral_->setChecked(
            QFile::exists(hau->VAR_NETZPFAD + QStringLiteral("ZENTRAL/aktuell/offen.txt")));
    FormUebersetzen(this);
    // The keypad's visibility follows NUMEINGABE only when KVARDAT is open and not empty.
    // Otherwise it stays as it was.
    if (TdmKasse* dm = dmKasse(); dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty())
        tastatur_->setVisible(dm->tabVardat.asBool(QStringLiteral("NUMEINGABE")));
}

void TAnForm::FormActivate()
{
    // Each showing starts afresh: first attempt, not finished, no success, empty password.
    nZaehl = 1;
    beendet_ = false;
    lZuOk = false;
    edKennwort_->clear();
    edDatum_->setText(vdsys::activeClock().now().date().toString(QStringLiteral("dd.MM.yyyy")));
    Tfokbhau* hau = fokbhau();
    if (hau) {
        hau->lMenuActive = true;
        // In change mode the previous operator keeps its rights until a login succeeds.
        if (!lWechsel)
            hau->cZugriff = alleRechte();
    }
    lPassw = false;
    TdmKasse* dm = dmKasse();
    if (dm && dm->tabVariable.active()) {
        try {
            // lPassw later decides whether a failed lookup is a wrong password or an accepted
            // login without passwords.
            lPassw = EinBedienerHatKennwort(dm->tabVariable);
        } catch (const xb::XBaseError& err) {
            // Unreadable operators: take it that passwords exist, so nobody gets all rights.
            lPassw = true;
            Meldung(QStringLiteral("Anmeldung"),
                QStringLiteral("Die Benutzer können nicht gelesen werden: ") + err.message());
        }
    }
    edKennwort_->setFocus();
}

void TAnForm::Pruefen()
{
    if (beendet_)
        return;
    Tfokbhau* hau = fokbhau();
    // Start mode clears the operator number before the lookup, so a failure leaves no operator.
    // Change mode keeps the previous one.
    if (hau && !lWechsel)
        hau->VAR_BEDNUMMER.clear();

    const QString eingabe = edKennwort_->text();
    BedienerTreffer treffer;
    TdmKasse* dm = dmKasse();
    if (dm && dm->tabVariable.active()) {
        try {
            // A read error below stops this attempt without counting it.
            treffer = SucheBediener(dm->tabVariable, eingabe);
        } catch (const xb::XBaseError& err) {
            Meldung(QStringLiteral("Anmeldung"),
                QStringLiteral("Die Benutzer können nicht gelesen werden: ") + err.message());
            return;
        }
    }

    if (!treffer && !lPassw) {
        // Nobody has a password: the login stands for all rights and no operator.
        treffer.rechte = alleRechte();
    } else if (!treffer) {
        edKennwort_->clear();
        Meldung(QStringLiteral("Anmeldungsfehler"), QStringLiteral("Falsches Kennwort"));
        // nZaehl starts at 1, so wrong entries one to three raise it to 2, 3 and 4. The fourth
        // raises it to 5, which ends the program in start mode.
        ++nZaehl;
        if (nZaehl > 4 && !lWechsel) {
            Meldung(QStringLiteral("Zugriffsfehler"),
                QStringLiteral("Das angegebene Kennwort ist ungültig\r\n\r\nDas Programm wird beendet"));
            if (hau)
                hau->lAnmeldESC = true;
            // The program end is requested before the dialog closes. lAnmeldESC makes
            // AnmeldungStart report failure.
            vdsys::requestProgramEnd(0);
            Ende(QDialog::Rejected);
        }
        return;
    }
    if (hau) {
        hau->VAR_BEDNUMMER = treffer.nummer;
        hau->VAR_PERSNAM = treffer.name;
        hau->cZugriff = treffer.rechte;
    }
    // Stored before Ende, so AngemeldeterBedienerSatz already reports the new operator once the
    // dialog returns.
    gAngemeldet = treffer.satz;
    lZuOk = true;
    Ende(QDialog::Accepted);
}

void TAnForm::Ende(int ergebnis)
{
    beendet_ = true;
    // Only start mode writes the central-without-data flag. A change of operator leaves it as it
    // was.
    if (Tfokbhau* hau = fokbhau(); hau && !lWechsel)
        hau->lZentralOhneDaten
            = hau->Parameter().at(4) == QLatin1String("ZENTRAL") && cbZentral_->isChecked();
    // The password is cleared so it does not stay in the field after done().
    edKennwort_->clear();
    done(ergebnis);
}

void TAnForm::reject()
{
    // Closing without success runs the check once more as the last attempt: in start mode a
    // wrong or empty password then ends the program; in change mode the change is given up.
    if (!beendet_) {
        // At 4, the increment in Pruefen reaches 5 on this one failure, past the limit.
        nZaehl = 4;
        Pruefen();
    }
    // Still open after the check: a change of operator that failed, or a check stopped by a read
    // error. The dialog then closes rejected.
    if (!beendet_)
        Ende(QDialog::Rejected);
}

bool TAnForm::FormKeyDown(QKeyEvent* e)
{
    Tfokbhau* hau = fokbhau();
    const int key = e->key();
    if (key == Qt::Key_Escape) {
        // In change mode Escape is swallowed and does nothing, so only a login or closing the
        // window ends the dialog.
        if (!lWechsel) {
            if (hau)
                hau->lAnmeldESC = true;
            vdsys::requestProgramEnd(0);
            Ende(QDialog::Rejected);
        }
        return true;
    }
    // F8 always checks. Enter checks only from the password field; in any other field it moves the
    // focus on.
    if (key == Qt::Key_F8 || (istEnter(e) && focusWidget() == edKennwort_)) {
        if (hau)
            hau->lAnmeldESC = false;
        Pruefen();
        return true;
    }
    // Up or Shift+Enter moves back, and Down or plain Enter moves forward.
    const bool zurueck = key == Qt::Key_Up || (istEnter(e) && (e->modifiers() & Qt::ShiftModifier));
    if (zurueck || key == Qt::Key_Down || istEnter(e)) {
        focusNextPrevChild(!zurueck);
        return true;
    }
    // F1, F3 and F5 are swallowed without action. Every other key goes to the normal handling.
    return key == Qt::Key_F1 || key == Qt::Key_F3 || key == Qt::Key_F5;
}

void TAnForm::keyPressEvent(QKeyEvent* e)
{
    if (!FormKeyDown(e))
        QDialog::keyPressEvent(e);
}

bool TAnForm::eventFilter(QObject* o, QEvent* e)
{
    // Acts only while the dialog is visible. Returning true keeps the key from the child it was
    // meant for.
    if (e->type() == QEvent::KeyPress && isVisible() && FormKeyDown(static_cast<QKeyEvent*>(e)))
        return true;
    return QDialog::eventFilter(o, e);
}

bool AnmeldungStart()
{
    Tfokbhau* hau = fokbhau();
    TAnForm form(hau);
    form.lWechsel = false;
    // The logged-in record is cleared first, so a failed start leaves 0.
    gAngemeldet = 0;
    vdsys::messages().runDialog(form, QStringLiteral("TAnForm"));
    // lAnmeldESC takes precedence over lZuOk. It is set by Escape and by the attempt limit, and F8
    // clears it before checking.
    if (hau && hau->lAnmeldESC)
        return false;
    return form.lZuOk;
}

bool Benutzerwechsel()
{
    TAnForm form(fokbhau());
    form.lWechsel = true;
    vdsys::messages().runDialog(form, QStringLiteral("TAnForm"));
    // lAnmeldESC is not consulted here. The result only tells whether a login succeeded.
    return form.lZuOk;
}

} // namespace core
