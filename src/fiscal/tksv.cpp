/*
 * A client for two HTTP APIs of a TSE service, signing and DSFinV-K, keeping a sign-in token, the
 * last credentials and back-off state for each API. Every request goes through senden. It refuses
 * to send while a time-out pause or a Retry-After wait is on, otherwise hands a TransportAnfrage
 * to the transport and records status, time-out and sent flags. Failures pass through fehlerText,
 * which masks secrets, fills cLastError/cProtError and may show a box. GET and DELETE go through
 * mitErneuerung, which signs in again once on 401, and SendPutAuth does the same for signed PUTs.
 * anmelden stores the credentials those retries reuse. ksv() holds one lazily built program client
 * that setzKsv can replace.
 */
#include "fiscal/tksv.h"

#include "fiscal/tksv_transport.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "till/kas_dienste.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>
#include <algorithm>

namespace fiscal {

Q_LOGGING_CATEGORY(lcTse, "vendaro.tse")

const QString Tksv::kFehlerKeinKey = QStringLiteral("Fehler: APIKey oder APISecret sind nicht vorhanden.");
const QString Tksv::kFehlerAnmeldung = QStringLiteral("Fehler: Anmeldung an die TSE fehlgeschlagen.");
const QString Tksv::kBoxTitel = QStringLiteral("KSV-FEHLER");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

const char* verbName(int v)
{
    static const char* names[] = { "GET", "POST", "PUT", "PATCH", "DELETE" };
    // The table is indexed by int(v) at every call below, so its order must match the Verb values.
    return names[v];
}

} // namespace

TksvEinstellungen TksvEinstellungen::ausKonfig(const vdsys::Config& c)
{
    // Only the three addresses come from the configuration. The time-outs and pauses keep a
    // default-built TksvEinstellungen's values.
    TksvEinstellungen e;
    e.cBaseUrl = c.text(vdsys::Setting::TseBaseUrl);
    e.cDsfUrl = c.text(vdsys::Setting::TseDsfinvkUrl);
    e.cCaFile = c.text(vdsys::Setting::TseCaFile);
    return e;
}

Tksv::Tksv(TksvEinstellungen e)
    : e_(std::move(e))
    , nReadTimeoutMs_(e_.nDefaultReadTimeoutMs)
    , transport_(std::make_unique<TksvTransport>())
{
}

Tksv::~Tksv() = default;

void Tksv::setzEinstellungen(TksvEinstellungen e)
{
    e_ = std::move(e);
    nReadTimeoutMs_ = e_.nDefaultReadTimeoutMs;
}

QString Tksv::Adresse(const QString& cBase, const QString& cPath)
{
    // A blank at the end of a configured base address must not end up inside the URL.
    return (cBase.trimmed() + cPath).trimmed();
}

QString Tksv::jsonText(const QString& cWert)
{
    return till::JsonText(cWert);
}

// --- sending --------------------------------------------------------------------

Tksv::Antwort Tksv::senden(Verb v, Api api, const QString& cPath, const QString& cQuery, const QString& cBody,
    const QString* cToken, bool lAuthBody)
{
    // Only the DSFinV-K API uses its own base address; every other request uses the signing
    // address.
    const QString base = api == Api::DSFinVK ? e_.cDsfUrl : e_.cBaseUrl;
    const QString adresse = Adresse(base, cPath) + cQuery;
    Antwort a;
    QString bis;
    // Sign-ins skip the time-out pause here; anmelden checks both waits itself before posting.
    if (!lAuthBody && inAusfallPause(api, &bis)) {
        // Within a minute of a time-out nothing goes to that API: one full time-out a minute.
        nLastStatus = 0;
        lLastTimeout = false;
        lLastSent = false;
        a.fehler = QStringLiteral("Der TSE-Dienst hat zuletzt nicht geantwortet; nächster Versuch ab %1 Uhr")
                       .arg(bis);
        qCInfo(lcTse).noquote() << verbName(int(v)) << (api == Api::DSFinVK ? "dsfinvk" : "sign") << cPath
                                << "not sent until" << bis;
        fehlerText(v, cPath, cBody, lAuthBody, a.fehler);
        return a;
    }
    if (inWartezeit(api, &bis)) {
        // The service asked to wait (429 or 503 with Retry-After): nothing goes before then.
        nLastStatus = 0;
        lLastTimeout = false;
        lLastSent = false;
        a.fehler = QStringLiteral("Der TSE-Dienst ist ausgelastet; nächster Versuch ab %1 Uhr").arg(bis);
        qCInfo(lcTse).noquote() << verbName(int(v)) << (api == Api::DSFinVK ? "dsfinvk" : "sign") << cPath
                                << "not sent until" << bis << "(Retry-After)";
        fehlerText(v, cPath, cBody, lAuthBody, a.fehler);
        return a;
    }

    TransportAnfrage t;
    t.verb = verbName(int(v));
    t.url = QUrl(adresse, QUrl::StrictMode);
    if (cToken)
        t.bearer = cToken->toUtf8();
    t.body = cBody.toUtf8();
    t.caFile = e_.cCaFile;
    // A zero or negative configured value falls back to 2500 ms for the connect time-out and 5000
    // ms for the read time-out.
    t.connectTimeoutMs = e_.nConnectTimeoutMs > 0 ? e_.nConnectTimeoutMs : 2500;
    t.readTimeoutMs = nReadTimeoutMs_ > 0 ? nReadTimeoutMs_ : 5000;
    // nReadTimeoutMs_ still holds the last PUT's value after SendPut, so a sign-in sets its own
    // time-out.
    if (lAuthBody && e_.nAnmeldungTimeoutMs > 0)
        t.readTimeoutMs = e_.nAnmeldungTimeoutMs; // a sign-in, whatever the last PUT left

    const TransportAntwort r = transport_->ausfuehren(t);
    nLastStatus = r.status;
    lLastTimeout = r.zeitueberschreitung;
    lLastSent = r.abgeschickt;
    if (r.zeitueberschreitung)
        tAusfall_[int(api)] = vdsys::activeClock().now();
    // Retry-After is only recorded for 429 and 503 answers.
    warteNach(api, r.status, r.retryAfter);
    if (r.detail.isEmpty())
        qCInfo(lcTse).noquote() << verbName(int(v)) << (api == Api::DSFinVK ? "dsfinvk" : "sign") << cPath
                                << "status" << r.status << (r.fehler.isEmpty() ? "ok" : "failed");
    else
        qCWarning(lcTse).noquote() << verbName(int(v)) << (api == Api::DSFinVK ? "dsfinvk" : "sign") << cPath
                                   << "failed:" << r.detail;
    // A success with an empty body is reported as a failure, with the HTTP status.
    if (r.fehler.isEmpty() && r.body.isEmpty()) {
        // Callers take an empty answer for a failure; say so instead of leaving no text.
        a.status = r.status;
        a.fehler = QStringLiteral("Leere Antwort des TSE-Dienstes (HTTP %1)").arg(r.status);
        fehlerText(v, cPath, cBody, lAuthBody, a.fehler);
        return a;
    }
    if (r.fehler.isEmpty()) {
        a.ok = true;
        a.status = r.status;
        a.body = r.body;
        return a;
    }
    a.status = r.status;
    a.fehler = r.fehler;
    fehlerText(v, cPath, cBody, lAuthBody, r.fehler);
    return a;
}

void Tksv::fehlerText(
    Verb v, const QString& cPath, const QString& cBody, bool lAuthBody, const QString& cMeldung)
{
    // Whatever the server or the library said, no secret of ours goes on.
    QString meldung = cMeldung;
    // Each of the six stored secrets that has at least 4 characters is replaced by "***". Shorter
    // values are left as they are.
    for (const QString* s :
        { &cAktKey, &cAktSecret, &cAccessToken, &cDSFAktKey, &cDSFAktSecret, &cATDSFinVK })
        if (s->size() >= 4)
            meldung.replace(*s, QStringLiteral("***"));

    QString t = QStringLiteral("KassenSichV-Fehler: ") + kCrLf + QStringLiteral("Befehl: ") + cPath + kCrLf;
    // A sign-in's body holds the key and secret, so it never goes into the text. GET and DELETE
    // have no body.
    if (v != Verb::Get && v != Verb::Delete)
        t += QStringLiteral("Request: ") + (lAuthBody ? QString() : cBody) + kCrLf;
    t += meldung;
    // cLastError holds the full text with the command; cProtError holds only the masked message.
    cLastError = t;
    cProtError = meldung;
    zeigeFehler();
}

void Tksv::zeigeFehler()
{
    if (lShowLastError)
        vdsys::messages().warning(kBoxTitel, cLastError);
}

QString Tksv::SendPut(const QString& cPath, const QString& cBody, const QString& cRevision, bool lDSFinVK)
{
    cLastError.clear();
    // The read time-out stays at this PUT value for the following requests until another SendPut
    // or setzEinstellungen changes it.
    nReadTimeoutMs_ = lDSFinVK ? e_.nDsfPutTimeoutMs : e_.nPutTimeoutMs;
    QString query;
    // tx_revision is only sent to the signing API, percent-encoded.
    if (!lDSFinVK && !cRevision.isEmpty())
        query = QStringLiteral("?tx_revision=") + QString::fromLatin1(QUrl::toPercentEncoding(cRevision));
    const QString* token = nullptr;
    // A bearer is only set while SendPutAuth or dsfSendPutAuth runs; a bare SendPut sends without
    // a token.
    if (!putBearer_.isEmpty())
        token = &putBearer_;
    const Antwort a
        = senden(Verb::Put, lDSFinVK ? Api::DSFinVK : Api::Signing, cPath, query, cBody, token, false);
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

QString Tksv::SendPutAuth(const QString& cPath, const QString& cBody, const QString& cRevision)
{
    // The first attempt uses the current token. Any other failure, including a time-out, leads to
    // one sign-in with the stored key and secret and one resend.
    putBearer_ = cAccessToken;
    QString antwort = SendPut(cPath, cBody, cRevision, false);
    // A 429 or 503 refused the request, not the token: no sign-in, no second attempt.
    if (antwort.isEmpty() && nLastStatus != 429 && nLastStatus != 503) {
        // The first attempt's state is saved because anmelden clears cLastError and cProtError and
        // sends its own request.
        const QString erster = cLastError, ersterProt = cProtError;
        const int ersterStatus = nLastStatus;
        const bool ersteZeit = lLastTimeout, ersteGesendet = lLastSent;
        if (anmelden(Api::Signing, cAktKey, cAktSecret)) {
            putBearer_ = cAccessToken;
            antwort = SendPut(cPath, cBody, cRevision, false);
        } else {
            // Without a token a second attempt can only be refused; the first one's
            // failure is what the caller records.
            cLastError = erster;
            cProtError = ersterProt;
            nLastStatus = ersterStatus;
            lLastTimeout = ersteZeit;
            lLastSent = ersteGesendet;
        }
    }
    // The bearer is cleared so that later bare SendPut calls go without a token.
    putBearer_.clear();
    return antwort;
}

QString Tksv::SendPost(const QString& cPath, const QString& cBody)
{
    const Antwort a
        = senden(Verb::Post, Api::Signing, cPath, QString(), cBody, nullptr, cPath == QLatin1String("auth"));
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

QString Tksv::SendPatch(const QString& cPath, const QString& cBody)
{
    // PATCH uses the current token and never signs in again on 401.
    const Antwort a = senden(Verb::Patch, Api::Signing, cPath, QString(), cBody, &cAccessToken, false);
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

Tksv::Antwort Tksv::mitErneuerung(Verb v, Api api, const QString& cPath)
{
    // The token is held by reference, so the second pass sends the token the sign-in just stored.
    QString& token = api == Api::DSFinVK ? cATDSFinVK : cAccessToken;
    Antwort a;
    for (int versuch = 0; versuch < 2; ++versuch) {
        a = senden(v, api, cPath, QString(), QString(), &token, false);
        if (a.ok || a.status != 401)
            return a;
        // Rejected token: sign in again with what the last sign-in was given.
        const QString letzterFehler = cLastError;
        const QString letzterProt = cProtError;
        token.clear();
        const bool neu = api == Api::DSFinVK ? anmelden(api, cDSFAktKey, cDSFAktSecret)
                                             : anmelden(api, cAktKey, cAktSecret);
        // At most two sends and two sign-ins are made. If the resend is also refused with 401, the
        // loop ends and returns that 401.
        if (!neu || versuch == 1) {
            // Keep the text of the failure, not an empty one: the sign-in's own
            // failure when it failed, else the rejected request's.
            if (neu || cLastError.isEmpty()) {
                cLastError = letzterFehler;
                cProtError = letzterProt;
            }
            if (!neu)
                return a;
        }
    }
    return a;
}

QString Tksv::SendGet(const QString& cPath)
{
    const Antwort a = mitErneuerung(Verb::Get, Api::Signing, cPath);
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

QString Tksv::dsfSendPost(const QString& cPath, const QString& cBody)
{
    const Antwort a
        = senden(Verb::Post, Api::DSFinVK, cPath, QString(), cBody, nullptr, cPath == QLatin1String("auth"));
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

QString Tksv::dsfSendPutAuth(const QString& cPath, const QString& cBody)
{
    cLastError.clear();
    putBearer_ = cATDSFinVK;
    const QString antwort = SendPut(cPath, cBody, QString(), true);
    putBearer_.clear();
    return antwort;
}

QString Tksv::dsfSendGet(const QString& cPath)
{
    const Antwort a = mitErneuerung(Verb::Get, Api::DSFinVK, cPath);
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

QByteArray Tksv::dsfSendGetBytes(const QString& cPath)
{
    const Antwort a = mitErneuerung(Verb::Get, Api::DSFinVK, cPath);
    return a.ok ? a.body : QByteArray();
}

QString Tksv::dsfSendDelete(const QString& cPath)
{
    const Antwort a = mitErneuerung(Verb::Delete, Api::DSFinVK, cPath);
    return a.ok ? QString::fromUtf8(a.body) : QString();
}

// --- sign-in ----------------------------------------------------------------------

bool Tksv::anmelden(Api api, const QString& cAPIKey, const QString& cAPISecret)
{
    // Copies: the arguments may be the very fields that are set below.
    const QString key = cAPIKey;
    const QString secret = cAPISecret;
    QString& token = api == Api::DSFinVK ? cATDSFinVK : cAccessToken;
    // The token is cleared first, so a failed sign-in leaves none and PruefClient reports it
    // missing.
    token.clear();
    cLastError.clear();
    cProtError.clear();
    if (api == Api::DSFinVK) {
        // The credentials are stored even when empty or refused; mitErneuerung and SendPutAuth
        // reuse them for later sign-ins.
        cDSFAktKey = key;
        cDSFAktSecret = secret;
    } else {
        cAktKey = key;
        cAktSecret = secret;
    }
    // Empty credentials send nothing and report kFehlerKeinKey.
    if (key.isEmpty() || secret.isEmpty()) {
        cLastError = kFehlerKeinKey;
        cProtError = kFehlerKeinKey;
        zeigeFehler();
        return false;
    }
    QString bis;
    const bool warten = inWartezeit(api, &bis);
    // Both waits are checked here because senden skips the time-out pause for sign-ins.
    // fehlerProtokoll gets 0 because no receipt is involved.
    if (warten || inAusfallPause(api, &bis)) {
        cLastError = warten ? QStringLiteral("Fehler: Der TSE-Dienst ist ausgelastet; "
                                             "die nächste Anmeldung wird ab %1 Uhr versucht.")
                                  .arg(bis)
                            : QStringLiteral("Fehler: Der TSE-Dienst hat zuletzt nicht geantwortet; "
                                             "die nächste Anmeldung wird ab %1 Uhr versucht.")
                                  .arg(bis);
        cProtError = kFehlerAnmeldung;
        nLastStatus = 0;
        lLastTimeout = false;
        lLastSent = false;
        qCInfo(lcTse) << "sign-in skipped until" << bis;
        if (fehlerProtokoll)
            fehlerProtokoll(0);
        zeigeFehler();
        return false;
    }
    // Key and secret are escaped by jsonText before going into the body.
    const QString body = QStringLiteral("{\"api_key\": ") + jsonText(key)
        + QStringLiteral(",\"api_secret\": ") + jsonText(secret) + QStringLiteral("}");
    const QString antwort = api == Api::DSFinVK ? dsfSendPost(QStringLiteral("auth"), body)
                                                : SendPost(QStringLiteral("auth"), body);
    if (!antwort.isEmpty()) {
        // A non-empty answer without "access_token" yields an empty token and false, with no error
        // text set.
        token = GibJSONWert(antwort, QStringLiteral("access_token"));
    } else {
        cProtError = kFehlerAnmeldung;
        if (fehlerProtokoll)
            fehlerProtokoll(0);
    }
    return !token.isEmpty();
}

bool Tksv::inWartezeit(Api api, QString* cBis) const
{
    const QDateTime& bis = tWarten_[int(api)];
    if (!bis.isValid())
        return false;
    const QDateTime jetzt = vdsys::activeClock().now();
    // A clock set back by more than the longest wait ends it too.
    if (jetzt >= bis || jetzt < bis.addMSecs(-qint64(e_.nWarteMaxMs) * 2))
        return false;
    if (cBis)
        *cBis = bis.toString(QStringLiteral("HH:mm:ss"));
    return true;
}

void Tksv::warteNach(Api api, int status, const QByteArray& retryAfter)
{
    if ((status != 429 && status != 503) || retryAfter.trimmed().isEmpty())
        return;
    const QDateTime jetzt = vdsys::activeClock().now();
    const QByteArray w = retryAfter.trimmed();
    bool zahl = false;
    // A number is taken as seconds, so "120" gives 120000 ms. Any other text leaves zahl false.
    qint64 ms = w.toLongLong(&zahl) * 1000;
    if (!zahl) {
        // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"), against the wall clock.
        const QDateTime d = QDateTime::fromString(QString::fromLatin1(w), Qt::RFC2822Date);
        if (!d.isValid())
            return;
        // A date is measured against the real UTC clock, but the end is added to the active clock.
        ms = QDateTime::currentDateTimeUtc().msecsTo(d);
    }
    // A date in the past, or zero or negative seconds, sets no wait.
    if (ms <= 0)
        return;
    // The wait is capped at nWarteMaxMs from now.
    tWarten_[int(api)] = jetzt.addMSecs(std::min<qint64>(ms, e_.nWarteMaxMs));
}

bool Tksv::inAusfallPause(Api api, QString* cBis) const
{
    const QDateTime& t = tAusfall_[int(api)];
    // A pause of zero or less turns the pause off.
    if (!t.isValid() || e_.nAusfallPauseMs <= 0)
        return false;
    const QDateTime bis = t.addMSecs(e_.nAusfallPauseMs);
    const QDateTime jetzt = vdsys::activeClock().now();
    // A clock set back by more than the pause ends it too.
    if (jetzt >= bis || jetzt < t.addMSecs(-e_.nAusfallPauseMs))
        return false;
    if (cBis)
        *cBis = bis.toString(QStringLiteral("HH:mm:ss"));
    return true;
}

bool Tksv::SendAuth(const QString& cAPIKey, const QString& cAPISecret)
{
    return anmelden(Api::Signing, cAPIKey, cAPISecret);
}

bool Tksv::dsfSendAuth(const QString& cAPIKey, const QString& cAPISecret)
{
    return anmelden(Api::DSFinVK, cAPIKey, cAPISecret);
}

// --- checks and helpers ---------------------------------------------------------------

bool Tksv::PruefClient(qint64 nBelNr)
{
    // This is true only when the token, TSS id and client id are all set. Otherwise each missing
    // one gets its own line in the error text.
    if (!cAccessToken.isEmpty() && !cTSSId.isEmpty() && !cClientId.isEmpty())
        return true;
    QString t = QStringLiteral("Fehler: ");
    if (cAccessToken.isEmpty())
        t += kCrLf + QStringLiteral("Kein Access_Token vorhanden (SendAuth)");
    if (cTSSId.isEmpty())
        t += kCrLf + QStringLiteral("Keine TSS vorhanden (CreateTSS)");
    if (cClientId.isEmpty())
        t += kCrLf + QStringLiteral("Keine Client ID vorhanden (CreateClient bzw. ClientID hinterlegen)");
    cLastError = t;
    cProtError = kFehlerAnmeldung;
    // The failure is logged against a receipt only when a receipt number is given.
    if (nBelNr != 0 && fehlerProtokoll)
        fehlerProtokoll(nBelNr);
    zeigeFehler();
    return false;
}

bool Tksv::ParseAntwort(const QString& cAntwort, QJsonDocument* jo, QString* cFehler)
{
    if (cAntwort.trimmed().isEmpty()) {
        if (cFehler)
            *cFehler = QStringLiteral("Leere Antwort des TSE-Dienstes");
        return false;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(cAntwort.toUtf8(), &err);
    // Valid JSON that is not an object, such as an array, also fails. *jo is only written on
    // success.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        if (cFehler)
            *cFehler = err.error != QJsonParseError::NoError
                ? QStringLiteral("Antwort des TSE-Dienstes ist kein gültiges JSON (%1 bei Zeichen %2)")
                      .arg(err.errorString())
                      .arg(err.offset)
                : QStringLiteral("Antwort des TSE-Dienstes ist kein JSON-Objekt");
        return false;
    }
    if (jo)
        *jo = doc;
    return true;
}

namespace {

// Integers as integers (the service's times and revisions), other numbers in
// their shortest exact form.
QString wertText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers within ±2^53 are printed as integers, so 12.0 gives "12", while 19.5 gives
        // "19.5".
        if (d == double(qint64(d)) && d > -9007199254740992.0 && d < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects give an empty text.
    default:
        return QString();
    }
}

} // namespace

QString Tksv::GibJSONWert(const QJsonDocument& jo, const QString& cPfad)
{
    if (!jo.isObject() || cPfad.isEmpty())
        return QString();
    // Every part but the last must name an object. Example: "a/b" on {"a":{"b":3}} gives "3",
    // while a missing part gives an empty text.
    const QStringList teile = cPfad.split(QLatin1Char('/'));
    QJsonObject o = jo.object();
    for (int i = 0; i + 1 < teile.size(); ++i) {
        const QJsonValue v = o.value(teile[i]);
        if (!v.isObject())
            return QString();
        o = v.toObject();
    }
    if (!o.contains(teile.last()))
        return QString();
    return wertText(o.value(teile.last()));
}

QString Tksv::GibJSONWert(const QByteArray& cAntwort, const QString& cPfad)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(cAntwort, &err);
    // Text that is not valid JSON gives an empty value.
    if (err.error != QJsonParseError::NoError)
        return QString();
    return GibJSONWert(doc, cPfad);
}

QString Tksv::GibJSONWert(const QString& cAntwort, const QString& cPfad)
{
    return GibJSONWert(cAntwort.toUtf8(), cPfad);
}

void Tksv::Warte(int ms)
{
    vdsys::activeClock().wait(ms);
}

// --- the program's client ---------------------------------------------------------------

namespace {
std::unique_ptr<Tksv>& instanz()
{
    // The program's client lives in this function-local static. ksv builds it from the active
    // configuration at the first call.
    static std::unique_ptr<Tksv> k;
    return k;
}
} // namespace

Tksv& ksv()
{
    auto& k = instanz();
    if (!k)
        k = std::make_unique<Tksv>(TksvEinstellungen::ausKonfig(vdsys::activeConfig()));
    return *k;
}

void setzKsv(std::unique_ptr<Tksv> k)
{
    // The previous client is destroyed here. A null argument makes the next ksv() build a fresh
    // client.
    instanz() = std::move(k);
}

} // namespace fiscal
