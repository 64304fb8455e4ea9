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

#include "till/buchung/kas_buchung_lauf.h"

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

} // namespace till
