// Dates in the forms the tables and file names use, and waiting through the program's clock.
//
// User-interface thread only; no state of their own.
#pragma once

#include <QDate>
#include <QString>

namespace core {

// The date as yyyymmdd, taken as characters 7-10, 4-5 and 1-2 of its dd.mm.yyyy form;
// an empty (invalid) date gives "".
QString DatumAlsJJJJMMTT(const QDate& datum);
int GibJahr(const QDate& datum); // 0 for an empty date

// Waits ms milliseconds through the program's clock (vdsys::activeClock()). Window messages
// are not processed meanwhile.
void WarteMs(int ms);

} // namespace core
