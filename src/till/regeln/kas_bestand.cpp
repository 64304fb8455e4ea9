/*
 * Recomputes the day's cash balances. BestandsArtVon maps a money record's KENNZ to a tender.
 * KassenbestandErmittlung sums the GELDEA_ amounts per tender in whole cents, adds the sums to the
 * opening balances of the first BESTAND_ record and writes the current balances back into that
 * record. The walk over the money records runs under a cursor guard, which is restored before the
 * balance table is touched. Progress goes through the optional callback.
 */
#include "till/regeln/kas_bestand.h"

#include "core/kb_dm.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <cmath>

namespace till {

BestandsArt BestandsArtVon(const QString& kennz)
{
    const QString k = kennz.trimmed();
    if (k == QLatin1String("Bar"))
        return BestandsArt::Bar;
    if (k == QLatin1String("Scheck"))
        return BestandsArt::Scheck;
    if (k == QLatin1String("Karte"))
        return BestandsArt::Karte;
    return BestandsArt::Keine;
}

KassenBestand KassenbestandErmittlung(
    core::TdmKasse& dm, const std::function<void(int position, int maximum)>& fortschritt)
{
    xb::Table& b = dm.tabBestand;
    xb::Table& g = dm.tabGeld;
    KassenBestand k;
    // Walk the money records first, in record order, keeping the caller's place.
    xb::CursorGuard zurueck(g, xb::CursorGuard::Record);
    std::int64_t bar = 0, scheck = 0, karte = 0;
    // Clearing the tag makes the walk run in record order; the guard puts the caller's record and
    // tag back.
    g.setTag(QString());
    int anzahl = 0;
    // The extra counting walk runs only when a callback is given.
    if (fortschritt)
        for (g.first(); !g.isEmpty() && !g.eof(); g.next())
            ++anzahl;
    if (fortschritt)
        fortschritt(0, anzahl < 2 ? 0 : anzahl - 1);
    int position = 0;
    // The fields looked up once for the walk (a field that is missing is asked, and reported,
    // by its name).
    const int iBetrag = g.fieldIndex(QStringLiteral("BETRAG")),
              iKennz = g.fieldIndex(QStringLiteral("KENNZ"));
    for (g.first(); !g.isEmpty() && !g.eof(); g.next()) {
        // Adding whole cents per record keeps the sum exact, for example thirty records of 0.10
        // give exactly 300 cents.
        const std::int64_t c
            = InCent(iBetrag >= 0 ? g.asNumber(iBetrag) : g.asNumber(QStringLiteral("BETRAG")));
        switch (
            BestandsArtVon(iKennz >= 0 ? g.asTrimmedString(iKennz) : g.asString(QStringLiteral("KENNZ")))) {
        case BestandsArt::Bar:
            bar += c;
            break;
        case BestandsArt::Scheck:
            scheck += c;
            break;
        case BestandsArt::Karte:
            karte += c;
            break;
        case BestandsArt::Keine:
            break;
        }
        if (fortschritt)
            fortschritt(++position, anzahl < 2 ? 0 : anzahl - 1);
    }
    zurueck.restore();

    b.first();
    // An empty balance table gets a blank record, so there is always a record to read the opening
    // balances from and to write the current ones into.
    if (b.isEmpty()) {
        b.append();
        b.post();
        b.first();
    }
    k.abBar = InCent(b.asNumber(QStringLiteral("ABBAR")));
    k.abScheck = InCent(b.asNumber(QStringLiteral("ABSCHECK")));
    k.abKredit = InCent(b.asNumber(QStringLiteral("ABKREDIT")));
    k.sbBar = k.abBar + bar;
    k.sbScheck = k.abScheck + scheck;
    k.sbKredit = k.abKredit + karte;
    // The guard cancels the edit if a write throws; fertig posts it.
    xb::EditGuard satz(b, xb::EditGuard::Mode::Edit);
    b.setNumber(QStringLiteral("SBBAR"), AusCent(k.sbBar));
    b.setNumber(QStringLiteral("SBSCHECK"), AusCent(k.sbScheck));
    b.setNumber(QStringLiteral("SBKREDIT"), AusCent(k.sbKredit));
    satz.fertig();
    return k;
}

} // namespace till
