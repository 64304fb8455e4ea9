// The cash balance of the day: the current balances of BESTAND_ are the opening balances
// plus the signed money records of GELDEA_ of the tenders "Bar", "Scheck" and "Karte".
//
// Every reader of the current balances (the balance window, the cash office, the reports,
// the counted-against-book comparison and the closing) recomputes them through here first;
// the stored current balances are only a cache of this rule.
//
// User-interface thread only. Needs the day's BESTAND_ (tabBestand) and GELDEA_ (tabGeld) open.
#pragma once

#include "till/regeln/kas_zahlregeln.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace core {
class TdmKasse;
}

namespace till {

// Balances of the three tenders in whole cents.
struct KassenBestand {
    std::int64_t abBar = 0, abScheck = 0, abKredit = 0; // opening balances
    std::int64_t sbBar = 0, sbScheck = 0, sbKredit = 0; // current balances
};

// Whole cents back to an amount (InCent, kas_zahlregeln.h, gives the cents of one).
inline double AusCent(std::int64_t cent)
{
    return double(cent) / 100.0;
}

// The tender of a money record that moves a balance: KENNZ "Bar", "Scheck" or "Karte"
// (exact comparison of the trimmed text); any other kind (vouchers among them) moves none.
enum class BestandsArt { Keine, Bar, Scheck, Karte };
BestandsArt BestandsArtVon(const QString& kennz);

// Recomputes the current balances: appends the balance record when the table holds none,
// sets SBBAR, SBSCHECK, SBKREDIT from ABBAR, ABSCHECK, ABKREDIT and adds every money record's
// BETRAG (in cents, so that a long day gains no floating error) by its KENNZ; posts the
// record and returns the balances. fortschritt (may be empty) is called once with (0, max)
// before the walk, max = number of money records - 1 (0 below two records), and with the
// position after each record. The current record of GELDEA_ and its tag are kept.
// Engine errors (xb::XBaseError) are passed on; the balance record is then left unposted
// (cancelled).
KassenBestand KassenbestandErmittlung(
    core::TdmKasse& dm, const std::function<void(int position, int maximum)>& fortschritt = {});

} // namespace till
