/*
 * Drives the update window: the constructor builds the two path fields, a drive list and a folder
 * tree, the first showing fills the fields from the settings, and a click in the tree sets the
 * network path. btStartClick normalizes both paths, refuses empty or missing folders through
 * FehlenderOrdner, asks for confirmation and runs TFortschritt, which uses the static lists and
 * CopyFiles. Whatever the answer, the window closes and the program end is requested.
 */
#include "uphaupt.h"

#include "upfort.h"

#include "core/collate.h"
#include "core/kb_kopie.h"
#include "core/lib2.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace update {

TUpdateform::TUpdateform(const QString& paketOrdner, QWidget* parent)
    : QWidget(parent)
    , paketOrdner_(paketOrdner.isEmpty() ? QCoreApplication::applicationDirPath() : NormPfad(paketOrdner))
{
    setObjectName(QStringLiteral("Updateform"));
    setWindowTitle(QStringLiteral("Update-Routine     Vendaro für Windows"));
    auto* spalte = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    form->addRow(new QLabel(QStringLiteral("Lokaler Datenpfad:"), this), edPath);
    edNPath = new QLineEdit(this);
    edNPath->setObjectName(QStringLiteral("edNPath"));
    form->addRow(new QLabel(QStringLiteral("Netzwerk Datenpfad:"), this), edNPath);
    spalte->addLayout(form);
    cbLaufwerk = new QComboBox(this);
    cbLaufwerk->setObjectName(QStringLiteral("DriveBox"));
    // Each valid, ready volume adds its root path once, duplicates being skipped through findText.
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady() && cbLaufwerk->findText(s.rootPath()) < 0)
            cbLaufwerk->addItem(s.rootPath());
    // '/' is put at the top when no volume gave it, so the selection below always finds it.
    if (cbLaufwerk->findText(QStringLiteral("/")) < 0)
        cbLaufwerk->insertItem(0, QStringLiteral("/"));
    cbLaufwerk->setCurrentIndex(cbLaufwerk->findText(QStringLiteral("/")));
    spalte->addWidget(cbLaufwerk);
    modell_ = new QFileSystemModel(this);
    // Folders only, without '.' and '..', so the tree offers nothing but folders to click.
    modell_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    modell_->setRootPath(QStringLiteral("/"));
    UpDir = new QTreeView(this);
    UpDir->setObjectName(QStringLiteral("UpDir"));
    UpDir->setModel(modell_);
    // Only the name column stays; the size, type and date columns are hidden.
    for (int c = 1; c < modell_->columnCount(); ++c)
        UpDir->hideColumn(c);
    UpDir->setHeaderHidden(true);
    UpDir->setRootIndex(modell_->index(QStringLiteral("/")));
    spalte->addWidget(UpDir, 1);
    btStart = new QPushButton(QStringLiteral("Update starten"), this);
    btStart->setObjectName(QStringLiteral("btStart"));
    spalte->addWidget(btStart);
    connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
    connect(cbLaufwerk, &QComboBox::currentTextChanged, this,
        [this](const QString& wurzel) { UpDir->setRootIndex(modell_->index(wurzel)); });
    // A click puts the folder's path into the network field, never into the local one.
    connect(UpDir, &QTreeView::clicked, this,
        [this](const QModelIndex& i) { UpDirChange(modell_->filePath(i)); });
    resize(520, 420);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
}

void TUpdateform::FormCreate()
{
    core::SetzProgrammArt(core::ProgrammArt::Hilfsprogramm);
    core::SetzSortFolge();
}

void TUpdateform::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first showing fills the fields, so a window shown again keeps what was typed.
    if (gezeigt_)
        return;
    gezeigt_ = true;
    FormShow();
}

void TUpdateform::FormShow()
{
    // The folders of the settings; what is not set stays as it is.
    const vdsys::Config& cfg = vdsys::activeConfig();
    const QString lokal = NormPfad(cfg.aliasFolder(QStringLiteral("kaslokal")));
    const QString netz = NormPfad(cfg.aliasFolder(QStringLiteral("kasnetz")));
    if (!lokal.isEmpty())
        edPath->setText(lokal);
    if (!netz.isEmpty())
        edNPath->setText(netz);
}

void TUpdateform::UpDirChange(const QString& ordner)
{
    edNPath->setText(NormPfad(ordner));
}

QString TUpdateform::NormPfad(const QString& pfad)
{
    QString p = pfad.trimmed();
    // Chops every trailing '/' or '\\' after trimming but keeps one character, so '  /srv/kasse//
    // ' gives '/srv/kasse', and '/' and '//' both give '/'.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

QStringList TUpdateform::LokaleDateien()
{
    return { QStringLiteral("tellarix"), QStringLiteral("tellboot"), QStringLiteral("matrans.dbf"),
        QStringLiteral("matrans.nsx"), QStringLiteral("Benutzerhandbuch Vendaro.pdf") };
}

QStringList TUpdateform::NetzDateien()
{
    QStringList l { QStringLiteral("tellarix"), QStringLiteral("tellboot") };
    // The remote support program, when the settings name one, goes to the network folder by its
    // file name only.
    const QStringList fern = vdsys::activeConfig().remoteSupportCommand();
    if (!fern.isEmpty())
        l << QFileInfo(fern.first()).fileName();
    return l;
}

QString TUpdateform::StarterOrdner(const QString& lokal)
{
    const QString l = NormPfad(lokal);
    // Empty and root have no folder above them; otherwise the parent is returned, e.g.
    // '/srv/kasse/lokal' gives '/srv/kasse' (a relative path is resolved against the current
    // directory).
    if (l.isEmpty() || l == QLatin1String("/"))
        return {};
    return QFileInfo(l).absolutePath();
}

QString TUpdateform::FehlenderOrdner(const QString& lokal, const QString& netz)
{
    const QString l = NormPfad(lokal);
    const QString n = NormPfad(netz);
    const std::pair<const char*, QString> ordner[] = {
        { "Der lokale Datenpfad", l },
        { "Der Netzwerk-Datenpfad", n },
        { "Der Programmordner über dem lokalen Datenpfad", StarterOrdner(l) },
    };
    // Checked in the order listed, and only the first failure is reported; an empty path fails too
    // and appears empty in the message.
    for (const auto& [was, pfad] : ordner)
        if (pfad.isEmpty() || !QFileInfo(pfad).isDir())
            return QStringLiteral(
                "%1 %2 ist nicht vorhanden. Bitte prüfen Sie den Pfad; es wurde nichts kopiert.")
                .arg(QString::fromUtf8(was), pfad);
    return {};
}

QStringList TUpdateform::CopyFiles(const QString& quelle, const QString& ziel, const QStringList& namen)
{
    QStringList fehler;
    if (quelle.isEmpty() || ziel.isEmpty())
        return namen;
    for (const QString& name : namen) {
        const QString q = core::DateiImOrdner(quelle, name);
        if (q.isEmpty())
            continue; // not in the package
        // An existing target keeps the name DateiImOrdner finds for it; a new one takes the name
        // the file has in the package.
        QString z = core::DateiImOrdner(ziel, name);
        if (z.isEmpty())
            z = NormPfad(ziel) + QLatin1Char('/') + QFileInfo(q).fileName();
        if (!core::DateiSicherErsetzen(q, z, true).ok)
            fehler << z;
    }
    return fehler;
}

void TUpdateform::btStartClick()
{
    const QString lokal = NormPfad(edPath->text());
    const QString netz = NormPfad(edNPath->text());
    if (lokal.isEmpty() || netz.isEmpty()) {
        core::Warnung(QStringLiteral("Fehler"), QStringLiteral("Sie müssen die Pfade füllen!"));
        (lokal.isEmpty() ? edPath : edNPath)->setFocus();
        return;
    }
    // Every target is checked before anything is copied: a half-updated installation is
    // worse than none.
    const QString fehlt = FehlenderOrdner(lokal, netz);
    if (!fehlt.isEmpty()) {
        core::Warnung(QStringLiteral("Fehler"), fehlt);
        (QFileInfo(lokal).isDir() && !QFileInfo(netz).isDir() ? edNPath : edPath)->setFocus();
        return;
    }
    const QString text
        = QStringLiteral("Das Update führt folgende Schritte aus:\n"
                         "1. Update des Programms (falls im Update-Vz vorhanden)\n"
                         "2. Wenn gewünscht (Autosicherung) oder (Autorücksicherung) vor dem Update\n"
                         "3. Aktualisierung der Datenbankstrukturen für die neueste Version\n\n"
                         "Zur Ausführung dieses Programmteils MUSS sichergestellt sein das:\n"
                         "1. eine Datensicherung durchgeführt wurde\n"
                         "2. im Netzwerk kein anderer Zugriff auf die Daten hat.\n\n"
                         "Die vorgenommenen Änderungen werden in der Datei ")
        + edPath->text()
        + QStringLiteral("/struprot.txt protokolliert.\n"
                         "Sollte es während dem Update ein Problem geben,\n"
                         "führen Sie das Update AUF KEINEN FALL SOFORT NOCH EINMAL AUS\n\n"
                         "Wollen Sie das Update jetzt starten?");
    const bool ja = vdsys::messages().askYesNo(QStringLiteral("Update von Ordalis für Windows"), text)
        == vdsys::Answer::Yes;
    if (ja) {
        TFortschritt fortschritt(paketOrdner_, lokal, netz, this);
        // The copy runs inside runDialog, when the dialog is first shown.
        vdsys::messages().runDialog(fortschritt, QStringLiteral("TFortschritt"));
    }
    // Reached after a No as well, so the program ends whether or not anything was copied.
    close();
    vdsys::requestProgramEnd(0);
}

} // namespace update
