/*
 * Builds a receipt's VAT split by feeding each line's amount, in cents, into a by-code MwstSummen.
 * It then turns the slots and the remainder back into amounts. Summe adds the parts again.
 */
#include "till/regeln/kas_mwst_aufteilung.h"

#include "core/kb_geld.h"
#include "till/kas_tabellen.h"
#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_mwst_summen.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/table.h"

namespace till {

double MwstAufteilung::Summe() const
{
    double s = ohneKz;
    for (const MwstAnteil& m : anteile)
        s += m.brutto;
    // Rounded again so that the sum of the double amounts comes out in whole cents.
    return core::RundeBetrag(s);
}

MwstAufteilung MwstDerZeilen(Preisfindung& preise, xb::Table& t, const std::vector<std::uint32_t>& saetze,
    std::optional<double> gesamtRabatt)
{
    MwstSummen summen(MwstSummen::Schluessel::Kennzeichen, kMwstSlots);
    // Whether an overall discount is passed selects the table's kind: the kasse.dbf fields, or the
    // journal's KRAB and GRAB.
    const bool kasse = gesamtRabatt.has_value();
    for (std::uint32_t r : saetze) {
        // A row that cannot be reached is skipped and counts nowhere, not even in ohneKz.
        if (!t.goTo(r))
            continue;
        const double rab = FeldZahl(t, kasse ? "RABATT" : "KRAB");
        const double p = preise.PosPreisZeile(t, rab, FeldZahl(t, "VK"), FeldZahl(t, "MENGE"));
        // The rate is passed as 0, because a by-code accumulator never compares rates.
        summen.Zeile(FeldText(t, "MWST"), 0,
            InCent(MitGesamtRabatt(p, kasse ? *gesamtRabatt : FeldZahl(t, "GRAB")).betrag));
    }
    MwstAufteilung a;
    for (const MwstSumme& s : summen.Plaetze())
        a.anteile.push_back(MwstAnteil { s.kz, AusCent(s.brutto) });
    a.ohneKz = AusCent(summen.Rest());
    return a;
}

} // namespace till
