#include "fiscal/tse_transaktion.h"

#include "core/lib2.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_betrag.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <cmath>

namespace fiscal {

namespace {

QString art(const QString& cTyp)
{
    return cTyp == QLatin1String("ANNULATION") ? QStringLiteral("RECEIPT") : cTyp;
}

bool gleicherSatz(double a, double b)
{
    return std::fabs(a - b) < 0.0005;
}

} // namespace

const QString TseTransaktion::kNichtGesendet = QStringLiteral(
    "Fehler: Abschluss nicht gesendet, die TSE ist nicht erreichbar; er wird bei der nächsten Kassenöffnung "
    "nachgeholt.");

const QString TseTransaktion::kSummenFehler = QStringLiteral(
    "Transaktion kann nicht abgeschlossen werden, weil Summe Erlöse nicht zu Summe Zahlungen passt. Hotline "
    "anrufen! Programm wird beendet.");

QString MwstName(double nSatz)
{
    static const struct {
        double satz;
        const char* name;
    } namen[] = { { 19, "NORMAL" }, { 7, "REDUCED_1" }, { 10.7, "SPECIAL_RATE_1" }, { 5.5, "SPECIAL_RATE_2" },
        { 0, "NULL" } };
    for (const auto& n : namen)
        if (gleicherSatz(n.satz, nSatz))
            return QString::fromLatin1(n.name);
    return QString();
}

namespace {

// The first n characters of t, never half of a surrogate pair.
QString vorne(const QString& t, int n)
{
    if (t.size() <= n)
        return t;
    if (n > 0 && t.at(n - 1).isHighSurrogate())
        --n;
    return t.left(n);
}

} // namespace

QString MetadatenImRahmen(const QString& cMeta)
{
    const QJsonDocument d
        = QJsonDocument::fromJson((QStringLiteral("{") + cMeta + QStringLiteral("}")).toUtf8());
    if (!d.isObject())
        return cMeta;
    const QJsonObject o = d.object();
    bool passt = o.size() <= kMetaAnzahlMax;
    for (auto it = o.begin(); passt && it != o.end(); ++it)
        passt = it.key().size() <= kMetaNameMax && it.value().isString()
            && it.value().toString().size() <= kMetaWertMax;
    if (passt)
        return cMeta;
    QStringList namen = o.keys();
    if (namen.removeOne(QStringLiteral("BON_ID")))
        namen.prepend(QStringLiteral("BON_ID"));
    QStringList teile;
    QSet<QString> gesehen;
    for (const QString& name : namen) {
        if (teile.size() == kMetaAnzahlMax)
            break;
        const QString n = vorne(name, kMetaNameMax);
        if (gesehen.contains(n))
            continue;
        gesehen.insert(n);
        const QJsonValue v = o.value(name);
        QString wert;
        if (v.isString())
            wert = v.toString();
        else if (v.isDouble())
            wert = QString::number(v.toDouble(), 'g', 17);
        else if (v.isBool())
            wert = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (!v.isNull())
            wert = QString::fromUtf8((v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
                                         .toJson(QJsonDocument::Compact));
        teile << Tksv::jsonText(n) + QStringLiteral(": ") + Tksv::jsonText(vorne(wert, kMetaWertMax));
    }
    return teile.join(QLatin1Char(','));
}

bool IstUuid(const QString& id)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(id).hasMatch();
}

TseBelegDaten LeseBelegDaten(xb::Table& prot, qint64 nBelNr, const ProtFelder& f)
{
    TseBelegDaten d;
    if (!prot.active())
        return d;
    try {
        prot.setTag(QStringLiteral("beleg"));
        if (nBelNr == 0 || !prot.seek(core::FuellLinks(QString::number(nBelNr), 10, QLatin1Char(' '))))
            return d;
        d.cTransId = prot.asString(f.TSETRID).trimmed();
        d.nRevision = int(prot.asNumber(f.FINSIGZ));
        d.cStart = prot.asString(f.STZEIT).trimmed();
        d.cEnde = prot.asString(f.ENDZEIT).trimmed();
        d.cSigAlg = prot.memoText(f.SIGALG);
        d.cSig = prot.memoText(f.SIG);
        d.cPubKey = prot.memoText(f.PUBKEY);
        d.cQr = prot.memoText(f.QR);
        d.lSigniert = prot.memoText(f.STATUS).trimmed() == QLatin1String("FINISHED") && !d.cSig.isEmpty()
            && !d.cQr.isEmpty();
    } catch (const xb::XBaseError&) {
        d = TseBelegDaten();
    }
    return d;
}

TseTransaktion::TseTransaktion(Tksv& ksv, const till::KasUmfeld& umfeld)
    : ksv_(ksv)
    , prot_(umfeld)
{
    for (int i = 0; i < 10; ++i)
        InitBelegArrays(i);
    ksv_.fehlerProtokoll = [this](qint64 nBelNr) { UpdateProt(nBelNr, nullptr, QString()); };
}

TseTransaktion::~TseTransaktion()
{
    ksv_.fehlerProtokoll = nullptr;
}

int TseTransaktion::GibSlot(qint64 nBelNr)
{
    return int((nBelNr < 0 ? -nBelNr : nBelNr) % 10);
}

bool TseTransaktion::CreateTransTSS()
{
    cTransTSSId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    return true;
}

bool TseTransaktion::InitBelegArrays(qint64 nBelNr)
{
    BelegSlot& s = slots_[GibSlot(nBelNr)];
    s.aVATKz.fill(-1);
    s.aVATBe.fill(0);
    s.aPayKz.fill(QString());
    s.aPayBe.fill(0);
    s.aReqVAT.clear();
    s.aReqPay.clear();
    return true;
}

bool TseTransaktion::PruefTransId(qint64 nBelNr)
{
    if (!cTransTSSId.isEmpty())
        return true;
    ksv_.cLastError = QStringLiteral("Fehler: \r\nKeine Transfer ID vorhanden (TransTSSId)");
    ksv_.cProtError = ksv_.cLastError;
    if (nBelNr != 0)
        UpdateProt(nBelNr, nullptr, QString());
    if (ksv_.lShowLastError)
        vdsys::messages().warning(Tksv::kBoxTitel, ksv_.cLastError);
    return false;
}

// The TSS id and the client id become part of the request's address and body: they must be
// of the service's id form.
bool TseTransaktion::pruefeIds(qint64 nBelNr)
{
    if (IstUuid(ksv_.cTSSId) && IstUuid(ksv_.cClientId))
        return true;
    ksv_.cLastError = QStringLiteral("Fehler: \r\nTSS-ID oder Client-ID hat nicht die Form einer UUID");
    ksv_.cProtError = ksv_.cLastError;
    UpdateProt(nBelNr, nullptr, QString());
    return false;
}

bool TseTransaktion::pruefeBeides(qint64 nBelNr)
{
    return ksv_.PruefClient(nBelNr) && PruefTransId(nBelNr);
}

QString TseTransaktion::transPfad() const
{
    return QStringLiteral("tss/") + ksv_.cTSSId + QStringLiteral("/tx/") + cTransTSSId;
}

QString TseTransaktion::StartBody() const
{
    return QStringLiteral("{\"state\": \"ACTIVE\",\"client_id\": ") + Tksv::jsonText(ksv_.cClientId)
        + QLatin1Char('}');
}

QString TseTransaktion::CancelBody() const
{
    return QStringLiteral("{\"state\": \"CANCELLED\",\"client_id\": ") + Tksv::jsonText(ksv_.cClientId)
        + QLatin1Char('}');
}

bool TseTransaktion::StartTrans(const QString& cTyp, qint64 nBelNr, bool lRetry)
{
    (void)art(cTyp);
    if (!lRetry || cTransTSSId.isEmpty())
        CreateTransTSS();
    nRevCount = 1;
    lStartUngewiss_ = false;
    if (!lRetry)
        InitBelegArrays(nBelNr);
    if (ksv_.cAccessToken.isEmpty())
        ksv_.SendAuth(ksv_.cAktKey, ksv_.cAktSecret);
    if (!ksv_.PruefClient(nBelNr) || !pruefeIds(nBelNr))
        return false;
    // The id is on the disk before the request can reach the service: a till that ends before
    // the protocol row is written learns of the transaction again at its next opening.
    QString fehler;
    if (!absichten_.Eintragen(TseAbsicht { cTransTSSId, ksv_.cTSSId, ksv_.cClientId, nBelNr, cTyp }, &fehler))
        qCWarning(lcTse).noquote() << "TSE-Absicht nicht gespeichert:" << fehler;
    QJsonDocument jo;
    if (schritt(StartBody(), QStringLiteral("ACTIVE"), &jo)) {
        ++nRevCount;
        UpdateProt(nBelNr, &jo, QString());
        return true;
    }
    // Without a usable answer to a request that went out (none, or a 2xx one that did not say
    // ACTIVE) the service may hold the transaction all the same; the finish asks. A refusal
    // (4xx, 5xx) or a request that never went out created nothing.
    lStartUngewiss_
        = (ksv_.nLastStatus == 0 && ksv_.lLastSent) || (ksv_.nLastStatus >= 200 && ksv_.nLastStatus < 300);
    UpdateProt(nBelNr, nullptr, QString());
    if (!lStartUngewiss_)
        absichten_.Austragen(cTransTSSId);
    return false;
}

bool TseTransaktion::schritt(const QString& cBody, const QString& cZustand, QJsonDocument* jo)
{
    const QString antwort = ksv_.SendPutAuth(transPfad(), cBody, QString::number(nRevCount));
    QString fehler;
    if (antwort.isEmpty()) {
        // A repetition of a step whose answer was lost meets the revision already used: the
        // 409 asks whether the service holds the step, and it is ours when it does.
        return ksv_.nLastStatus == 409 && frageNach(cZustand, nRevCount, jo);
    }
    if (!Tksv::ParseAntwort(antwort, jo, &fehler)) {
        ksv_.cLastError = fehler;
        ksv_.cProtError = fehler;
        return false;
    }
    return zustandPasst(*jo, cZustand);
}

bool TseTransaktion::zustandPasst(const QJsonDocument& jo, const QString& cZustand)
{
    const QString zustand = Tksv::GibJSONWert(jo, QStringLiteral("state"));
    if (zustand == cZustand)
        return true;
    ksv_.cLastError = zustand.isEmpty()
        ? QStringLiteral("Antwort des TSE-Dienstes ohne Zustand der Transaktion (erwartet \"%1\")")
              .arg(cZustand)
        : QStringLiteral("Antwort des TSE-Dienstes mit dem Zustand \"%1\" statt \"%2\"")
              .arg(zustand, cZustand);
    ksv_.cProtError = ksv_.cLastError;
    return false;
}

bool TseTransaktion::frageNach(const QString& cZustand, int nRevision, QJsonDocument* jo)
{
    const QString letzterFehler = ksv_.cLastError, letzterProt = ksv_.cProtError;
    const int letzterStatus = ksv_.nLastStatus;
    const QString antwort = ksv_.SendGet(transPfad());
    QJsonDocument d;
    bool unser = !antwort.isEmpty() && Tksv::ParseAntwort(antwort, &d, nullptr)
        && Tksv::GibJSONWert(d, QStringLiteral("state")) == cZustand
        && Tksv::GibJSONWert(d, QStringLiteral("client_id")) == ksv_.cClientId;
    const QString rev = unser ? Tksv::GibJSONWert(d, QStringLiteral("revision")) : QString();
    if (unser && !rev.isEmpty() && rev != QString::number(nRevision))
        unser = false;
    if (!unser) {
        // The refusal is what the protocol keeps, not the question's outcome.
        ksv_.cLastError = letzterFehler;
        ksv_.cProtError = letzterProt;
        ksv_.nLastStatus = letzterStatus;
        return false;
    }
    ksv_.cLastError.clear();
    ksv_.cProtError.clear();
    *jo = d;
    return true;
}

bool TseTransaktion::UpTransPos(const QString& cTyp, const QString& cBez, double nMenge, double nPreis,
    qint64 nBelNr, const QString& cMetaData)
{
    (void)cTyp;
    (void)cBez;
    (void)nMenge;
    (void)nPreis;
    (void)cMetaData;
    return pruefeBeides(nBelNr);
}

void TseTransaktion::baueVat(BelegSlot& s) const
{
    QStringList teile;
    for (int i = 0; i < 10; ++i) {
        if (s.aVATKz[i] < 0)
            continue;
        // A rate the service has no name for goes out as its number, so the service refuses
        // it rather than booking it under another rate's name.
        QString name = MwstName(s.aVATKz[i]);
        if (name.isEmpty())
            name = QString::number(s.aVATKz[i], 'f', QLocale::FloatingPointShortest);
        name.replace(QLatin1Char(','), QLatin1Char('.'));
        teile << QStringLiteral("{\"vat_rate\": ") + Tksv::jsonText(name) + QStringLiteral(",\"amount\": \"")
                + BetragText(s.aVATBe[i]) + QStringLiteral("\"}");
    }
    s.aReqVAT = teile.join(QLatin1Char(','));
}

void TseTransaktion::bauePay(BelegSlot& s) const
{
    QStringList teile;
    for (int i = 0; i < 10; ++i) {
        if (s.aPayKz[i].isEmpty())
            continue;
        teile << QStringLiteral("{\"payment_type\": ") + Tksv::jsonText(s.aPayKz[i])
                + QStringLiteral(",\"amount\": \"") + BetragText(s.aPayBe[i]) + QStringLiteral("\"}");
    }
    s.aReqPay = teile.join(QLatin1Char(','));
}

bool TseTransaktion::UpTransMwst(
    const QString& cTyp, double nMwstSatz, double nMwstBetrag, double nBrutto, qint64 nBelNr)
{
    (void)cTyp;
    (void)nMwstBetrag;
    // Signed out (a service that did not answer), the amount is still collected for a
    // transaction held: the finish kept for the next opening must carry it.
    const bool ok = pruefeBeides(nBelNr);
    if (!ok && cTransTSSId.isEmpty())
        return false;
    BelegSlot& s = slots_[GibSlot(nBelNr)];
    for (int i = 0; i < 10; ++i) {
        if (s.aVATKz[i] < 0 || gleicherSatz(s.aVATKz[i], nMwstSatz)) {
            s.aVATKz[i] = nMwstSatz;
            s.aVATBe[i] += nBrutto;
            break;
        }
    }
    baueVat(s);
    return ok;
}

bool TseTransaktion::UpTransZahl(const QString& cTyp, const QString& cZArt, double nBetrag, qint64 nBelNr)
{
    (void)cTyp;
    const bool ok = pruefeBeides(nBelNr); // collected when signed out, as UpTransMwst
    if (!ok && cTransTSSId.isEmpty())
        return false;
    BelegSlot& s = slots_[GibSlot(nBelNr)];
    for (int i = 0; i < 10; ++i) {
        if (s.aPayKz[i].isEmpty() || s.aPayKz[i] == cZArt) {
            s.aPayKz[i] = cZArt;
            s.aPayBe[i] += nBetrag;
            break;
        }
    }
    bauePay(s);
    return ok;
}

bool TseTransaktion::CheckTransSum(const QString& cTyp, qint64 nBelNr) const
{
    (void)cTyp;
    const BelegSlot& s = slots_[GibSlot(nBelNr)];
    return Runden2NK(SummeDerListe(s.aReqVAT), true) == Runden2NK(SummeDerListe(s.aReqPay), true);
}

QString TseTransaktion::FinishBody(const QString& cTyp, qint64 nBelNr, const QString& cMetaData) const
{
    const BelegSlot& s = slots_[GibSlot(nBelNr)];
    QString meta = QStringLiteral("\"BON_ID\": ") + Tksv::jsonText(QString::number(nBelNr));
    if (!cMetaData.isEmpty())
        meta += QLatin1Char(',') + cMetaData;
    // A member beyond what the service takes would have the finish refused at every attempt.
    meta = MetadatenImRahmen(meta);
    QString receipt = QStringLiteral("\"receipt_type\": ") + Tksv::jsonText(art(cTyp));
    if (!s.aReqVAT.isEmpty())
        receipt += QStringLiteral(",\"amounts_per_vat_rate\": [") + s.aReqVAT + QLatin1Char(']');
    if (!s.aReqPay.isEmpty())
        receipt += QStringLiteral(",\"amounts_per_payment_type\": [") + s.aReqPay + QLatin1Char(']');
    return QStringLiteral("{\"type\": \"string\",\"state\": \"FINISHED\",\"client_id\": ")
        + Tksv::jsonText(ksv_.cClientId) + QStringLiteral(",\"schema\": {\"standard_v1\": {\"receipt\": {")
        + receipt + QStringLiteral("}}},\"metadata\": {") + meta + QStringLiteral("}}");
}

bool TseTransaktion::FinishTrans(const QString& cTyp, qint64 nBelNr, const QString& cMetaData)
{
    if (cTransTSSId.isEmpty())
        return false;
    if (nRevCount <= 1) {
        // A start without an answer may have been carried out: when the service holds it
        // ACTIVE for us, the receipt goes on with it rather than leaving it open for good.
        if (nRevCount != 1 || !lStartUngewiss_)
            return false;
        if (ksv_.cAccessToken.isEmpty() || !IstUuid(ksv_.cTSSId)) {
            // Not to be asked now: the finish is kept in the protocol for the next opening.
            ksv_.cLastError = kNichtGesendet;
            ksv_.cProtError = kNichtGesendet;
            UpdateProt(nBelNr, nullptr, FinishBody(art(cTyp), nBelNr, cMetaData));
            return false;
        }
        if (!StartNachfragen(nBelNr))
            return false;
    }
    if (ksv_.cAccessToken.isEmpty() && PruefTransId(nBelNr)) {
        // Signed out (the service did not answer): the sign-in check's texts, and the finish
        // kept with them in the protocol for the next opening.
        ksv_.PruefClient(0);
        UpdateProt(nBelNr, nullptr, FinishBody(art(cTyp), nBelNr, cMetaData));
        return false;
    }
    const QString typ = art(cTyp);
    if (!pruefeBeides(nBelNr) || !pruefeIds(nBelNr))
        return false;
    if (!CheckTransSum(typ, nBelNr)) {
        core::Meldung(QStringLiteral("FinishTrans"), kSummenFehler);
        vdsys::requestProgramEnd(1);
    }
    if (typ == QLatin1String("OTHER"))
        Tksv::Warte(1000);
    const QString body = FinishBody(typ, nBelNr, cMetaData);
    QJsonDocument jo;
    if (schritt(body, QStringLiteral("FINISHED"), &jo)) {
        ++nRevCount;
        UpdateProt(nBelNr, &jo, QString());
        // The protocol row says FINISHED on the disk now: the entry needs no write of its own.
        absichten_.Erledigt(cTransTSSId);
        return true;
    }
    UpdateProt(nBelNr, nullptr, body);
    return false;
}

namespace {

// The last finish body kept in a row's PROCDATA (a failed finish appends it after its text).
QString gespeicherterAbschluss(const QString& procdata)
{
    const int i = procdata.lastIndexOf(QStringLiteral("{\"type\": \"string\",\"state\": \"FINISHED\""));
    if (i < 0)
        return QString();
    const int e = procdata.indexOf(QStringLiteral("\r\n"), i);
    return procdata.mid(i, e < 0 ? -1 : e - i);
}

} // namespace

bool TseTransaktion::StartNachfragen(qint64 nBelNr)
{
    if (nRevCount != 1 || cTransTSSId.isEmpty() || ksv_.cAccessToken.isEmpty() || !IstUuid(ksv_.cTSSId)
        || !IstUuid(cTransTSSId))
        return false;
    QJsonDocument jo;
    if (!frageNach(QStringLiteral("ACTIVE"), 1, &jo))
        return false;
    lStartUngewiss_ = false;
    nRevCount = 2;
    UpdateProt(nBelNr, &jo, QString());
    return true;
}

int TseTransaktion::OffeneAbschliessen(qint64 nAbNr, qint64 nAusser)
{
    xb::Table* t = prot_.Tabelle();
    if (!t || !t->active() || ksv_.cAccessToken.isEmpty() || !IstUuid(ksv_.cTSSId)
        || !IstUuid(ksv_.cClientId))
        return 0;
    const ProtFelder& f = prot_.Felder();
    struct Offen {
        qint64 nr;
        QString id;
        int rev;
        QString body;
    };
    QList<Offen> liste;
    try {
        t->setTag(QStringLiteral("beleg"));
        for (t->first(); !t->eof(); t->next()) {
            const qint64 nr = qint64(t->asNumber(f.BELEGNR));
            if (nr <= 0 || nr >= nAbNr || nr == nAusser)
                continue;
            if (t->memoText(f.STATUS).trimmed() == QLatin1String("FINISHED"))
                continue;
            // Only a row that kept a finish can name a transaction the service may hold open or
            // finished: a start that never went out, or was refused, left nothing there.
            const QString id = t->asString(f.TSETRID).trimmed();
            const QString body = gespeicherterAbschluss(t->memoText(f.PROCDATA));
            if (IstUuid(id) && !body.isEmpty())
                liste << Offen { nr, id, int(t->asNumber(f.FINSIGZ)), body };
        }
    } catch (const xb::XBaseError&) {
        return 0;
    }
    const QString altId = cTransTSSId;
    const int altRev = nRevCount;
    const bool altUngewiss = lStartUngewiss_;
    int fertig = 0;
    for (const Offen& o : liste) {
        cTransTSSId = o.id;
        const QString antwort = ksv_.SendGet(transPfad());
        QJsonDocument jo;
        if (antwort.isEmpty() || !Tksv::ParseAntwort(antwort, &jo, nullptr)
            || Tksv::GibJSONWert(jo, QStringLiteral("client_id")) != ksv_.cClientId) {
            if (ksv_.lLastTimeout)
                break; // the service went silent: the rest waits for the next opening
            continue; // unknown to the service (never started) or not ours
        }
        const QString zustand = Tksv::GibJSONWert(jo, QStringLiteral("state"));
        const QString rev = Tksv::GibJSONWert(jo, QStringLiteral("revision"));
        nRevCount = rev.isEmpty() ? qMax(o.rev, 2) : rev.toInt() + 1;
        if (zustand == QLatin1String("FINISHED")) {
            // Finished by a request whose answer never came: the protocol learns the signature.
            UpdateProt(o.nr, &jo, QString());
            absichten_.Austragen(o.id);
            ++fertig;
            continue;
        }
        if (zustand != QLatin1String("ACTIVE"))
            continue;
        QJsonDocument fertigJo;
        if (schritt(o.body, QStringLiteral("FINISHED"), &fertigJo)) {
            ++nRevCount;
            UpdateProt(o.nr, &fertigJo, QString());
            absichten_.Austragen(o.id);
            ++fertig;
        } else {
            UpdateProt(o.nr, nullptr, o.body);
            if (ksv_.lLastTimeout)
                break;
        }
    }
    cTransTSSId = altId;
    nRevCount = altRev;
    lStartUngewiss_ = altUngewiss;
    return fertig;
}

namespace {

// The protocol row of a receipt, as far as the settling of open starts reads it.
struct ProtZeile {
    bool da = false;
    QString id, status, procdata;
};

ProtZeile zeileVon(xb::Table& t, const ProtFelder& f, qint64 nBelNr)
{
    ProtZeile z;
    try {
        t.setTag(QStringLiteral("beleg"));
        if (nBelNr <= 0 || !t.seek(core::FuellLinks(QString::number(nBelNr), 10, QLatin1Char(' '))))
            return z;
        z.da = true;
        z.id = t.asString(f.TSETRID).trimmed();
        z.status = t.memoText(f.STATUS).trimmed();
        z.procdata = t.memoText(f.PROCDATA);
    } catch (const xb::XBaseError&) {
        z = ProtZeile();
    }
    return z;
}

} // namespace

int TseTransaktion::OffeneStartsAufloesen(qint64 nAbNr, qint64 nAusser)
{
    xb::Table* t = prot_.Tabelle();
    if (!absichten_.Aktiv() || !t || !t->active() || ksv_.cAccessToken.isEmpty() || !IstUuid(ksv_.cTSSId)
        || !IstUuid(ksv_.cClientId))
        return 0;
    const ProtFelder& f = prot_.Felder();
    const QString altId = cTransTSSId;
    const int altRev = nRevCount;
    const bool altUngewiss = lStartUngewiss_;
    int storniert = 0;
    for (const TseAbsicht& a : absichten_.Liste()) {
        if (a.cTss != ksv_.cTSSId || a.cClient != ksv_.cClientId)
            continue; // another binding's: not to be asked with this one
        if (!IstUuid(a.cTx)) {
            absichten_.Austragen(a.cTx);
            continue;
        }
        const ProtZeile z = zeileVon(*t, f, a.nBelNr);
        const bool unsereZeile = z.da && z.id == a.cTx;
        if (unsereZeile && z.status == QLatin1String("FINISHED")) {
            absichten_.Austragen(a.cTx); // finished by the till: its entry was left for later
            continue;
        }
        cTransTSSId = a.cTx;
        const QString antwort = ksv_.SendGet(transPfad());
        QJsonDocument jo;
        if (antwort.isEmpty() || !Tksv::ParseAntwort(antwort, &jo, nullptr)) {
            if (ksv_.lLastTimeout || ksv_.nLastStatus == 0 || ksv_.nLastStatus >= 500)
                break; // the service cannot say now: the rest waits for the next opening
            absichten_.Austragen(a.cTx); // unknown to the service: the start never arrived
            continue;
        }
        if (Tksv::GibJSONWert(jo, QStringLiteral("client_id")) != ksv_.cClientId) {
            absichten_.Austragen(a.cTx);
            continue;
        }
        const QString zustand = Tksv::GibJSONWert(jo, QStringLiteral("state"));
        const QString rev = Tksv::GibJSONWert(jo, QStringLiteral("revision"));
        if (zustand == QLatin1String("FINISHED")) {
            if (unsereZeile && z.status != QLatin1String("FINISHED")) {
                nRevCount = rev.isEmpty() ? 3 : rev.toInt() + 1;
                UpdateProt(a.nBelNr, &jo, QString());
            }
            absichten_.Austragen(a.cTx);
            continue;
        }
        if (zustand != QLatin1String("ACTIVE")) {
            absichten_.Austragen(a.cTx); // CANCELLED
            continue;
        }
        const bool unterwegs = nAusser > 0 && a.nBelNr == nAusser;
        if (unterwegs && unsereZeile)
            continue; // the receipt under way goes on with it
        if (unterwegs && !z.da && (rev.isEmpty() || rev == QLatin1String("1"))) {
            // Started, but the till ended before the protocol row: the receipt takes it up.
            nRevCount = 2;
            lStartUngewiss_ = false;
            UpdateProt(a.nBelNr, &jo, QString());
            continue;
        }
        if (!unterwegs && unsereZeile && !gespeicherterAbschluss(z.procdata).isEmpty())
            continue; // its finish is kept: OffeneAbschliessen sends it
        (void)nAbNr;
        nRevCount = rev.isEmpty() ? 2 : rev.toInt() + 1;
        QJsonDocument weg;
        if (schritt(CancelBody(), QStringLiteral("CANCELLED"), &weg)) {
            ++storniert;
            if (unsereZeile) {
                ++nRevCount;
                UpdateProt(a.nBelNr, &weg, QString());
            }
            absichten_.Austragen(a.cTx);
        } else if (ksv_.lLastTimeout) {
            break;
        }
    }
    cTransTSSId = altId;
    nRevCount = altRev;
    lStartUngewiss_ = altUngewiss;
    return storniert;
}

void TseTransaktion::SetProtTableAndFields(xb::Table* prTab, const ProtFelder& felder)
{
    prot_.SetProtTableAndFields(prTab, felder);
}

void TseTransaktion::UpdateProt(qint64 nBelNr, const QJsonDocument* jo, const QString& cReq)
{
    if (cTransTSSId.isEmpty())
        CreateTransTSS();
    ProtSchritt s;
    s.nBelNr = nBelNr;
    s.cTransTSSId = cTransTSSId;
    s.nRevCount = nRevCount;
    s.cClientId = ksv_.cClientId;
    s.cProtError = ksv_.cProtError;
    s.cReq = cReq;
    prot_.UpdateProt(s, jo);
}

bool TseTransaktion::UpdateClientMeta(const QString& cFirma, const QString& cKasse)
{
    if (!ksv_.PruefClient(0) || !pruefeIds(0))
        return false;
    const QString pfad = QStringLiteral("tss/") + ksv_.cTSSId + QStringLiteral("/client/") + ksv_.cClientId
        + QStringLiteral("/metadata");
    const QString body = QStringLiteral("{\"firma\": ") + Tksv::jsonText(cFirma)
        + QStringLiteral(",\"kasse\": ") + Tksv::jsonText(cKasse) + QLatin1Char('}');
    const QString antwort = ksv_.SendPatch(pfad, body);
    if (antwort.isEmpty())
        return false;
    QJsonDocument jo;
    QString fehler;
    if (!Tksv::ParseAntwort(antwort, &jo, &fehler)) {
        ksv_.cLastError = fehler;
        ksv_.cProtError = fehler;
        return false;
    }
    return !Tksv::GibJSONWert(jo, QStringLiteral("firma")).isEmpty()
        && !Tksv::GibJSONWert(jo, QStringLiteral("kasse")).isEmpty();
}

QString TseTransaktion::GetClientMeta()
{
    if (!ksv_.PruefClient(0) || !pruefeIds(0))
        return QString();
    return ksv_.SendGet(QStringLiteral("tss/") + ksv_.cTSSId + QStringLiteral("/client/") + ksv_.cClientId
        + QStringLiteral("/metadata"));
}

} // namespace fiscal
