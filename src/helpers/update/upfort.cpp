/*
 * Runs the package copy in a dialog. The first showEvent queues FormActivate, which runs
 * DateiStruUp and then reveals the close button. DateiStruUp refuses everything when a target
 * folder is missing. Otherwise it copies the local list, then the network list, then the network
 * folder's tellboot into the folder above the local one, and collects the failed paths in fehler_.
 * The overall bar counts these three steps, and the file bar counts the names of the current list.
 */
#include "upfort.h"

#include "uphaupt.h"

#include "core/kb_kopie.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace update {

TFortschritt::TFortschritt(const QString& paket, const QString& lokal, const QString& netz, QWidget* parent)
    : QDialog(parent)
    , paket_(paket)
    , lokal_(lokal)
    , netz_(netz)
{
    setObjectName(QStringLiteral("Fortschritt"));
    setWindowTitle(QStringLiteral("Fortschritt des Programmupdates"));
    auto* spalte = new QVBoxLayout(this);
    pbDateien = new QProgressBar(this);
    pbDateien->setObjectName(QStringLiteral("ProgressBar1"));
    spalte->addWidget(pbDateien);
    pbGesamt = new QProgressBar(this);
    pbGesamt->setObjectName(QStringLiteral("ProgressBar2"));
    spalte->addWidget(pbGesamt);
    laFehler = new QLabel(this);
    laFehler->setObjectName(QStringLiteral("laFehler"));
    laFehler->setWordWrap(true);
    laFehler->hide();
    spalte->addWidget(laFehler);
    btSchliessen
        = new QPushButton(QStringLiteral("Programmupdate beendet. Hier klicken um zu schließen."), this);
    btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
    btSchliessen->hide();
    spalte->addWidget(btSchliessen);
    connect(btSchliessen, &QPushButton::clicked, this, [this] { btSchliessenClick(); });
    // The height the window has once its button shows, so that nothing moves when it does.
    resize(460, 145);
    // 20 pixels below the main window, centred across the screen.
    if (parent) {
        const QRect hg = parent->frameGeometry();
        // Without a screen the parent's frame stands in, so the dialog is then centred on the
        // parent.
        const QRect schirm = screen() ? screen()->availableGeometry() : hg;
        move(schirm.center().x() - width() / 2, hg.bottom() + 20);
    }
}

void TFortschritt::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (gestartet_)
        return;
    gestartet_ = true;
    // Queued with a zero delay so the dialog is painted before the copy blocks in DateiStruUp;
    // gestartet_ keeps a second showing from copying again.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFortschritt::FormActivate()
{
    DateiStruUp();
    btSchliessen->show();
    // The list of files not copied takes the room it needs.
    const QSize noetig = sizeHint();
    resize(qMax(width(), noetig.width()), qMax(145, noetig.height()));
}

QStringList TFortschritt::DateiStruUp()
{
    fehler_.clear();
    const QStringList lokal = TUpdateform::LokaleDateien();
    const QStringList netz = TUpdateform::NetzDateien();
    pbGesamt->setRange(0, 3);
    pbGesamt->setValue(0);
    pbDateien->setRange(0, 1);
    pbDateien->setValue(0);
    const QString fehlt = TUpdateform::FehlenderOrdner(lokal_, netz_);
    if (!fehlt.isEmpty()) {
        // Nothing is copied unless every target is there.
        laFehler->setText(fehlt);
        laFehler->show();
        // Every name of both lists counts as not copied, so NichtKopiert() then lists the whole
        // package.
        fehler_ << lokal << netz;
        fertig_ = true;
        return fehler_;
    }
    {
        const auto schritt = [&](const QString& ziel, const QStringList& namen) {
            pbDateien->setRange(0, int(namen.size()));
            int i = 0;
            for (const QString& n : namen) {
                // One name per call so the file bar moves after each file; CopyFiles returns the
                // target paths that failed, and a name missing from the package adds nothing.
                fehler_ << TUpdateform::CopyFiles(paket_, ziel, { n });
                pbDateien->setValue(++i);
                // Lets the bars repaint while keys and clicks stay out until the copy is done.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            pbGesamt->setValue(pbGesamt->value() + 1);
        };
        schritt(lokal_, lokal);
        // The network step runs before the starter copy, so the tellboot taken from the network
        // folder is the package's own whenever that copy worked.
        schritt(netz_, netz);
        // tellboot into the folder above the local folder, from the network folder.
        const QString starter = core::DateiImOrdner(netz_, QStringLiteral("tellboot"));
        const QString oben = TUpdateform::StarterOrdner(lokal_);
        if (!starter.isEmpty() && !oben.isEmpty()
            && !core::DateiSicherErsetzen(starter, oben + QStringLiteral("/tellboot"), true).ok)
            fehler_ << oben + QStringLiteral("/tellboot");
        // The two steps have raised the bar to 2; the starter copy is the third.
        pbGesamt->setValue(3);
    }
    if (!fehler_.isEmpty()) {
        laFehler->setText(QStringLiteral("Nicht kopiert (in Benutzung oder nicht beschreibbar):\n")
            + fehler_.join(QLatin1Char('\n')));
        laFehler->show();
    }
    fertig_ = true;
    return fehler_;
}

void TFortschritt::btSchliessenClick()
{
    accept();
}

} // namespace update
