// The summary reports of the report window over the bound journal (the current day, or the
// period tables of an archive selection): turnover by goods group ("AktuellWGUms",
// "AblageWGUms"), turnover by quarter hour ("AktuellZeit", "AblageZeit") and the manual
// drawer openings ("AktuellSchub", "AblageSchub").
//
// The lines are computed from the journal's lines alone (the functions below, plain values,
// thread-neutral); the routines of the report window read the lines of POS_ as the window
// has bound them and print the lines on the receipt printer or on A4 (kb_bericht_ausgabe.h).
// The reports only read the journal: a goods-group sale stored with its group key in the
// article field counts under that group, but the journal line is left as it is.
//
// Amounts are the line amounts of the one line-amount routine (TagZeile::betrag: price unit,
// line and receipt discount, rounded), summed in whole cents. A manual drawer opening is no
// sale: it counts as no customer and adds nothing. Lines wider than W give way without losing
// a digit (drucktext::Passend).
#pragma once

#include "closing/abschluss/abschluss_tag.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace closing {

class TBerichtDrucken;

// The name (VARIABLE bezeich) of a goods group that exists in the goods-group list; nothing
// for a key that is not in the list.
using GruppenName = std::function<std::optional<QString>(const QString& gru)>;

struct Berichtszeilen {
    QStringList zeilen;
    // Line counts after which the receipt printer pauses (after each goods group).
    std::vector<int> pausen;
};

// The goods-group report after its head block: one block per goods group whose amount is not
// 0 (in the order of the upper-cased group key), then "Summe aller Warengruppen". gruVon and
// gruBis limit the goods groups (ordinal, case-sensitive comparison; empty: no limit). Lines
// of delivery notes ("Liefersch") and drawer openings are left out; invoices count. A receipt
// counts once per group and once in the sum, a receipt that carries a storno link never.
Berichtszeilen WarengruppenZeilen(const std::vector<TagZeile>& zeilen, const QString& gruVon,
    const QString& gruBis, const GruppenName& name, int breite);

// A time limit "hh:mm" (or "hh:mm:ss") as the text a line time "hh:mm:ss" is compared with:
// the start from its first second, the end to its last ("23:59" gives "23:59:59"). Nothing for
// an empty or unreadable text (no limit).
std::optional<QString> ZeitGrenze(const QString& text, bool ende);

// The time report after its head block: one block per quarter hour whose amount is not 0, then
// "Summe aller Zeitbereiche". Lines in the order of date and time; invoices, delivery notes and
// drawer openings are left out, as are lines outside zeitVon to zeitBis (ZeitGrenze).
QStringList ZeitberichtZeilen(
    const std::vector<TagZeile>& zeilen, const QString& zeitVon, const QString& zeitBis, int breite);

// The drawer-control report after its head block: "1. Schublade" and "2. Schublade", each with
// its openings (date and time, operator and reason).
QStringList SchubladenZeilen(const std::vector<TagZeile>& zeilen, int breite);

// The routines of the report window (registered by VerdrahteTagesberichte). True when the
// report ran and reached the printer or the preview; a failure has been shown in a box.
bool DruckWarengruppen(TBerichtDrucken& w);
bool DruckZeitbericht(TBerichtDrucken& w);
bool DruckSchubladen(TBerichtDrucken& w);

// Registers the goods-group, time, drawer-control and journal reports and the Dutch financial
// report with the report window (SetzBerichtRoutine). Called once at start; tests call it too.
void VerdrahteTagesberichte();

} // namespace closing
