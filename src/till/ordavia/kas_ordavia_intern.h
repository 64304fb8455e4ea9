// Inside the Ordavia postings (kas_ordavia*.cpp): shared helpers. Not for use outside them.
#pragma once

#include "till/ordavia/kas_ordavia_vormerk.h"

#include <QDate>
#include <QString>
#include <functional>

namespace core {
class TdmKasse;
struct Laufzeitzustand;
}
namespace xb {
class Table;
}

namespace till::ordavia {

// A document number right-aligned in 10 characters, as STR(RNR,10).
QString NrSchluessel(double nr);
// An article number upper-cased and padded to 20 characters.
QString ArtSchluessel(const QString& arnr);

// Opens t when it is closed and its file exists; false when the file is missing (nothing is
// posted there). A table that exists but cannot be opened is the opener's (its message and
// the end of the program): false.
bool Offen(xb::Table& t);

// The lock of the current record, waited for a few seconds; then RecordLocked.
void Sperren(xb::Table& t);
// The lock of a stock record: when another user holds it past the wait, the warning
// "Der Bestand des Artikels kann nicht vermindert werden! ..." and, after OK, the wait again.
void BestandSperren(xb::Table& t);

// A line into the posting log of the day (<local folder>buchlog/buchlog_yyyyMMdd.log): date,
// time, receipt, text. A log that cannot be written does not stop the posting.
void Protokoll(
    const QString& lokal, const QDate& datum, const QString& zeit, double beleg, const QString& text);

// The posting's key in mark names: receipt number, date and time.
QString BelegKennung(double beleg, const QDate& datum, const QString& zeit);

double Feld(const SatzAbbild& s, const char* name);

// A field of the first record of a settings table (VARDAT, VARDAT2): "" / 0 when the table is
// closed, empty or lacks the field.
QString Einstellung(xb::Table& t, const char* feld);
double EinstellungZahl(xb::Table& t, const char* feld);

} // namespace till::ordavia
