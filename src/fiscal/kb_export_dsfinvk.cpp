/*
 * Builds the DSFinV-K period-export dialog and runs one export from it. The constructor lays out
 * two masked date fields, a target path and OK/Abbrechen, plus a hidden panel (btInfo) with its
 * own cancel button. BitBtn1Click raises that panel over the dialog for the whole run, and
 * resizeEvent keeps it covering the dialog. The run and the dialog share laeuft_ and abbruch_: the
 * export reads abbruch_ through its abgebrochen callback, and its progress callback pumps the
 * event loop so the cancel button, Escape or closing the window can set it. ExportDSfinVK keeps a
 * single instance under the main window, and DSFinExp1Click copies the main window's key and
 * secret into it before showing it.
 */
#include "fiscal/kb_export_dsfinvk.h"

#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "fiscal/dsf_export.h"
#include "fiscal/dsf_pruefung.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_einrichtung.h"
#include "system/message_service.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace fiscal {

namespace {

const QString kEingabeTitel = QStringLiteral("DSfinV-K Daten Export");
const QString kLaeuft
    = QStringLiteral("DSfinV-K Daten Export läuft. Bitte warten!\n\n"
                     "Dieser Vorgang kann mehrere Minuten dauern bitte haben Sie Geduld.\n");

// Each date field takes a day and a month of one or two digits and a four-digit year, with blanks
// shown as '_'. Its width fits one character more than the mask, plus 16 pixels.
QLineEdit* Datumsfeld(QWidget* eltern, const char* name)
{
    auto* e = new QLineEdit(eltern);
    e->setObjectName(QString::fromLatin1(name));
    e->setInputMask(QStringLiteral("90.90.0000;_"));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
    return e;
}

} // namespace

TExportDSfinVK::TExportDSfinVK(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportDSfinVK"));
    setWindowTitle(kExportTitel);
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    edDatVon = Datumsfeld(this, "edDatVon");
    edDatBis = Datumsfeld(this, "edDatBis");
    auto* daten = new QHBoxLayout;
    daten->addWidget(edDatVon);
    auto* labBis = new QLabel(QStringLiteral("bis:"), this);
    labBis->setObjectName(QStringLiteral("labBis"));
    daten->addWidget(labBis);
    daten->addWidget(edDatBis);
    daten->addStretch(1);
    f->addRow(new QLabel(QStringLiteral("Datum von:"), this), daten);
    edPfad = new QLineEdit(this);
    edPfad->setObjectName(QStringLiteral("edPfad"));
    edPfad->setMinimumWidth(360);
    f->addRow(new QLabel(QStringLiteral("Ziel-Pfad:"), this), edPfad);
    lay->addLayout(f);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // No button is auto-default, so Return in a field does not press OK through the dialog. The
    // event filter below moves the focus instead.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    knoepfe->addWidget(BitBtn1);
    knoepfe->addWidget(BitBtn2);
    lay->addLayout(knoepfe);

    // The progress panel lies over the whole dialog while the export runs.
    btInfo = new QPushButton(this);
    btInfo->setObjectName(QStringLiteral("btInfo"));
    btInfo->setFocusPolicy(Qt::NoFocus);
    btInfo->setStyleSheet(QStringLiteral("QPushButton { text-align: center; padding: 8px; }"));
    btInfo->hide();
    // The button is a child of the panel, so it shows, hides and raises together with it.
    btAbbruch = new QPushButton(QStringLiteral("Abbrechen"), btInfo);
    btAbbruch->setObjectName(QStringLiteral("btAbbruch"));
    btAbbruch->setAutoDefault(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AndererCashPoint1 = PopupMenu1->addAction(QStringLiteral("Anderer Cash Point"));
    AndererCashPoint1->setObjectName(QStringLiteral("AndererCashPoint1"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The menu is refused during a run, so the credentials cannot change under a running
        // export.
        if (!laeuft_)
            PopupMenu1->popup(mapToGlobal(p));
    });
    connect(AndererCashPoint1, &QAction::triggered, this, [this] { AndererCashPoint1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
    connect(btAbbruch, &QPushButton::clicked, this, [this] { Abbrechen(); });
    // Return moves the focus from the first date to the second and then to OK.
    edDatVon->installEventFilter(this);
    edDatBis->installEventFilter(this);
    adjustSize();
    // The dialog never gets smaller than its laid-out size or 460 by 170, whichever is larger in
    // each direction.
    setMinimumSize(size().expandedTo(QSize(460, 170)));
}

bool TExportDSfinVK::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Only Return/Enter in the two date fields is consumed here. All other keys and objects go
        // on to the base filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == edDatVon) {
                edDatBis->setFocus();
                return true;
            }
            if (o == edDatBis) {
                BitBtn1->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TExportDSfinVK::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A programmatic show() is not spontaneous, so every opening resets the client id and the
    // path. Any client id entered through "Anderer Cash Point" therefore lasts only until the
    // dialog is shown again.
    if (e->spontaneous())
        return; // shown again by the window system (restored): the fields stay
    core::FormUebersetzen(this);
    core::SetzFormAktiv(objectName());
    VAR_DSfinVK_ClientId = (client ? *client : ksv()).cClientId;
    // A blank default path (spaces only) counts as none.
    edPfad->setText(cStandardPfad.trimmed().isEmpty() ? DsfLogOrdner() : cStandardPfad);
    edDatVon->setFocus();
}

void TExportDSfinVK::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    PanelLegen();
}

void TExportDSfinVK::PanelLegen()
{
    btInfo->setGeometry(rect());
    const QSize s = btAbbruch->sizeHint();
    // The cancel button is centred and placed 10 px above the bottom edge. Example: a width of 460
    // and a hint width of 80 put it at x = 190.
    btAbbruch->setGeometry((width() - s.width()) / 2, height() - s.height() - 10, s.width(), s.height());
}

void TExportDSfinVK::reject()
{
    // While the export runs, leaving the window stops its waiting; the run then ends itself.
    if (laeuft_) {
        abbruch_ = true;
        return;
    }
    QDialog::reject();
}

void TExportDSfinVK::ZeigeFortschritt(const QString& cMarken)
{
    // An empty mark only pumps the event loop and keeps the last text. Pumping lets clicks on
    // btAbbruch and Escape reach the dialog while the export blocks this thread.
    if (!cMarken.isEmpty())
        btInfo->setText(core::Uebersetze(kLaeuft) + cMarken);
    QApplication::processEvents();
}

bool TExportDSfinVK::BitBtn1Click()
{
    // processEvents during the run can deliver a second OK, which this guard turns away.
    if (laeuft_)
        return false;
    laeuft_ = true;
    abbruch_ = false;
    datei_.clear();
    PanelLegen();
    btInfo->setText(core::Uebersetze(kLaeuft) + QStringLiteral("*"));
    btInfo->show();
    btInfo->raise();
    btAbbruch->setFocus();
    // The panel is painted before the export starts blocking; otherwise the text would not appear
    // until the first progress callback.
    repaint();
    QApplication::processEvents();
    DsfExport x(client ? *client : ksv());
    x.cTempOrdner = cTempOrdner;
    x.cAbschlussOrdner = cAbschlussOrdner;
    x.fortschritt = [this](const QString& m) { ZeigeFortschritt(m); };
    x.abgebrochen = [this] { return abbruch_; };
    // The preset result makes a thrown exception count as "not written".
    DsfExport::Ergebnis r = DsfExport::Ergebnis::Eingabe;
    try {
        r = x.Ausfuehren(VAR_DSfinVK_KEY, VAR_DSfinVK_SECRET, VAR_DSfinVK_ClientId, edDatVon->text(),
            edDatBis->text(), edPfad->text());
    } catch (const std::exception& ex) {
        core::Meldung(kExportBoxTitel, QString::fromUtf8(ex.what()));
    }
    // The file name is taken even when the run failed or was cancelled, so it reflects whatever
    // the export left in cDatei.
    datei_ = x.cDatei;
    btInfo->hide();
    laeuft_ = false;
    // The flag is cleared so that a cancel pressed during this run does not stop the next one.
    abbruch_ = false;
    return r == DsfExport::Ergebnis::Erstellt;
}

void TExportDSfinVK::AndererCashPoint1Click()
{
    QString key, secret, clientId;
    // The boxes are asked in turn, and cancelling one skips the rest. Only the client id is
    // trimmed; the key and secret are kept exactly as typed.
    const bool ok = GetPassword(kEingabeTitel, QStringLiteral("Key:"), this, key)
        && GetPassword(kEingabeTitel, QStringLiteral("Secret:"), this, secret)
        && EingabeBox(kEingabeTitel, QStringLiteral("ClientId:"), QString(), clientId);
    clientId = clientId.trimmed();
    if (!ok || key.isEmpty() || secret.isEmpty() || clientId.isEmpty()) {
        core::Meldung(
            kExportBoxTitel, QStringLiteral("Bitte geben Sie Key und Secret Ihres Cash Points ein."));
        return;
    }
    // The client id becomes part of the service's queries.
    if (!Tksv::IstUuid(clientId)) {
        core::Meldung(kExportBoxTitel,
            QStringLiteral("Die ClientId muss die Form einer UUID haben (8-4-4-4-12 Hexadezimalziffern)."));
        return;
    }
    // Nothing is replaced unless all three values passed. DSFinExp1Click restores the key and
    // secret at the next opening.
    VAR_DSfinVK_KEY = key;
    VAR_DSfinVK_SECRET = secret;
    VAR_DSfinVK_ClientId = clientId;
}

TExportDSfinVK* ExportDSfinVK()
{
    static QPointer<TExportDSfinVK> instanz;
    // QPointer turns null if the dialog is destroyed, for example with its parent. The next call
    // then builds a new one, provided a main window exists.
    if (!instanz) {
        core::Tfokbhau* h = core::fokbhau();
        if (!h)
            return nullptr;
        instanz = new TExportDSfinVK(h);
    }
    return instanz;
}

bool DSFinExp1Click()
{
    core::Tfokbhau* h = core::fokbhau();
    TExportDSfinVK* w = ExportDSfinVK();
    if (!h || !w)
        return false;
    // These are copied at every opening, so credentials of another till never carry over to the
    // next opening.
    w->VAR_DSfinVK_KEY = h->VAR_KEY;
    w->VAR_DSfinVK_SECRET = h->VAR_SECRET;
    vdsys::messages().runDialog(*w, w->windowTitle());
    return true;
}

} // namespace fiscal
