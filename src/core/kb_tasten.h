// The keyboard handling shared by the entry windows: Enter and the arrow keys move the
// focus through the window's controls in tab order, Page Up / Page Down move the window's
// table, Escape leaves the window (asking first when the table holds unsaved changes), and
// F-keys that reach these routines run no action. Also the Enter handling of the code-list
// grid.
//
// A window takes part by installing a TTastenFilter (InstalliereTastenSteuer); the routines
// can also be called from a window's own key handler. Keys are Qt::Key values; a handled
// key is set to 0.
//
// User-interface thread only. The key-handling switch (TastenAktiv) is off while a key
// routine runs, so a modal question inside one (Escape) never starts another.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTableView;
class QWidget;

namespace xb {
class Table;
}

namespace core {

// The key-handling switch: on unless a key routine is running. Windows' own key handlers
// ignore keys while it is off.
bool TastenAktiv();
void SetzTastenAktiv(bool an);

// The control that F8 and Escape return to, recorded by the code-list window; null: none.
void SetzRueckkehrFokus(QWidget* control);
QWidget* RueckkehrFokus();

// What F8 does while the till is the active form ("Kasse" in cFormActive): set by the till
// screen (a new line in Kasse.dbf, focus to the quantity field). Without it F8 appends a
// line to the data module's tabKasse when that is open.
void SetzKasseNeueZeile(std::function<void()> aktion);

// The F-key bar of the main window: true while its button SpB_F<n> is enabled (false when
// there is no main window or no such button).
bool FTasteAn(int fNummer);

// The window's controls in tab order (the focus chain, the window itself left out).
QList<QWidget*> TabFolge(QWidget* fenster);
// Index of control (or of the nearest of its parents) in the list, -1 when none.
int TabIndex(const QList<QWidget*>& liste, QWidget* control);

// Moves the focus to the next (vor) or previous control after index start that is enabled,
// visible and a tab stop. Past the end the search goes on once from the other end; when a
// whole turn finds nothing the focus stays. True when the focus was moved.
bool FokusWeiter(const QList<QWidget*>& liste, int start, bool vor);

// Hands an F-key to the F-key action, which does nothing: the F-keys' actions live in the
// windows' own handlers.
void FTasteAusfuehren(const QString& tastenName);

// Key routine of the dialogs. pfeile: Up / Shift+Enter move back, Down / Enter forward, F8
// returns to the recorded control (or, in the till, appends a line). enterWeiter (without
// pfeile): Enter forward, Shift+Enter back. Without pfeile F8 moves forward. F1, F3, F5 are
// consumed; Escape is consumed and closes the window. True when the key was handled.
bool TastenSteuer(
    QWidget* fenster, QWidget* aktiv, int& key, Qt::KeyboardModifiers shift, bool pfeile, bool enterWeiter);

// Key routine of the table-entry windows. pfeile: Up / Shift+Enter back, Down / Enter
// forward, Page Up / Page Down to the prior / next record of tabelle. F1, F4, F6 to F10 are
// consumed; F2, F3, F5 only while their key of the F-key bar is on. Escape is consumed:
// with the table in edit or insert state and frageVorAbbruch, the question "Abbrechen" /
// "Abbrechen ohne die Änderungen zu speichern! Sind Sie sicher??" is asked: Yes cancels the
// edit and leaves, No keeps everything; otherwise the window is left. Leaving closes the
// window, or gives the recorded control the focus when there is one. True when handled.
bool DlgTastenSteuer(QWidget* fenster, QWidget* aktiv, int& key, Qt::KeyboardModifiers shift, bool pfeile,
    xb::Table* tabelle, bool frageVorAbbruch);

// An event filter that runs the key routines for one window and its controls.
class TTastenFilter : public QObject {
    Q_OBJECT
public:
    struct Optionen {
        bool tabelle = false; // DlgTastenSteuer (with the table below) instead of TastenSteuer
        bool pfeile = true;
        bool enterWeiter = false; // TastenSteuer only
        xb::Table* tabellenZeiger = nullptr;
        bool frageVorAbbruch = true; // DlgTastenSteuer only
    };
    TTastenFilter(QWidget* fenster, Optionen optionen);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> fenster_;
    Optionen opt_;
    void beobachte(QObject* o);
};

// Installs the filter on the window and on every control it has or gets; owned by the window.
TTastenFilter* InstalliereTastenSteuer(QWidget* fenster, TTastenFilter::Optionen optionen);

// ---------------------------------------------------------------- code-list grid

// The grid Enter state: a value was typed into the current cell.
bool GridEingabe();
void SetzGridEingabe(bool gesetzt);

// Enter in a code-list grid. State set: it is cleared and the selection moves to the next
// visible column; from the last column the table moves to the next record (a record is
// appended past the end unless the grid is read-only) and the first visible column is
// selected. State clear: Enter only sets it. The grid's model is the table's xb::TableModel.
void GridRetSteuer(QTableView* grid, xb::Table& tabelle);

// Installs the key handling of a code-list grid: Left / Right clear the grid Enter state,
// digits and letters set it, Enter runs GridRetSteuer (also while a cell editor is open).
QObject* InstalliereGridSteuer(QTableView* grid, xb::Table& tabelle);

} // namespace core
