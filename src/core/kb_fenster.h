// Routines for windows: which form is active and which code-list type it edits (kept in the
// main window), open MDI children, the columns of a grid, the key handling of the lookup
// windows, and the translation of a whole window.
//
// User-interface thread only; no state of their own. Routines that read or set the main
// window (fokbhau()) say so; those that read it have an overload that takes what they read.
#pragma once

#include <QString>

class QMdiArea;
class QTableView;
class QWidget;

namespace xb {
class Table;
}

namespace core {

class Tfokbhau;

// Sets fokbhau()->VARI_ACT and returns the type.
int SetzVariAkt(int typ);
// Sets fokbhau()->cFormActive to the name of the form that became active and returns it.
QString SetzFormAktiv(const QString& name);

// True when an MDI child of the main window has the object name formName (compared without
// case): the sub-window itself or the form it holds.
bool MdiKindOffen(const Tfokbhau* hauptfenster, const QString& formName);
bool MdiKindOffen(const QMdiArea* mdi, const QString& formName);

// Index of the first column of the grid whose field name equals feldName (without case), -1
// when none (or no model). A grid's model gives each column's field name as the header data
// of the horizontal header under Qt::UserRole; the index is the model's column.
int GibSpaltenIndex(const QTableView* grid, const QString& feldName);

// Key handling of the lookup windows; key is a Qt::Key. Page Down / Page Up move the table 10
// records, Down / Up one, Home / End to the first / last record (nothing on a closed table);
// Left / Right move the focus from control to the previous / next control of the form in tab
// order (wrapping); Enter, Return and Escape close the form; F2 closes it only while the
// main window's F2 key is switched on (its button "SpB_F2" enabled). True when the key was
// handled (the caller then consumes it). An engine error while moving is shown in a box.
bool UebersichtTasten(QWidget* control, QWidget* form, xb::Table& tabelle, int key);
// The same with the state of the F2 key given.
bool UebersichtTasten(QWidget* control, QWidget* form, xb::Table& tabelle, int key, bool f2An);

// Translates the texts of a form through Uebersetze, only while a language other than German
// is set: the window title, and the texts of the widgets of exactly these classes (not of
// classes derived from them): QLabel, QAction (menu items), QPushButton, QGroupBox (title; the
// radio groups), QRadioButton, QCheckBox, the checkable items of a QListWidget (check list
// boxes), and the column titles of a QTableView (through the model's setHeaderData; a model
// that refuses keeps its titles) or QTableWidget. Tool buttons, tabs and edits keep theirs.
void FormUebersetzen(QWidget* form);

} // namespace core
