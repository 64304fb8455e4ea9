// The worker thread under Tksv: one QThread that runs each request as one HTTP/1.1
// exchange over a QSslSocket of its own.
//
// ausfuehren() hands one request to the worker and blocks the calling thread on
// a future until the answer is in; the caller processes no events meanwhile. The
// worker enforces TLS 1.2 or newer with peer and host-name verification, a connect
// time-out (from the start of connecting to the end of the TLS handshake) and a read
// time-out (no byte moved for that long), and never follows a redirect.
//
// At most once: every request goes out on a fresh connection ("Connection: close")
// and is written once. A connection that drops before the answer is a failure of this
// request; nothing here sends it again (an HTTP library's own repetition of an
// idempotent request on a dropped connection is what this layer exists to avoid).
// Failure texts are German; the socket library's own text is kept apart in detail,
// for the diagnostic log.
//
// Call ausfuehren() from one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

namespace fiscal {

struct TransportAnfrage {
    QByteArray verb; // "GET", "POST", "PUT", "PATCH", "DELETE"
    QUrl url; // absolute https address
    QByteArray bearer; // empty: no Authorization header
    QByteArray body; // UTF-8, sent for POST, PUT and PATCH
    QString caFile; // empty: the system store
    int connectTimeoutMs = 10000; // > 0
    int readTimeoutMs = 30000; // > 0
};

struct TransportAntwort {
    bool gesendet = false; // a connection was attempted
    int status = 0; // HTTP status, 0 without an answer
    QByteArray body;
    QString fehler; // German; empty when the exchange ended with a 2xx status
    QString detail; // the library's own words for a transport failure (log only)
    bool zeitueberschreitung = false; // the connect or read time-out ended the exchange
    bool abgeschickt = false; // the request was handed to the encrypted connection: it may
                              // have reached the service even when no answer came
    QByteArray retryAfter; // the answer's Retry-After header, as sent (empty: none)
};

class TransportWorker;

class TksvTransport {
public:
    TksvTransport();
    ~TksvTransport();
    TksvTransport(const TksvTransport&) = delete;
    TksvTransport& operator=(const TksvTransport&) = delete;

    TransportAntwort ausfuehren(const TransportAnfrage& a);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace fiscal
