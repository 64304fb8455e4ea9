// Redeeming a voucher at the payment: the voucher number asked, checked against the voucher
// table GSINFO (dmKasse()->GSTable, tag GSNR) and written into the next free tender slot.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <optional>

namespace xb {
class Table;
}

namespace till {

struct GutscheinEinloesung {
    double nummer = 0; // GSNR
    double restwert = 0; // what the voucher is still worth for this receipt
    int slot = 0; // the tender slot whose GUTNR holds the number (0: no slot left)
};

// The voucher number of a sale (cKz "P") or a redemption (cKz "G"), only with voucher
// management (fokbhau()->VAR_GUTVW; nullopt without).
//
// "P": the number of the last voucher in GSINFO is shown in the prompt (caption "Vendaro",
// "Gutschein Nr. (Letzt Nr. " + number + "):", run as dialog "Gutschein Nr. Verkauf"), which
// asks until a valid number not yet issued is given: a number that is not valid gives
// "Sie müssen eine gültige Gutscheinnummer eingeben!"; one that GSINFO holds, or that another
// voucher sale of the open receipt (kasse.dbf) still sells, "Diese Gutscheinnummer wurde
// bereits ausgegeben!". The number goes into GUTNR of the last line of kasse.dbf, which is
// posted; the result holds it (restwert and slot 0). Cancel gives nullopt and writes nothing:
// no voucher is sold without its number.
//
// "G":
// An input box (caption "Vendaro", prompt "Gutschein Nr.:", run as dialog "Gutschein Nr.")
// asks until a valid voucher is given or the box is cancelled (nullopt). Refused, each with a
// message (caption "Vendaro") after which the box asks again:
//   a number that is not valid (LiesGutscheinNummer) - "Sie müssen eine gültige Gutscheinnummer eingeben!"
//   a number not in GSINFO                           - "Diese Gutscheinnummer gibt es nicht!"
//   a voucher with nothing left                      - "Diese Gutscheinnummer ist vollständig verbraucht!"
// What is left is WERT − EINWERT1..3 less what this receipt's tender record already redeems of
// the same voucher (so one voucher is never redeemed twice over). A valid voucher's number is
// written into GUTNR of the next free slot of the tender record (zahlung), which is posted.
std::optional<GutscheinEinloesung> GetGSNr(const QString& cKz);
// The same with the tables given (gsinfo open with tag GSNR; zahlung open).
std::optional<GutscheinEinloesung> GetGSNr(const QString& cKz, xb::Table& gsinfo, xb::Table& zahlung);
// The sale's prompt ("P") with the tables given (gsinfo open; kasse with the voucher line last).
std::optional<GutscheinEinloesung> GutscheinNrVerkauf(xb::Table& gsinfo, xb::Table& kasse);

// A journal line of the voucher kind (sold, redeemed or given as change): a line of the
// voucher goods group gschgru when one is set (compared trimmed, in any letter case), or a
// line the posting wrote for a voucher tender or for change given as a voucher while no
// voucher group was set, known by what it writes there: article number and text "Gutschein",
// no goods group, no VAT code (such a line stays a voucher line after a group is set). The
// payment takes a voucher tender whatever the setting, so the posting (no receipt discount on
// such a line), the closing and the reports tell voucher lines from turnover by this one rule.
bool IstGutscheinZeile(
    const QString& gru, const QString& isbn, const QString& bez, const QString& mwst, const QString& gschgru);

} // namespace till
