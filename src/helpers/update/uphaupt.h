// The update program Update: the window "Update-Routine     Vendaro für Windows" and its
// progress window "Fortschritt des Programmupdates" (upfort.h).
//
// Run by hand from the folder of an unpacked update package. It asks for the till's local
// and network folders (proposed from the settings aliases/kaslokal and aliases/kasnetz),
// asks for confirmation and copies the package's program files into both folders and the
// starter into the folder above the local folder. It opens no table: the tables are brought
// to their structure at the next start through tellboot.
//
// Every copy is checked and renamed into place (core/kb_kopie.h); a running program is never
// truncated. An empty local or network folder, or one that does not exist, is refused before
// any file is touched, with the folder named.
//
// User-interface thread only.
#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace update {

class TUpdateform : public QWidget {
    Q_OBJECT
public:
    // paketOrdner: the folder the files are copied from; empty: the program's own folder.
    explicit TUpdateform(const QString& paketOrdner = {}, QWidget* parent = nullptr);

    QLineEdit* edPath = nullptr;
    QLineEdit* edNPath = nullptr;
    QComboBox* cbLaufwerk = nullptr;
    QTreeView* UpDir = nullptr;
    QPushButton* btStart = nullptr;

    const QString& PaketOrdner() const { return paketOrdner_; }

    // "Update starten".
    void btStartClick();
    // The folder chosen in the folder list becomes edNPath.
    void UpDirChange(const QString& ordner);

    // The files copied into the local and the network folder.
    static QStringList LokaleDateien();
    static QStringList NetzDateien();
    // The folder tellboot goes into: the one above the local folder.
    static QString StarterOrdner(const QString& lokal);
    // Copies from quelle every named file present there into ziel, checked; returns the names
    // that could not be copied.
    static QStringList CopyFiles(const QString& quelle, const QString& ziel, const QStringList& namen);
    // Drops trailing '/' (not of the root).
    static QString NormPfad(const QString& pfad);
    // The message for the first of the folders that is not an existing folder (the local one,
    // the network one, the one above the local one that tellboot goes into); empty when all
    // are there.
    static QString FehlenderOrdner(const QString& lokal, const QString& netz);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString paketOrdner_;
    QFileSystemModel* modell_ = nullptr;
    bool gezeigt_ = false;

    void FormCreate();
    void FormShow();
};

} // namespace update
