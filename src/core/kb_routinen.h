// The routine library of the main program: rounding of money amounts and currency
// conversion, umlauts for 8-bit devices, report output, table helpers around the engine,
// file copy and waiting, text and date helpers, the key handling of the lookup windows, the
// translation of a whole window, and builders for small dialogs made at run time.
//
// All routines run on the user-interface thread. They keep no state of their own apart from
// the line buffer of LiesSerielleZeile and the instance locks of FensterLaeuft.
//
// Routines that read the main window (fokbhau()) or the data module (dmKasse()) say so; each
// of them has an overload that takes what it reads as arguments.
//
// Folders: on this system '/' separates folders. Routines that the program names after the
// Windows backslash (MitBackslash) keep their names and work with '/'.
#pragma once

#include "core/kb_routinen_schnittstellen.h"

#include <QDate>
#include <QString>
#include <initializer_list>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QTableView;
class QWidget;

namespace xb {
class Table;
}

namespace core {

class Tfokbhau;

// ---------------------------------------------------------------- money and conversion

// Rounds an amount to two decimals: the amount is cut after the third decimal of its decimal
// text of 15 significant digits (a third decimal 5 counting as 6) and rounded half away from
// zero at the second. So 2.675 (stored as 2.67499...) gives 2.68, 0.1 + 0.2 gives 0.30, and
// anything below 0.00001 in magnitude gives 0. A result of zero is always +0 (never -0.00).
// Infinity and NaN are returned as they are.
double RundeBetrag(double betrag);

// Converts an amount by the currency rate in field `kurs` of Ordavia's settings record
// (dmKasse()->VardatTable). Operator "*" multiplies; "/" or an empty operator divides. When
// the rate is not positive (or the record is missing) the amount stays as it is, with either
// operator. Without a field `kurs` (or with the table closed) the result is 0. The result is
// rounded half away from zero to two decimals. The kind ("V", "P", "E"; "V" when empty) is
// accepted for the callers' sake and does not change the result.
double WaehrungUmrechnen(const QString& art, const QString& op, double betrag);
// The same with the settings table given.
double WaehrungUmrechnen(const xb::Table& vardat, const QString& art, const QString& op, double betrag);

// Replaces ä Ä ü Ü ö Ö ß by the characters whose code page 1252 bytes are the code page
// 437/850 bytes of the replaced ones (ä -> U+201E = 0x84, ...), so that a device fed with the
// text's CP1252 bytes shows the umlauts. Other characters stay.
QString UmlauteNachOem(const QString& text);

// ---------------------------------------------------------------- reports

// Loads the template into the report and shows the preview. True when the preview ran; a
// failure (template missing, report not runnable) is shown in a box "Bericht" and gives false.
bool BerichtVorschau(const QString& vorlage, BerichtAusgabe& bericht);

// Loads the template into the report and prints it. The print dialog is shown when KVARDAT
// (dmKasse()->tabVardat) has druckoncl "L" (any case) and drutyp "4", or when the template is
// the main window's VAR_LOKALPFAD followed by "Finanzbericht.rtm"; otherwise the report goes
// to the default printer. True when printed; false when the user cancelled the print dialog
// (no box) or on a failure, which is shown in a box "Bericht".
bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht);
// The same with the choice of the print dialog given.
bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht, bool mitDruckDialog);
// The rule above: druckoncl and drutyp as read from KVARDAT (blanks ignored).
bool BerichtMitDruckDialog(
    const QString& vorlage, const QString& druckoncl, const QString& drutyp, const QString& lokalPfad);

// ---------------------------------------------------------------- tables

// Makes tag the active index tag, in up to 5 attempts. An attempt on an open table first
// ends a pending edit (posted; an appended record still blank is cancelled) unless the
// active form's name begins with "Art": then a pending edit is never ended and, since the
// tag cannot be changed during an edit, the attempt fails. A failed attempt is repeated
// only while the table is open and the active form's name does not begin with "Art".
// On a closed table the tag is kept as the tag to open with, without touching any record.
// The tag is also kept as the tag the table opens with next (as its index name).
// True when the tag is active (or, when closed, kept); false after the last failed attempt,
// with the previous tag still active. Reads fokbhau()->cFormActive.
bool SetzIndex(xb::Table& tabelle, const QString& tag);
// The same with the active form's name given.
bool SetzIndex(xb::Table& tabelle, const QString& tag, const QString& aktiveForm);

// Soft seek on the active tag: lands on the first key not less than key (eof when none).
// Nothing on a closed table. True when the key itself was found.
bool WeichSuchen(xb::Table& tabelle, const QString& schluessel);
bool WeichSuchen(xb::Table& tabelle, double schluessel);

// Moves the record pointer by n records (negative: back); returns how many were moved.
// Nothing (0) on a closed table.
int TabelleSkip(xb::Table& tabelle, int n);

// Closes the table through the table opener, sets the exclusive flag and opens it again.
// True when it is open as asked. When another user holds the table (exclusive open refused
// as in use), the table is opened shared again and the result is false; no box is shown,
// the caller decides what to tell the user. Any other open failure goes through the table
// opener (its message, the program is asked to end) and gives false.
bool TabelleExklusiv(xb::Table& tabelle, bool exklusiv);

// Links a detail table to a master table on masterFelder (';'-separated) under the tag
// indexName. When the detail already has these master fields, this tag and this master,
// nothing is changed. Otherwise an open detail with reopen set has its pending edit ended
// and is closed; the link is cleared, then master, tag and master fields are set. In every
// case the detail is then opened through the table opener when reopen is set, and refreshed
// when it is open. Engine errors (an unknown tag or field) are passed on.
void SetzMasterLink(
    xb::Table& detail, xb::Table* master, const QString& indexName, const QString& masterFelder, bool reopen);

// For each table in order: removes its master link, opens it through the table opener when
// it is closed, refreshes it when it is open. A failure on one table does not stop the
// others; the result is false when any failed.
bool LoeseMasterLinks(const std::vector<xb::Table*>& tabellen);
bool LoeseMasterLinks(std::initializer_list<xb::Table*> tabellen);

// Copies the current record of quelle into ziel. With anhaengen a new record is appended to
// ziel first and posted at once. Every field of ziel except NUMMER and POS takes the value of
// the source field of the same name (the one at the same position when the names agree
// there, otherwise wherever it stands); a field without namesake keeps its value. ziel is
// put into edit state before the first copied value and posted at the end.
// The data module's lDatUeber is set while the record is appended, so a new code-list record
// is not stamped with the current type; it has its old value again afterwards, also on an
// error. On an error the pending edit of ziel is cancelled and the error passed on.
void SatzKopieren(xb::Table& quelle, xb::Table& ziel, bool anhaengen);
// The same with the flag to set given (null: none).
void SatzKopieren(xb::Table& quelle, xb::Table& ziel, bool anhaengen, bool* lDatUeber);

// ---------------------------------------------------------------- files, windows, waiting

// Copies quellOrdner + quellName to zielOrdner + zielName (joined as they stand: folders end
// in '/'). With ueberschreiben an existing target is replaced (the new file is written beside
// it and renamed over it, so a failed copy leaves the old one); without it an existing
// target fails. False when the source is missing (with meldungen: box "Kopierfehler" /
// "Diese Datei existiert nicht im angegebenen Pfad"), when a folder is empty, or when the
// copy fails (with meldungen: "Kopierfehler" / "Datei konnte nicht kopiert werden!").
bool DateiKopieren(const QString& quellOrdner, const QString& zielOrdner, const QString& quellName,
    const QString& zielName, bool ueberschreiben, bool meldungen);

// Appends text (UTF-8) to the file, creating it when missing; no line end is added. Throws
// std::runtime_error when the file cannot be created, opened or written.
void TextAnhaengen(const QString& datei, const QString& text);

// Waits ms milliseconds through the program's clock (vdsys::activeClock()). Window messages
// are not processed meanwhile.
void WarteMs(int ms);

// True when another running instance of the program on this machine has claimed the window
// class name (the main window asks with "Tfokbeinst" to find a second start). The claim is a
// lock file <instance folder>/<name>.lock (vdsys::SingleInstance): the first call with a name
// takes the lock and keeps it until the program ends, so a later start finds it taken.
// Calling again in the claiming process gives false. A name that is no plain file name gives
// false.
bool FensterLaeuft(const QString& fensterKlasse);
// The folder of the instance locks: by default the user's runtime folder (XDG_RUNTIME_DIR),
// else the temporary folder. Tests set their own.
void SetzInstanzOrdner(const QString& ordner);
// Gives up every claim of this process (for tests; the program keeps them to its end).
void LoeseInstanzSperren();

// True when an MDI child of the main window has the object name formName (compared without
// case): the sub-window itself or the form it holds.
bool MdiKindOffen(const Tfokbhau* hauptfenster, const QString& formName);
bool MdiKindOffen(const QMdiArea* mdi, const QString& formName);

// Reads everything the port has received and returns the last line completed by a carriage
// return in it: line feeds are dropped, an empty line gives nothing, and a line still without
// its carriage return waits in the one buffer shared by all callers for the next call.
// Bytes are read as code page 1252.
QString LiesSerielleZeile(SerielleSchnittstelle& port);
// Empties the shared line buffer (for tests; the program keeps it to its end).
void LeereSerielleZeile();

// ---------------------------------------------------------------- text and dates

// Appends '/' when the last character is not '/'; an empty path gives "/". (The routine is
// named after the Windows separator; on this system '/' separates folders.) Callers check a
// folder with vdsys::requireFolder() before any file operation.
QString MitBackslash(const QString& pfad);

// The n-th piece of text cut at separator: n times the part before the first separator is
// taken and the text goes on after it. When no separator is left, the piece is empty and the
// text stays. So "12,345," with ',' and 2 gives "345", "12" with 2 gives "" (the part after the
// last separator comes back only when the text ends with one). n <= 0 gives "".
QString GibTeilString(const QString& text, QChar trenner, int n);

QString LinksTeil(const QString& text, int n); // the first n characters ("" for n <= 0)
QString ZeichenWiederholen(const QString& text, int n); // the text n times ("" for n <= 0)
// Right alignment: a text longer than breite gives its last breite characters; otherwise the
// text trimmed of blanks, behind fill characters up to breite.
QString RechtsBuendig(const QString& text, int breite, QChar fuell);
// Left alignment: a longer text gives its first breite characters; otherwise the trimmed
// text followed by fill characters up to breite.
QString LinksBuendig(const QString& text, int breite, QChar fuell);
QString GibZeilenumbrueche(int n); // n times CR LF

// The date as yyyymmdd, taken as characters 7-10, 4-5 and 1-2 of its dd.mm.yyyy form;
// an empty (invalid) date gives "".
QString DatumAlsJJJJMMTT(const QDate& datum);
int GibJahr(const QDate& datum); // 0 for an empty date

// True when 01.07.2020 <= datum <= 31.12.2020. An empty (invalid) date means today
// (vdsys::activeClock()).
bool IstMwstSenkung2020(const QDate& datum = QDate());

// The VAT code to use on datum: within the reduction period of 2020, when the revenue-group
// row (code-list type 6, text key mwstKz) exists with a FELD11 that is not empty, and a
// revenue-group row with the code in FELD11 exists, that code; otherwise (and for an empty
// code) mwstKz itself. The lookups work on dmKasse()->VariTable as the code-list lookup does
// (opened when closed, tag TYPKZNC, filter and scope removed) and move its record pointer:
// callers look the result up again before they read its fields.
QString GibMwstKzZeitraum(const QString& mwstKz, const QDate& datum);
QString GibMwstKzZeitraum(const QString& mwstKz, const QDate& datum, xb::Table& variable);
// The VAT rate in per cent of a VAT code on datum: the code as GibMwstKzZeitraum maps it, then
// WERT1 of its revenue-group row (code-list type 6, numeric key 0). 0 for an empty or unknown
// code and for a code list that cannot be read. The one lookup of a rate: the receipt's VAT
// lines, the posting and the TSE all take it from here. Moves variable's record pointer.
double GibMwstSatz(const QString& mwstKz, const QDate& datum, xb::Table& variable);

// ---------------------------------------------------------------- forms and dialogs

// Sets fokbhau()->VARI_ACT and returns the type.
int SetzVariAkt(int typ);
// Sets fokbhau()->cFormActive to the name of the form that became active and returns it.
QString SetzFormAktiv(const QString& name);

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

// A modal box with the warning icon and an OK button; the texts are shown as given (not
// translated).
void Warnung(const QString& caption, const QString& text);

// Dialog builders: each makes one widget and returns it, owned by its Qt parent. A dialog made
// here is run with vdsys::messages().runDialog(*dialog, name), so tests can script it.
// A plain dialog at the given position (screen coordinates, not centred) and size.
QDialog* ErzeugeFormular(int left, int top, int width, int height, const QString& caption, QWidget* owner);
// Child widgets are placed on parent (on owner when parent is null). With autoSize the label
// takes the size of its text instead of width and height.
QLabel* ErzeugeLabel(int left, int top, int width, int height, const QString& caption, QWidget* owner,
    QWidget* parent, bool autoSize);
// A single-line edit in a font of 10 points.
QLineEdit* ErzeugeEdit(
    int left, int top, int width, int height, const QString& text, QWidget* owner, QWidget* parent);
QPushButton* ErzeugeKnopf(
    int left, int top, int width, int height, const QString& caption, QWidget* owner, QWidget* parent);

} // namespace core
