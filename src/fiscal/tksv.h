// Tksv: the one HTTPS/JSON client of the cloud TSE service's signing API (v2) and
// of its DSFinV-K API (v1).
//
// Transport. Every request goes over TLS 1.2 or newer (Qt Network, OpenSSL backend);
// the server certificate and the host name are verified against the system store,
// or against the CA file of the setting tse/ca_file when one is given (then only
// that file is trusted). Only absolute https:// base addresses are accepted; any
// other address fails the request with a clear text and sends nothing. Redirects
// are never followed: a 3xx answer is a failure. Every request has a finite connect
// time-out and a finite read time-out (inactivity), also before the first PUT.
//
// Threads. The calls block their caller until the answer is in, but the request
// itself runs on a worker thread of the client (a QThread with its own
// QNetworkAccessManager). The caller waits on it without processing window
// messages, so no event handler of the program runs meanwhile. Use one Tksv from
// one thread (the user-interface thread); it is not safe to call it from two.
//
// Failures. No operation throws. A failed request gives an empty answer and sets
// cLastError (full text) and cProtError (short text); nLastStatus holds the HTTP
// status of the last answer (0 when there was none). A 2xx answer with an empty
// body counts as failed too ("Leere Antwort des TSE-Dienstes"), so an empty result
// always comes with a text. Re-authentication is decided
// on status 401, never on the wording of a message.
//
// Secrets. The API keys and secrets and the bearer tokens are held in memory only.
// They never appear in cLastError, cProtError, a box or the diagnostic log
// (logging category "vendaro.tse", which names method, path and status only).
//
// Request bodies are composed by the callers as text with the system's spacing;
// every text value in them goes through jsonText() so that no value can change the
// structure of a request.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <memory>

namespace vdsys {
class Config;
}

namespace fiscal {

Q_DECLARE_LOGGING_CATEGORY(lcTse)

// Where the client connects and how long it waits. Read from the settings
// (tse/base_url, tse/dsfinvk_url, tse/ca_file); the time-outs are fixed values
// that tests may shorten.
//
// A service that does not answer must cost the till seconds, not minutes: every
// request gives up on connect and TLS handshake after nConnectTimeoutMs, a sign-in
// waits at most nAnmeldungTimeoutMs for its answer, and after a request of an API
// timed out nothing is sent to that API for nAusfallPauseMs (on the active clock):
// a sign-in or request of that time fails at once with a text that says when the next
// attempt will be made, so the transactions of that time fail at their sign-in check
// and are recorded as failed without waiting. The read time-outs of a sign-in and of a
// signing-API PUT are kept short enough that a receipt's first line costs under 3 s when
// the service takes the connection and never answers (connect and handshake included).
//
// An answer 429 or 503 with Retry-After (seconds, or an HTTP date) is honoured in the same
// way: until then (nWarteMaxMs at most) nothing goes to that API, each request of that time
// fails at once with a text that names the time, and such an answer is not followed by a
// sign-in and a second attempt (the token is not what was refused).
struct TksvEinstellungen {
    QString cBaseUrl; // signing API v2, absolute https address ending in "/"
    QString cDsfUrl; // DSFinV-K API v1, absolute https address ending in "/"
    QString cCaFile; // PEM file of the trusted CA(s); empty: the system store
    int nConnectTimeoutMs = 2500; // connect and TLS handshake, every request
    int nAnmeldungTimeoutMs = 2500; // read time-out of a sign-in
    int nDefaultReadTimeoutMs = 5000; // read time-out before the first PUT
    int nPutTimeoutMs = 2500; // read time-out set by a signing-API PUT
    int nDsfPutTimeoutMs = 30000; // read time-out set by a DSFinV-K PUT
    int nAusfallPauseMs = 60000; // no sign-in for this long after a time-out
    int nWarteMaxMs = 3600000; // the longest wait a Retry-After is followed for

    static TksvEinstellungen ausKonfig(const vdsys::Config& c);
};

class TksvTransport; // the worker thread; tksv_transport.h

class Tksv {
public:
    // Texts of the client, used exactly.
    static const QString kFehlerKeinKey; // "Fehler: APIKey oder APISecret sind nicht vorhanden."
    static const QString kFehlerAnmeldung; // "Fehler: Anmeldung an die TSE fehlgeschlagen."
    static const QString kBoxTitel; // "KSV-FEHLER"

    explicit Tksv(TksvEinstellungen e);
    ~Tksv();
    Tksv(const Tksv&) = delete;
    Tksv& operator=(const Tksv&) = delete;

    const TksvEinstellungen& einstellungen() const { return e_; }
    // New addresses, CA file or time-outs for the following requests. The read
    // time-out falls back to nDefaultReadTimeoutMs until the next PUT.
    void setzEinstellungen(TksvEinstellungen e);

    // --- client state (all strings empty when unset) -------------------------
    QString cAktKey, cAktSecret; // last given to SendAuth, reused on renewal
    QString cAccessToken; // bearer token of the signing API; empty: signed out
    QString cDSFAktKey, cDSFAktSecret; // last given to dsfSendAuth
    QString cATDSFinVK; // bearer token of the DSFinV-K API
    QString cTSSId; // TSS in use, set from the credentials table
    QString cClientId; // TSE client (this till) in use, set the same way
    QString cLastError; // full text of the last failed request or check
    QString cProtError; // short text for the TSE protocol
    bool lShowLastError = false; // show each error in a box "KSV-FEHLER"
    int nLastStatus = 0; // HTTP status of the last answer, 0 without answer
    bool lLastTimeout = false; // the last request ended by a time-out
    bool lLastSent = false; // the last request went out on the connection (may have arrived)

    // Called where an error protocol entry for a receipt number is due (a failed
    // sign-in writes one for 0; PruefClient one for its receipt when not 0). The
    // protocol unit sets it; unset, nothing is written.
    std::function<void(qint64 nBelNr)> fehlerProtokoll;

    // --- request operations ---------------------------------------------------
    // Each returns the answer body (UTF-8 decoded); empty means failure, with
    // cLastError and cProtError set. Paths are relative to the API's base.

    // PUT to the signing API, or to the DSFinV-K API when lDSFinVK is set. The
    // bearer header is the one the caller set before (see the Auth variants);
    // a plain call carries none. Sets the read time-out for every later request
    // (nPutTimeoutMs, or nDsfPutTimeoutMs with lDSFinVK). A non-empty revision is
    // appended as "?tx_revision=" for the signing API. One attempt.
    QString SendPut(const QString& cPath, const QString& cBody, const QString& cRevision, bool lDSFinVK);
    // PUT to the signing API with cAccessToken; when the first attempt fails for
    // any reason, signs in again with cAktKey/cAktSecret and tries once more. When
    // that sign-in fails (or is not tried because the service timed out, see
    // TksvEinstellungen) there is no second attempt, and the error texts are those
    // of the first (the sign-in wrote its own protocol entry).
    QString SendPutAuth(const QString& cPath, const QString& cBody, const QString& cRevision);
    // POST to the signing API without bearer. One attempt.
    QString SendPost(const QString& cPath, const QString& cBody);
    // GET from the signing API with cAccessToken; on 401 the token is cleared,
    // SendAuth runs with the stored key and secret and the GET is repeated, at
    // most two attempts in all. After two 401s the answer is empty and cLastError
    // keeps the text of the last failure.
    QString SendGet(const QString& cPath);
    // PATCH to the signing API with cAccessToken. One attempt, no renewal.
    QString SendPatch(const QString& cPath, const QString& cBody);

    // POST to the DSFinV-K API without bearer. One attempt.
    QString dsfSendPost(const QString& cPath, const QString& cBody);
    // PUT to the DSFinV-K API with cATDSFinVK (clears cLastError first). One
    // attempt, no renewal. Failure: empty answer or non-empty cLastError.
    QString dsfSendPutAuth(const QString& cPath, const QString& cBody);
    // GET / DELETE at the DSFinV-K API with cATDSFinVK, renewed on 401 through
    // dsfSendAuth as SendGet does.
    QString dsfSendGet(const QString& cPath);
    QString dsfSendDelete(const QString& cPath);
    // As dsfSendGet, but the answer's bytes unchanged (export download). Empty on
    // failure.
    QByteArray dsfSendGetBytes(const QString& cPath);

    // --- sign-in ----------------------------------------------------------------
    // Signs in at the signing API (POST "auth" with api_key and api_secret); true
    // when an access token was obtained. Within nAusfallPauseMs of a time-out at
    // this API nothing is sent: the sign-in fails as a failed request does (protocol
    // entry for receipt 0) with a text that says when the next one will be tried. Clears cAccessToken,
    // cLastError and cProtError first and stores the arguments in cAktKey/cAktSecret. An empty key or secret
    // sends nothing and gives kFehlerKeinKey. A failed request writes an error protocol entry for receipt 0;
    // an answer without "access_token" gives false without one.
    bool SendAuth(const QString& cAPIKey, const QString& cAPISecret);
    // The same at the DSFinV-K API (cDSFAktKey, cDSFAktSecret, cATDSFinVK).
    bool dsfSendAuth(const QString& cAPIKey, const QString& cAPISecret);

    // --- DSFinV-K cash point closings and exports -----------------------------------
    // All of them expect a prior dsfSendAuth. Ids that go into a path must be in the
    // service's UUID form; any other id sends nothing and fails with a text.

    // The id under which the last closing or export was sent: a new GUID, lower case,
    // without braces (CreateClosingExportId).
    QString cClosingExportID;
    // When set to an id in the service's UUID form, the next CreateClosingExportId takes it
    // instead of a new GUID and clears it: a closing whose upload may have reached the
    // service before the till ended is sent again under the same id, so the service never
    // holds it twice (the daily closing notes the id before it sends).
    QString cVorgabeClosingExportID;
    // Makes a new cClosingExportID (or takes cVorgabeClosingExportID). Always true.
    bool CreateClosingExportId();

    // Sends a cash point closing: PUT cash_point_closings/<new export id> with
    // {"head":{"first_transaction_export_id": f,"last_transaction_export_id": l,
    //  "export_creation_date": now},"cash_statement":{"business_cases":[cBC],"payment":{cPay}},
    //  "transactions":[cTrans],"client_id": cClientId,"cash_point_closing_export_id": n}
    // (the three contents inserted as given; the ids escaped; n = cClosingID, which must be a
    // whole number). The new export id, or empty on failure (cLastError says why).
    QString InsertCashPointClosing(const QString& cFirstTrans, const QString& cLastTrans, const QString& cBC,
        const QString& cPay, const QString& cTrans, const QString& cClosingID);
    // GET cash_point_closings/<cClExpID>, or with an empty id the list
    // cash_point_closings<cSelParam> (a query beginning with "?"). The answer; empty on failure.
    QString RetrieveCashPointClosing(const QString& cClExpID, const QString& cSelParam);
    // The member "state" of GET cash_point_closings/<cClExpID> ("PENDING", "WORKING",
    // "COMPLETED", "ERROR", "DELETED"); empty when the request failed or the answer is no JSON.
    QString RetrieveCashPointClosingStatus(const QString& cClExpID);
    // DELETE cash_point_closings/<cClExpID>; nothing is sent for an empty id. The answer.
    QString DeleteCashPointClosing(const QString& cClExpID);
    // Requests the export of a period: PUT exports/<new export id> with {"start_date": s,
    // "end_date": e} (DsfSekunden). The new export id, or empty on failure.
    QString TriggerDSfinVK(const QDateTime& dStartDat, const QDateTime& dEndDat);
    // GET exports/<id>: the answer; its member "state"; GET exports/<id>/download: the
    // archive's bytes unchanged. Empty on failure.
    QString RetrieveDSfinVK(const QString& cURLExpID);
    QString RetrieveDSfinVKStatus(const QString& cURLExpID);
    QByteArray DownloadDSfinVK(const QString& cURLExpID);

    // Seconds since 1 January 1970 counting the local date and time as if it were UTC (the
    // times of the DSFinV-K API).
    static qint64 DsfSekunden(const QDateTime& t);
    // True when the id has the service's UUID form (8-4-4-4-12 hex digits).
    static bool IstUuid(const QString& cId);

    // --- checks and helpers -------------------------------------------------------
    // True when cAccessToken, cTSSId and cClientId are all set; otherwise sets the
    // error texts (one line per missing item), writes an error protocol entry for
    // nBelNr when it is not 0, and gives false.
    bool PruefClient(qint64 nBelNr);

    // Value of a member of a parsed JSON object; cPfad is a member name or names
    // joined by "/" ("signature/value"), each but the last selecting a nested
    // object. Strings without quotes, numbers as written in the answer text, true
    // and false as such. Empty when the answer is not a JSON object or a member on
    // the path is missing or not an object, and for null, arrays and objects.
    // Numbers: integers as written, others in their shortest exact form.
    static QString GibJSONWert(const QByteArray& cAntwort, const QString& cPfad);
    static QString GibJSONWert(const QString& cAntwort, const QString& cPfad);
    // As above for an answer already parsed. Numbers: integers as integers, others
    // in their shortest exact form.
    static QString GibJSONWert(const QJsonDocument& jo, const QString& cPfad);

    // Parses an answer. False, with a German message in *cFehler, when the text is
    // empty or not a JSON object; never throws.
    static bool ParseAntwort(const QString& cAntwort, QJsonDocument* jo, QString* cFehler);

    // Waits ms milliseconds on the active clock without processing window messages.
    static void Warte(int ms);

    // The value as a JSON string literal, quotes included: "a\"b" for a"b (till::JsonText).
    static QString jsonText(const QString& cWert);

    // Address of a request: trimmed base + path, trimmed (revision query added by
    // SendPut after trimming).
    static QString Adresse(const QString& cBase, const QString& cPath);

private:
    enum class Verb { Get, Post, Put, Patch, Delete };
    enum class Api { Signing, DSFinVK };
    struct Antwort {
        bool ok = false;
        int status = 0;
        QByteArray body;
        QString fehler; // the failure's message, when !ok
    };

    Antwort senden(Verb v, Api api, const QString& cPath, const QString& cQuery, const QString& cBody,
        const QString* cToken, bool lAuthBody);
    Antwort mitErneuerung(Verb v, Api api, const QString& cPath);
    void fehlerText(
        Verb v, const QString& cPath, const QString& cBody, bool lAuthBody, const QString& cMeldung);
    bool anmelden(Api api, const QString& cAPIKey, const QString& cAPISecret);
    void zeigeFehler();
    bool inAusfallPause(Api api, QString* cBis) const;
    // Within the time a 429 or 503 asked to wait (Retry-After).
    bool inWartezeit(Api api, QString* cBis) const;
    void warteNach(Api api, int status, const QByteArray& retryAfter);

    TksvEinstellungen e_;
    int nReadTimeoutMs_;
    QString putBearer_; // bearer of the PUT under way (SendPutAuth, dsfSendPutAuth)
    QDateTime tAusfall_[2]; // per Api: when a request last timed out (active clock)
    QDateTime tWarten_[2]; // per Api: until when the service asked to wait (active clock)
    std::unique_ptr<TksvTransport> transport_;
};

// The program's one client, created from the active settings on first use.
Tksv& ksv();
// Replaces the program's client (nullptr: create again on next use); for tests.
void setzKsv(std::unique_ptr<Tksv> k);

} // namespace fiscal
