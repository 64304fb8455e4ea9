/*
 * Sums gross line amounts per VAT code. MwstDerZeilen prices each listed record and passes the
 * amount to MwstAufteilung::Zeile. Zeile rounds the amount and adds it to the share for its
 * trimmed code, or to ohneKz when the code is blank or every kMwstSlots share is already taken.
 */
#include "till/kas_mwst_aufteilung.h"

#include "core/kb_geld.h"
#include "till/kas_preis.h"
#include "till/kas_tabellen.h"
#include "xbase/table.h"

#include <algorithm>

namespace till {

void MwstAufteilung::Zeile(const QString& kz, double betrag)
{
    const double a = core::RundeBetrag(betrag);
    const QString k = kz.trimmed();
    if (k.isEmpty()) {
        ohneKz += a;
        return;
    }
    auto it = std::find_if(anteile.begin(), anteile.end(), [&](const MwstAnteil& m) { return m.kz == k; });
    if (it == anteile.end()) {
        // With every slot in use, a further code's amount is kept in ohneKz, so Summe still counts
        // it.
        if (int(anteile.size()) == kMwstSlots) {
            ohneKz += a;
            return;
        }
        it = anteile.insert(anteile.end(), MwstAnteil { k, 0.0 });
    }
    it->brutto += a;
}

double MwstAufteilung::Summe() const
{
    double s = ohneKz;
    for (const MwstAnteil& m : anteile)
        s += m.brutto;
    return core::RundeBetrag(s);
}

MwstAufteilung MwstDerZeilen(Preisfindung& preise, xb::Table& t, const std::vector<std::uint32_t>& saetze,
    std::optional<double> gesamtRabatt)
{
    MwstAufteilung a;
    // A given total discount marks till lines, which read RABATT and that discount. Otherwise each
    // record's own KRAB and GRAB are used.
    const bool kasse = gesamtRabatt.has_value();
    for (std::uint32_t r : saetze) {
        if (!t.goTo(r))
            continue;
        const double rab = FeldZahl(t, kasse ? "RABATT" : "KRAB");
        const double p = preise.PosPreisZeile(t, rab, FeldZahl(t, "VK"), FeldZahl(t, "MENGE"));
        a.Zeile(FeldText(t, "MWST"), MitGesamtRabatt(p, kasse ? *gesamtRabatt : FeldZahl(t, "GRAB")).betrag);
    }
    for (MwstAnteil& m : a.anteile)
        m.brutto = core::RundeBetrag(m.brutto);
    a.ohneKz = core::RundeBetrag(a.ohneKz);
    return a;
}

} // namespace till
