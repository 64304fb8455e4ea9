// Small table and text helpers shared by several windows: the installation variant, the
// key range and filter of a code-list type, number texts, the stock of an article, the next
// sort number of a customer or article, packing a table, the scaling of grid columns, the
// alignment of search fields above a grid, and the yearly stock-journal and accounting
// tables.
//
// User-interface thread only. Routines that read the data module (dmKasse()) say so; each
// has an overload that takes the tables.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

class QLineEdit;
class QTableView;

namespace xb {
class Table;
}

namespace core {

// Ordavia's settings record (VARDAT VERSION) names installation variant n. False when the
// table is closed or empty. Reads dmKasse()->VardatTable.
bool IstVersion(int n);
bool IstVersion(const xb::Table& vardat, int n);

// Limits the code list of a type to the rows of that type on tag TYPKZNC (the type
// right-aligned in 3 characters): 301 and 801 count as 3 and 8; types from 100 on are kept
// in KVARIABLE (dmKasse()->tabVariable), smaller ones in VARIABLE (dmKasse()->VariTable).
// Nothing on a closed table.
void SetzVarScope(int typ);
void SetzVarScope(int typ, xb::Table& kvariable, xb::Table& variable);

// Filters VARIABLE (dmKasse()->VariTable) on the type and switches the filter on.
void FilterVarTyp(int typ);
void FilterVarTyp(int typ, xb::Table& variable);

// Every character is one of "0123456789+-,"; an empty text is true.
bool IstZahlText(const QString& text);

// Stock of an article. Without storage places: IST of the ARTIKEL record found on tag ARNR
// by the upper-cased number, 0 when none. With storage places: the sum of IST over the
// LAGER records (tag LATNR) whose ARNR equals the number. Moves the tables' cursors and
// makes those tags active. Reads fokbhau()->VAR_LAGER and dmKasse()'s tabArtikel / tabLager.
double GibArtBestand(const QString& artikelNr);
double GibArtBestand(const QString& artikelNr, bool lagerOrte, xb::Table& artikel, xb::Table& lager);

// How long a record lock held by another user is waited for before a read-modify-write of a
// shared record gives up.
inline constexpr int kSperrWarteMs = 5000;

// Puts the current record of t into edit state: takes its record lock and re-reads it, so
// that a value computed from it afterwards is computed from what the file holds now. While
// another user (another till, another table object) holds the lock it is tried again every
// 5 ms, waiting through the program's clock (vdsys::activeClock()), until maxWarteMs have
// been waited; then xb::XBaseError RecordLocked with a German text naming the table and the
// record. Other engine errors are passed on at once. The caller posts (which releases the
// lock) or cancels.
void SatzSperren(xb::Table& t, int maxWarteMs = kSperrWarteMs);

// The append lock of a table (xb::Table::lockAppends), held from Nehmen to Freigeben or to the
// end of the scope: a record that must exist once (sought absent, then appended) is sought
// and appended under it. Nehmen re-reads what other users wrote. Release it before waiting
// for a record lock.
class AnhaengSperre {
public:
    AnhaengSperre() = default;
    AnhaengSperre(const AnhaengSperre&) = delete;
    AnhaengSperre& operator=(const AnhaengSperre&) = delete;
    ~AnhaengSperre() { Freigeben(); }
    void Nehmen(xb::Table& t);
    void Freigeben() noexcept;

private:
    xb::Table* t_ = nullptr;
};

// The text of an error for a message: of a record lock waited for in vain its German detail,
// of any other error what() (the engine's kind, table and detail).
QString FehlerText(const std::exception& e);

// The next sort number for a new customer (component KundTable: VARDAT KDSORTNR) or a new
// article (component tabArtikel: ARSORTNR), as text; any other table gives "". The settings
// record is locked (edit, which re-reads it), the number taken and stored increased by 1,
// and posted, so that two tills working on one VARDAT never hand out the same number. A
// record lock held by another till is waited for (through the program's clock) up to about
// ten seconds; then the xb::XBaseError of kind RecordLocked is passed on, as is any other
// engine error (the record is then not changed). Afterwards the given table is put into
// edit state when it is open, has a record and is not already being edited.
// Reads dmKasse()->VardatTable.
QString GibNaechsteSortNr(xb::Table& tabelle);
QString GibNaechsteSortNr(xb::Table& tabelle, xb::Table& vardat);

// Packs the table: closes it, opens it exclusively, removes its deleted records, closes it
// and opens it shared again. On any failure the table is opened shared again (as far as
// possible) and the result is false; no message is shown.
bool TabellePacken(xb::Table& tabelle);

// For prozent above 0 widens every column of every grid to width * (1 + prozent / 100),
// truncated; a column font smaller than the grid's font is raised to the grid's size.
void GridSpaltenSkalieren(const QList<QTableView*>& grids, int prozent);

// Gives each search edit the width of the grid column of its field (feldNamen, in the
// order of the edits; see GibSpaltenIndex). From the second edit on, an edit is placed
// right of the previous one (its left + width + 1) or, with linksHalten, moved left by the
// accumulated width change but never onto the previous edit. An edit whose field has no
// column keeps its width.
void SuchFelderAusrichten(
    const QList<QLineEdit*>& edits, QTableView* grid, bool linksHalten, const QStringList& feldNamen);

// The yearly stock journal LAGBUCH<year>.DBF in Ordavia's data folder (alias "Auftrag"),
// made from the template LAGBUCH.DBF of that folder. (1) The table already bound to the
// year's file which exists: true (opened when closed). (2) No file and no erzeugen: the
// table is closed, false. (3) The file exists: the table is bound to it. Otherwise the file
// is made: the report feed table (dmKasse()->Temp2Table) is closed, an old .dbf / .nsx of
// the name deleted, the template's fields created, the tags (each for records not deleted)
// added in exclusive mode, and the table bound to it without an active tag. (4) The table
// is opened: true. A missing template or an engine failure gives false with the table closed.
bool OeffneLagBuchJahr(int jahr, xb::Table& tabelle, bool erzeugen);
// The same in a given folder (with trailing '/').
bool OeffneLagBuchJahr(int jahr, xb::Table& tabelle, bool erzeugen, const QString& ordner);
// Makes LAGBUCH<year>.DBF in the folder from the template (step 3 above).
bool ErzeugeLagBuchTemp(int jahr, const QString& ordner);

// The yearly accounting interface FDFI<year>.DBF in the folder KVARDAT FIBUPFAD
// (dmKasse()->tabVardat), made from fakdatfi.dbf of that folder; steps as above.
bool OeffneFibuJahr(int jahr, xb::Table& tabelle, bool erzeugen);
bool OeffneFibuJahr(int jahr, xb::Table& tabelle, bool erzeugen, const QString& ordner);
bool ErzeugeFibuTemp(int jahr, const QString& ordner);

} // namespace core
