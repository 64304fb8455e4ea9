// A local fake of the cloud TSE service: its signing API under /api/v2/ and its
// DSFinV-K API under /dsfinvk/api/v1/, over HTTPS on loopback.
//
// Every request is appended to requests.jsonl in the work folder (one JSON object
// a line: api, method, path, query, headers, body) before it is answered. Faults
// and commands come as control files control-*.json dropped into the work folder
// (written whole, then renamed in); each is read and removed when the next request
// arrives. A fault {"fault": {"kind": K, "match": M, "count": N, "ms": T, "method": V}}
// applies to the next N requests whose path contains M (and whose method is V, when given),
// one request each. Kinds: "401", "500",
// "slow" (the request is carried out at once, its answer sent after T ms), "drop"
// (connection closed without answer, nothing carried out), "429" and "503" (nothing carried
// out, answered with that status and, when T > 0, "Retry-After: T"), "lost" (carried out, then
// the connection closed without answer), "badstate" (carried out, answered with
// "state": 5), "empty" (200 without body), "nonjson" (200
// with an HTML body), "redirect" (302 elsewhere). The command {"cmd":
// "expire_tokens"} makes every issued token invalid.
//
// Known ids: when the fake is started with TSS ids or client ids (setzBekannteIds), it
// refuses every other one: a signing request for another TSS gets 404, a transaction or a
// cash point closing for another client 400, a closing list asked for another client 400.
// Without them it knows every id.
//
// Request bodies: every body of both APIs is checked against the service's published request
// schema (schema_check.h, schemas/*.json) after the token; a violation is answered 400 with the
// service's error shape {"status_code": 400, "error": "Bad Request", "code": C, "message": M}
// (C "E_TX_UPSERT" for a transaction, else "E_BAD_REQUEST"; M names the member). Answers carry
// the members the service's answers carry (a transaction: serial numbers, revision and
// latest_revision, log, signature with counter, _env, _version; a sign-in: the token's claims
// and expiries; a TSS: its certificate, key, counters and limits).
//
// Cash point closings: a PUT needs a body its schema accepts (a closing without transactions is
// refused, as the service refuses it) whose transactions each name in head.closing_client_id a
// client the fake knows and, for a transaction the fake signed, the client that signed it;
// else 400. The states a closing
// answers follow a script: by default PENDING at the PUT, then one step further at each GET
// (WORKING, COMPLETED); the command {"cmd": "closing_states", "states": [S1, S2, ...]} gives
// the closings created afterwards the answer S1 at the PUT and S2, S3, ... at the following
// GETs (the last one stays); {"cmd": "closing_state", "id": I, "state": S} sets one closing's
// state. A DELETE sets DELETED, except for a closing in ERROR (409). The list (GET cash_point_closings?...)
// is filtered by client_id, states, start_date/end_date (export_creation_date within, seconds),
// business_date_start/ business_date_end (yyyy-mm-dd, the head's business_date or else the date of
// export_creation_date) and ordered by time_creation as order (asc, desc) says, and paged as the
// service pages: limit (1 to 100, default 100) and offset; {"data": [...], "count": n} with n
// the closings on the page.
//
// Exports: PUT exports/<id> with the numbers start_date and end_date answers PENDING; each GET
// of exports/<id> moves it one step (WORKING, COMPLETED), or, after the command {"cmd":
// "export_states", "states": [S1, S2, ...]}, an export created afterwards answers S1 at its
// PUT and S2, S3, ... at the following GETs (the last one stays; "ERROR" adds an "error"
// member). GET exports/<id>/download of a COMPLETED export answers a ustar archive
// (application/x-tar) that tar lists: "index.txt" (the export id and the period) and
// "cashpointclosing.csv" (one line per closing in COMPLETED whose export_creation_date lies in
// the period) and "roh.bin" ("fake-tar:<id>" and the bytes 00 FF 80 0D 0A 1A); always the same
// bytes for one export.
//
// After every change of a signing transaction the file transactions.json in the work
// folder is written anew (aside, then renamed in): {"transactions": [{"tss", "tx",
// "client_id", "state", "revision"}, ...]}, so a test can count the transactions a
// client left ACTIVE. The signing API's list GET tss/<tss>/tx answers the TSS's transactions
// ({"data": [...], "count": n}), filtered by state with states[]=ACTIVE (repeatable; also
// states=...) and paged by limit (1 to 100) and offset; a PUT with the state "CANCELLED" at
// the next revision cancels an ACTIVE transaction.
#pragma once

#include "schema_check.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSslServer>
#include <QString>

class QSslSocket;

namespace fakecloud {

struct Fehler {
    QString kind;
    QString match;
    int count = 1;
    int ms = 0;
    QByteArray method; // empty: any method
};

struct Antwort {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;
    QByteArray retryAfter; // the Retry-After header; empty: none
    int delayMs = 0;
    bool drop = false;
    bool cut = false; // send half of the body, then close
};

struct Anfrage {
    QByteArray method;
    QString path; // without query
    QString query; // without "?"
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class FakeCloudServer : public QObject {
public:
    FakeCloudServer(const QString& workFolder, QString apiKey, QString apiSecret);

    // Listens on 127.0.0.1:port (0: any free port) with the given certificate.
    bool starte(quint16 port, const QString& certFile, const QString& keyFile, QString* error);
    quint16 port() const;

    // The TSS ids and client ids the fake knows; empty lists: every id.
    void setzBekannteIds(const QStringList& tss, const QStringList& clients);

    // The answer to one request; public for a direct look in tests.
    Antwort beantworte(const Anfrage& a);

private:
    void neueVerbindung();
    void lies(QSslSocket* s);
    void protokolliere(const Anfrage& a);
    void leseSteuerdateien();

    Antwort ohneFehler(const Anfrage& a); // the answer of the service itself
    void schreibeTransaktionen() const;
    Antwort signing(const Anfrage& a, const QString& rest);
    Antwort dsfinvk(const Anfrage& a, const QString& rest);
    Antwort auth(const Anfrage& a, bool dsf);
    bool tokenGueltig(const Anfrage& a, bool dsf) const;
    Antwort transaktion(const Anfrage& a, const QString& tss, const QString& tx);
    Antwort transaktionsListe(const Anfrage& a, const QString& tss);
    QJsonObject fortschritt(QJsonObject& o); // advances PENDING -> WORKING -> COMPLETED

    QString folder_;
    QString apiKey_, apiSecret_;
    QSslServer server_;
    QList<Fehler> fehler_;
    struct Token {
        bool dsf = false;
        qint64 bisMs = 0; // expiry, ms since epoch
    };
    QHash<QString, Token> tokens_;

public:
    qint64 tokenLebensdauerMs = 24LL * 3600 * 1000;

private:
    QHash<QString, QJsonObject> transaktionen_; // tss/tx
    QHash<QString, QJsonObject> metadaten_; // tss/client
    QHash<QString, QJsonObject> abschluesse_; // closing id
    QHash<QString, QStringList> abschlussSkript_; // closing id -> states still to answer
    QStringList skript_; // states of the closings created from now on; empty: the default
    QStringList bekannteTss_, bekannteClients_;
    bool tssBekannt(const QString& id) const;
    bool clientBekannt(const QString& id) const;
    // Why a closing's transaction names another client than the one that signed it (or a client
    // the fake does not know) in head.closing_client_id; empty when every one fits.
    QString fremderClient(const QJsonObject& closing) const;
    QHash<QString, QJsonObject> exporte_; // export id
    QHash<QString, QStringList> exportSkript_; // export id -> states still to answer
    QStringList exportZustaende_; // states of the exports created from now on; empty: the default
    QHash<QString, QByteArray> archive_; // export id -> its archive, made at the first download
    QByteArray archiv(const QJsonObject& e) const;
    QHash<QSslSocket*, QByteArray> puffer_;
    SchemaCheck schemas_;
    int tokenNr_ = 0;
    int txNummer_ = 0;
    qint64 signaturZaehler_ = 0;
};

} // namespace fakecloud
