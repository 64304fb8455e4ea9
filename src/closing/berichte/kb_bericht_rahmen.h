// The report window "Bericht drucken" (TBerichtDrucken) and the start of every report.
//
// A report is requested by its selector (the main window's cBerichtAktiv): "Aktuell" + name
// for the current day, "Ablage" + name for an archived period, names "Finanz", "WGUms",
// "Zeit", "Prot", "Abverkauf", "Schub". BerichtStarten stores it and shows the window
// modally (vdsys::messages().runDialog under kDialogName); the window runs the report when it
// becomes active and closes itself when it is done.
//
// The report itself: the printer port of the window (KVARDAT comdrucker) while the till
// screen is closed, the journal of the current day bound (or the period tables of an archive
// selection), its first and last data line, then the routine of the selector. The financial
// report ("AktuellFinanz", "AblageFinanz") is this unit's; the routines of the other reports
// are registered with SetzBerichtRoutine by their units, and a selector of the list whose
// routine is not there says so in a box. A selector not in the list runs nothing.
//
// Output of the financial report: on the receipt printer line by line through the till's
// printing (till::BonDruck::PrintData), ended by the printer's feed and cut (BerichtEnde); on
// A4 (KVARDAT druckoncl "L" or fibucrlf "Alle Berichte auf DinA4 drucken", or an output target
// not normal when the report starts; lForceBelegDruck wins over both) the lines go into the line table
// _finanz.dbf of the temporary folder and the template Finanzbericht.rtm of the local folder
// shows them in a preview, from which the user prints (or, with the setting report/pdf_folder,
// writes a PDF file).
//
// Whatever happens, the main window's printing state (the output target and
// lForceBelegDruck) is as it was before BerichtStarten when it returns, the window's printer
// port is closed and the journal tables are bound to the current day and closed (the caller
// that needs them, the till screen or the closing checklist, binds and opens them again).
//
// User-interface thread only.
#pragma once

#include "closing/abschluss/abschluss_umfeld.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace core {
class BerichtAusgabe;
class Tfokbhau;
}
namespace dev {
class BytePort;
}
namespace till {
class BonDruck;
}

namespace closing {

class TBerichtDrucken;

// Requests the report of the selector (for instance "AktuellFinanz") and runs it in the
// report window, in the world u (its tables, state, printing and report); returns when the
// window has closed. Nothing without run-time state in u.
void BerichtStarten(const QString& berichtAuswahl, const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());

// The same; true when the report ran and every part of it reached the printer, the line table
// or the preview (a failure has been shown in a box), false otherwise and for a selector that
// runs no report.
bool BerichtStartenMitErgebnis(
    const QString& berichtAuswahl, const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());

// A report routine: prints the report for the window (its cStart, cEnde, nBerichtAbschlNr are
// filled, the journal is bound); true when it succeeded.
using BerichtRoutine = std::function<bool(TBerichtDrucken&)>;
// Registers the routine of a selector ("AktuellWGUms", ...); an empty function removes it.
// "FinanzNL" names the Dutch financial report of installation variant 72.
void SetzBerichtRoutine(const QString& auswahl, BerichtRoutine routine);

// The archive selection shown for an "Ablage" selector: it sets the window's cDruAbl
// ("ZEITRAUMDRU" once it built the period tables), nBerichtAbschlNr and cBerichtVersion, and
// returns true when the report is to run. Without one an "Ablage" report says that the
// selection is not available and runs nothing.
using AblageAuswahl = std::function<bool(TBerichtDrucken&)>;
void SetzAblageAuswahl(AblageAuswahl auswahl);

// Removes every registered report routine and the archive selection: the report window as
// before any Verdrahte... call (tests, which wire the program in one process many times).
void LoescheBerichtVerdrahtung();

// The menu entries of the categories "Berichte" ("Aktuell1Click" to "Aktuell6Click") and
// "Berichte-Ablage" ("Ablage1Click" to "Ablage6Click") lead here. Called once by main().
void VerdrahteBerichte(core::Tfokbhau& hau);

// The window of the report being run; null while none runs.
TBerichtDrucken* berichtDrucken();

class TBerichtDrucken : public QDialog {
    Q_OBJECT
public:
    static constexpr char kDialogName[] = "Bericht drucken";
    static constexpr char kHinweis[] = "Bericht wird gedruckt, Bitte warten...";
    static constexpr char kDinA4Hinweis[] = "Bericht wird auf DinA4 gedruckt!";
    static constexpr char kVorlage[] = "Finanzbericht.rtm";

    // u: the world the reports run in; it must outlive the window.
    explicit TBerichtDrucken(QWidget* parent = nullptr, const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());
    ~TBerichtDrucken() override;

    // ---- the report's data, filled before every report
    QString cDruAbl; // "" the current day; "ZEITRAUMDRU" after an archive selection
    QString cStart; // "Bericht-Start: " + date + " um: " + time
    QString cEnde; // "Bericht-Ende : " + date + " um: " + time
    double nBelVon = 0, nBelBis = 0; // first and last receipt number of the data
    bool lStart = false; // a report is to run once the window is active
    // Of the archive selection: the closing number of the report (-1 for a free date range,
    // for the current day the number the next closing will carry) and its version.
    double nBerichtAbschlNr = -1;
    QString cBerichtVersion;
    // Limits of the goods-group report (goods groups from, to) and of the time report (hh:mm
    // from, to; the end includes its last minute), set by the archive selection for an archived
    // period only; empty means no limit. Empty for every current-day report.
    QString cGruVon, cGruBis, cZeitVon, cZeitBis;

    QLabel* laHinweis = nullptr; // "Bericht wird gedruckt, Bitte warten..."
    QProgressBar* PBar = nullptr; // shown while a report runs
    // The receipt printer while the till screen is closed; null when none is open.
    std::unique_ptr<dev::BytePort> PrintPort;

    // The activation: runs the requested report once (for an "Ablage" selector after the
    // archive selection) and closes the window.
    void FormActivate();
    // Runs the report of the main window's cBerichtAktiv; see Ergebnis().
    bool BerichtAusfuehren();
    // The financial report (Finanzbericht) on the receipt printer or on A4.
    bool DruckFinanzbericht();
    // End of a report on the receipt printer: the feeds and the cut (or form feed) of the
    // printer type, to the printer only.
    void BerichtEnde();

    // The outcome of the last report: true when it ran and nothing failed.
    bool Ergebnis() const { return ergebnis_; }
    // The world the window's reports run in.
    const AbschlussUmfeld& Umfeld() const { return u_; }
    // The printing of the world's till, which serves the reports also while the till screen
    // is closed; null when it is not the till's BonDruck.
    till::BonDruck* Druck() const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormClose();
    const AbschlussUmfeld& u_;
    bool laeuft_ = false;
    bool gelaufen_ = false;
    bool ergebnis_ = false;
};

} // namespace closing
