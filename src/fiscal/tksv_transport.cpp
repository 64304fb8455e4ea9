/*
 * Carries out one HTTPS request per call on a worker thread of its own, speaking HTTP/1.1 over a
 * QSslSocket written by hand. TksvTransport::ausfuehren queues the request to the TransportWorker
 * in that thread and blocks on a std::future until the worker has filled the answer.
 * Austausch::lauf checks the address, builds the TLS settings (TLS 1.2 or newer, peer
 * verification, an optional CA file as the only trust), then runs verbinden, senden and lesen in
 * that order; the first failure ends the chain with its text in the answer. Each exchange asks for
 * Connection: close and is never repeated here. 3xx and 4xx/5xx answers keep their status and body
 * and get a failure text as well.
 */
#include "fiscal/tksv_transport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <future>

namespace fiscal {

namespace {

// An answer larger than this is refused rather than held in memory.
constexpr qint64 kMaxBody = qint64(1) << 30;

// Gives for example "HTTP 404 Not Found", or "HTTP 404" when the status line has no reason phrase.
QString statusText(int status, const QByteArray& reason)
{
    QString t = QStringLiteral("HTTP %1").arg(status);
    if (!reason.isEmpty())
        t += QLatin1Char(' ') + QString::fromLatin1(reason);
    return t;
}

// A short, printable excerpt of an error answer: the service says there what was wrong.
QString auszug(const QByteArray& body)
{
    // At most the first 400 bytes, with line breaks and runs of spaces collapsed into one space; "
    // ..." marks a cut excerpt.
    QString t = QString::fromUtf8(body.left(400)).simplified();
    if (body.size() > 400)
        t += QStringLiteral(" ...");
    return t;
}

QString zertifikatText(QSslError::SslError e)
{
    // The issuer-related errors share one text, so socketText can list each reason once however
    // many chain errors the handshake reports.
    switch (e) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("Zertifikat gilt nicht für diesen Servernamen");
    case QSslError::CertificateExpired:
        return QStringLiteral("Zertifikat abgelaufen");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("Zertifikat noch nicht gültig");
    case QSslError::CertificateRevoked:
        return QStringLiteral("Zertifikat widerrufen");
    case QSslError::CertificateUntrusted:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return QStringLiteral("Zertifikat von keiner vertrauenswürdigen Stelle ausgestellt");
    default:
        return QStringLiteral("Zertifikat ungültig");
    }
}

// The German text of a socket failure; the library's own (English) text goes to the log only.
QString socketText(const QSslSocket& s)
{
    // Only the error of the socket chooses the text; socketDetail carries the library's wording to
    // the log.
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Der TSE-Dienst nimmt keine Verbindung an");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Der TSE-Dienst hat die Verbindung ohne Antwort geschlossen");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Der Name des TSE-Servers ist unbekannt");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netzwerkfehler: der TSE-Dienst ist nicht erreichbar");
    case QAbstractSocket::SslHandshakeFailedError: {
        QStringList gruende;
        for (const QSslError& e : s.sslHandshakeErrors()) {
            const QString t = zertifikatText(e.error());
            if (!gruende.contains(t))
                gruende << t;
        }
        if (gruende.isEmpty())
            return QStringLiteral("TLS-Fehler: der sichere Verbindungsaufbau ist fehlgeschlagen");
        return QStringLiteral("TLS-Fehler, Serverzertifikat abgelehnt: ")
            + gruende.join(QStringLiteral("; "));
    }
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("TLS-Fehler in der Verschlüsselung");
    default:
        return QStringLiteral("Netzwerkfehler beim Zugriff auf den TSE-Dienst");
    }
}

QString socketDetail(const QSslSocket& s)
{
    // The library's error text followed by each handshake error, separated by "; ".
    QString d = s.errorString();
    for (const QSslError& e : s.sslHandshakeErrors())
        d += QStringLiteral("; ") + e.errorString();
    return d;
}

// One HTTP/1.1 exchange on a connection of its own, written once: nothing is ever sent a
// second time by this layer.
class Austausch {
public:
    // Both the request and the answer are held by reference, so both must outlive the exchange;
    // lauf writes every result into out_.
    Austausch(const TransportAnfrage& a, TransportAntwort& out)
        : a_(a)
        , out_(out)
    {
    }
    void lauf();

private:
    bool verbinden(const QSslConfiguration& ssl);
    bool senden();
    bool lesen();
    // Waits for more bytes within the read time-out; false when none came (out_ set then,
    // unless the peer closed and ende says that is the end of the answer).
    bool mehr(bool endeBeiSchluss, bool* geschlossen);
    bool kopf(); // parses the status line and the headers once they are in
    // The end of a read that got no further: a closed connection means a cut answer.
    bool abgeschnitten(bool geschlossen)
    {
        // Returns false in every case: without a close, mehr has already written the failure into
        // out_.
        if (geschlossen)
            fehler(QStringLiteral("Antwort des TSE-Dienstes unvollständig: Verbindung vorzeitig geschlossen"),
                QStringLiteral("closed within the answer"));
        return false;
    }
    void fehler(const QString& text, const QString& detail = QString(), bool zeit = false)
    {
        // Status and body are cleared, so a failed exchange never passes on part of an answer.
        out_.status = 0;
        out_.body.clear();
        out_.fehler = text;
        out_.detail = detail;
        out_.zeitueberschreitung = zeit;
    }

    const TransportAnfrage& a_;
    TransportAntwort& out_;
    QSslSocket s_;
    QByteArray puffer_;
    int status_ = 0;
    QByteArray grund_;
    // Header names in lower case; a repeated header keeps only its last value, because insert
    // replaces the earlier one.
    QHash<QByteArray, QByteArray> kopf_;
};

bool Austausch::verbinden(const QSslConfiguration& ssl)
{
    // The connection goes straight to the host, whatever proxy the application has set.
    s_.setProxy(QNetworkProxy::NoProxy);
    s_.setSslConfiguration(ssl);
    // Connect and TLS handshake together within the connect time-out.
    QDeadlineTimer frist(a_.connectTimeoutMs);
    const quint16 port = quint16(a_.url.port(443));
    s_.connectToHostEncrypted(a_.url.host(), port);
    out_.gesendet = true;
    if (!s_.waitForConnected(int(qMax<qint64>(1, frist.remainingTime())))) {
        if (s_.error() == QAbstractSocket::SocketTimeoutError || frist.hasExpired())
            fehler(
                QStringLiteral("Zeitüberschreitung beim Verbindungsaufbau (%1 ms)").arg(a_.connectTimeoutMs),
                QStringLiteral("connect timed out"), true);
        else
            fehler(socketText(s_), socketDetail(s_));
        return false;
    }
    if (!s_.isEncrypted() && !s_.waitForEncrypted(int(qMax<qint64>(1, frist.remainingTime())))) {
        // Once the deadline has passed, handshake errors that are present mean a rejected
        // certificate, so their text is reported instead of a time-out.
        if (s_.error() == QAbstractSocket::SocketTimeoutError
            || (frist.hasExpired() && s_.sslHandshakeErrors().isEmpty()))
            fehler(
                QStringLiteral("Zeitüberschreitung beim Verbindungsaufbau (%1 ms)").arg(a_.connectTimeoutMs),
                QStringLiteral("TLS handshake timed out"), true);
        else
            fehler(socketText(s_), socketDetail(s_));
        return false;
    }
    return true;
}

bool Austausch::senden()
{
    // The request target is the encoded path plus query; an empty path becomes "/".
    QByteArray ziel = a_.url.path(QUrl::FullyEncoded).toUtf8();
    if (ziel.isEmpty())
        ziel = "/";
    if (a_.url.hasQuery())
        ziel += '?' + a_.url.query(QUrl::FullyEncoded).toUtf8();
    const bool mitBody = a_.verb == "POST" || a_.verb == "PUT" || a_.verb == "PATCH";
    QByteArray r = a_.verb + ' ' + ziel + " HTTP/1.1\r\n";
    r += "Host: " + a_.url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toUtf8() + "\r\n";
    // Connection: close means the server ends the connection after its answer, which lesen relies
    // on when an answer has no length.
    r += "Content-Type: application/json\r\nAccept: */*\r\nConnection: close\r\n";
    if (!a_.bearer.isEmpty())
        r += "Authorization: Bearer " + a_.bearer + "\r\n";
    if (mitBody)
        r += "Content-Length: " + QByteArray::number(a_.body.size()) + "\r\n";
    r += "\r\n";
    if (mitBody)
        r += a_.body;
    const qint64 n = s_.write(r);
    // Any byte handed to the socket counts as sent, because the server may have received part of
    // the request.
    out_.abgeschickt = n > 0;
    if (n != r.size()) {
        fehler(socketText(s_), socketDetail(s_));
        return false;
    }
    while (s_.bytesToWrite() > 0) {
        // Each wait for unwritten bytes may last the full read time-out.
        if (!s_.waitForBytesWritten(a_.readTimeoutMs)) {
            if (s_.error() == QAbstractSocket::SocketTimeoutError)
                fehler(QStringLiteral("Zeitüberschreitung: %1 ms ohne Antwort des Servers")
                           .arg(a_.readTimeoutMs),
                    QStringLiteral("write timed out"), true);
            else
                fehler(socketText(s_), socketDetail(s_));
            return false;
        }
    }
    return true;
}

bool Austausch::mehr(bool endeBeiSchluss, bool* geschlossen)
{
    *geschlossen = false;
    const qsizetype vorher = puffer_.size();
    // Buffered bytes, bytes arriving within the read time-out, or bytes still readable after the
    // wait all count as progress.
    if (s_.bytesAvailable() > 0 || s_.waitForReadyRead(a_.readTimeoutMs)
        || (puffer_ += s_.readAll()).size() > vorher) {
        puffer_ += s_.readAll();
        // The limit leaves 64 KiB above kMaxBody for the status line, the headers and the chunk
        // framing.
        if (puffer_.size() > kMaxBody + 65536) {
            fehler(
                QStringLiteral("Antwort des TSE-Dienstes ist zu groß"), QStringLiteral("answer too large"));
            return false;
        }
        return true;
    }
    if (s_.error() == QAbstractSocket::SocketTimeoutError) {
        fehler(QStringLiteral("Zeitüberschreitung: %1 ms ohne Antwort des Servers").arg(a_.readTimeoutMs),
            QStringLiteral("read timed out"), true);
        return false;
    }
    if (s_.error() == QAbstractSocket::RemoteHostClosedError
        || s_.state() != QAbstractSocket::ConnectedState) {
        *geschlossen = true;
        // When the close marks the end of the body, the caller gets false without an error text
        // and with *geschlossen set.
        if (endeBeiSchluss)
            return false;
    }
    fehler(socketText(s_), socketDetail(s_));
    return false;
}

bool Austausch::kopf()
{
    const int ende = puffer_.indexOf("\r\n\r\n");
    if (ende < 0)
        return false;
    // Lines are split at '\n'; trimmed() then removes the '\r'. With "HTTP/1.1 200 OK", b1 is 8
    // and b2 is 12, which gives status "200" and reason "OK"; with "HTTP/1.1 204", b2 is -1 and
    // mid takes the rest.
    const QList<QByteArray> zeilen = puffer_.left(ende).split('\n');
    puffer_.remove(0, ende + 4);
    const QByteArray erste = zeilen.value(0).trimmed();
    const int b1 = erste.indexOf(' ');
    const int b2 = b1 < 0 ? -1 : erste.indexOf(' ', b1 + 1);
    bool ok = false;
    status_ = erste.mid(b1 + 1, b2 < 0 ? -1 : b2 - b1 - 1).toInt(&ok);
    // -1 marks a status line that is not HTTP/1.x or has no three-digit status; lesen turns it
    // into a failure.
    if (!erste.startsWith("HTTP/1.") || b1 < 0 || !ok || status_ < 100 || status_ > 999)
        status_ = -1;
    grund_ = b2 < 0 ? QByteArray() : erste.mid(b2 + 1);
    kopf_.clear();
    for (int i = 1; i < zeilen.size(); ++i) {
        const int c = zeilen[i].indexOf(':');
        if (c > 0)
            kopf_.insert(zeilen[i].left(c).trimmed().toLower(), zeilen[i].mid(c + 1).trimmed());
    }
    return true;
}

bool Austausch::lesen()
{
    bool zu = false;
    // Status line and headers; interim answers (1xx) are passed over.
    for (;;) {
        while (!kopf()) {
            if (!mehr(false, &zu)) {
                if (zu)
                    fehler(QStringLiteral("Der TSE-Dienst hat die Verbindung ohne Antwort geschlossen"),
                        QStringLiteral("closed before the answer"));
                return false;
            }
        }
        if (status_ < 0) {
            fehler(QStringLiteral("Keine gültige HTTP-Antwort erhalten"), QStringLiteral("bad status line"));
            return false;
        }
        if (status_ >= 200)
            break;
    }

    QByteArray body;
    const bool ohneBody = status_ == 204 || status_ == 304 || a_.verb == "HEAD";
    if (ohneBody) {
        // nothing follows
    } else if (kopf_.value("transfer-encoding").toLower().contains("chunked")) {
        // Each chunk starts with a hex size line and ends with CRLF: "1a\r\n" announces 26 bytes,
        // and n + 2 bytes are consumed. Extensions after ';' are ignored, size 0 ends the body,
        // and the size check counts the whole body against kMaxBody.
        for (;;) {
            int zeile;
            while ((zeile = puffer_.indexOf("\r\n")) < 0)
                if (!mehr(false, &zu))
                    return abgeschnitten(zu);
            bool ok = false;
            const qint64 n = puffer_.left(zeile).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || n < 0 || body.size() + n > kMaxBody) {
                fehler(QStringLiteral("Antwort des TSE-Dienstes ist fehlerhaft"),
                    QStringLiteral("bad chunk size"));
                return false;
            }
            puffer_.remove(0, zeile + 2);
            if (n == 0)
                break;
            while (puffer_.size() < n + 2)
                if (!mehr(false, &zu))
                    return abgeschnitten(zu);
            body += puffer_.left(n);
            puffer_.remove(0, n + 2);
        }
    } else if (kopf_.contains("content-length")) {
        bool ok = false;
        const qint64 n = kopf_.value("content-length").toLongLong(&ok);
        if (!ok || n < 0 || n > kMaxBody) {
            fehler(QStringLiteral("Antwort des TSE-Dienstes ist fehlerhaft"),
                QStringLiteral("bad content length"));
            return false;
        }
        // Bytes beyond the announced length are ignored.
        while (puffer_.size() < n)
            if (!mehr(false, &zu))
                return abgeschnitten(zu);
        body = puffer_.left(n);
    } else {
        // The answer ends with the connection.
        while (mehr(true, &zu)) { }
        // A loop that stopped without a close already has its failure text from mehr.
        if (!zu)
            return false;
        body = puffer_;
    }
    out_.status = status_;
    out_.body = body;
    // Stored unparsed; the caller interprets it.
    out_.retryAfter = kopf_.value("retry-after");
    return true;
}

void Austausch::lauf()
{
    // Only an absolute https address with a host is accepted; otherwise nothing is connected and
    // the text shows the address without user info or query.
    if (!a_.url.isValid() || a_.url.scheme() != QLatin1String("https") || a_.url.host().isEmpty()) {
        out_.fehler = QStringLiteral("Keine gültige https-Adresse: %1")
                          .arg(a_.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        return;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!a_.caFile.isEmpty()) {
        QFile f(a_.caFile);
        if (!f.open(QIODevice::ReadOnly)) {
            out_.fehler = QStringLiteral("Die CA-Datei %1 kann nicht gelesen werden.").arg(a_.caFile);
            return;
        }
        const QList<QSslCertificate> cas = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
        if (cas.isEmpty()) {
            out_.fehler = QStringLiteral("Die CA-Datei %1 enthält kein Zertifikat.").arg(a_.caFile);
            return;
        }
        // This replaces the default CA list, so only the certificates of this file are trusted.
        ssl.setCaCertificates(cas);
    }
    if (!verbinden(ssl) || !senden() || !lesen()) {
        s_.abort();
        return;
    }
    // Aborted after success as well: the connection serves this one exchange only.
    s_.abort();

    // A 3xx answer is reported with its Location header and never followed.
    if (out_.status >= 300 && out_.status < 400) {
        out_.fehler = statusText(out_.status, grund_)
            + QStringLiteral(": Weiterleitung nach %1 wird nicht verfolgt")
                  .arg(QString::fromUtf8(kopf_.value("location")));
    } else if (out_.status >= 400) {
        out_.fehler = statusText(out_.status, grund_);
        if (!out_.body.isEmpty())
            out_.fehler += QStringLiteral(": ") + auszug(out_.body);
    }
}

} // namespace

// Lives in the worker thread.
class TransportWorker : public QObject {
public:
    void ausfuehren(const TransportAnfrage& a, std::promise<TransportAntwort>* p)
    {
        // The Austausch and its socket are created here, in the worker thread, and live only for
        // this request.
        TransportAntwort out;
        Austausch(a, out).lauf();
        p->set_value(std::move(out));
    }
};

struct TksvTransport::Impl {
    QThread thread;
    TransportWorker* worker = nullptr;
};

TksvTransport::TksvTransport()
    : d_(std::make_unique<Impl>())
{
    // The worker is moved to the thread before the thread starts; the finished signal deletes it
    // once the thread's event loop ends.
    d_->thread.setObjectName(QStringLiteral("tse-transport"));
    d_->worker = new TransportWorker;
    d_->worker->moveToThread(&d_->thread);
    QObject::connect(&d_->thread, &QThread::finished, d_->worker, &QObject::deleteLater);
    d_->thread.start();
}

TksvTransport::~TksvTransport()
{
    // wait() blocks until an exchange in progress has ended, which takes at most its time-outs.
    d_->thread.quit();
    d_->thread.wait();
}

TransportAntwort TksvTransport::ausfuehren(const TransportAnfrage& a)
{
    std::promise<TransportAntwort> p;
    std::future<TransportAntwort> f = p.get_future();
    TransportWorker* w = d_->worker;
    // The request is copied into the lambda; the promise stays on this stack, which is fine
    // because f.get() blocks until set_value. Calling this from the worker thread itself would
    // block for good, since the queued call could never run.
    QMetaObject::invokeMethod(
        w, [w, a, &p] { w->ausfuehren(a, &p); }, Qt::QueuedConnection);
    return f.get();
}

} // namespace fiscal
