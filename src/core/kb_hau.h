// The main window: the MDI frame of the program and the holder of its run-time state.
//
// There is one instance (fokbhau()), created first at program start. It holds the program's
// run-time state (Laufzeitzustand, kb_zustand.h): windows read it through fokbhau(), the
// till's rules through the reference they are given. All of it lives on the user-interface
// thread.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/kb_zustand.h"
#include "core/start_parameters.h"

class QMdiArea;
class QVBoxLayout;
class QWidget;
class QLabel;
class QProgressBar;

namespace xb {
class Table;
}
namespace vdsys {
class SingleInstance;
}

namespace core {

class TdmKasse;

class Tfokbhau : public QMainWindow, public Laufzeitzustand {
    Q_OBJECT
public:
    explicit Tfokbhau(const StartParameters& parameter, QWidget* parent = nullptr);
    ~Tfokbhau() override;

    const StartParameters& Parameter() const { return parameter_; }

    // ---- services of the main window
    QMdiArea* mdiArea() const { return mdi_; }
    // Shows the window maximised. Without a window manager (a till in kiosk mode) nobody
    // maximises it, so it takes the whole screen itself. With the setting window/area (several
    // tills on one screen) it takes that part of the screen instead and is not maximised.
    void ZeigeMaximiert();
    // The till screen is open: says so in a box and returns true.
    bool KasseOffen();
    // Closes table, binds it to the alias or folder and opens it; a failure shows its box
    // and start-up goes on with the table closed.
    void PfadAend(xb::Table& tabelle, const QString& ordnerOderAlias);
    // The till's archive folder, with trailing separator.
    QString GibAblPfad() const;
    // First and last receipt of the day's journal (POS_ and GELDEA_ on tag DATZEIT).
    void GibTagStartEnde(QString& start, QString& ende, double& ersteNr, double& letzteNr);

    // The start-up of the first showing; false when it ended the program.
    bool Starten();
    // Every activation of the main window; the first one reads ini.ecp and opens the till.
    void FormActivate();
    void SetzFormAktiv(const QString& name) { cFormActive = name; }
    // Shows a text in the information panel across the top and repaints it; empty hides it.
    void ZeigeInfo(const QString& text);

    // Steps whose windows come with later parts of the program. Each is optional; without
    // it the start-up goes on as described at the step.
    struct Schritte {
        // Login in start mode; false: left with Escape (the program ends). Without it the
        // start-up goes on as if an operator with all rights logged in.
        std::function<bool()> anmelden;
        // Branch-closing window (mode "FILAB"); the program ends when it returns.
        std::function<void()> filialAbschluss;
        // Network synchronisation: offline journal, master-data copies, central gathering.
        std::function<void()> lokal2Netz;
        std::function<void()> updateNetz;
        std::function<void()> zentraleSammeln;
        // Builds the main menu in a state ("Haupt", "Kasse", "KasseAktiverBeleg").
        std::function<void(const QString&)> menueAufbauen;
        // Opens the till at the first activation.
        std::function<void()> kasseOeffnen;
    };
    Schritte schritte;
    QWidget* menueSpalte() const { return menue_; }
    // The progress bar across the bottom (hidden unless a step shows it).
    QProgressBar* fortschrittsBalken() const { return fortschritt_; }
    // The till screen of this main window (set by the till itself while it is open).
    QWidget* kassenFenster = nullptr;

signals:
    void ersteAktivierung();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    StartParameters parameter_;
    QMdiArea* mdi_ = nullptr;
    QWidget* menue_ = nullptr;
    QLabel* infoPanel_ = nullptr;
    QProgressBar* fortschritt_ = nullptr;
    bool gezeigt_ = false;
    bool aktiviert_ = false;
    bool startOk_ = true;
    bool gestartet_ = false;
    bool variante64_ = false;
    std::unique_ptr<vdsys::SingleInstance> instanz_;

    void FormCreate();
    bool Ende();
    // The steps of Starten, in their order. The bool ones return false after their message
    // when the program is to end.
    void DatenOrdnerSetzen(TdmKasse* dm); // the database folders and the language
    bool OrdaviaOrdnerSetzen(TdmKasse* dm); // the folders of Ordavia's tables
    bool StammTabellenOeffnen(TdmKasse* dm); // the master tables, the header lines, the language
    void FilialAbschlussStarten(); // the branch closing's run (parameter FILAB)
    bool KasseEinrichten(TdmKasse* dm); // the till number, the caption, the archive's folder
    void NetzStarten(); // the network's steps at the start
    void LoescheFinanzTabellen();
    QString TempOrdner() const;
};

// The one main window (null before it is created).
Tfokbhau* fokbhau();

// First line of a text file; an unreadable file throws std::runtime_error.
QString GetTxtFileData(const QString& datei);
// Replaces the file by the text, without a line end; throws std::runtime_error on failure.
void SetTxtFileData(const QString& datei, const QString& text);

} // namespace core
