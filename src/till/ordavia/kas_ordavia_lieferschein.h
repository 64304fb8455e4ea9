// What the payment of a delivery note at the till keeps so that its storno can take it back:
// the note's fields before the till marked it paid (ZAB, BUCHKZ, RECHNR), or, when paid notes
// are deleted (KVARDAT loebezli), the records the payment deleted. One file per note, in the
// folder "lszahlung" beside LSDAT1.DBF, written durably before the note changes and removed
// when the payment is cancelled. Byte layout: doc/ordavia_vormerkung_format.md.
//
// User-interface thread only. All file access goes through the engine's file seam.
#pragma once

#include "till/buchung/kas_buchung_lauf.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace core {
class TdmKasse;
}

namespace till {

struct LieferscheinVorher {
    double lsnr = 0; // the delivery note
    double beleg = 0; // the receipt that paid it
    QString kasse;
    bool geloescht = false; // the payment deleted the note (loebezli)
    SatzAbbild felder; // not deleted: ZAB, BUCHKZ, RECHNR as they were
    std::uint32_t kopf = 0; // deleted: the header's record in LSDAT1
    std::vector<std::uint32_t> zeilen; // and its lines' records in LSDAT2
};

// The file of note lsnr in the folder of LSDAT1 (lsOrdner).
QString LieferscheinVorherPfad(const QString& lsOrdner, double lsnr);
// Writes it (temporary name, flushed, renamed, folder flushed). Throws xb::XBaseError (Io).
void LieferscheinVorherSchreiben(const QString& lsOrdner, const LieferscheinVorher& v);
// Nothing when there is none or it cannot be read.
std::optional<LieferscheinVorher> LieferscheinVorherLesen(const QString& lsOrdner, double lsnr);
void LieferscheinVorherEntfernen(const QString& lsOrdner, double lsnr);

// Whether the payment of delivery note lsnr by receipt beleg can be cancelled at the till: ""
// when it can, else the message that says why not (its earlier state not kept; the note gone
// or changed since). Opens LSDAT1/LSDAT2 when closed; engine errors are passed on.
QString LieferscheinStornoPruefen(core::TdmKasse& dm, double lsnr, double beleg);

} // namespace till
