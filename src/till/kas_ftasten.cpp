/*
 * Keeps F1 to F10 in a ten-slot array indexed n-1. Every accessor rejects numbers outside 1..10.
 * Anwenden copies each slot's enabled flag and hint onto the button of the same number.
 */
#include "till/kas_ftasten.h"

#include <QAbstractButton>
#include <QWidget>

namespace till {

void FTastenSatz::Setz(int n, const QString& glyph, const QString& hint)
{
    if (n < 1 || n > 10)
        return;
    tasten_[std::size_t(n - 1)] = Taste{glyph, hint, true};
}

void FTastenSatz::Loesche(int von, int bis)
{
    // The range is clamped to 1..10, so Loesche(0, 99) clears all ten keys and a reversed range
    // such as (5, 2) clears none.
    for (int n = std::max(von, 1); n <= std::min(bis, 10); ++n)
        tasten_[std::size_t(n - 1)] = Taste{};
}

bool FTastenSatz::An(int n) const { return n >= 1 && n <= 10 && tasten_[std::size_t(n - 1)].an; }

FTastenSatz::Taste FTastenSatz::Gib(int n) const
{
    return (n >= 1 && n <= 10) ? tasten_[std::size_t(n - 1)] : Taste{};
}

void FTastenSatz::Anwenden(QWidget* hauptfenster) const
{
    if (!hauptfenster)
        return;
    for (int n = 1; n <= 10; ++n) {
        auto* knopf = hauptfenster->findChild<QAbstractButton*>(QStringLiteral("SpB_F%1").arg(n));
        if (!knopf)
            continue;
        const Taste& t = tasten_[std::size_t(n - 1)];
        knopf->setEnabled(t.an);
        knopf->setToolTip(t.hint);
    }
}

} // namespace till
