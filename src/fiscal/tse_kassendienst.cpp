#include "fiscal/tse_kassendienst.h"

#include "fiscal/dsf_pending.h"
#include "system/paths.h"

#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_transaktion.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <cmath>

namespace fiscal {

bool TseKassenDienst::HatTransaktion(double belegNr)
{
    xb::Table* t = tx_.Protokoll().Tabelle();
    const qint64 n = qint64(std::llround(belegNr));
    if (!t || !t->active() || n == 0)
        return false;
    const ProtFelder& f = tx_.Protokoll().Felder();
    try {
        t->setTag(QStringLiteral("beleg"));
        if (!t->seek(core::FuellLinks(QString::number(n), 10, QLatin1Char(' '))))
            return false;
        // A cancelled transaction (the till ended before the receipt went on) is none.
        return !t->asString(f.TSETRID).trimmed().isEmpty() && !t->asString(f.STZEIT).trimmed().isEmpty()
            && t->memoText(f.STATUS).trimmed() != QLatin1String("CANCELLED");
    } catch (const xb::XBaseError&) {
        return false;
    }
}

void TseKassenDienst::StartTrans(const QString& art, int retry, double belegNr)
{
    tx_.StartTrans(art, qint64(std::llround(belegNr)), retry != 0);
}

int TseKassenDienst::nRevCount() const
{
    return tx_.nRevCount;
}

namespace {

qint64 nummer(double belegNr)
{
    return qint64(std::llround(belegNr));
}

// The protocol row of the receipt number made current; with nachIndex the table is reindexed
// and searched once more when the row is not found.
bool sucheZeile(xb::Table& t, qint64 n, bool nachIndex)
{
    try {
        t.setTag(QStringLiteral("beleg"));
        if (t.seek(core::FuellLinks(QString::number(n), 10, QLatin1Char(' '))))
            return true;
        if (!nachIndex)
            return false;
        t.reindex();
        t.setTag(QStringLiteral("beleg"));
        return t.seek(core::FuellLinks(QString::number(n), 10, QLatin1Char(' ')));
    } catch (const xb::XBaseError&) {
        return false;
    }
}

} // namespace

bool TseKassenDienst::UpTransPos(
    const QString& typ, const QString& bez, double menge, double preis, double belegNr, const QString& meta)
{
    return tx_.UpTransPos(typ, bez, menge, preis, nummer(belegNr), meta);
}

bool TseKassenDienst::UpTransMwst(
    const QString& typ, double satz, double mwstBetrag, double brutto, double belegNr)
{
    return tx_.UpTransMwst(typ, satz, mwstBetrag, brutto, nummer(belegNr));
}

bool TseKassenDienst::UpTransZahl(const QString& typ, const QString& zahlArt, double betrag, double belegNr)
{
    return tx_.UpTransZahl(typ, zahlArt, betrag, nummer(belegNr));
}

bool TseKassenDienst::FinishTrans(const QString& typ, double belegNr, const QString& meta)
{
    return tx_.FinishTrans(typ, nummer(belegNr), meta);
}

bool TseKassenDienst::InitBelegArrays(double belegNr)
{
    return tx_.InitBelegArrays(nummer(belegNr));
}

bool TseKassenDienst::SendAuth()
{
    const core::Laufzeitzustand* h = u_.Zustand();
    if (!h)
        return false;
    return tx_.Client().SendAuth(h->VAR_KEY, h->VAR_SECRET);
}

void TseKassenDienst::OffeneAbschluesseAbschliessen()
{
    const core::Laufzeitzustand* h = u_.Zustand();
    if (!h || h->VAR_ABLPFAD.trimmed().isEmpty())
        return;
    CheckAndCompletePending(vdsys::joinPath(h->VAR_ABLPFAD.trimmed(), QStringLiteral("DSFV_AB")), h->VAR_KEY,
        h->VAR_SECRET, tx_.Client());
}

bool TseKassenDienst::HatOffeneTransaktion() const
{
    // Started (revision 1 answered, so the next one is 2) and not finished yet.
    return !tx_.cTransTSSId.isEmpty() && tx_.nRevCount == 2;
}

bool TseKassenDienst::TransaktionAufnehmen(double belegNr)
{
    xb::Table* t = tx_.Protokoll().Tabelle();
    const qint64 n = nummer(belegNr);
    if (!t || !t->active() || n == 0 || !sucheZeile(*t, n, true))
        return false;
    const ProtFelder& f = tx_.Protokoll().Felder();
    // The id becomes part of the request's address: a row that does not hold one of the
    // service's form (damaged, or written by something else) names no transaction to go on with.
    const QString id = t->asString(f.TSETRID).trimmed();
    if (!IstUuid(id))
        return false;
    tx_.cTransTSSId = id;
    tx_.nRevCount = int(t->asNumber(f.FINSIGZ));
    tx_.InitBelegArrays(n);
    // A start without an answer may have been carried out: the service says whether the
    // receipt can go on with it, so it is not left open for good beside a new one.
    if (tx_.nRevCount == 1)
        tx_.StartNachfragen(n);
    return true;
}

bool TseKassenDienst::IstAbgeschlossen(double belegNr)
{
    xb::Table* t = tx_.Protokoll().Tabelle();
    const qint64 n = nummer(belegNr);
    if (!t || !t->active() || n == 0 || !sucheZeile(*t, n, true))
        return false;
    const ProtFelder& f = tx_.Protokoll().Felder();
    if (t->memoText(f.STATUS).trimmed() == QLatin1String("FINISHED"))
        return true;
    const QString id = t->asString(f.TSETRID).trimmed();
    Tksv& ksv = tx_.Client();
    if (!IstUuid(id) || !IstUuid(ksv.cTSSId))
        return false;
    const QString antwort = ksv.SendGet(QStringLiteral("tss/") + ksv.cTSSId + QStringLiteral("/tx/") + id);
    QJsonDocument jo;
    QString fehler;
    if (antwort.isEmpty() || !Tksv::ParseAntwort(antwort, &jo, &fehler))
        return false;
    if (Tksv::GibJSONWert(jo, QStringLiteral("state")) != QLatin1String("FINISHED"))
        return false;
    tx_.cTransTSSId = id;
    tx_.nRevCount = 3;
    tx_.UpdateProt(n, &jo, QString());
    tx_.Absichten().Austragen(id);
    return true;
}

} // namespace fiscal
