// Dates in the forms the tables and file names use, and waiting through the program's clock.
//
// User-interface thread only; no state of their own.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace core {

// The date as yyyymmdd, taken as characters 7-10, 4-5 and 1-2 of its dd.mm.yyyy form;
// an empty (invalid) date gives "".
QString DatumAlsJJJJMMTT(const QDate& datum);
int GibJahr(const QDate& datum); // 0 for an empty date

// The time of a journal row (ZEIT of POS_, GELDEA_, PROT_ and EBELEGE, STZEIT and ENDZEIT of
// DSFV_AB). The till's posting writes the short form "hh:mm"; other writers, older days and
// the period tables of installation variant 72 (left-padded with "0" to 8 characters, as
// "00010:30") hold "hh:mm:ss". Every reader of such a field reads it through here:
//   "08:07", "08:07   ", "8:07"  -> 08:07:00
//   "08:07:30"                -> 08:07:30
//   "00010:30"                -> 10:30:00
//   "", "  :  ", "25:00", "x" -> an invalid QTime (no time: the reader applies no time limit)
QTime JournalZeit(const QString& feld);
// The same as "hh:mm:ss" (the form text comparisons and sorting use); "" for no time.
QString JournalZeitSek(const QString& feld);

// Waits ms milliseconds through the program's clock (vdsys::activeClock()). Window messages
// are not processed meanwhile.
void WarteMs(int ms);

} // namespace core
