#include "closing/abschluss/abschluss_dienst.h"

#include "core/lib2.h"
#include "fiscal/dsf_pending.h"
#include "fiscal/tksv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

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
            QStringLiteral("Der Kassenabschluss %1 konnte nicht zur Nachverfolgung vorgemerkt werden: ")
                    .arg(cExportId)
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

namespace {

constexpr int kSeite = 100; // the most entries a page of the service's lists holds

struct Seite {
    bool ok = false;
    QJsonArray eintraege;
};

// One page of the TSS's transaction list (GET tss/<TSS>/tx?limit=..&offset=..).
Seite LiesSeite(fiscal::Tksv& k, qint64 offset)
{
    Seite s;
    const QString antwort = k.SendGet(QStringLiteral("tss/") + k.cTSSId + QStringLiteral("/tx?limit=")
        + QString::number(kSeite) + QStringLiteral("&offset=") + QString::number(offset));
    QJsonDocument d;
    QString fehler;
    if (antwort.isEmpty())
        return s;
    if (!fiscal::Tksv::ParseAntwort(antwort, &d, &fehler) || !d.isObject()
        || !d.object().value("data").isArray()) {
        k.cLastError = QStringLiteral("Die Transaktionsliste der TSE ist unlesbar: ")
            + (fehler.isEmpty() ? antwort.left(200) : fehler);
        return s;
    }
    s.ok = true;
    s.eintraege = d.object().value("data").toArray();
    return s;
}

qint64 ErsteNummer(const Seite& s)
{
    return s.eintraege.isEmpty() ? 0 : s.eintraege.first().toObject().value("number").toInteger();
}

} // namespace

bool TksvAbschlussDienst::SignierendeClients(
    const QList<SignierteTransaktion>& tx, QHash<QString, QString>& von)
{
    QSet<QString> offen;
    qint64 kleinste = 0;
    for (const SignierteTransaktion& t : tx) {
        if (!fiscal::Tksv::IstUuid(t.id))
            continue;
        offen.insert(t.id.toLower());
        if (t.nummer > 0 && (kleinste == 0 || t.nummer < kleinste))
            kleinste = t.nummer;
    }
    if (offen.isEmpty() || !fiscal::Tksv::IstUuid(k_.cTSSId))
        return true;
    // The list holds the TSS's transactions in the order of their numbers, the n-th at offset
    // n - 1: the reading starts at the day's first known number (at the list's start when no
    // record knows its number) and steps back when the list's numbers there lie higher (to the
    // list's start when it ends before that number).
    qint64 offset = kleinste > 0 ? kleinste - 1 : 0;
    Seite s = LiesSeite(k_, offset);
    for (int i = 0; i < 3 && s.ok && offset > 0 && ErsteNummer(s) > kleinste; ++i) {
        offset = std::max<qint64>(0, offset - (ErsteNummer(s) - kleinste));
        s = LiesSeite(k_, offset);
    }
    if (s.ok && offset > 0 && s.eintraege.isEmpty()) {
        // The list ends before the day's first number: its numbers do not map to offsets.
        offset = 0;
        s = LiesSeite(k_, offset);
    }
    while (s.ok) {
        for (const QJsonValue& v : s.eintraege) {
            const QJsonObject e = v.toObject();
            const QString id = e.value("_id").toString().toLower();
            const QString client = e.value("client_id").toString();
            if (offen.remove(id) && fiscal::Tksv::IstUuid(client))
                von.insert(id, client);
        }
        if (offen.isEmpty() || s.eintraege.size() < kSeite)
            return true;
        offset += s.eintraege.size();
        s = LiesSeite(k_, offset);
    }
    return false;
}

} // namespace closing
