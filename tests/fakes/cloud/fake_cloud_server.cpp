#include "fake_cloud_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <cstdio>

namespace fakecloud {

namespace {

// The part after these prefixes is the "rest" that signing and dsfinvk route on, and it also
// decides the "api" tag written to the request record.
const QString kSignBase = QStringLiteral("/api/v2/");
const QString kDsfBase = QStringLiteral("/dsfinvk/api/v1/");

QByteArray json(const QJsonObject& o)
{
    // Compact output is a single line, which requests.jsonl needs to hold one object per line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Antwort ok(const QJsonObject& o)
{
    // Only the body is set; status and the other fields keep the defaults of Antwort.
    Antwort a;
    a.body = json(o);
    return a;
}

// The service's error answer: status_code, error (the status text), code and message.
Antwort fehlerAntwort(int status, const QString& error, const QString& message, QString code = QString())
{
    // Derived code: "Bad Request" becomes "E_BAD_REQUEST" and "Not Found" becomes "E_NOT_FOUND".
    if (code.isEmpty())
        code = QStringLiteral("E_") + QString(error).toUpper().replace(' ', '_');
    Antwort a;
    a.status = status;
    a.body = json(QJsonObject {
        { "status_code", status }, { "error", error }, { "code", code }, { "message", message } });
    return a;
}

// A body the service's request schema refuses.
Antwort schemaFehler(const SchemaBefund& b)
{
    // Passes on the schema's own code and message under status 400.
    return fehlerAntwort(400, QStringLiteral("Bad Request"), b.message, b.code);
}

qint64 jetzt()
{
    return QDateTime::currentSecsSinceEpoch();
}

const char* reason(int s)
{
    // Gives the text for the HTTP status line; a status not listed here gets "Status".
    switch (s) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool parseObjekt(const QByteArray& body, QJsonObject* o)
{
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(body, &err);
    // JSON that is valid but not an object, such as an array or a number, is refused just like
    // text that does not parse.
    if (err.error != QJsonParseError::NoError || !d.isObject())
        return false;
    *o = d.object();
    return true;
}

// The members the signing API's transaction answer carries besides those the request set: the
// serial numbers, the environment and version, the latest revision and the log of the
// operation (Start, Update, Finish).
void ergaenzeTransaktion(QJsonObject& t, qint64 zeit)
{
    const QString state = t.value("state").toString();
    const int rev = t.value("revision").toInt();
    t.insert("tss_serial_number", QStringLiteral("fake-serial-") + t.value("tss_id").toString());
    // Only the first 8 characters of the client id go into the client serial number.
    t.insert("client_serial_number", QStringLiteral("fake-ers-") + t.value("client_id").toString().left(8));
    t.insert("latest_revision", rev);
    t.insert("_env", "TEST");
    t.insert("_version", "2.2.2");
    if (!t.contains("metadata"))
        t.insert("metadata", QJsonObject {});
    // Not ACTIVE gives Finish; ACTIVE at revision 1 or lower gives Start; ACTIVE at a higher
    // revision gives Update.
    const QString operation = state != QLatin1String("ACTIVE") ? QStringLiteral("Finish")
        : rev <= 1                                             ? QStringLiteral("Start")
                                                               : QStringLiteral("Update");
    t.insert("log",
        QJsonObject {
            { "operation", operation }, { "timestamp", zeit }, { "timestamp_format", "unixTime" } });
}

// One page of a list: limit (1 to 100, default 100) and offset (0 or more) as the service
// takes them; false with the error answer when either is out of range.
bool Seite(const QUrlQuery& q, int* limit, int* offset, Antwort* fehler)
{
    // A value that is not a number, such as "abc", clears ok and is refused like one out of range;
    // "0" and "101" are refused as well.
    bool ok = true;
    *limit = q.hasQueryItem(QStringLiteral("limit")) ? q.queryItemValue(QStringLiteral("limit")).toInt(&ok)
                                                     : 100;
    if (!ok || *limit < 1 || *limit > 100) {
        *fehler = fehlerAntwort(400, QStringLiteral("Bad Request"),
            QStringLiteral("querystring/limit must be from 1 to 100"), QStringLiteral("E_BAD_REQUEST"));
        return false;
    }
    *offset = q.hasQueryItem(QStringLiteral("offset")) ? q.queryItemValue(QStringLiteral("offset")).toInt(&ok)
                                                       : 0;
    if (!ok || *offset < 0) {
        *fehler = fehlerAntwort(400, QStringLiteral("Bad Request"),
            QStringLiteral("querystring/offset must be 0 or more"), QStringLiteral("E_BAD_REQUEST"));
        return false;
    }
    return true;
}

// The business date of a closing, yyyy-mm-dd: its head's business_date, else the date of its
// export_creation_date (seconds counting local time as UTC).
QString geschaeftstag(const QJsonObject& c)
{
    // business_date is present only when the PUT's head carried one.
    const QString b = c.value("business_date").toString();
    if (!b.isEmpty())
        return b;
    // The seconds are read as UTC, so the day is the seconds count divided into whole UTC days,
    // with no local offset applied.
    return QDateTime::fromSecsSinceEpoch(c.value("export_creation_date").toInteger(), QTimeZone::utc())
        .date()
        .toString(Qt::ISODate);
}

// One member of a ustar archive: its 512-byte header, then the data padded to 512 bytes.
QByteArray tarEintrag(const QString& name, const QByteArray& daten, qint64 zeit)
{
    // The header uses ustar offsets: name 0, mode 100, uid 108, gid 116, size 124, mtime 136,
    // checksum 148, type flag 156, magic 257, version 263, user 265 and group 297.
    QByteArray h(512, '\0');
    auto feld = [&h](int pos, int len, const QByteArray& wert) {
        // At most len bytes are copied, so a longer value is cut and a shorter one leaves the zero
        // padding behind it.
        h.replace(pos, qMin(len, int(wert.size())), wert.left(len));
    };
    // Numbers are written as len-1 octal digits, padded with zeros, and the field's last byte
    // stays NUL. For example, size 5 in a 12-byte field becomes "00000000005".
    auto oktal = [](qint64 v, int len) { return QByteArray::number(v, 8).rightJustified(len - 1, '0'); };
    feld(0, 100, name.toUtf8());
    feld(100, 8, oktal(0644, 8));
    feld(108, 8, oktal(0, 8));
    feld(116, 8, oktal(0, 8));
    feld(124, 12, oktal(daten.size(), 12));
    feld(136, 12, oktal(zeit, 12));
    // The checksum is summed while its own field holds eight spaces, as ustar requires.
    feld(148, 8, QByteArray(8, ' '));
    h[156] = '0';
    feld(257, 6, QByteArray("ustar\0", 6));
    feld(263, 2, "00");
    feld(265, 32, "fake");
    feld(297, 32, "fake");
    unsigned summe = 0;
    for (char c : h)
        summe += static_cast<unsigned char>(c);
    // The checksum is stored as six octal digits, then NUL and a space.
    feld(148, 8, QByteArray::number(summe, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    QByteArray out = h + daten;
    // Pads the data to a whole number of blocks: 700 bytes get 324 zero bytes, and 512 bytes get
    // none.
    out.append(QByteArray((512 - daten.size() % 512) % 512, '\0'));
    return out;
}

} // namespace

QByteArray FakeCloudServer::archiv(const QJsonObject& e) const
{
    // The export covers closings created in the half-open range [start_date, end_date), and only
    // those in state COMPLETED.
    const qint64 von = e.value("start_date").toInteger();
    const qint64 bis = e.value("end_date").toInteger();
    QList<QJsonObject> liste;
    for (const QJsonObject& c : abschluesse_) {
        const qint64 erstellt = c.value("export_creation_date").toInteger();
        if (c.value("state").toString() == QLatin1String("COMPLETED") && erstellt >= von && erstellt < bis)
            liste << c;
    }
    // seq is the order in which the closings were PUT, so the CSV lists them in order of arrival.
    std::sort(liste.begin(), liste.end(), [](const QJsonObject& x, const QJsonObject& y) {
        return x.value("seq").toInt() < y.value("seq").toInt();
    });
    QByteArray csv = "Z_KASSE_ID;Z_NR;CLOSING_ID;Z_ERSTELLUNG\r\n";
    for (const QJsonObject& c : liste)
        csv += c.value("client_id").toString().toUtf8() + ';'
            + QByteArray::number(c.value("cash_point_closing_export_id").toInteger()) + ';'
            + c.value("closing_id").toString().toUtf8() + ';'
            + QByteArray::number(c.value("export_creation_date").toInteger()) + "\r\n";
    const QByteArray index = "export " + e.value("_id").toString().toUtf8() + "\nstart_date "
        + QByteArray::number(von) + "\nend_date " + QByteArray::number(bis) + "\nclosings "
        + QByteArray::number(liste.size()) + "\n";
    const qint64 zeit = e.value("time_request").toInteger();
    // Bytes that a text conversion would change: the download must keep them.
    const QByteArray roh
        = "fake-tar:" + e.value("_id").toString().toUtf8() + QByteArray("\0\xff\x80\r\n\x1a", 6);
    // Ends with two zero blocks of 512 bytes, which mark the end of the tar archive.
    return tarEintrag(QStringLiteral("index.txt"), index, zeit)
        + tarEintrag(QStringLiteral("cashpointclosing.csv"), csv, zeit)
        + tarEintrag(QStringLiteral("roh.bin"), roh, zeit) + QByteArray(1024, '\0');
}

void FakeCloudServer::setzBekannteIds(const QStringList& tss, const QStringList& clients)
{
    // An empty list means every id counts as known, as tssBekannt and clientBekannt show.
    bekannteTss_ = tss;
    bekannteClients_ = clients;
}

bool FakeCloudServer::tssBekannt(const QString& id) const
{
    return bekannteTss_.isEmpty() || bekannteTss_.contains(id);
}

bool FakeCloudServer::clientBekannt(const QString& id) const
{
    return bekannteClients_.isEmpty() || bekannteClients_.contains(id);
}

QString FakeCloudServer::fremderClient(const QJsonObject& closing) const
{
    // Ids are lowercased on both sides, so a transaction id in upper case still matches.
    QHash<QString, QString> signiertVon; // tx id -> the client that signed it
    for (const QJsonObject& t : transaktionen_)
        signiertVon.insert(t.value("_id").toString().toLower(), t.value("client_id").toString());
    const QJsonArray tx = closing.value("transactions").toArray();
    for (qsizetype i = 0; i < tx.size(); ++i) {
        const QJsonObject t = tx[i].toObject();
        const QString client = t.value("head").toObject().value("closing_client_id").toString();
        const QString wo = QStringLiteral("body/transactions/%1/head/closing_client_id: ").arg(i);
        if (!clientBekannt(client))
            return wo + QStringLiteral("unknown client ") + client;
        const QString signiert = t.value("security").toObject().value("tss_tx_id").toString().toLower();
        const auto it = signiertVon.constFind(signiert);
        // An empty id, or a transaction this fake never signed, passes. Only a transaction known
        // to be signed by another client fails, giving
        // "body/transactions/0/head/closing_client_id: transaction x was signed by client A, not
        // by B".
        if (!signiert.isEmpty() && it != signiertVon.cend() && *it != client)
            return wo
                + QStringLiteral("transaction %1 was signed by client %2, not by %3")
                      .arg(signiert, *it, client);
    }
    return QString();
}

FakeCloudServer::FakeCloudServer(const QString& workFolder, QString apiKey, QString apiSecret)
    : folder_(workFolder)
    , apiKey_(std::move(apiKey))
    , apiSecret_(std::move(apiSecret))
{
}

bool FakeCloudServer::starte(quint16 port, const QString& certFile, const QString& keyFile, QString* error)
{
    QFile cf(certFile), kf(keyFile);
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate files");
        return false;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // The key is read as an EC key in PEM form. With VerifyNone, clients are never asked for a
    // certificate.
    conf.setLocalCertificate(QSslCertificate(cf.readAll(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    server_.setSslConfiguration(conf);
    server_.setHandshakeTimeout(5000);
    // Connected before listen() so that no connection which arrives early is missed.
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &FakeCloudServer::neueVerbindung);
    // Listens on the loopback address only; port 0 lets the system pick a free port, which port()
    // then reports.
    if (!server_.listen(QHostAddress::LocalHost, port)) {
        *error = server_.errorString();
        return false;
    }
    return true;
}

quint16 FakeCloudServer::port() const
{
    return server_.serverPort();
}

void FakeCloudServer::neueVerbindung()
{
    // Takes every waiting connection, because a single signal can stand for several.
    while (server_.hasPendingConnections()) {
        auto* s = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
        // A connection that is not a QSslSocket is passed over.
        if (!s)
            continue;
        connect(s, &QIODevice::readyRead, this, [this, s] { lies(s); });
        connect(s, &QAbstractSocket::disconnected, this, [this, s] {
            // The socket's buffer goes with it. deleteLater is used because this runs inside the
            // socket's own signal.
            puffer_.remove(s);
            s->deleteLater();
        });
        // Data may have arrived before readyRead was connected, so it is read now rather than
        // waiting for a signal that may not come.
        if (s->bytesAvailable() > 0)
            lies(s);
    }
}

void FakeCloudServer::lies(QSslSocket* s)
{
    // The buffer keeps a partial request across readyRead calls, and the loop serves every
    // complete request in it, including pipelined ones.
    QByteArray& buf = puffer_[s];
    buf += s->readAll();
    for (;;) {
        const int ende = buf.indexOf("\r\n\r\n");
        if (ende < 0)
            return;
        // Splitting on '\n' leaves the '\r' at line ends, which trimmed() removes later.
        const QList<QByteArray> zeilen = buf.left(ende).split('\n');
        Anfrage a;
        const QList<QByteArray> erste = zeilen.value(0).trimmed().split(' ');
        // A request line without method, target and version cannot be served, so the connection is
        // aborted.
        if (erste.size() < 3) {
            s->abort();
            return;
        }
        a.method = erste[0];
        const QByteArray ziel = erste[1];
        const int q = ziel.indexOf('?');
        // The path is percent-decoded; the query is kept as sent, still encoded.
        a.path = QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? ziel : ziel.left(q)));
        a.query = q < 0 ? QString() : QString::fromUtf8(ziel.mid(q + 1));
        for (int i = 1; i < zeilen.size(); ++i) {
            const int c = zeilen[i].indexOf(':');
            if (c > 0)
                a.headers.insert(zeilen[i].left(c).trimmed().toLower(), zeilen[i].mid(c + 1).trimmed());
        }
        // The body is taken by Content-Length alone; a missing header means no body.
        const int laenge = a.headers.value("content-length", "0").toInt();
        // The body is incomplete, so the function waits for the next readyRead while the headers
        // stay in the buffer.
        if (buf.size() < ende + 4 + laenge)
            return;
        a.body = buf.mid(ende + 4, laenge);
        // Removes exactly the bytes of this request, so the next loop pass starts at the following
        // request.
        buf.remove(0, ende + 4 + laenge);

        // Control files are applied before the answer, so a fault or state that the test set
        // before sending affects this request. The request is recorded before it is answered, so
        // even dropped requests appear in the record.
        leseSteuerdateien();
        protokolliere(a);
        const Antwort r = beantworte(a);
        if (r.drop) {
            // A drop sends no bytes at all; the client sees the connection break off.
            s->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
        // Content-Type is sent when there is a body or when the status is 200, so the empty answer
        // of the "empty" fault still carries one.
        if (!r.body.isEmpty() || r.status == 200)
            out += "Content-Type: " + r.contentType + "\r\n";
        if (!r.location.isEmpty())
            out += "Location: " + r.location + "\r\n";
        if (!r.retryAfter.isEmpty())
            out += "Retry-After: " + r.retryAfter + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: keep-alive\r\n\r\n"
            + r.body;
        if (r.cut) {
            // Headers promise the whole body; half of it comes, then the connection ends.
            s->write(out.left(out.size() - r.body.size() + r.body.size() / 2));
            s->disconnectFromHost();
            return;
        }
        if (r.delayMs > 0) {
            // QPointer turns null if the socket is destroyed before the timer fires. Giving this
            // as the context drops the timer if the server goes first.
            QPointer<QSslSocket> p(s);
            QTimer::singleShot(r.delayMs, this, [p, out] {
                if (p)
                    p->write(out);
            });
        } else {
            s->write(out);
        }
    }
}

void FakeCloudServer::protokolliere(const Anfrage& a)
{
    QJsonObject h;
    for (auto it = a.headers.begin(); it != a.headers.end(); ++it)
        h.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    // Tags the record line "dsfinvk", "sign" or "other" by path prefix.
    const QString api = a.path.startsWith(kDsfBase) ? QStringLiteral("dsfinvk")
        : a.path.startsWith(kSignBase)              ? QStringLiteral("sign")
                                                    : QStringLiteral("other");
    const QJsonObject zeile { { "api", api }, { "method", QString::fromLatin1(a.method) }, { "path", a.path },
        { "query", a.query }, { "headers", h }, { "body", QString::fromUtf8(a.body) } };
    QFile f(QDir(folder_).filePath(QStringLiteral("requests.jsonl")));
    // Append creates the file if it is missing; each request adds one compact line.
    if (f.open(QIODevice::Append)) {
        f.write(json(zeile) + '\n');
        f.close();
    }
}

void FakeCloudServer::leseSteuerdateien()
{
    QDir d(folder_);
    // Name order is write order because of the zero-padded numbers. The hidden ".control-….tmp"
    // files do not match the pattern.
    const QStringList files = d.entryList({ QStringLiteral("control-*.json") }, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(d.filePath(name));
        QJsonObject o;
        if (f.open(QIODevice::ReadOnly) && parseObjekt(f.readAll(), &o)) {
            if (o.contains("fault")) {
                const QJsonObject fo = o.value("fault").toObject();
                // A missing count becomes 1 and a missing ms becomes 0.
                fehler_.append(Fehler { fo.value("kind").toString(), fo.value("match").toString(),
                    fo.value("count").toInt(1), fo.value("ms").toInt(),
                    fo.value("method").toString().toLatin1() });
            } else if (o.value("cmd").toString() == QLatin1String("expire_tokens")) {
                // bisMs 0 lies in the past, so tokenGueltig refuses every token issued so far,
                // while later logins get new tokens.
                for (auto& t : tokens_)
                    t.bisMs = 0;
            } else if (o.value("cmd").toString() == QLatin1String("closing_states")) {
                // Replaces the list for closings created from now on; existing closings keep the
                // list they got at their PUT.
                skript_.clear();
                for (const QJsonValue& v : o.value("states").toArray())
                    skript_ << v.toString();
            } else if (o.value("cmd").toString() == QLatin1String("export_states")) {
                exportZustaende_.clear();
                for (const QJsonValue& v : o.value("states").toArray())
                    exportZustaende_ << v.toString();
            } else if (o.value("cmd").toString() == QLatin1String("closing_state")) {
                const QString id = o.value("id").toString();
                // An unknown id is ignored. The closing's own list is dropped, so later GETs
                // continue with fortschritt from the new state.
                if (abschluesse_.contains(id)) {
                    abschluesse_[id].insert("state", o.value("state").toString());
                    abschlussSkript_.remove(id);
                }
            }
        }
        f.close();
        // The file is removed even when it could not be parsed, so each control file is handled at
        // most once.
        f.remove();
    }
}

Antwort FakeCloudServer::beantworte(const Anfrage& a)
{
    // A match that holds a "?" is looked for in the path with its query.
    const QString ziel = a.query.isEmpty() ? a.path : a.path + QLatin1Char('?') + a.query;
    // Faults are tried in queue order; only the first that matches is used, so one request gets at
    // most one fault.
    for (int i = 0; i < fehler_.size(); ++i) {
        Fehler& f = fehler_[i];
        // A match holding "?" is compared against path and query, so "/tx?limit=100&offset=100"
        // hits only that page; other matches see the path alone.
        if (!(f.match.contains(QLatin1Char('?')) ? ziel : a.path).contains(f.match)
            || (!f.method.isEmpty() && f.method != a.method))
            continue;
        // Copied first, because removeAt below destroys the element that f refers to.
        const Fehler g = f;
        // A count of 3 affects three matching requests; a count of 0 or less still affects one
        // request and is then removed.
        if (--f.count <= 0)
            fehler_.removeAt(i);
        if (g.kind == QLatin1String("401"))
            return fehlerAntwort(
                401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid or expired token"));
        if (g.kind == QLatin1String("500"))
            return fehlerAntwort(
                500, QStringLiteral("Internal Server Error"), QStringLiteral("injected failure"));
        if (g.kind == QLatin1String("429") || g.kind == QLatin1String("503")) {
            // Nothing carried out; "ms" is the Retry-After in seconds (none when 0).
            const int status = g.kind.toInt();
            Antwort r = fehlerAntwort(status,
                status == 429 ? QStringLiteral("Too Many Requests") : QStringLiteral("Service Unavailable"),
                QStringLiteral("injected failure"));
            if (g.ms > 0)
                r.retryAfter = QByteArray::number(g.ms);
            return r;
        }
        if (g.kind == QLatin1String("drop")) {
            Antwort r;
            r.drop = true;
            return r;
        }
        if (g.kind == QLatin1String("empty"))
            return Antwort {};
        if (g.kind == QLatin1String("nonjson")) {
            Antwort r;
            r.body = "<html><body>502 Bad Gateway</body></html>";
            r.contentType = "text/html";
            return r;
        }
        if (g.kind == QLatin1String("redirect")) {
            Antwort r;
            r.status = 302;
            // Sends the client to "/elsewhere" plus the original path on the same port. That path
            // matches neither API prefix, so following the redirect gets 404.
            r.location = "https://127.0.0.1:" + QByteArray::number(port()) + "/elsewhere" + a.path.toUtf8();
            return r;
        }
        if (g.kind == QLatin1String("slow")) {
            // One request of the N: the service does its work now and answers late.
            Antwort r = ohneFehler(a);
            r.delayMs = g.ms;
            return r;
        }
        if (g.kind == QLatin1String("badstate")) {
            Antwort r = ohneFehler(a);
            QJsonObject o;
            // Only a 200 answer whose body is a JSON object is changed; its state becomes the
            // number 5.
            if (r.status == 200 && parseObjekt(r.body, &o)) {
                o.insert("state", 5);
                r.body = json(o);
            }
            return r;
        }
        if (g.kind == QLatin1String("cut")) {
            Antwort r = ohneFehler(a);
            r.cut = true;
            return r;
        }
        if (g.kind == QLatin1String("lost")) {
            // The request is carried out and its state changes, but the client gets no answer.
            Antwort r = ohneFehler(a);
            r.drop = true;
            return r;
        }
        // A kind not handled above still uses up the fault, and the request is then answered
        // normally.
        break;
    }
    return ohneFehler(a);
}

Antwort FakeCloudServer::ohneFehler(const Anfrage& a)
{
    // For example, "/api/v2/tss/a/tx/1" gives the rest "tss/a/tx/1".
    if (a.path.startsWith(kSignBase))
        return signing(a, a.path.mid(kSignBase.size()));
    if (a.path.startsWith(kDsfBase))
        return dsfinvk(a, a.path.mid(kDsfBase.size()));
    return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("unknown path"));
}

void FakeCloudServer::schreibeTransaktionen() const
{
    // Only the summary members that the test side reads are written, not the whole transaction.
    QJsonArray liste;
    for (auto it = transaktionen_.begin(); it != transaktionen_.end(); ++it) {
        const QJsonObject& t = it.value();
        liste.append(QJsonObject { { "tss", t.value("tss_id") }, { "tx", t.value("_id") },
            { "client_id", t.value("client_id") }, { "state", t.value("state") },
            { "revision", t.value("revision") } });
    }
    const QDir d(folder_);
    // The temporary file lies in the same folder, so the rename stays within one file system.
    const QString tmp = d.filePath(QStringLiteral(".transactions.json.tmp"));
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(json(QJsonObject { { "transactions", liste } }));
    f.close();
    // rename(2) replaces the old file in one step: a reader sees the old list or the new one.
    std::rename(QFile::encodeName(tmp).constData(),
        QFile::encodeName(d.filePath(QStringLiteral("transactions.json"))).constData());
}

Antwort FakeCloudServer::auth(const Anfrage& a, bool dsf)
{
    QJsonObject o;
    // Only POST is accepted, with a JSON object holding the key and secret.
    if (a.method != "POST" || !parseObjekt(a.body, &o))
        return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("body is not a JSON object"));
    if (o.value("api_key").toString() != apiKey_ || o.value("api_secret").toString() != apiSecret_)
        return fehlerAntwort(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid credentials"));
    const QString token
        = QStringLiteral("tok%1.%2").arg(++tokenNr_).arg(QUuid::createUuid().toString(QUuid::Id128));
    // The dsf flag ties the token to one API; tokenGueltig refuses a signing token on DSFinV-K,
    // and the other way round.
    tokens_.insert(token, Token { dsf, QDateTime::currentMSecsSinceEpoch() + tokenLebensdauerMs });
    // Lifetimes are given in seconds, and the refresh token lasts twice as long. The refresh token
    // is not stored in tokens_, so it is never accepted as a bearer token.
    return ok(QJsonObject { { "access_token", token },
        { "access_token_claims",
            QJsonObject {
                { "env", "TEST" }, { "organization_id", "00000000-0000-4000-8000-0000000000f1" } } },
        { "access_token_expires_in", tokenLebensdauerMs / 1000 },
        { "access_token_expires_at", jetzt() + tokenLebensdauerMs / 1000 },
        { "refresh_token", QStringLiteral("r") + token },
        { "refresh_token_expires_in", 2 * tokenLebensdauerMs / 1000 },
        { "refresh_token_expires_at", jetzt() + 2 * tokenLebensdauerMs / 1000 } });
}

bool FakeCloudServer::tokenGueltig(const Anfrage& a, bool dsf) const
{
    const QByteArray h = a.headers.value("authorization");
    // The prefix "Bearer " must match exactly, case included.
    if (!h.startsWith("Bearer "))
        return false;
    const auto it = tokens_.find(QString::fromUtf8(h.mid(7)));
    return it != tokens_.end() && it->dsf == dsf && it->bisMs > QDateTime::currentMSecsSinceEpoch();
}

Antwort FakeCloudServer::signing(const Anfrage& a, const QString& rest)
{
    // The token is checked before the schema, so a request with a bad token gets 401 even when its
    // body is also wrong. Only "auth" is exempt.
    if (rest != QLatin1String("auth") && !tokenGueltig(a, false))
        return fehlerAntwort(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid or expired token"));
    if (const SchemaBefund b = schemas_.pruefe(QStringLiteral("sign"), a.method, rest, a.body); !b.ok)
        return schemaFehler(b);
    if (rest == QLatin1String("auth"))
        return auth(a, false);
    const QStringList p = rest.split(QLatin1Char('/'));
    // Every path under tss/<id> answers 404 for a TSS outside the known list.
    if (p.size() >= 2 && p[0] == QLatin1String("tss") && !tssBekannt(p[1]))
        return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("unknown TSS"));
    // Any method on tss/<tss>/tx/<tx> goes to transaktion, which handles GET and PUT and refuses
    // the rest.
    if (p.size() == 4 && p[0] == QLatin1String("tss") && p[2] == QLatin1String("tx"))
        return transaktion(a, p[1], p[3]);
    if (p.size() == 3 && p[0] == QLatin1String("tss") && p[2] == QLatin1String("tx") && a.method == "GET")
        return transaktionsListe(a, p[1]);
    if (p.size() == 5 && p[0] == QLatin1String("tss") && p[2] == QLatin1String("client")
        && p[4] == QLatin1String("metadata")) {
        const QString key = p[1] + QLatin1Char('/') + p[3];
        if (a.method == "PATCH") {
            QJsonObject o;
            if (!parseObjekt(a.body, &o))
                return fehlerAntwort(
                    400, QStringLiteral("Bad Request"), QStringLiteral("body is not a JSON object"));
            // The first PATCH creates the entry. Each PATCH replaces top-level members and keeps
            // the ones it does not name.
            QJsonObject& m = metadaten_[key];
            for (auto it = o.begin(); it != o.end(); ++it)
                m.insert(it.key(), it.value());
            return ok(m);
        }
        if (a.method == "GET") {
            if (!metadaten_.contains(key))
                return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("no metadata"));
            return ok(metadaten_.value(key));
        }
    }
    // A fixed TSS description, except that the two counters show how many signatures and
    // transactions have been made so far.
    if (p.size() == 2 && p[0] == QLatin1String("tss") && a.method == "GET")
        return ok(QJsonObject { { "_id", p[1] }, { "_type", "TSS" }, { "_env", "TEST" },
            { "_version", "2.2.2" }, { "state", "INITIALIZED" }, { "serial_number", "fake-serial-" + p[1] },
            { "certificate", "RmFrZUNlcnRpZmljYXRl" },
            { "public_key", QStringLiteral("BFakePublicKey") + p[1].left(8) },
            { "signature_algorithm", "ecdsa-plain-SHA256" }, { "signature_timestamp_format", "unixTime" },
            { "transaction_data_encoding", "UTF-8" }, { "max_number_registered_clients", 199 },
            { "max_number_active_transactions", 2000 }, { "supported_update_variants", "SIGNED" },
            { "signature_counter", QString::number(signaturZaehler_) },
            { "transaction_counter", QString::number(txNummer_) }, { "time_creation", 1577833200 } });
    // Echoes the method and raw body back, for checking what the client sent.
    if (p.size() == 2 && p[0] == QLatin1String("echo"))
        return ok(QJsonObject {
            { "method", QString::fromLatin1(a.method) }, { "body", QString::fromUtf8(a.body) } });
    return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("unknown path"));
}

Antwort FakeCloudServer::transaktion(const Anfrage& a, const QString& tss, const QString& tx)
{
    const QString key = tss + QLatin1Char('/') + tx;
    if (a.method == "GET") {
        if (!transaktionen_.contains(key))
            return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("no such transaction"));
        return ok(transaktionen_.value(key));
    }
    if (a.method != "PUT")
        return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("method not allowed"));
    QJsonObject body;
    if (!parseObjekt(a.body, &body))
        return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("body is not a JSON object"));
    if (!clientBekannt(body.value("client_id").toString()))
        return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("unknown client_id"));
    // A missing tx_revision reads as 0, which can never follow a stored revision.
    const int rev = QUrlQuery(a.query).queryItemValue(QStringLiteral("tx_revision")).toInt();
    const QString state = body.value("state").toString();
    if (state != QLatin1String("ACTIVE") && state != QLatin1String("FINISHED")
        && state != QLatin1String("CANCELLED"))
        return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("invalid state"));
    // A missing key gives an empty object with revision 0, so a new transaction must come with
    // tx_revision 1.
    QJsonObject t = transaktionen_.value(key);
    const int letzte = t.value("revision").toInt();
    // After revision 2, tx_revision 3 is accepted, while a repeated 2 gets 409.
    if (rev != letzte + 1)
        return fehlerAntwort(409, QStringLiteral("Conflict"),
            QStringLiteral("tx_revision %1 does not follow revision %2").arg(rev).arg(letzte));
    // FINISHED and CANCELLED are final: any further PUT gets 409.
    if (!t.isEmpty() && t.value("state").toString() != QLatin1String("ACTIVE"))
        return fehlerAntwort(409, QStringLiteral("Conflict"), QStringLiteral("transaction is not active"));
    if (t.isEmpty()) {
        if (state != QLatin1String("ACTIVE"))
            return fehlerAntwort(
                400, QStringLiteral("Bad Request"), QStringLiteral("a new transaction must be ACTIVE"));
        t.insert("_id", tx);
        t.insert("_type", "TRANSACTION");
        // Transaction numbers count across all TSS from 1 and are given only when a transaction is
        // created.
        t.insert("number", ++txNummer_);
        t.insert("time_start", jetzt());
        t.insert("tss_id", tss);
    }
    t.insert("client_id", body.value("client_id").toString());
    t.insert("state", state);
    t.insert("revision", rev);
    if (body.contains("schema"))
        t.insert("schema", body.value("schema"));
    if (body.contains("metadata"))
        t.insert("metadata", body.value("metadata"));
    // Every accepted PUT, including updates, raises the signature counter and gets a new
    // signature.
    ++signaturZaehler_;
    const QString sig = QStringLiteral("c2ln%1%2").arg(txNummer_).arg(signaturZaehler_);
    const QString pub = QStringLiteral("BFakePublicKey") + tss.left(8);
    t.insert("signature",
        QJsonObject { { "value", sig }, { "algorithm", "ecdsa-plain-SHA256" },
            { "counter", signaturZaehler_ }, { "public_key", pub } });
    if (state != QLatin1String("ACTIVE")) {
        t.insert("time_end", jetzt());
        // The receipt type is read from schema.standard_v1.receipt.receipt_type; when it is
        // missing, the result is an empty string and the field becomes "Beleg^".
        const QString art = body.value("schema")
                                .toObject()
                                .value("standard_v1")
                                .toObject()
                                .value("receipt")
                                .toObject()
                                .value("receipt_type")
                                .toString();
        // The QR fields are joined with ';': version, client, process type and data, transaction
        // number, signature counter, start and end in UTC ISO form, algorithm, time format,
        // signature and public key.
        const QStringList qr { QStringLiteral("V0"), t.value("client_id").toString(),
            QStringLiteral("Kassenbeleg-V1"), QStringLiteral("Beleg^") + art,
            QString::number(t.value("number").toInt()), QString::number(signaturZaehler_),
            QDateTime::fromSecsSinceEpoch(t.value("time_start").toInteger(), Qt::UTC).toString(Qt::ISODate),
            QDateTime::fromSecsSinceEpoch(jetzt(), Qt::UTC).toString(Qt::ISODate),
            QStringLiteral("ecdsa-plain-SHA256"), QStringLiteral("unixTime"), sig, pub };
        t.insert("qr_code_data", qr.join(QLatin1Char(';')));
    }
    ergaenzeTransaktion(t, jetzt());
    // Stored, then mirrored to the file before the answer goes out, so a test that has the answer
    // also sees the file.
    transaktionen_.insert(key, t);
    schreibeTransaktionen();
    return ok(t);
}

// GET tss/<tss>/tx: the TSS's transactions in the order of their numbers, filtered by the
// states given ("states[]=ACTIVE&states[]=CANCELLED", or "states=..."), paged by limit (at most
// 100, default 100) and offset.
Antwort FakeCloudServer::transaktionsListe(const Anfrage& a, const QString& tss)
{
    const QUrlQuery q(a.query);
    QStringList zustaende;
    // FullyDecoded makes "states%5B%5D" read as "states[]"; both spellings of the name are
    // collected.
    for (const auto& [name, wert] : q.queryItems(QUrl::FullyDecoded))
        if (name == QLatin1String("states[]") || name == QLatin1String("states"))
            zustaende << wert;
    for (const QString& z : zustaende)
        if (z != QLatin1String("ACTIVE") && z != QLatin1String("FINISHED") && z != QLatin1String("CANCELLED"))
            return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("invalid state ") + z);
    bool okLimit = true, okOffset = true;
    const int limit = q.hasQueryItem(QStringLiteral("limit"))
        ? q.queryItemValue(QStringLiteral("limit")).toInt(&okLimit)
        : 100;
    const int offset = q.hasQueryItem(QStringLiteral("offset"))
        ? q.queryItemValue(QStringLiteral("offset")).toInt(&okOffset)
        : 0;
    // A limit of 0, 101 or text, or a negative offset, gets 400.
    if (!okLimit || !okOffset || limit < 1 || limit > 100 || offset < 0)
        return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("invalid limit or offset"));
    QList<QJsonObject> treffer;
    for (auto it = transaktionen_.begin(); it != transaktionen_.end(); ++it)
        if (it.value().value("tss_id").toString() == tss
            && (zustaende.isEmpty() || zustaende.contains(it.value().value("state").toString())))
            treffer << it.value();
    // Sorted by number because the map's iteration order says nothing about creation order.
    std::sort(treffer.begin(), treffer.end(), [](const QJsonObject& x, const QJsonObject& y) {
        return x.value("number").toInt() < y.value("number").toInt();
    });
    QJsonArray data;
    // An offset past the end gives an empty page. count is the size of this page, not the number
    // of matches.
    for (qsizetype i = offset; i < treffer.size() && data.size() < limit; ++i)
        data.append(treffer[i]);
    return ok(QJsonObject { { "data", data }, { "count", int(data.size()) }, { "_type", "TRANSACTION_LIST" },
        { "_env", "TEST" }, { "_version", "2.0.0" } });
}

// Advances a closing or export by one step, PENDING to WORKING to COMPLETED; any other state
// stays. Returns a copy of the object.
QJsonObject FakeCloudServer::fortschritt(QJsonObject& o)
{
    const QString s = o.value("state").toString();
    if (s == QLatin1String("PENDING"))
        o.insert("state", "WORKING");
    else if (s == QLatin1String("WORKING"))
        o.insert("state", "COMPLETED");
    return o;
}

Antwort FakeCloudServer::dsfinvk(const Anfrage& a, const QString& rest)
{
    if (rest != QLatin1String("auth") && !tokenGueltig(a, true))
        return fehlerAntwort(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid or expired token"));
    if (const SchemaBefund b = schemas_.pruefe(QStringLiteral("dsfinvk"), a.method, rest, a.body); !b.ok)
        return schemaFehler(b);
    if (rest == QLatin1String("auth"))
        return auth(a, true);
    const QStringList p = rest.split(QLatin1Char('/'));
    // split() always yields at least one part, so p[0] exists.
    if (p[0] == QLatin1String("cash_point_closings") && p.size() == 1 && a.method == "GET") {
        const QUrlQuery q(a.query);
        const QString client = q.queryItemValue(QStringLiteral("client_id"));
        if (!client.isEmpty() && !clientBekannt(client))
            return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("unknown client_id"));
        const QStringList states
            = q.queryItemValue(QStringLiteral("states")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QString von = q.queryItemValue(QStringLiteral("start_date"));
        const QString bis = q.queryItemValue(QStringLiteral("end_date"));
        const QString tagVon = q.queryItemValue(QStringLiteral("business_date_start"));
        const QString tagBis = q.queryItemValue(QStringLiteral("business_date_end"));
        QList<QJsonObject> liste;
        for (const QJsonObject& c : std::as_const(abschluesse_)) {
            const qint64 erstellt = c.value("export_creation_date").toInteger();
            const QString tag = geschaeftstag(c);
            // Creation bounds are inclusive here. Business dates are yyyy-mm-dd strings, whose
            // text order equals their date order.
            if ((client.isEmpty() || c.value("client_id").toString() == client)
                && (states.isEmpty() || states.contains(c.value("state").toString()))
                && (von.isEmpty() || erstellt >= von.toLongLong())
                && (bis.isEmpty() || erstellt <= bis.toLongLong()) && (tagVon.isEmpty() || tag >= tagVon)
                && (tagBis.isEmpty() || tag <= tagBis))
                liste << c;
        }
        // Sorted by creation second, with PUT order (seq) breaking ties, so closings made within
        // the same second keep a stable order.
        std::sort(liste.begin(), liste.end(), [](const QJsonObject& x, const QJsonObject& y) {
            return x.value("time_creation").toInteger() < y.value("time_creation").toInteger()
                || (x.value("time_creation").toInteger() == y.value("time_creation").toInteger()
                    && x.value("seq").toInt() < y.value("seq").toInt());
        });
        // "desc" reverses the sorted list before paging, so offset 0 starts with the newest.
        if (q.queryItemValue(QStringLiteral("order")) == QLatin1String("desc"))
            std::reverse(liste.begin(), liste.end());
        int limit = 0, offset = 0;
        Antwort seitenFehler;
        // Paging is checked only after filtering; a bad limit or offset still gives 400.
        if (!Seite(q, &limit, &offset, &seitenFehler))
            return seitenFehler;
        QJsonArray data;
        for (qsizetype i = offset; i < liste.size() && data.size() < limit; ++i) {
            QJsonObject c = liste[i];
            // seq is internal to the fake and never shown to clients.
            c.remove("seq");
            data.append(c);
        }
        return ok(QJsonObject { { "data", data }, { "count", data.size() } });
    }
    if (p[0] == QLatin1String("cash_point_closings") && p.size() == 2) {
        const QString id = p[1];
        if (a.method == "PUT") {
            QJsonObject body;
            if (!parseObjekt(a.body, &body))
                return fehlerAntwort(
                    400, QStringLiteral("Bad Request"), QStringLiteral("body is not a JSON object"));
            // The check against other clients comes first, so a body failing both checks reports
            // the transaction's client.
            if (const QString f = fremderClient(body); !f.isEmpty())
                return fehlerAntwort(400, QStringLiteral("Bad Request"), f, QStringLiteral("E_BAD_REQUEST"));
            if (!clientBekannt(body.value("client_id").toString()))
                return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("unknown client_id"));
            if (abschluesse_.contains(id))
                return fehlerAntwort(
                    409, QStringLiteral("Conflict"), QStringLiteral("closing id already used"));
            // The list is copied: its first state is used now and the rest is stored for this
            // closing's GETs.
            QStringList zustaende = skript_;
            const QString erster = zustaende.isEmpty() ? QStringLiteral("PENDING") : zustaende.takeFirst();
            const QJsonObject kopf = body.value("head").toObject();
            QJsonObject c { { "closing_id", id },
                { "cash_point_closing_export_id", body.value("cash_point_closing_export_id") },
                { "client_id", body.value("client_id") }, { "state", erster }, { "time_creation", jetzt() },
                { "export_creation_date", kopf.value("export_creation_date") },
                { "first_transaction_export_id", kopf.value("first_transaction_export_id") },
                { "last_transaction_export_id", kopf.value("last_transaction_export_id") },
                { "cash_statement", body.value("cash_statement") },
                { "transactions", body.value("transactions") }, { "seq", int(abschluesse_.size()) } };
            if (kopf.contains("business_date"))
                c.insert("business_date", kopf.value("business_date"));
            abschluesse_.insert(id, c);
            // Without a list, the closing follows fortschritt on its GETs.
            if (!skript_.isEmpty())
                abschlussSkript_.insert(id, zustaende);
            QJsonObject out = c;
            out.remove("seq");
            return ok(out);
        }
        if (!abschluesse_.contains(id))
            return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("no such closing"));
        QJsonObject& c = abschluesse_[id];
        if (a.method == "GET") {
            // With states [PENDING, WORKING, ERROR]: PUT gives PENDING, the first GET gives
            // WORKING, and the second GET and every later one give ERROR.
            auto it = abschlussSkript_.find(id);
            if (it == abschlussSkript_.end())
                fortschritt(c);
            else if (!it->isEmpty())
                c.insert("state", it->takeFirst());
        } else if (a.method == "DELETE") {
            // A closing in ERROR is not in any export: the service refuses to delete it.
            if (c.value("state").toString() == QLatin1String("ERROR"))
                return fehlerAntwort(
                    409, QStringLiteral("Conflict"), QStringLiteral("a closing in ERROR cannot be deleted"));
            // A deleted closing stays in the map, so its id stays taken and a GET shows DELETED.
            c.insert("state", "DELETED");
        } else
            return fehlerAntwort(400, QStringLiteral("Bad Request"), QStringLiteral("method not allowed"));
        QJsonObject out = c;
        out.remove("seq");
        return ok(out);
    }
    if (p[0] == QLatin1String("exports") && p.size() >= 2) {
        const QString id = p[1];
        if (p.size() == 2 && a.method == "PUT") {
            QJsonObject body;
            // Both dates must be JSON numbers; strings are refused.
            if (!parseObjekt(a.body, &body) || !body.value("start_date").isDouble()
                || !body.value("end_date").isDouble())
                return fehlerAntwort(
                    400, QStringLiteral("Bad Request"), QStringLiteral("start_date and end_date needed"));
            if (exporte_.contains(id))
                return fehlerAntwort(
                    409, QStringLiteral("Conflict"), QStringLiteral("export id already used"));
            // Works like the closing lists: the first state applies at PUT and the rest on the
            // following GETs.
            QStringList zustaende = exportZustaende_;
            const QString erster = zustaende.isEmpty() ? QStringLiteral("PENDING") : zustaende.takeFirst();
            QJsonObject e { { "_id", id }, { "state", erster }, { "start_date", body.value("start_date") },
                { "end_date", body.value("end_date") }, { "time_request", jetzt() } };
            exporte_.insert(id, e);
            if (!exportZustaende_.isEmpty())
                exportSkript_.insert(id, zustaende);
            return ok(e);
        }
        if (!exporte_.contains(id))
            return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("no such export"));
        QJsonObject& e = exporte_[id];
        if (p.size() == 2 && a.method == "GET") {
            auto it = exportSkript_.find(id);
            if (it == exportSkript_.end())
                fortschritt(e);
            else if (!it->isEmpty())
                e.insert("state", it->takeFirst());
            // An export in ERROR carries an "error" member with code and message.
            if (e.value("state").toString() == QLatin1String("ERROR"))
                e.insert("error",
                    QJsonObject {
                        { "code", "E_EXPORT_FAILED" }, { "message", "the export could not be built" } });
            return ok(e);
        }
        if (p.size() == 3 && p[2] == QLatin1String("download") && a.method == "GET") {
            // Only a COMPLETED export can be downloaded; any other state gets 404.
            if (e.value("state").toString() != QLatin1String("COMPLETED"))
                return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("export not ready"));
            // Built once and cached, so repeated downloads give the same bytes even if closings
            // change later.
            if (!archive_.contains(id))
                archive_.insert(id, archiv(e));
            Antwort r;
            r.contentType = "application/x-tar";
            r.body = archive_.value(id);
            return r;
        }
    }
    return fehlerAntwort(404, QStringLiteral("Not Found"), QStringLiteral("unknown path"));
}

} // namespace fakecloud
