// The window "Variable Daten": the till's currency settings (KVARDAT), the denominations
// (code-list type 100 in VARIABLE.DBF) and the payout accounts (FKONTEN.DBF).
//
// The window is an MDI child of the main window, created at each opening and freed when it
// closes. It reads the main window (fokbhau()) and the data module (dmKasse()); both must
// exist while it lives. It writes only the fields it edits: each currency setting is written
// to KVARDAT when its edit is finished (or the window closes), by itself; Ordavia's settings
// record VARDAT is neither held in edit nor posted. User-interface thread only.
#pragma once

#include "core/kb_ftasten.h"

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QMdiSubWindow;

namespace xb {
class Table;
class TableModel;
}

namespace core {

class SpaltenTitel;
class TVarEingabe;

class Tfokbdie : public QWidget {
    Q_OBJECT
public:
    // Builds the window; opens FKONTEN.DBF through the table opener when it is closed.
    explicit Tfokbdie(QWidget* parent = nullptr);
    ~Tfokbdie() override;

    // ---- fields
    int MAct = 0; // current code-list type
    QString MFAct; // form name "Dienste1"
    FTastenTexte MFSPB; // F-key codes (entries 1..9: F2..F10), kb_ftasten.h
    FTastenTexte MHint; // F-key hints
    QString cEdMask; // current edit mask of the KZC field
    QTableView* VarGrid = nullptr; // the grid that last had the focus
    bool lMenuMerk = true; // main window's menu flag saved on activation

    // Limits VARIABLE to the rows of MAct (scope from the type to the type, each
    // right-aligned in 3 characters) on tag TYPKZNC and moves to its last row.
    void SetMActAsFilter();
    // Sets the edit mask of the KZC field of VARIABLE and KVARIABLE; returns the mask.
    QString SetKZCEdMask(const QString& mask);

    // "Standardeinstellung": the denominations of KVARDAT's main currency are replaced by
    // the 15 standard ones, written with that currency; when it is not "EUR" a box says so.
    // An empty main currency is refused with a box and nothing changes.
    void btStandardClick();
    // F2 in the denominations grid: appends a row of type 100 and opens the entry mask.
    void SortenNeu();
    // F2 in the payout-account grid: appends an empty account row and selects it.
    void FKontenNeu();
    // F3 / Delete in a grid: asks "Löschen" / "Möchten Sie wirklich löschen" and deletes the
    // grid's current row on Yes.
    void ZeileLoeschen(QTableView* grid);

    // Writes the currency edits that differ from KVARDAT (only those fields).
    void WaehrungSpeichern();

    // Choices of the grids' pick columns: currency (KVARDAT WKZ1, WKZ2) and payout reason.
    QStringList WaehrungsAuswahl() const { return waehrungen_; }
    QStringList OTextAuswahl() const { return otexte_; }

    // ---- widgets (object names as given)
    QTabWidget* pcSeiten = nullptr;
    QLineEdit* edWKZ1 = nullptr;
    QLineEdit* edWKZ2 = nullptr;
    QLineEdit* edWKURS = nullptr;
    QButtonGroup* rgEUST = nullptr;
    QButtonGroup* rgEUBUCHART = nullptr;
    QTableView* grdSorten = nullptr;
    QPushButton* btStandard = nullptr;
    QTableView* grdFKonten = nullptr;

    // Handlers (connected by the window; public for its own tests).
    void FormActivate();
    void FormDeactivate();
    void SeiteGewechselt(int seite);
    void SortenGridEnter();
    void SortenGridExit();
    void FKontenGridEnter();
    void FKontenGridExit();
    // Enter in a grid: with the Enter state set moves to the next column, from the last
    // column to the next row (appending one past the end); with it clear only sets it.
    void GridEnter(QTableView* grid);
    bool lGridEnter = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    xb::TableModel* sortenQuelle_ = nullptr;
    xb::TableModel* fkontQuelle_ = nullptr;
    SpaltenTitel* sortenTitel_ = nullptr;
    SpaltenTitel* fkontTitel_ = nullptr;
    QStringList waehrungen_;
    QStringList otexte_;
    std::vector<std::uint32_t> neueKonten_;
    bool fkontSelbstGeoeffnet_ = false;
    bool geschlossen_ = false;

    QWidget* BaueEuroSeite();
    QWidget* BaueSortenSeite();
    QWidget* BaueFKontenSeite();
    void LiesWaehrung();
    void SchreibeKvardat(const QString& feld, const QString& wert);
    bool SchreibeKurs();
    void LadeGrid(QTableView* grid);
    void FokusGeaendert(QWidget* alt, QWidget* neu);
    bool GridTaste(QTableView* grid, class QKeyEvent* e);
    void Schliessen();
};

// Opens the window as an MDI child of the main window, at 3,3, with the page "EURO".
// Asks the main window's KasseOffen() first and opens nothing (null) while the till is
// open; an open window is activated instead of a second one.
Tfokbdie* VariableDatenZeigen();

} // namespace core
