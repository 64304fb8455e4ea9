#include "fiscal/tksv_transport.h"

#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <future>

namespace fiscal {

namespace {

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
    QString t = QString::fromUtf8(body.left(400)).simplified();
    if (body.size() > 400)
        t += QStringLiteral(" ...");
    return t;
}

} // namespace

// Lives in the worker thread; every member is used there only.
class TransportWorker : public QObject {
public:
    void ausfuehren(const TransportAnfrage& a, std::promise<TransportAntwort>* p);

private:
    QNetworkAccessManager* nam_ = nullptr;
    QString caFile_;
    bool caFileKnown_ = false;
};

void TransportWorker::ausfuehren(const TransportAnfrage& a, std::promise<TransportAntwort>* p)
{
    TransportAntwort out;
    auto fertig = [p](TransportAntwort r) { p->set_value(std::move(r)); };

    if (!a.url.isValid() || a.url.scheme() != QLatin1String("https") || a.url.host().isEmpty()) {
        out.fehler = QStringLiteral("Keine gültige https-Adresse: %1")
                         .arg(a.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        fertig(out);
        return;
    }

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!a.caFile.isEmpty()) {
        QFile f(a.caFile);
        if (!f.open(QIODevice::ReadOnly)) {
            out.fehler = QStringLiteral("Die CA-Datei %1 kann nicht gelesen werden.").arg(a.caFile);
            fertig(out);
            return;
        }
        const QList<QSslCertificate> cas = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
        if (cas.isEmpty()) {
            out.fehler = QStringLiteral("Die CA-Datei %1 enthält kein Zertifikat.").arg(a.caFile);
            fertig(out);
            return;
        }
        ssl.setCaCertificates(cas);
    }

    if (!nam_)
        nam_ = new QNetworkAccessManager(this);
    if (!caFileKnown_ || caFile_ != a.caFile) {
        // A connection verified against other roots must not be reused.
        nam_->clearConnectionCache();
        nam_->clearAccessCache();
        caFile_ = a.caFile;
        caFileKnown_ = true;
    }

    QNetworkRequest req(a.url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!a.bearer.isEmpty())
        req.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + a.bearer);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setTransferTimeout(0); // our own timers below give clear texts
    req.setSslConfiguration(ssl);

    const bool mitBody = a.verb == "POST" || a.verb == "PUT" || a.verb == "PATCH";
    QNetworkReply* reply = mitBody ? nam_->sendCustomRequest(req, a.verb, a.body)
                                   : nam_->sendCustomRequest(req, a.verb);
    out.gesendet = true;

    struct Lauf {
        QString grund; // why we aborted, when we did
        QStringList sslFehler;
    };
    auto lauf = std::make_shared<Lauf>();
    auto* lesen = new QTimer(reply);
    lesen->setSingleShot(true);
    lesen->setInterval(a.readTimeoutMs);
    auto* verbinden = new QTimer(reply);
    verbinden->setSingleShot(true);
    verbinden->setInterval(a.connectTimeoutMs);

    QObject::connect(lesen, &QTimer::timeout, reply, [reply, lauf, ms = a.readTimeoutMs] {
        lauf->grund = QStringLiteral("Zeitüberschreitung: %1 ms ohne Antwort des Servers").arg(ms);
        reply->abort();
    });
    QObject::connect(verbinden, &QTimer::timeout, reply, [reply, lauf, ms = a.connectTimeoutMs] {
        lauf->grund = QStringLiteral("Zeitüberschreitung beim Verbindungsaufbau (%1 ms)").arg(ms);
        reply->abort();
    });
    auto weiter = [lesen] { lesen->start(); };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, verbinden, [verbinden] { verbinden->start(); });
    QObject::connect(reply, &QNetworkReply::encrypted, verbinden, [verbinden, weiter] {
        verbinden->stop();
        weiter();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, lesen, weiter);
    QObject::connect(reply, &QNetworkReply::downloadProgress, lesen, weiter);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, lesen, weiter);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [lauf](const QList<QSslError>& errs) {
        for (const QSslError& e : errs)
            lauf->sslFehler << e.errorString();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, lauf, out, fertig]() mutable {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        if (!lauf->grund.isEmpty()) {
            out.status = 0;
            out.body.clear();
            out.fehler = lauf->grund;
        } else if (!lauf->sslFehler.isEmpty()) {
            out.fehler = QStringLiteral("TLS-Fehler, Serverzertifikat abgelehnt: ") + lauf->sslFehler.join(QStringLiteral("; "));
        } else if (out.status >= 300 && out.status < 400) {
            const QString ziel = QString::fromUtf8(reply->rawHeader("Location"));
            out.fehler = statusText(out.status, reason)
                + QStringLiteral(": Weiterleitung nach %1 wird nicht verfolgt").arg(ziel);
        } else if (out.status >= 400) {
            out.fehler = statusText(out.status, reason);
            if (!out.body.isEmpty())
                out.fehler += QStringLiteral(": ") + auszug(out.body);
        } else if (reply->error() != QNetworkReply::NoError) {
            out.fehler = reply->errorString();
        } else if (out.status < 200) {
            out.fehler = QStringLiteral("Keine gültige HTTP-Antwort erhalten");
        }
        if (!out.fehler.isEmpty() && out.status >= 200 && out.status < 300)
            out.status = 0;
        reply->deleteLater();
        fertig(std::move(out));
    });
    lesen->start();
}

struct TksvTransport::Impl {
    QThread thread;
    TransportWorker* worker = nullptr;
};

TksvTransport::TksvTransport()
    : d_(std::make_unique<Impl>())
{
    d_->thread.setObjectName(QStringLiteral("tse-transport"));
    d_->worker = new TransportWorker;
    d_->worker->moveToThread(&d_->thread);
    QObject::connect(&d_->thread, &QThread::finished, d_->worker, &QObject::deleteLater);
    d_->thread.start();
}

TksvTransport::~TksvTransport()
{
    d_->thread.quit();
    d_->thread.wait();
}

TransportAntwort TksvTransport::ausfuehren(const TransportAnfrage& a)
{
    std::promise<TransportAntwort> p;
    std::future<TransportAntwort> f = p.get_future();
    TransportWorker* w = d_->worker;
    QMetaObject::invokeMethod(w, [w, a, &p] { w->ausfuehren(a, &p); }, Qt::QueuedConnection);
    return f.get();
}

} // namespace fiscal
