/*
 * Asks a modal yes/no question and returns the answer through the main window's flag lAbfrageJa.
 * The two buttons and the reject path each write that flag through SetzAntwort before the dialog
 * closes. Abfrage clears the flag first, shows the form through the message service and then
 * returns whatever the flag holds. Each time the form appears, showEvent translates it, sizes it
 * to its contents, centres it and puts the focus on "Nein".
 */
#include "closing/buero/kb_abfrage.h"

#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "system/message_service.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace closing {

namespace {

// Writes nothing when there is no main window; Abfrage has already returned false in that case.
void SetzAntwort(bool ja)
{
    if (core::Tfokbhau* h = core::fokbhau())
        h->lAbfrageJa = ja;
}

} // namespace

TAbfrageForm::TAbfrageForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AbfrageForm"));
    setWindowTitle(QStringLiteral("Abfrage"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 12);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setAutoFillBackground(true);
    Label1->setMargin(16);
    Label1->setMinimumSize(420, 110);
    QPalette p = Label1->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 255));
    p.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(p);
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    Label1->setFont(f);
    lay->addWidget(Label1, 1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(12, 0, 12, 0);
    btJa = new QPushButton(QStringLiteral("Ja"), this);
    btJa->setObjectName(QStringLiteral("btJa"));
    btNein = new QPushButton(QStringLiteral("Nein"), this);
    btNein->setObjectName(QStringLiteral("btNein"));
    for (QPushButton* b : { btJa, btNein }) {
        b->setMinimumSize(120, 44);
        // Neither button is an auto-default button, so Return does not click the focused button
        // through the dialog's default-button mechanism.
        b->setAutoDefault(false);
    }
    knoepfe->addWidget(btJa);
    knoepfe->addStretch(1);
    knoepfe->addWidget(btNein);
    lay->addLayout(knoepfe);
    connect(btJa, &QPushButton::clicked, this, &TAbfrageForm::btJaClick);
    connect(btNein, &QPushButton::clicked, this, &TAbfrageForm::btNeinClick);
}

void TAbfrageForm::btJaClick()
{
    SetzAntwort(true);
    done(QDialog::Accepted);
}

void TAbfrageForm::btNeinClick()
{
    SetzAntwort(false);
    done(QDialog::Rejected);
}

// Escape and the window's close box both arrive here, so they leave the flag at false exactly as
// "Nein" does.
void TAbfrageForm::reject()
{
    SetzAntwort(false);
    QDialog::reject();
}

void TAbfrageForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    core::FormUebersetzen(this);
    // The size is fixed first, because the centring below uses width() and height().
    adjustSize();
    // Centred on the main window (or the screen without one).
    QRect bezug;
    if (core::Tfokbhau* h = core::fokbhau(); h && h->isVisible())
        bezug = h->frameGeometry();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        bezug = s->availableGeometry();
    if (bezug.isValid())
        move(bezug.center() - QPoint(width() / 2, height() / 2));
    // The form starts with the focus on "Nein", so a key pressed by accident selects the negative
    // answer.
    btNein->setFocus();
}

bool Abfrage(const QString& frage)
{
    core::Tfokbhau* h = core::fokbhau();
    if (!h)
        return false;
    // Cleared before the form is built, so a "Ja" left over from an earlier question cannot be
    // read as this answer.
    h->lAbfrageJa = false;
    TAbfrageForm f(QApplication::activeWindow());
    f.Label1->setText(frage);
    vdsys::messages().runDialog(f, QStringLiteral("Abfrage"));
    // Read only after runDialog returns, that is, once the modal run has ended and a button or
    // reject has set the flag.
    return h->lAbfrageJa;
}

} // namespace closing
