/*
 * Sums gross amounts in whole cents per VAT slot and derives the VAT a gross contains. Zeile finds
 * the slot of a line's key by a linear search. It opens a new slot at the end while fewer than
 * max_ exist, and otherwise adds the gross to rest_. Summe covers both the slots and the rest.
 */
#include "till/regeln/kas_mwst_summen.h"

#include "till/regeln/kas_bestand.h"
#include "till/regeln/kas_zahlregeln.h"

#include <algorithm>
#include <cassert>

namespace till {

std::int64_t MwstAusBrutto(std::int64_t brutto, double satz)
{
    // MwstAusBrutto(-1000, 7) gives 7 × -10 / 107 = -0,6542, which is -65 cents.
    return InCent(satz * AusCent(brutto) / (100.0 + satz));
}

MwstSummen::MwstSummen(Schluessel schluessel, int plaetze)
    : schluessel_(schluessel)
    , max_(plaetze)
{
    // Checked only in debug builds.
    assert(plaetze >= 1);
    plaetze_.reserve(std::size_t(plaetze));
}

MwstSumme* MwstSummen::Zeile(const QString& kz, double satz, std::int64_t brutto, int spalte)
{
    assert(spalte == 0 || spalte == 1);
    const QString k = kz.trimmed();
    const bool nachKz = schluessel_ == Schluessel::Kennzeichen;
    // Only by code does an empty code go to the rest; by rate, a line without a code still finds
    // its rate's slot.
    if (nachKz && k.isEmpty()) {
        rest_ += brutto;
        return nullptr;
    }
    auto it = std::find_if(plaetze_.begin(), plaetze_.end(),
        [&](const MwstSumme& s) { return nachKz ? s.kz == k : s.satz == satz; });
    if (it == plaetze_.end()) {
        // When every slot is taken, only a new key is turned away; a line of an existing key still
        // adds to its slot.
        if (int(plaetze_.size()) == max_) {
            rest_ += brutto;
            return nullptr;
        }
        it = plaetze_.insert(plaetze_.end(), MwstSumme { k, satz, 0, {} });
    }
    it->brutto += brutto;
    // The column is summed next to brutto, so spalten[0] + spalten[1] always equals brutto.
    it->spalten[std::size_t(spalte)] += brutto;
    return &*it;
}

std::int64_t MwstSummen::Summe() const
{
    // Starts from rest_, so lines without a slot count too.
    std::int64_t s = rest_;
    for (const MwstSumme& p : plaetze_)
        s += p.brutto;
    return s;
}

} // namespace till
