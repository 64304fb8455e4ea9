// The record of the TSE transactions this till has begun ("tse.absicht" in the till's local
// folder): every start is entered, with the transaction id the till chose and what it is for,
// before its request goes out, so that a till that ends between the request and its protocol
// row still knows the transaction at its next opening and can finish or cancel it there.
// Byte layout: doc/tse_absicht_format.md.
//
// The record is one JSON object in UTF-8. It is written by xb::io::writeFileDurably (to
// "tse.absicht.<pid>.neu", flushed to the disk, renamed over "tse.absicht", the folder
// flushed), so a reader finds the old or the new record whole, after a crash and after a
// power loss alike. An entry leaves
// the record when the service holds its transaction FINISHED or CANCELLED (or does not know
// it); one finished by the till's own finish leaves it with the record's next write. All file access goes
// through the engine's file seam (xb::io::fileSystem()).
//
// Without a folder (SetzOrdner not called, or empty) nothing is written and the list is empty.
//
// Not thread-safe: one instance, on the user-interface thread. Two programs must not share a
// local folder (the till's single-instance rule).
#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace fiscal {

inline constexpr const char* kAbsichtDatei = "tse.absicht";
inline constexpr int kAbsichtVersion = 1;

struct TseAbsicht {
    QString cTx; // the transaction id sent in the start
    QString cTss; // the TSS it was sent to
    QString cClient; // the client it was started for
    qint64 nBelNr = 0; // the receipt number it belongs to
    QString cTyp; // "RECEIPT", "ANNULATION" or "OTHER"
};

class TseAbsichten {
public:
    // The folder of the record (the till's local folder); empty: no record.
    void SetzOrdner(const QString& ordner);
    const QString& Ordner() const { return ordner_; }
    bool Aktiv() const { return !ordner_.isEmpty(); }
    // <folder>/tse.absicht.
    QString Pfad() const;

    // The entries, oldest first, as the record holds them now (read anew on each call). An
    // unreadable record (damaged, another version) gives an empty list and *fehler.
    QList<TseAbsicht> Liste(QString* fehler = nullptr) const;
    // Adds the entry (an entry with the same id is replaced) and makes the record durable
    // before it returns. False, with *fehler, when it cannot be written.
    bool Eintragen(const TseAbsicht& a, QString* fehler = nullptr);
    // Removes the entry of the id; durable when the record changed. False, with *fehler, when
    // it cannot be written (the entry is then asked about again later, which is harmless).
    bool Austragen(const QString& cTx, QString* fehler = nullptr);

    // The transaction is FINISHED at the service and its protocol row, flushed, says so: the
    // entry leaves the list at once and the record with its next write (the next Eintragen or
    // Austragen), without a write of its own. Until then the file may keep it; the till's
    // opening drops an entry whose protocol row says FINISHED without asking the service.
    void Erledigt(const QString& cTx);

private:
    bool schreiben(const QList<TseAbsicht>& l, QString* fehler);
    QString ordner_;
    QSet<QString> erledigt_; // finished, still in the file
};

} // namespace fiscal
