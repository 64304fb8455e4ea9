// VAT codes and rates: the reduction period of 2020 and the lookup of a VAT code's rate in
// the code list (revenue groups, code-list type 6).
//
// User-interface thread only. The lookups move the record pointer of the code list they are
// given; the routine that reads the data module (dmKasse()) says so.
#pragma once

#include <QDate>
#include <QString>

namespace xb {
class Table;
}

namespace core {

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

} // namespace core
