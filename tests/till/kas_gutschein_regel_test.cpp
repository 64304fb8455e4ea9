// The voucher record's write rules on their own: sale, redemption, and their storno, on the
// record's image as the posting reads it from GSINFO.
#include "till/regeln/kas_gutschein_regel.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <array>
#include <optional>
#include <vector>

namespace {

using till::GsAktion;
using till::GsEnthalten;
using till::GsinfoAbbild;
using till::GsRegel;
using till::GsZiel;
using till::SatzAbbild;

// Checks GsRegel and GsEnthalten. GsRegel takes a voucher record's image from GSINFO, one line's
// signed amount and receipt number, whether the voucher was sold on this receipt, today, a sort
// number and the receipt a storno reverses. It returns a GsZiel: an action (append, change, delete
// or nothing), the record's fields afterwards and the 1-based slots it changed. GsEnthalten
// compares such a target with the record as it now stands. Gutschein builds the before-images,
// SlotsVon reads the slots back, and each test runs a table of cases in one loop.
const QDate kHeute(2026, 12, 17);
const QString kHeuteText = QStringLiteral("2026-12-17");

// A redemption slot: amount, receipt number, date.
struct Slot {
    // Zero amount and zero receipt are what an unused slot holds, so a default Slot is a free slot
    // in the cases below.
    double wert = 0, beleg = 0;
    // An empty date goes with an empty slot; the expected dates use "" wherever the rule empties a
    // slot or never fills it.
    const char* datum = "";
};

// A voucher of 50,00 sold on receipt 4 with the slots given; nullopt: not in the table.
GsinfoAbbild Gutschein(std::optional<std::array<Slot, 3>> einloesungen, double ausbelnr = 4)
{
    GsinfoAbbild g;
    g.gesetzt = true;
    g.gsnr = 1001;
    // Without slots the image is set and carries the number 1001 but is not vorhanden and has no
    // fields, which the rule treats as a voucher not in the table.
    if (!einloesungen)
        return g;
    g.vorhanden = true;
    // AUSBELNR defaults to 4, the receipt the storno cases reverse; passing 7 makes the sale
    // receipt equal the line's receipt 7.
    g.felder = { { "GSNR", 1001.0 }, { "WERT", 50.0 }, { "AUSBELNR", ausbelnr }, { "AUSDATUM", "2026-12-01" },
        { "SORTNR", "K1" } };
    // All three slots are written even when empty, so EINWERT, EINBELNR and EINDATUM exist for
    // slots 1 to 3 in every present voucher.
    for (int i = 0; i < 3; ++i) {
        const Slot& s = (*einloesungen)[std::size_t(i)];
        g.felder.insert(QStringLiteral("EINWERT%1").arg(i + 1), s.wert);
        g.felder.insert(QStringLiteral("EINBELNR%1").arg(i + 1), s.beleg);
        g.felder.insert(QStringLiteral("EINDATUM%1").arg(i + 1), QString::fromLatin1(s.datum));
    }
    return g;
}

// Three default slots: the voucher exists and nothing is redeemed yet.
constexpr std::array<Slot, 3> kLeer {};

// Reads only amount and receipt per slot; the dates are compared separately against datumDanach,
// so the returned datum stays "".
std::array<Slot, 3> SlotsVon(const SatzAbbild& f)
{
    std::array<Slot, 3> s {};
    for (int i = 0; i < 3; ++i) {
        s[std::size_t(i)].wert = f.value(QStringLiteral("EINWERT%1").arg(i + 1)).toDouble();
        s[std::size_t(i)].beleg = f.value(QStringLiteral("EINBELNR%1").arg(i + 1)).toDouble();
    }
    return s;
}

struct Fall {
    const char* name;
    GsinfoAbbild jetzt;
    // a is signed: positive for a sale or for the storno of a redemption, negative for a
    // redemption or for the storno of a sale; nr is the line's receipt number.
    double a, nr;
    bool verkauftHier;
    // 0 for an ordinary line; otherwise the receipt number the storno reverses, matched against
    // AUSBELNR and against each slot's EINBELNR.
    double stornoVon;
    GsAktion aktion;
    // Slot numbers 1 to 3 in the order the rule changed them, so {3, 2} and {2, 3} are different
    // results.
    std::vector<int> geaendert; // Aendern
    std::array<Slot, 3> danach {}; // Aendern: amount and receipt of each slot afterwards
    std::array<const char*, 3> datumDanach { "", "", "" }; // Aendern
};

TEST(GutscheinRegel, WhatALineDoesToItsVoucherRecord)
{
    // Together these hold 45 of the voucher's 50, and s3 is on receipt 4, the sold receipt. With
    // all three used, redeeming 2,5 on receipt 9 keeps s1 and s2 and turns slot 3 into 30 + 2,5 =
    // 32,5 under receipt 9 with today's date.
    const Slot s1 { 10, 6, "2026-12-02" }, s2 { 5, 8, "2026-12-03" }, s3 { 30, 4, "2026-12-04" };
    // Storno of a redemption, traced: taking back 35 from 10@4, 5@8, 30@4 finds no slot of receipt
    // 4 holding exactly 35 or more. Slot 1's 10 is emptied with its receipt and date, and the
    // remaining 25 comes from slot 3, leaving 5@4, hence {1, 3}. Taking back 3 with no slot of
    // receipt 4 empties slot 3 (1@9) and takes 2 from slot 2 (5 becomes 3).
    const Fall faelle[] = {
        // sales
        { "a sold voucher not in the table is appended", Gutschein(std::nullopt), 25, 7, true, 0,
            GsAktion::Anhaengen, {}, {}, {} },
        { "a sold voucher of a number that exists is kept as it is", Gutschein(kLeer), 25, 7, true, 0,
            GsAktion::Nichts, {}, {}, {} },
        // redemptions
        { "a redemption of a voucher not in the table writes nothing", Gutschein(std::nullopt), -20, 7, false,
            0, GsAktion::Nichts, {}, {}, {} },
        { "the first redemption takes slot 1", Gutschein(kLeer), -20, 7, false, 0, GsAktion::Aendern, { 1 },
            { Slot { 20, 7 }, Slot {}, Slot {} }, { "2026-12-17", "", "" } },
        { "a later one takes the first free slot", Gutschein(std::array { s1, Slot {}, Slot {} }), -5, 9,
            false, 0, GsAktion::Aendern, { 2 }, { s1, Slot { 5, 9 }, Slot {} },
            { "2026-12-02", "2026-12-17", "" } },
        { "with every slot used, slot 3 sums the later ones under the last number",
            Gutschein(std::array { s1, s2, s3 }), -2.5, 9, false, 0, GsAktion::Aendern, { 3 },
            { s1, s2, Slot { 32.5, 9 } }, { "2026-12-02", "2026-12-03", "2026-12-17" } },
        { "redeemed on the receipt that sold it: the voucher goes", Gutschein(kLeer, 7), -50, 7, true, 0,
            GsAktion::Loeschen, {}, {}, {} },
        { "the same receipt number of another till is a redemption", Gutschein(kLeer, 7), -20, 7, false, 0,
            GsAktion::Aendern, { 1 }, { Slot { 20, 7 }, Slot {}, Slot {} }, { "2026-12-17", "", "" } },
        // storno of a sale (a < 0 on a storno of receipt 4)
        { "the storno of the sale removes an unredeemed voucher", Gutschein(kLeer), -50, 12, false, 4,
            GsAktion::Loeschen, {}, {}, {} },
        { "the storno of the sale keeps a redeemed voucher", Gutschein(std::array { s2, Slot {}, Slot {} }),
            -50, 12, false, 4, GsAktion::Nichts, {}, {}, {} },
        { "a slot naming the sold receipt counts as a redemption too",
            Gutschein(std::array { Slot { 5, 4, "2026-12-05" }, Slot {}, Slot {} }), -50, 12, false, 4,
            GsAktion::Nichts, {}, {}, {} },
        { "the storno of another receipt's sale leaves the voucher", Gutschein(kLeer), -50, 12, false, 5,
            GsAktion::Nichts, {}, {}, {} },
        { "the storno of a sale of a voucher not in the table writes nothing", Gutschein(std::nullopt), -50,
            12, false, 4, GsAktion::Nichts, {}, {}, {} },
        // storno of a redemption (a > 0 on a storno of receipt 4)
        { "a slot of the receipt holding exactly the amount comes first",
            Gutschein(std::array { Slot { 10, 4, "2026-12-02" }, s2, Slot { 5, 4, "2026-12-04" } }), 5, 12,
            false, 4, GsAktion::Aendern, { 3 }, { Slot { 10, 4 }, s2, Slot {} },
            { "2026-12-02", "2026-12-03", "" } },
        { "then the first slot of the receipt holding more",
            Gutschein(std::array { Slot { 10, 4, "2026-12-02" }, s2, s3 }), 5, 12, false, 4,
            GsAktion::Aendern, { 1 }, { Slot { 5, 4 }, s2, s3 },
            { "2026-12-02", "2026-12-03", "2026-12-04" } },
        { "an emptied slot loses its number and date, the rest comes from the next",
            Gutschein(std::array { Slot { 10, 4, "2026-12-02" }, s2, s3 }), 35, 12, false, 4,
            GsAktion::Aendern, { 1, 3 }, { Slot {}, s2, Slot { 5, 4 } }, { "", "2026-12-03", "2026-12-04" } },
        { "slots of the receipt holding less are emptied before the others",
            Gutschein(std::array { s1, Slot { 3, 4, "2026-12-03" }, Slot { 4, 9, "2026-12-04" } }), 5, 12,
            false, 4, GsAktion::Aendern, { 2, 3 }, { s1, Slot {}, Slot { 2, 9 } },
            { "2026-12-02", "", "2026-12-04" } },
        { "other receipts' slots give from slot 3 down",
            Gutschein(std::array { s1, s2, Slot { 1, 9, "2026-12-04" } }), 3, 12, false, 4, GsAktion::Aendern,
            { 3, 2 }, { s1, Slot { 3, 8 }, Slot {} }, { "2026-12-02", "2026-12-03", "" } },
        { "amounts are taken back in whole cents",
            Gutschein(std::array { Slot { 0.3, 4, "2026-12-02" }, Slot {}, Slot {} }), 0.1, 12, false, 4,
            GsAktion::Aendern, { 1 }, { Slot { 0.2, 4 }, Slot {}, Slot {} }, { "2026-12-02", "", "" } },
        { "nothing redeemed: nothing to take back", Gutschein(kLeer), 5, 12, false, 4, GsAktion::Nichts, {},
            {}, {} },
        { "the storno of a redemption of a voucher not in the table writes nothing", Gutschein(std::nullopt),
            5, 12, false, 4, GsAktion::Nichts, {}, {}, {} },
    };
    for (const Fall& f : faelle) {
        // Each case runs against its own image, and the trace names it in any failure.
        SCOPED_TRACE(f.name);
        const GsZiel z
            = GsRegel(f.jetzt, f.a, f.nr, f.verkauftHier, kHeute, QStringLiteral("K9"), f.stornoVon);
        // ASSERT ends the whole test on a wrong action, so later cases do not run; the field
        // checks below rely on the action being right.
        ASSERT_EQ(z.aktion, f.aktion);
        if (z.aktion == GsAktion::Anhaengen) {
            // EXPECT_EQ compares the whole map, so an appended record must hold exactly these five
            // fields: the line's amount as WERT, its receipt as AUSBELNR and today as AUSDATUM.
            const SatzAbbild erwartet { { "GSNR", 1001.0 }, { "WERT", f.a }, { "AUSBELNR", f.nr },
                { "AUSDATUM", kHeuteText }, { "SORTNR", "K9" } };
            EXPECT_EQ(z.felder, erwartet);
        }
        // Delete and nothing carry no fields to check.
        if (z.aktion != GsAktion::Aendern)
            continue;
        EXPECT_EQ(z.geaendert, f.geaendert);
        const std::array<Slot, 3> ist = SlotsVon(z.felder);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i + 1);
            // Amounts are compared with tolerance because the cent case computes 0,3 − 0,1, which
            // is not exactly 0,2 as a double; receipts are whole numbers and compared exactly.
            EXPECT_DOUBLE_EQ(ist[std::size_t(i)].wert, f.danach[std::size_t(i)].wert);
            EXPECT_EQ(ist[std::size_t(i)].beleg, f.danach[std::size_t(i)].beleg);
            EXPECT_EQ(z.felder.value(QStringLiteral("EINDATUM%1").arg(i + 1)).toString(),
                QString::fromLatin1(f.datumDanach[std::size_t(i)]));
        }
        // The fields the rule does not write stay as they were.
        for (const char* n : { "GSNR", "WERT", "AUSBELNR", "AUSDATUM", "SORTNR" })
            EXPECT_EQ(z.felder.value(QLatin1String(n)), f.jetzt.felder.value(QLatin1String(n))) << n;
    }
}

// Whether a record holds what an interrupted run wrote: the restart asks this of the stored
// before-image's rule and the record as it now stands.
TEST(GutscheinRegel, ARecordHoldsTheInterruptedWriteOrNot)
{
    const GsinfoAbbild leer = Gutschein(kLeer);
    const GsinfoAbbild fehlt = Gutschein(std::nullopt);
    // Redeems 20 on receipt 7 into the unredeemed voucher: a change of slot 1 to 20, receipt 7 and
    // today. The empty sort number plays no part in a change.
    const GsZiel einloesung = GsRegel(leer, -20, 7, false, kHeute, QString(), 0);
    GsinfoAbbild eingeloest = leer;
    // The record as it stands once that write reached the table.
    eingeloest.felder = einloesung.felder;
    // Another till redeemed into slot 2 afterwards: slot 1 still holds our write.
    GsinfoAbbild spaeter = eingeloest;
    // Only slot 2 changes, which the target did not touch, so the record still counts as holding
    // the write.
    spaeter.felder.insert(QStringLiteral("EINWERT2"), 5.0);
    spaeter.felder.insert(QStringLiteral("EINBELNR2"), 3.0);
    // Another till's redemption took slot 1 before ours.
    GsinfoAbbild fremd = leer;
    // Same amount and date as our write but receipt 3, so the receipt number alone tells the two
    // apart.
    fremd.felder.insert(QStringLiteral("EINWERT1"), 20.0);
    fremd.felder.insert(QStringLiteral("EINBELNR1"), 3.0);
    fremd.felder.insert(QStringLiteral("EINDATUM1"), kHeuteText);
    GsinfoAbbild andererTag = eingeloest;
    // Differs from the written record only in the date, which must match as well.
    andererTag.felder.insert(QStringLiteral("EINDATUM1"), QStringLiteral("2026-12-16"));

    const struct {
        const char* name;
        GsZiel ziel;
        GsinfoAbbild jetzt;
        // What GsEnthalten must answer for the target against the record as it now stands.
        bool enthalten;
    } faelle[] = {
        { "nothing to write is always held", GsZiel {}, leer, true },
        { "an append: the voucher is there", GsRegel(fehlt, 25, 7, true, kHeute, QString(), 0), leer, true },
        { "an append: not there yet", GsRegel(fehlt, 25, 7, true, kHeute, QString(), 0), fehlt, false },
        { "a delete: gone", GsRegel(Gutschein(kLeer, 7), -50, 7, true, kHeute, QString(), 0), fehlt, true },
        { "a delete: still there", GsRegel(Gutschein(kLeer, 7), -50, 7, true, kHeute, QString(), 0), leer,
            false },
        { "a change: written", einloesung, eingeloest, true },
        { "a change: written, and another till's later slot stays", einloesung, spaeter, true },
        { "a change: not written", einloesung, leer, false },
        { "a change: the slot holds another receipt's redemption", einloesung, fremd, false },
        { "a change: the slot's date differs", einloesung, andererTag, false },
        { "a change: the record is gone meanwhile", einloesung, fehlt, true },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(GsEnthalten(f.ziel, f.jetzt), f.enthalten);
    }
}

} // namespace
