/*
 * Decides, without touching a table, what a posted voucher line does to the image of its GSINFO
 * record. GsRegel handles sales and redemptions and hands storno receipts to GsStornoRegel, which
 * takes amounts back out of the three redemption slots in whole cents. GsEnthalten compares a
 * current image with a rule's result, so that a restarted posting can tell whether its write is
 * already in. Amounts are compared after core::RundeBetrag.
 */
#include "till/regeln/kas_gutschein_regel.h"

#include "core/kb_geld.h"

#include <algorithm>
#include <array>

namespace till {

namespace {

double Zahl(const SatzAbbild& f, const QString& name)
{
    return f.value(name).toDouble();
}

qint64 Cent(double betrag)
{
    // Scaling to whole cents keeps the slot arithmetic exact, for example 12.5 becomes 1250.
    return qRound64(core::RundeBetrag(betrag) * 100);
}

} // namespace

GsZiel GsStornoRegel(const GsinfoAbbild& jetzt, double a, double von)
{
    GsZiel z;
    if (!jetzt.vorhanden)
        return z;
    const auto feld = [](const char* name, int i) { return QString::fromLatin1(name) + QString::number(i); };
    // A reversed sale: the voucher is deleted only if it was sold by von and has no redemption in
    // any slot.
    if (a < 0) {
        if (Zahl(jetzt.felder, QStringLiteral("AUSBELNR")) != von)
            return z;
        for (int i = 1; i <= 3; ++i)
            if (Zahl(jetzt.felder, feld("EINWERT", i)) != 0)
                return z;
        z.aktion = GsAktion::Loeschen;
        return z;
    }
    // A reversed redemption; an amount below one cent takes nothing back.
    const qint64 zurueck = Cent(a);
    if (zurueck <= 0)
        return z;
    // Index 0 stays unused so that the slots keep their numbers 1 to 3.
    std::array<qint64, 4> ein {};
    for (int i = 1; i <= 3; ++i)
        ein[std::size_t(i)] = Cent(Zahl(jetzt.felder, feld("EINWERT", i)));
    const auto nenntVon = [&](int i) { return Zahl(jetzt.felder, feld("EINBELNR", i)) == von; };
    // The four groups are disjoint, so each slot appears at most once: von's slots holding exactly
    // the amount, then those holding more, then those holding less, then the other slots from 3
    // down.
    std::vector<int> reihe;
    for (int i = 1; i <= 3; ++i)
        if (nenntVon(i) && ein[std::size_t(i)] == zurueck)
            reihe.push_back(i);
    for (int i = 1; i <= 3; ++i)
        if (nenntVon(i) && ein[std::size_t(i)] > zurueck)
            reihe.push_back(i);
    for (int i = 1; i <= 3; ++i)
        if (nenntVon(i) && ein[std::size_t(i)] < zurueck)
            reihe.push_back(i);
    for (int i = 3; i >= 1; --i)
        if (!nenntVon(i))
            reihe.push_back(i);
    z.felder = jetzt.felder;
    qint64 offen = zurueck;
    for (int i : reihe) {
        if (offen == 0)
            break;
        // Each slot gives at most what it holds. For example, taking back 12 from slots 10 (von),
        // 5 (other) and 30 (von): no slot holds exactly 12, slot 3 holds more and drops to 18, and
        // the loop ends.
        const qint64 genommen = std::min(offen, ein[std::size_t(i)]);
        if (genommen <= 0)
            continue;
        offen -= genommen;
        const qint64 bleibt = ein[std::size_t(i)] - genommen;
        z.felder.insert(feld("EINWERT", i), double(bleibt) / 100.0);
        if (bleibt == 0) {
            z.felder.insert(feld("EINBELNR", i), 0.0);
            z.felder.insert(feld("EINDATUM", i), QString());
        }
        z.geaendert.push_back(i);
    }
    if (!z.geaendert.empty())
        z.aktion = GsAktion::Aendern;
    return z;
}

GsZiel GsRegel(const GsinfoAbbild& jetzt, double a, double nr, bool verkauftHier, const QDate& datum,
    const QString& kunde, double stornoVon)
{
    if (stornoVon > 0)
        return GsStornoRegel(jetzt, a, stornoVon);
    GsZiel z;
    if (a > 0) {
        if (jetzt.vorhanden)
            return z; // a voucher of that number exists: kept as it is
        z.aktion = GsAktion::Anhaengen;
        z.felder = { { "GSNR", jetzt.gsnr }, { "WERT", a }, { "AUSBELNR", nr },
            { "AUSDATUM", datum.toString(Qt::ISODate) }, { "SORTNR", kunde } };
        return z;
    }
    if (!jetzt.vorhanden)
        return z;
    // Receipt numbers are counted per till: the record's AUSBELNR alone does not say that this
    // receipt sold the voucher.
    if (Zahl(jetzt.felder, QStringLiteral("AUSBELNR")) == nr && verkauftHier) {
        z.aktion = GsAktion::Loeschen;
        return z;
    }
    z.aktion = GsAktion::Aendern;
    z.felder = jetzt.felder;
    int slot = 0;
    // The first slot with EINWERT 0 takes the redemption; with all three used, slot 3 accumulates,
    // so EINWERT3 15 and a = -5 give 20.
    for (int i = 1; i <= 3 && slot == 0; ++i)
        if (Zahl(z.felder, QStringLiteral("EINWERT%1").arg(i)) == 0)
            slot = i;
    const double wert = slot == 0 ? Zahl(z.felder, QStringLiteral("EINWERT3")) - a : -a;
    slot = slot == 0 ? 3 : slot;
    z.geaendert = { slot };
    z.felder.insert(QStringLiteral("EINWERT%1").arg(slot), core::RundeBetrag(wert));
    z.felder.insert(QStringLiteral("EINBELNR%1").arg(slot), nr);
    z.felder.insert(QStringLiteral("EINDATUM%1").arg(slot), datum.toString(Qt::ISODate));
    return z;
}

bool GsEnthalten(const GsZiel& ausVorher, const GsinfoAbbild& jetzt)
{
    switch (ausVorher.aktion) {
    case GsAktion::Nichts:
        return true;
    case GsAktion::Anhaengen:
        return jetzt.vorhanden; // ours, or one of that number kept as it is
    case GsAktion::Loeschen:
        return !jetzt.vorhanden;
    case GsAktion::Aendern:
        break;
    }
    if (!jetzt.vorhanden)
        return true; // gone meanwhile: nothing to redeem on
    // Only the slots the rule wrote are compared, so redemptions written meanwhile into other
    // slots do not make the write count as missing.
    for (int slot : ausVorher.geaendert) {
        for (const char* f : { "EINWERT", "EINBELNR" }) {
            const QString n = QString::fromLatin1(f) + QString::number(slot);
            if (core::RundeBetrag(Zahl(jetzt.felder, n)) != core::RundeBetrag(Zahl(ausVorher.felder, n)))
                return false;
        }
        const QString d = QStringLiteral("EINDATUM%1").arg(slot);
        // Dates are compared as the stored text.
        if (jetzt.felder.value(d).toString() != ausVorher.felder.value(d).toString())
            return false;
    }
    return true;
}

} // namespace till
