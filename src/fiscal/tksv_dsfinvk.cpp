// The DSFinV-K operations of Tksv: cash point closings and exports.
#include "fiscal/dsf_json.h"
#include "fiscal/tksv.h"

#include "system/clock.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <utility>

namespace fiscal {

using namespace dsf;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kClosings = QStringLiteral("cash_point_closings");
const QString kExports = QStringLiteral("exports");

} // namespace

// Rebuilds the same date and clock time as UTC, dropping the real zone: a local 01:00 counts as
// 01:00 UTC, which in a zone one hour ahead is 3600 seconds more than the real instant.
qint64 Tksv::DsfSekunden(const QDateTime& t)
{
    return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

bool Tksv::IstUuid(const QString& cId)
{
    // The \A and \z anchors cover the whole text, so a trailing newline, a slash or any further
    // path text never matches; capital hex digits pass too.
    static const QRegularExpression re(
        QStringLiteral("\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return re.match(cId).hasMatch();
}

bool Tksv::CreateClosingExportId()
{
    // std::exchange empties the preset whether it is used or not, so it serves one call only.
    // Trimming and lower case come first; an invalid preset is dropped without a text and a new
    // GUID is taken.
    const QString vorgabe = std::exchange(cVorgabeClosingExportID, QString()).trimmed().toLower();
    cClosingExportID
        = IstUuid(vorgabe) ? vorgabe : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    return true;
}

namespace {

// Refuses what must not reach a request: sets the texts as a failed request does.
QString abgelehnt(Tksv& k, const QString& cBefehl, const QString& cMeldung)
{
    // Status 0 and both flags false show that nothing went out; the empty result lets callers
    // return it directly.
    k.cLastError = QStringLiteral("KassenSichV-Fehler: ") + kCrLf + QStringLiteral("Befehl: ") + cBefehl
        + kCrLf + cMeldung;
    k.cProtError = cMeldung;
    k.nLastStatus = 0;
    k.lLastTimeout = false;
    k.lLastSent = false;
    return QString();
}

QString keineId(Tksv& k, const QString& cBefehl, const QString& cId)
{
    return abgelehnt(
        k, cBefehl, QStringLiteral("Ungültige ID \"%1\": erwartet wird die Form einer UUID.").arg(cId));
}

} // namespace

QString Tksv::InsertCashPointClosing(const QString& cFirstTrans, const QString& cLastTrans,
    const QString& cBC, const QString& cPay, const QString& cTrans, const QString& cClosingID)
{
    // The id is drawn before the number check, so a rejected call still uses up
    // cVorgabeClosingExportID, and its error text names the new path.
    CreateClosingExportId();
    const QString pfad = kClosings + QLatin1Char('/') + cClosingExportID;
    // The closing number goes in unquoted: only a whole number may stand there.
    static const QRegularExpression zahl(QStringLiteral("\\A[0-9]{1,18}\\z"));
    // Up to 18 digits, so the number always fits a signed 64-bit integer: " 42 " becomes 42, while
    // "-1", "4.2" or an empty text are refused.
    const QString nummer = cClosingID.trimmed();
    if (!zahl.match(nummer).hasMatch()) {
        abgelehnt(*this, pfad, QStringLiteral("Ungültige Abschlussnummer \"%1\"").arg(cClosingID));
        // Only this rejection calls zeigeFehler; the id rejections of the other operations here do
        // not.
        zeigeFehler();
        return QString();
    }
    const QString kopf = ObjektFeld(QStringLiteral("head"),
        TextFeld(QStringLiteral("first_transaction_export_id"), cFirstTrans) + QLatin1Char(',')
            + TextFeld(QStringLiteral("last_transaction_export_id"), cLastTrans) + QLatin1Char(',')
            + ZahlFeld(QStringLiteral("export_creation_date"),
                QString::number(DsfSekunden(vdsys::activeClock().now()))));
    const QString statement = ObjektFeld(QStringLiteral("cash_statement"),
        ListenFeld(QStringLiteral("business_cases"), cBC) + QLatin1Char(',')
            + ObjektFeld(QStringLiteral("payment"), cPay));
    const QString body = QLatin1Char('{') + kopf + QLatin1Char(',') + statement + QLatin1Char(',')
        + ListenFeld(QStringLiteral("transactions"), cTrans) + QLatin1Char(',')
        + TextFeld(QStringLiteral("client_id"), cClientId) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("cash_point_closing_export_id"), nummer) + QLatin1Char('}');
    const QString antwort = dsfSendPutAuth(pfad, body);
    // dsfSendPutAuth clears cLastError before sending, so any text here comes from this request,
    // even when a body came back.
    if (antwort.isEmpty() || !cLastError.isEmpty())
        return QString();
    return cClosingExportID;
}

QString Tksv::RetrieveCashPointClosing(const QString& cClExpID, const QString& cSelParam)
{
    if (!cClExpID.isEmpty()) {
        if (!IstUuid(cClExpID))
            return keineId(*this, kClosings + QLatin1Char('/') + cClExpID, cClExpID);
        return dsfSendGet(kClosings + QLatin1Char('/') + cClExpID);
    }
    // The list: only a query may follow, nothing that changes the path.
    static const QRegularExpression abfrage(QStringLiteral("\\A(\\?[A-Za-z0-9_.,=&%+\\-]*)?\\z"));
    // Empty, or "?" followed by letters, digits and _ . , = & % + -: "?limit=10&offset=0" passes;
    // a slash, "#" or a space is refused.
    if (!abfrage.match(cSelParam).hasMatch())
        return abgelehnt(
            *this, kClosings + cSelParam, QStringLiteral("Ungültige Abfrage \"%1\"").arg(cSelParam));
    return dsfSendGet(kClosings + cSelParam);
}

QString Tksv::RetrieveCashPointClosingStatus(const QString& cClExpID)
{
    // Here an empty id is refused rather than returning the list.
    if (!IstUuid(cClExpID))
        return keineId(*this, kClosings + QLatin1Char('/') + cClExpID, cClExpID);
    const QString antwort = dsfSendGet(kClosings + QLatin1Char('/') + cClExpID);
    return antwort.isEmpty() ? QString() : GibJSONWert(antwort, QStringLiteral("state"));
}

QString Tksv::DeleteCashPointClosing(const QString& cClExpID)
{
    // An empty id sends nothing and leaves cLastError and cProtError as they were.
    if (cClExpID.isEmpty())
        return QString();
    if (!IstUuid(cClExpID))
        return keineId(*this, kClosings + QLatin1Char('/') + cClExpID, cClExpID);
    return dsfSendDelete(kClosings + QLatin1Char('/') + cClExpID);
}

QString Tksv::TriggerDSfinVK(const QDateTime& dStartDat, const QDateTime& dEndDat)
{
    CreateClosingExportId();
    const QString body = QLatin1Char('{')
        + ZahlFeld(QStringLiteral("start_date"), QString::number(DsfSekunden(dStartDat))) + QLatin1Char(',')
        + ZahlFeld(QStringLiteral("end_date"), QString::number(DsfSekunden(dEndDat))) + QLatin1Char('}');
    const QString antwort = dsfSendPutAuth(kExports + QLatin1Char('/') + cClosingExportID, body);
    if (antwort.isEmpty() || !cLastError.isEmpty())
        return QString();
    return cClosingExportID;
}

QString Tksv::RetrieveDSfinVK(const QString& cURLExpID)
{
    if (!IstUuid(cURLExpID))
        return keineId(*this, kExports + QLatin1Char('/') + cURLExpID, cURLExpID);
    return dsfSendGet(kExports + QLatin1Char('/') + cURLExpID);
}

QString Tksv::RetrieveDSfinVKStatus(const QString& cURLExpID)
{
    // The id check is RetrieveDSfinVK's, so an invalid id leaves its texts set and the state
    // empty.
    const QString antwort = RetrieveDSfinVK(cURLExpID);
    return antwort.isEmpty() ? QString() : GibJSONWert(antwort, QStringLiteral("state"));
}

QByteArray Tksv::DownloadDSfinVK(const QString& cURLExpID)
{
    if (!IstUuid(cURLExpID)) {
        // The empty QString of keineId is discarded; the empty byte array, with the texts set,
        // signals the failure.
        keineId(*this, kExports + QLatin1Char('/') + cURLExpID, cURLExpID);
        return QByteArray();
    }
    return dsfSendGetBytes(kExports + QLatin1Char('/') + cURLExpID + QStringLiteral("/download"));
}

} // namespace fiscal
