// What a posted line does to its voucher record in GSINFO: sold, redeemed, or either of them
// reversed by a storno receipt. Pure rules on the record's image (SatzAbbild of GSINFO: GSNR,
// WERT, AUSBELNR, AUSDATUM, SORTNR, EINWERT1..3, EINBELNR1..3, EINDATUM1..3); the posting
// (kas_buchung_schritte.cpp) reads the record under its lock, asks GsRegel, writes what it
// says, and on a restart asks GsEnthalten whether the interrupted run's write is in already.
//
// A plain value; no table, no thread.
#pragma once

#include "till/buchung/kas_buchung_lauf.h"

#include <QDate>
#include <QString>
#include <vector>

namespace till {

enum class GsAktion {
    Nichts, // the record stays as it is
    Anhaengen, // a new record with felder
    Aendern, // the record becomes felder
    Loeschen, // the record goes
};

struct GsZiel {
    GsAktion aktion = GsAktion::Nichts;
    SatzAbbild felder; // Anhaengen, Aendern: the whole record
    std::vector<int> geaendert; // Aendern: the redemption slots (1..3) written
};

// The write of a line of amount a for the voucher whose record (before the write) is jetzt, on
// receipt nr of the day datum for customer kunde. verkauftHier: this receipt holds a line that
// sells the voucher (amount > 0). stornoVon > 0: the receipt is a storno of receipt stornoVon,
// and GsStornoRegel decides.
//
// - a > 0, a sale: a voucher not in the table is appended (GSNR, WERT a, AUSBELNR nr,
//   AUSDATUM datum, SORTNR kunde); one of that number that exists is kept as it is.
// - a <= 0, a redemption of -a: nothing when the voucher is not in the table. The voucher goes
//   when this receipt sold it (AUSBELNR is nr and verkauftHier: receipt numbers count per
//   till, so the number alone does not say so). Otherwise the first slot with EINWERT 0 takes
//   -a, nr and datum; with all three slots used, slot 3 sums the later redemptions (its
//   EINWERT grows by -a) under the number and date of the last.
//
// Worked example: a voucher of WERT 50 redeemed for 20 on receipt 7 gets EINWERT1 20,
// EINBELNR1 7; redeemed again for 10 on receipt 9, EINWERT2 10, EINBELNR2 9.
GsZiel GsRegel(const GsinfoAbbild& jetzt, double a, double nr, bool verkauftHier, const QDate& datum,
    const QString& kunde, double stornoVon);

// The rule of a storno receipt that cancels receipt von: a line of amount a < 0 reverses a
// sale, and the voucher von sold goes, unless it has been redeemed since (then it stays as it
// is). Any redemption counts, also one naming von: receipt numbers count per till, and a
// voucher redeemed on the receipt that sold it is gone already, so such a slot is another
// till's redemption. A line of a > 0 reverses a redemption of von: the voucher's redeemed total
// drops by exactly a (in whole cents), however many redemptions it has had. The record keeps
// three slots, and from the fourth redemption on slot 3 sums the later ones under the number
// of the last, so the amount is taken back from the slots naming von (first one holding
// exactly a, then those holding more, then those holding less), then from the others, slot 3
// first, as much as each holds. A slot brought to 0 loses its number and date. Nothing is
// written for a voucher not in the table, or when no slot holds anything to take back.
//
// Worked example: slots 10 (receipt 4), 5 (receipt 8), 30 (receipt 4). Taking back 5 of
// receipt 4 leaves slot 1 at 5 (no slot of receipt 4 holds exactly 5; slot 1 is the first
// holding more). Taking back 35 of receipt 4 empties slot 1 (its number and date go) and
// leaves 5 in slot 3; slot 2 stays.
GsZiel GsStornoRegel(const GsinfoAbbild& jetzt, double a, double von);

// Whether the record jetzt holds what the rule made of the before-image (ausVorher =
// GsRegel(vorher, ...)): an appended voucher is there (ours, or one of that number kept as it
// is), a deleted one is gone, a changed one holds the changed slots' EINWERT, EINBELNR and
// EINDATUM as the rule wrote them (a record gone meanwhile counts as holding it: there is
// nothing left to redeem on). Nichts is always held.
bool GsEnthalten(const GsZiel& ausVorher, const GsinfoAbbild& jetzt);

} // namespace till
