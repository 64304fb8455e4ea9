// The cash invoice of the branch variants KORVELLAN and QZV: after the cashier asked for it,
// the customer is chosen in the customer lookup, and once the receipt's lines are posted the
// invoice is written into local copies of Ordavia's invoice tables (_fakdat1.dbf and
// _fakdat2.dbf of the local folder, the list "FakTemp"), totalled and printed with the
// template daten/reports/Barverkauf.rtm of Ordavia's folder. Ordavia's own invoice tables
// are never written: the copies are made anew for each cash invoice, so an invoice printed
// again after an interrupted posting holds the receipt's lines once.
//
// The template prints the lines of _fakdat2.dbf (source "{LOCAL}/_fakdat2.dbf"); every field
// of the invoice header is a parameter of the run under its name in lower case (numbers with
// the decimal comma and the field's decimals, dates dd.mm.yyyy, texts without trailing
// blanks).
//
// User-interface thread only.
#pragma once

#include "till/kas_buchung_lauf.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace core {
class BerichtAusgabe;
}
namespace xb {
class Table;
}

namespace till {

inline constexpr char kBarverkaufVorlage[] = "daten/reports/Barverkauf.rtm";

// Makes the report that prints the cash invoice: parameter holds the header's fields, lokal
// the local folder (the template's {LOCAL}). Null: nothing is printed (a message). Empty: the
// program's report (core::Bericht).
using BarrechnungBerichtFabrik = std::function<std::unique_ptr<core::BerichtAusgabe>(
    const QHash<QString, QString>& parameter, const QString& lokal)>;
void SetzBarrechnungBerichtFabrik(BarrechnungBerichtFabrik fabrik);

// The address block of a document header from a customer record (kunde): the place line
// ("Postfach " and the post-office box with its postcode when the customer has one, else the
// street and postcode; the country in front of the postcode when it is not "D", or always
// with landjn), anrede, with mitKunde sortnr, knr (the customer's kdnr) and sort, the lines
// adr1 to adr8 (name1, name2 and name3 when set, the place line, an empty line, postcode and
// place) and their copies aadr1..8 and ladr1..8. The fields to write into the header.
SatzAbbild KundenAdresse(const SatzAbbild& kunde, bool landjn, bool mitKunde);

// The amounts of the current document line of ad2 (price kind "D"; a line whose ausw is "*Z"
// is left alone): net and gross unit price by the rate of its mwkz (rate), the line sums gsum
// and bgsum for nMenge (divided by the line's pp with preisper), with vk2jn the discounted
// unit prices vk2 and bvk2, the profit and its per cent. The line is posted.
void DokumentZeileRechnen(xb::Table& ad2, double nMenge, double rate, bool brutto, bool preisper, bool vk2jn);

} // namespace till
