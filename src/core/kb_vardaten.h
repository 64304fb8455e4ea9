// Code lists: the type numbers, the key of a code-list row, the lookups by key and the
// edit masks of the text key, and the standard denominations.
//
// A code-list row lives in VARIABLE.DBF (every type below 103) or in KVARIABLE.DBF (the
// operators, type 103). Its key is the tag TYPKZNC over STR(TYPE,3)+STR(KZN,4)+KZC. The
// lists 301 and 801 are stored and found as 3 and 8.
//
// All routines run on the user-interface thread.
#pragma once

#include <QString>
#include <vector>

class QLabel;

namespace xb {
class Table;
}

namespace core {

class TdmKasse;

// One code-list type: its number, the main window's field that holds it and the list.
struct VarTyp {
    int typ;
    const char* feld; // "VARI_ERLOESE"
    const char* liste; // "revenue groups"
};
// Every type, in the order of the main window's fields (1, 2, 3, 301, 4, ... 103).
const std::vector<VarTyp>& VarTypen();

// The type a row of this type is stored under: 301 gives 3, 801 gives 8, others stay.
int GespeicherterVarTyp(int typ);
// The table that holds the rows of the type: KVARIABLE (tabVariable) from 103 on,
// VARIABLE (VariTable) below.
xb::Table& VarTabelle(TdmKasse& dm, int typ);

// The key sought for a row, built as the tag's STR() builds it: the stored type right-aligned
// in 3 characters; with a text key (not empty and not a single blank) the numeric key
// right-aligned in 4 and the text key left-aligned in 20; with only a numeric key (not 0) the
// numeric key in 4; with neither the type alone (the first row of the type). A number too
// wide for its width gives that many asterisks, as STR() does (never its last digits).
QString VarSchluessel(int typ, const QString& kzc, int kzn);

// Positions tabelle on the row of type and key and tells whether it exists (a key that
// begins a stored key counts as found; a numeric key too wide for the tag is found only on
// the row whose KZN equals it). Opens the table through the table opener when it
// is closed (false when that fails), makes TYPKZNC its tag and removes filter and scope.
// Not found: the table stands at its end.
bool SucheVarDaten(int typ, const QString& kzc, int kzn, xb::Table& tabelle);

// Checks an entry against the code list. An empty text key with numeric key 0 clears the
// label and succeeds without a lookup. Otherwise the filter of KVARIABLE (the data module's
// tabVariable, when there is a data module) is switched off and the row is sought in
// tabelle: found, the label shows the row's field feld (trimmed) and the result is true;
// not found, the box "Fehler" / "Ungültige Eingabe" is shown when meldung is set, the
// label is cleared and the result is false. label may be null.
bool PruefVarDaten(int typ, const QString& kzc, const QString& feld, int kzn, QLabel* label,
    xb::Table& tabelle, bool meldung);

// The edit mask of a field of a table component, in the program's mask form
// ("[>|<]chars;keep;blank", e.g. ">aaa;0; "). Masks are kept per component name and field
// (both without case) until changed; an unset mask is empty.
void SetzFeldMaske(const QString& komponente, const QString& feld, const QString& maske);
QString FeldMaske(const QString& komponente, const QString& feld);
// The mask as a Qt input mask for QLineEdit: '>' and '<' kept, "a" optional letter or
// digit, "A" required one, "c"/"C" any character, "l"/"L" letter, "9" optional digit, "0"
// required digit, the blank character after the second ';'. Empty for an empty mask.
QString QtEingabeMaske(const QString& maske);

// The standard denominations, smallest first: 0.01 ... 500.
const std::vector<double>& StandardSorten();

// Replaces the denominations (type 100) of the currency waehrung in vari by the 15
// standard ones of that currency, each posted with KZN 0. Every type-100 row whose text key
// is that currency (blanks ignored) is deleted first, whatever its numeric key. Requires
// an open table and a currency that is not empty (false and nothing changed otherwise).
// Leaves the table on tag TYPKZNC without scope. Engine errors are passed on.
bool SchreibeStandardSorten(xb::Table& vari, const QString& waehrung);

} // namespace core
