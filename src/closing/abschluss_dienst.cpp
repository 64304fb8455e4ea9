/*
 * Adapts AbschlussDienst to fiscal::Tksv by forwarding each call to the client it holds by
 * reference, whose cLastError serves as the error text read and set here. Vormerken enters a
 * closing into the pending list through fiscal::InsertPending. SignierenderClient asks the signing
 * API which client signed a transaction.
 */
#include "closing/abschluss_dienst.h"

#include "core/lib2.h"
#include "fiscal/dsf_pending.h"
#include "fiscal/tksv.h"

#include <QJsonDocument>

namespace closing {

TksvAbschlussDienst::TksvAbschlussDienst(fiscal::Tksv& k)
    : k_(k)
{
}

bool TksvAbschlussDienst::Anmelden(const QString& cKey, const QString& cSecret)
{
    return k_.dsfSendAuth(cKey, cSecret);
}

QString TksvAbschlussDienst::Senden(const AbschlussTexte& t, const QString& cClosingID)
{
    return k_.InsertCashPointClosing(t.cFirstTrans, t.cLastTrans, t.cBC, t.cPay, t.cTrans, cClosingID);
}

QString TksvAbschlussDienst::Status(const QString& cExportId)
{
    return k_.RetrieveCashPointClosingStatus(cExportId);
}

QString TksvAbschlussDienst::Inhalt(const QString& cExportId)
{
    const QString antwort = k_.RetrieveCashPointClosing(cExportId, QString());
    // An empty answer is replaced by the client's last error text, so the caller gets a message
    // rather than nothing.
    return antwort.isEmpty() ? k_.cLastError : antwort;
}

void TksvAbschlussDienst::Loeschen(const QString& cExportId)
{
    k_.DeleteCashPointClosing(cExportId);
}

void TksvAbschlussDienst::Vormerken(const QString& cOrdner, const QString& cExportId)
{
    QString fehler;
    if (!fiscal::InsertPending(cOrdner, cExportId, &fehler))
        core::Meldung(QStringLiteral("Kasse"),
            QStringLiteral("Der Kassenabschluss %1 konnte nicht zur Nachverfolgung vorgemerkt werden: ").arg(cExportId)
                + fehler);
}

QString TksvAbschlussDienst::LetzterFehler() const
{
    return k_.cLastError;
}

void TksvAbschlussDienst::SetzLetzterFehler(const QString& t)
{
    k_.cLastError = t;
}

QString TksvAbschlussDienst::ClientId() const
{
    return k_.cClientId;
}

QString TksvAbschlussDienst::SignierenderClient(const QString& cTxId)
{
    // Both ids go into the request path, so neither is used unless it is a UUID. The returned
    // client_id is likewise passed on only when it is a UUID.
    if (!fiscal::Tksv::IstUuid(cTxId) || !fiscal::Tksv::IstUuid(k_.cTSSId))
        return QString();
    const QString antwort = k_.SendGet(QStringLiteral("tss/") + k_.cTSSId + QStringLiteral("/tx/") + cTxId);
    QJsonDocument d;
    QString fehler;
    if (antwort.isEmpty() || !fiscal::Tksv::ParseAntwort(antwort, &d, &fehler))
        return QString();
    const QString client = fiscal::Tksv::GibJSONWert(d, QStringLiteral("client_id"));
    return fiscal::Tksv::IstUuid(client) ? client : QString();
}

} // namespace closing
