/*
 * Builds and shows the program information dialog: a framed panel of three fixed, centred lines,
 * then a "Version:" line. That line shows the modification time of a program file.
 * InfoProgrammDatei picks the file, ProgrammVersion turns it into text, and the TInfo constructor
 * lays out the widgets and sets that text once. InfoZeigen creates the dialog as a local under the
 * main window and runs it through the message service under kDialogName. FormUebersetzen runs each
 * time the dialog is shown.
 */
#include "core/kb_info.h"

#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "system/message_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {

QString InfoProgrammDatei()
{
    // For a program started from folder /opt/k/bin this looks for /opt/k/bin/tellarix; the running
    // executable's own path is the fallback.
    const QString ordner = QCoreApplication::applicationDirPath();
    const QString tellarix = ordner + QStringLiteral("/tellarix");
    return QFileInfo::exists(tellarix) ? tellarix : QCoreApplication::applicationFilePath();
}

QString ProgrammVersion(const QString& programmDatei)
{
    const QFileInfo f(programmDatei);
    // Both an empty name and a missing file give "unbekannt", so the label never stays blank.
    if (programmDatei.isEmpty() || !f.exists())
        return QStringLiteral("unbekannt");
    // The day and month have two digits and the hour uses the 24-hour clock, in the file's local
    // modification time.
    return f.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

TInfo::TInfo(const QString& programmDatei, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    auto* l = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* pl = new QVBoxLayout(panel);
    auto* produkt = new QLabel(QStringLiteral("Vendaro 2.0"), panel);
    produkt->setObjectName(QStringLiteral("laProdukt"));
    // The label's own font is copied, so only the size (24 points) and the weight change.
    QFont gross = produkt->font();
    gross.setPointSize(24);
    gross.setBold(true);
    produkt->setFont(gross);
    produkt->setAlignment(Qt::AlignCenter);
    pl->addWidget(produkt);
    auto* tse = new QLabel(QStringLiteral("TSE (fiskaly sign)"), panel);
    tse->setAlignment(Qt::AlignCenter);
    pl->addWidget(tse);
    auto* hersteller
        = new QLabel(QStringLiteral("Kassen- und Kassenbuchprogramm für den Einzelhandel"), panel);
    hersteller->setAlignment(Qt::AlignCenter);
    pl->addWidget(hersteller);
    l->addWidget(panel);
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(new QLabel(QStringLiteral("Version: "), this));
    laVersion = new QLabel(this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    // The version is read once here; a file changed while the dialog is open is not shown until
    // the next opening.
    laVersion->setText(ProgrammVersion(programmDatei.isEmpty() ? InfoProgrammDatei() : programmDatei));
    zeile->addWidget(laVersion, 1);
    l->addLayout(zeile);
    // There is only an OK button; its accepted signal closes the dialog through accept.
    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    l->addWidget(knoepfe);
}

void TInfo::showEvent(QShowEvent* e)
{
    // The base handler runs first, then FormUebersetzen, on every show rather than once in the
    // constructor.
    QDialog::showEvent(e);
    FormUebersetzen(this);
}

void InfoZeigen()
{
    Tfokbhau* h = fokbhau();
    // The dialog is a stack object parented to the main window, so it is destroyed when InfoZeigen
    // returns.
    TInfo d(QString(), h);
    vdsys::messages().runDialog(d, QString::fromLatin1(TInfo::kDialogName));
}

} // namespace core
