// The protocol of the TSE steps: one row per receipt number in the day's PROT_ table and one
// line per step in a daily text log.
//
// The log lies in <log folder>/<client id>/<yyyy>/<MM>/protlog_<yyyymmdd>.log; fields are
// separated by ";" and each line ends with CR LF. No line and no row holds a secret: the
// texts written are the service's answers, the request bodies of transactions (which carry
// no credential) and the client's short error texts (which never name one).
//
// Not thread-safe: use it on the thread that owns the bound table.
#pragma once

#include "till/kas_umfeld.h"

#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <array>

namespace xb {
class Table;
}

namespace fiscal {

// The fourteen protocol fields, in the order SetProtTableAndFields takes them.
struct ProtFelder {
    QString DATUM, ZEIT, BELEGNR, PROCTYPE, PROCDATA, TSETRID, FINSIGZ, STZEIT, ENDZEIT, SIGALG, STATUS, SIG,
        PUBKEY, QR;
    // The names the main window binds: "DATUM", "ZEIT", ... "QR".
    static ProtFelder Standard();
};

// What a step writes besides the answer: the transaction it belongs to and the error text.
struct ProtSchritt {
    qint64 nBelNr = 0;
    QString cTransTSSId;
    int nRevCount = 0;
    QString cClientId;
    QString cProtError; // failed step only
    QString cReq; // failed step only: the request body (empty for a start)
};

// Seconds since 1 January 1970 of the local date and time counted as if it were UTC.
qint64 LokaleSekunden(const QDateTime& lokal);

// The log line of a successful step (answer jo) and of a failed one, CR LF included.
QString ErfolgsZeile(const QDateTime& jetzt, const ProtSchritt& s, const QJsonDocument& jo);
QString FehlerZeile(const QDateTime& jetzt, const ProtSchritt& s);

// The short error text as the protocol keeps it: CR removed, LF as a blank.
QString KurzerFehler(const QString& cProtError);

class TseProtokoll {
public:
    // The time of a step is the clock's of umfeld (which must outlive this object; the
    // program's parts by default).
    explicit TseProtokoll(const till::KasUmfeld& umfeld = till::ProgrammUmfeld())
        : u_(&umfeld)
    {
    }

    // Binds the day's protocol table (open, with tag "beleg") and its field names; null
    // unbinds. The table stays owned by the caller and must outlive the binding.
    void SetProtTableAndFields(xb::Table* prTab, const ProtFelder& felder);
    xb::Table* Tabelle() const { return prot_; }
    const ProtFelder& Felder() const { return felder_; }

    // The folder below which the per-client logs lie; empty: no log is written.
    void SetzLogOrdner(const QString& ordner) { logOrdner_ = ordner; }
    const QString& LogOrdner() const { return logOrdner_; }
    // The log file of a client and day; empty without log folder.
    QString LogDatei(const QString& cClientId, const QDate& tag) const;

    // Writes one step: with an answer (jo not null) the success line and row, without the
    // failure line and row. Log write errors are ignored; table errors (xb::XBaseError) are
    // caught and leave the row unwritten, so a protocol fault never stops a sale: the
    // result is false then, else true.
    bool UpdateProt(const ProtSchritt& s, const QJsonDocument* jo);

    // Appends a line to a file, creating its folder chain. False when it cannot.
    static bool ProtLogAnhaengen(const QString& datei, const QString& zeile);

private:
    bool zeileSchreiben(const ProtSchritt& s, const QJsonDocument* jo, const QDateTime& jetzt);
    const till::KasUmfeld* u_;
    xb::Table* prot_ = nullptr;
    ProtFelder felder_ = ProtFelder::Standard();
    QString logOrdner_;
};

} // namespace fiscal
