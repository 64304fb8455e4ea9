// Table routines around the engine: the active tag, soft seek and skipping, exclusive
// reopening, master/detail links, and copying a record from one table into another.
//
// User-interface thread only; no state of their own. Routines that read the main window
// (fokbhau()) or the data module (dmKasse()) say so; each of them has an overload that takes
// what it reads as arguments.
#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

namespace xb {
class Table;
}

namespace core {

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

} // namespace core
