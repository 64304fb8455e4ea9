// Building blocks of the DSFinV-K cash point closing text: business cases, entries of the
// amounts per VAT id, line items, and the mapping of VAT rates to DSFinV-K VAT ids.
//
// Every result is a JSON text fragment written with the spacing rule of dsf_json.h; every
// text value in it is escaped as a JSON string. The closing check (dsf_pruefung.h) reads
// these fragments back by text, so callers must not reformat them.
//
// Pure functions; any thread.
#pragma once

#include <QString>

namespace fiscal {

// The DSFinV-K VAT id of a rate in per cent: 19 or 16 -> 1; 7 or 5 -> 2; 10.7 -> 3; 5.5 -> 4;
// 99 (the marker rate of settled invoices) -> 5; 0 -> 6. Any other rate has no id and gives
// 0, which no closing may carry: BuCaseVatId writes it as given and CPClosingOK refuses a
// closing that holds it. Rates are compared to two decimals.
int GibBCMwKz(double mw);
// The message for a rate without VAT id, for the caller that meets one:
// "Der Steuersatz 12,5 % hat keine DSFinV-K-USt-ID."
QString KeineMwKzMeldung(double mw);

// Net amount of the gross amount ums: ums / (1 + mw / 100), rate 99 counted as 0; rounded
// half up through the decimal text (Runden2NK) when lRund.
double GibBCMwExcl(double mw, double ums, bool lRund);
// ums minus GibBCMwExcl with the same arguments (not rounded again).
double GibBCMwVAT(double mw, double ums, bool lRund);

// The opening of a business case: {"type": <cType>,"amounts_per_vat_id":[ with the array
// left open. The caller appends the VAT entries (BuCaseVatId) joined by ",", then EndBuCase.
QString StartBuCase(const QString& cType);
// "]}": closes the array and the business case.
QString EndBuCase();

// One entry of an amounts-per-VAT-id array:
// {"vat_definition_export_id": 1,"incl_vat": 11.90,"excl_vat": 10.00,"vat": 1.90}
// Each amount fixed-point on nVkSt significant digits with nNkSt decimals. When Incl_vat and
// Excl_vat + vat differ in whole cents (dsf::Cent), the gross amount is written as the
// placeholder 9999999 (with nNkSt decimals), which CPClosingOK refuses.
QString BuCaseVatId(int vatDef, double Incl_vat, double Excl_vat, double vat, int nVkSt, int nNkSt);

// The member "item" of a transaction line (the text begins with the key):
// "item":{"number": <cItemNr>,"quantity": q,"price_per_unit": p,"quantity_factor": f,
//         "base_amounts_per_vat_id":[<entry>]} and, where the line total nPosGesamt differs
// from the base amount nQuant x nPrice / nLiPP in whole cents, before the closing brace
// ,"discounts_per_vat_id":[<entry>] (the total is nearer to zero) or
// ,"extra_amounts_per_vat_id":[<entry>] (it is farther), holding the difference.
// A price unit nLiPP below 1 counts as 1. Quantity 0: base 0, unit price nPosGesamt x nLiPP.
// Quantity on 12 digits with 5 decimals, unit price on 10 with 2, quantity factor 1/nLiPP
// on 10 with 3; the entries on 12 with 5, net and VAT unrounded. Trailing blanks of the
// item number (a fixed-width field) are dropped.
QString BuCaseItemLine(
    const QString& cItemNr, double nQuant, double nPrice, double nLiPP, double nPosGesamt, double nMwstSa);

} // namespace fiscal
