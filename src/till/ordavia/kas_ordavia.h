// The till's postings into Ordavia's tables: stock per article or per storage place with the
// stock journal and the running inventory count, the payment of open invoices and of
// delivery notes, and turnover. The posting engine calls them per receipt line and per
// receipt (OrdaviaBuchung, kas_buchung.h); the daily closing calls the day's turnover
// (BuchUmsatzTag).
//
// Stock, open invoices and the inventory rows are shared records: each is read, computed and
// written under its record lock (another till's lock waited for, kas_ordavia_vormerk.h), and
// each write happens once also when the posting is repeated after an interruption.
//
// Settings read: the order link and network mode of the posting; VAR_BESTAND (stock in the
// article record, else per storage place); the command-line parameters 4 ("FILAB"),
// 6 ("UMSAB") and 7 ("OP"); KVARDAT lbprot and loebezli; VARDAT version, posek, kurs,
// invjahr; VARDAT2 bigdbyear, invaktiv, invneu (when the table has them).
//
// User-interface thread only. The data module and the run-time state come from the KasUmfeld
// given at construction (kas_umfeld.h); without either nothing is posted.
#pragma once

#include "till/buchung/kas_buchung.h"
#include "till/kas_umfeld.h"

#include <functional>
#include <memory>

namespace core {
class TdmKasse;
struct Laufzeitzustand;
class Tfokbhau;
}

namespace till {

class KasOrdavia : public OrdaviaBuchung {
public:
    // parameter: the command-line parameter n of the program (empty: the main window's).
    // umfeld must outlive this object; the program's parts by default.
    explicit KasOrdavia(
        std::function<QString(int n)> parameter = {}, const KasUmfeld& umfeld = ProgrammUmfeld());
    ~KasOrdavia() override;

    // The stock of the line when bestand is set (KaStaLagBuch: ARTIKEL ist with VAR_BESTAND,
    // else its LAGER record, appended when missing; the stock journal with lbprot or in mode
    // FILAB; the inventory count); a delivery-note payment ("Liefbez"): the delivery note marked
    // paid ("B") or, with loebezli, deleted; an invoice payment ("Rechbez", parameter 7 "OP"),
    // once per invoice of the receipt, by the net amount of its lines (sign included): a part
    // payment, the rest paid (the open item removed and the payment marked settled), or a
    // storno reversing a part payment. Not found: left alone. A delivery note another receipt
    // paid a moment before is not marked again (logged, the cashier told); the storno of a
    // payment gives the note back its earlier state (kas_ordavia_lieferschein.h). A line of a
    // receipt of kind "Rechnung" or "Liefersch" (order link and network mode): its document
    // line (kas_ordavia_belege.h).
    void ZeileBuchen(const OrdaviaKontext& k, const BuchZeile& zeile, bool bestand) override;
    // The turnover of the receipt k.belegNr (true when a record was written).
    bool BuchUmsatz(const OrdaviaKontext& k) override;
    // The stock of one line alone (KaStaLagBuch as in ZeileBuchen), whatever its stock flag;
    // the article is looked up by zeile.ISBN. Used for the lines of a branch journal.
    void BestandBuchen(const OrdaviaKontext& k, const BuchZeile& zeile);
    // The cash invoice of the branch variants (kas_ordavia_barrechnung.h): the customer chosen
    // in the customer lookup becomes VAR_KUNDE; after the lines the invoice is written into the
    // local copies of FAKDAT1/FAKDAT2, totalled and printed (Barverkauf.rtm of Ordavia).
    void BarrechnungVorbereiten(const OrdaviaKontext& k) override;
    void BarrechnungAbschliessen(const OrdaviaKontext& k) override;

private:
    bool Parameter(int n, const char* wert) const;
    const KasUmfeld& u_;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The turnover of the whole current journal (POS_, dm.tabTag): "BuchUmsatz with 0", posted by
// the daily closing of installations that post the day at once (parameter 6 "UMSAB",
// variants 56 and 73). Nothing without the order link and network mode. Each journal line is
// written once also when the closing is repeated after an interruption (its marks keyed by the
// journal file and the record). fortschritt (may be empty) gets (position, count) per line.
// True when at least one record was written; engine errors are passed on.
bool BuchUmsatzTag(core::TdmKasse& dm, const core::Laufzeitzustand& hau,
    const std::function<void(int position, int anzahl)>& fortschritt = {});

// The turnover and stock of a branch journal bound to the journal components ("BuchUmsatz with
// -9999", the branch closing): per line as BuchUmsatzTag, and for a line whose article exists
// its sold quantity booked off the stock first (KaStaLagBuch: storage place "Selb" in
// installation variant 7, else the line's LORT; the stock journal is written in mode FILAB).
// Exactly once like BuchUmsatzTag: every mark carries the branch journal's file name, so a
// branch day posted again after an interruption writes only what is missing. parameter: the
// command-line parameter n (empty: the main window's). Nothing without the order link and
// network mode. True when at least one turnover record was written; engine errors are passed on.
bool BuchUmsatzFiliale(core::TdmKasse& dm, const core::Laufzeitzustand& hau,
    const std::function<void(int position, int anzahl)>& fortschritt = {},
    std::function<QString(int n)> parameter = {});

// The id of a branch journal's posting in the marks ("F-" and the POS_ file's base name).
QString FilialKennung(const QString& posDatei);
// Removes the marks of the branch journal posDatei in Ordavia's data folder (and its
// inventory folder) once its day is done: they are kept until then, also across the postings
// of other branch days.
void FilialMarkenEntfernen(
    const core::Laufzeitzustand& hau, const QString& ordaviaDaten, const QString& posDatei);

} // namespace till
