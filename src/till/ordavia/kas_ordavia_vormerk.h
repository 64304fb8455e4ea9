// Writes into Ordavia's shared tables that happen exactly once, across crashes, power losses
// and several tills. Byte layout of the marks: doc/ordavia_vormerkung_format.md.
//
// Every write of a posting has an id that the posting gives again when it is repeated after
// an interruption (till, receipt number, date and time, line, what). Before the write a mark
// ("Vormerkung") is stored durably beside the table, in its folder's "vormerk" subfolder,
// naming the record and the values before and after; after the write (and the table's
// commit) the mark is stored again with the result "ja". A mark without a result is the
// trace of a write that an interruption may have cut: whoever next holds the record's lock
// (this till repeating its posting, or any other till writing the record) decides it from
// the record as it is — it holds the values after: written; the values before: not written —
// and stores the decision in the mark. Since every till decides the marks of a record before
// it changes the record, no till's later change can make a cut write look done or undone,
// and a repeated posting that finds its own mark decided "ja" writes nothing.
//
// Appends are decided by their own till only: a mark stores the record count before the
// append; a repeated posting looks among the records after it for one with the appended
// values.
//
// Marks of a posting are removed when the till's next posting begins (Aufraeumen).
//
// What stays open: Ordavia itself does not know the marks. A change Ordavia makes to the
// record between a cut write and its decision makes the mark undecidable; it is then taken
// as written and noted in the posting log.
//
// User-interface thread only. All file access goes through the engine's file seam.
#pragma once

#include "till/buchung/kas_buchung_lauf.h"

#include <QString>
#include <functional>
#include <optional>

namespace xb {
class Table;
}

namespace till {

// Result of a write.
struct VormerkErgebnis {
    bool geschrieben = false; // written now
    bool frueher = false; // written by the interrupted run before (found in its mark)
    std::uint32_t satz = 0; // the record written
    SatzAbbild vorher; // the changed fields before (a change)
    SatzAbbild nachher; // and after (a change), or the values appended
};

// The id of a write: the posting it belongs to (a text of letters, digits and '-', e.g.
// "41-20240305-1015") and what within it ("Z1/Bestand").
struct VormerkId {
    QString beleg;
    QString was;
};

class OrdaviaVormerkung {
public:
    // kasse: the till number (part of every mark's name). log: called with a line for the
    // posting log when a mark could not be decided.
    OrdaviaVormerkung(QString kasse, std::function<void(const QString&)> log);

    // Waits for the record lock of the current record of t and leaves it in Edit state, re-read;
    // throws RecordLocked when it is not given.
    using Sperren = std::function<void(xb::Table&)>;

    // The write of id as the interrupted run left it: its mark decided "ja" (deciding an open
    // one first, under the record's lock), or nothing (not written; the caller writes it now).
    // satz: the record the write changes (the caller found it), 0 for an append, nullopt when
    // the record is not known (deleted by the write, say): the marks are then looked through.
    std::optional<VormerkErgebnis> Frueher(
        xb::Table& t, const VormerkId& id, const Sperren& sperren, std::optional<std::uint32_t> satz);

    // Changes the current record of t (positioned by the caller) under its record lock: the
    // lock is taken, the open marks of the record are decided, then rechnen gets the record as
    // it is now and returns the fields to change with their new values (empty, or the values
    // it has: nothing is written). Engine errors are passed on (the record unchanged, unlocked).
    VormerkErgebnis Aendern(xb::Table& t, const VormerkId& id, const Sperren& sperren,
        const std::function<SatzAbbild(const SatzAbbild& jetzt)>& rechnen);

    // Deletes the current record of t under the same rules.
    VormerkErgebnis Loeschen(xb::Table& t, const VormerkId& id, const Sperren& sperren);

    // Takes back the deletion of the current record of t (a deleted one) under the same rules.
    VormerkErgebnis Wiederherstellen(xb::Table& t, const VormerkId& id, const Sperren& sperren);

    // Appends a record with the values (fields the table lacks are skipped) and posts it. The
    // table is left on the record.
    VormerkErgebnis Anhaengen(xb::Table& t, const VormerkId& id, const SatzAbbild& felder);

    // Removes this till's marks in the folder whose posting is not beleg.
    void Aufraeumen(const QString& ordner, const QString& beleg);
    // Removes this till's marks of the posting beleg in the folder (a posting kept apart from
    // the till's own, whose marks Aufraeumen leaves, once it is done).
    void Entfernen(const QString& ordner, const QString& beleg);

    // The folder of the marks of t.
    static QString Ordner(const xb::Table& t);

    // For tests: called after each file or table write with what was written ("ARTIKEL",
    // "ARTIKEL vorgemerkt", "ARTIKEL erledigt").
    std::function<void(const QString&)> nach;

private:
    struct Marke;
    QString Name(const xb::Table& t, const QString& satz, const VormerkId& id) const;
    QString Eigene(const xb::Table& t, const VormerkId& id) const;
    void OffeneEntscheiden(xb::Table& t, std::uint32_t satz);
    bool Entscheiden(xb::Table& t, Marke& m);
    void Nach(const xb::Table& t, const char* was) const;
    // A deletion or its taking back (art "loeschen", "wiederherstellen") of the current record:
    // under its lock the open marks are decided and the mark with the record as it is written,
    // then schreiben makes the engine's write (the record left in Edit state before), which is
    // flushed before the mark says "ja".
    VormerkErgebnis Vorgemerkt(xb::Table& t, const VormerkId& id, const Sperren& sperren, const QString& art,
        const std::function<void()>& schreiben);

    QString kasse_;
    std::function<void(const QString&)> log_;
};

// The values of the fields of a change equal the record's (numbers compared at the field's
// decimals, texts without trailing blanks).
bool GleicheWerte(const xb::Table& t, const SatzAbbild& werte, const SatzAbbild& satz);

} // namespace till
