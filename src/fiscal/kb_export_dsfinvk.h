// The dialog "DSfinV-K Export" (TExportDSfinVK): the first and last day of a period and a
// target folder; "OK" runs the export of the period (dsf_export.h), "Abbrechen" closes the
// dialog. While the export runs, a panel over the whole dialog shows the progress marks and a
// button "Abbrechen" that stops the waiting (Escape and closing the window do the same). The
// context menu's "Anderer Cash Point" takes the key, secret and client id of another till
// (key and secret typed masked).
//
// One instance for the program's life (a child of the main window), shown modally by
// DSFinExp1Click with the till's key and secret. User-interface thread only.
#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace fiscal {

class Tksv;

class TExportDSfinVK : public QDialog {
    Q_OBJECT
public:
    explicit TExportDSfinVK(QWidget* parent = nullptr);

    // Credentials and TSE client id used for the DSFinV-K API. Held in memory only.
    QString VAR_DSfinVK_KEY;
    QString VAR_DSfinVK_SECRET;
    QString VAR_DSfinVK_ClientId;

    QLineEdit* edDatVon = nullptr; // "Datum von:", mask dd.mm.yyyy
    QLineEdit* edDatBis = nullptr; // "bis:"
    QLineEdit* edPfad = nullptr; // "Ziel-Pfad:"
    QPushButton* BitBtn1 = nullptr; // "OK"
    QPushButton* BitBtn2 = nullptr; // "Abbrechen"
    QPushButton* btInfo = nullptr; // the progress panel over the dialog, hidden when idle
    QPushButton* btAbbruch = nullptr; // "Abbrechen" on the panel: stops the export's waiting
    QMenu* PopupMenu1 = nullptr;
    QAction* AndererCashPoint1 = nullptr; // "Anderer Cash Point"

    // The client the export talks to; null: the program's one (ksv()).
    Tksv* client = nullptr;
    // The folder edPfad shows at every showing; empty: the temporary folder of the closing's
    // logs (DsfLogOrdner()).
    QString cStandardPfad;
    // The folders of the side files and of the log of deleted closings; empty: the temporary
    // folder and the till's closings folder (DSFV_AB below its archive folder).
    QString cTempOrdner;
    QString cAbschlussOrdner;

    // "OK": the export. True when the archive was written.
    bool BitBtn1Click();
    // "Anderer Cash Point": three input boxes "Key:", "Secret:" (both masked) and "ClientId:".
    void AndererCashPoint1Click();
    // True while the export runs.
    bool Laeuft() const { return laeuft_; }
    // Stops the export's waiting (the panel's button).
    void Abbrechen() { abbruch_ = true; }
    // The file of the last export (empty when none was written).
    const QString& Datei() const { return datei_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ZeigeFortschritt(const QString& cMarken);
    void PanelLegen();

    bool laeuft_ = false;
    bool abbruch_ = false;
    QString datei_;
};

// The one instance (created at the first call; null without main window).
TExportDSfinVK* ExportDSfinVK();

// The main menu's "DSFinV-K Export": hands the till's key and secret to the dialog and shows
// it modally. False without main window.
bool DSFinExp1Click();

} // namespace fiscal
