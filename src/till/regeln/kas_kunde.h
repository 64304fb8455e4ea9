// The customer of a sort number: the row of Ordavia's customer table (KUNDEN, tag SORTNR,
// UPPER(SORTNR)) whose sort number is the number itself. One lookup for the till (the
// customer entered or carried by a customer card, the customer read for a delivery note or an
// invoice of the order database, the customer block of the receipt header, the address of a
// walk-in invoice) and for the closing (the buyer of an invoice paid at the till), the journal
// report (the customer block of invoices and delivery notes) and the accounting transfer (the
// customer's account).
//
// The number is sought as the till seeks its customer, left-aligned in kKundenSchluessel (15)
// characters and upper-cased, and the row found counts only when its sort number is the
// number itself (both trimmed, upper case). A seek finds any key that begins with the one
// sought: without the check, a number of 15 characters finds a longer one that begins with
// it, and a number longer than a 15-character key is cut to another customer's.
//
// SucheKunde(kunden, "12") with customers "123" and "12" finds "12"; with "123" alone it
// finds nothing; "k100" finds "K100".
//
// User-interface thread only.
#pragma once

#include <QString>

namespace xb {
class Table;
}

namespace till {

// Positions kunden (open) on the customer whose sort number is kdnr and returns true. An
// empty number, a table without the tag SORTNR or a number that is not there: false, and the
// table's position is then not that of any customer asked for. The table is left on tag
// SORTNR when it has one; the caller restores its own. Engine errors (xb::XBaseError) are
// passed on.
bool SucheKunde(xb::Table& kunden, const QString& kdnr);

} // namespace till
