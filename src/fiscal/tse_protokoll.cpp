#include "fiscal/tse_protokoll.h"

#include "core/lib2.h"
#include "fiscal/tksv.h"
#include "system/clock.h"
#include "system/paths.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cstdint>
#include <memory>

namespace fiscal {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kFehler = QStringLiteral("FEHLER");

// A field of a log line never breaks the line or the field structure.
QString feld(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString wert(const QJsonDocument& jo, const char* pfad)
{
    return Tksv::GibJSONWert(jo, QString::fromLatin1(pfad));
}

QString zeile(const QStringList& felder)
{
    QStringList f;
    for (const QString& t : felder)
        f << feld(t);
    return f.join(QLatin1Char(';')) + kCrLf;
}

QString belegSchluessel(qint64 nBelNr)
{
    return core::FuellLinks(QString::number(nBelNr), 10, QLatin1Char(' '));
}

} // namespace

ProtFelder ProtFelder::Standard()
{
    return { QStringLiteral("DATUM"), QStringLiteral("ZEIT"), QStringLiteral("BELEGNR"),
        QStringLiteral("PROCTYPE"), QStringLiteral("PROCDATA"), QStringLiteral("TSETRID"),
        QStringLiteral("FINSIGZ"), QStringLiteral("STZEIT"), QStringLiteral("ENDZEIT"),
        QStringLiteral("SIGALG"), QStringLiteral("STATUS"), QStringLiteral("SIG"), QStringLiteral("PUBKEY"),
        QStringLiteral("QR") };
}

qint64 LokaleSekunden(const QDateTime& lokal)
{
    return QDateTime(lokal.date(), lokal.time(), Qt::UTC).toSecsSinceEpoch();
}

QString KurzerFehler(const QString& cProtError)
{
    QString t = cProtError;
    t.remove(QLatin1Char('\r'));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

QString ErfolgsZeile(const QDateTime& jetzt, const ProtSchritt& s, const QJsonDocument& jo)
{
    const QString state = wert(jo, "state");
    QString qr = wert(jo, "qr_code_data");
    qr.replace(QLatin1Char(';'), QStringLiteral("<semikolon>"));
    QStringList f { jetzt.date().toString(QStringLiteral("dd.MM.yyyy")),
        jetzt.time().toString(QStringLiteral("hh:mm:ss")), QString::number(s.nBelNr), state, state, QString(),
        s.cTransTSSId, QString::number(s.nRevCount), qr, wert(jo, "time_start"), wert(jo, "time_end"),
        wert(jo, "signature/algorithm"), wert(jo, "signature/value"), wert(jo, "signature/public_key") };
    // Only the QR data is told apart by its own mark; any other ";" of an answer is a ",".
    for (int i = 0; i < f.size(); ++i)
        if (i != 8)
            f[i].replace(QLatin1Char(';'), QLatin1Char(','));
    return zeile(f);
}

QString FehlerZeile(const QDateTime& jetzt, const ProtSchritt& s)
{
    QString fehler = KurzerFehler(s.cProtError);
    fehler.replace(QLatin1Char(';'), QLatin1Char(','));
    QString req = s.cReq;
    req.replace(QLatin1Char(';'), QLatin1Char(','));
    const QString sekunden = QString::number(LokaleSekunden(jetzt));
    return zeile({ jetzt.date().toString(QStringLiteral("dd.MM.yyyy")),
        jetzt.time().toString(QStringLiteral("hh:mm:ss")), QString::number(s.nBelNr), kFehler, kFehler,
        fehler + QStringLiteral(" | ") + req, s.cTransTSSId, QString::number(s.nRevCount),
        QStringLiteral("KEIN QR FEHLER"), sekunden, sekunden, QString(), QString(), QString() });
}

void TseProtokoll::SetProtTableAndFields(xb::Table* prTab, const ProtFelder& felder)
{
    prot_ = prTab;
    felder_ = felder;
}

QString TseProtokoll::LogDatei(const QString& cClientId, const QDate& tag) const
{
    if (logOrdner_.trimmed().isEmpty())
        return QString();
    // The client id becomes a folder name: anything that is not a plain name goes into one
    // folder of its own rather than anywhere else.
    const QString client = vdsys::isPlainName(cClientId) ? cClientId : QStringLiteral("ohne-client");
    QString pfad = vdsys::joinPath(logOrdner_, client);
    pfad = vdsys::joinPath(pfad, tag.toString(QStringLiteral("yyyy")));
    pfad = vdsys::joinPath(pfad, tag.toString(QStringLiteral("MM")));
    return vdsys::joinPath(
        pfad, QStringLiteral("protlog_") + tag.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
}

bool TseProtokoll::ProtLogAnhaengen(const QString& datei, const QString& zeile)
{
    if (datei.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(datei).absolutePath()))
        return false;
    // Through the engine's file seam, so that a crash test sees the line as a write of its own.
    // The lock on a byte far past any line keeps the end of the file, where the line goes, for
    // this process while it writes.
    constexpr std::int64_t kAnhangSperre = std::int64_t(1) << 40;
    const QByteArray bytes = zeile.toUtf8();
    try {
        std::unique_ptr<xb::io::File> f
            = xb::io::fileSystem().open(datei, QFileInfo(datei).fileName(), true, false);
        f->lock(kAnhangSperre, xb::io::LockType::Write);
        f->write(bytes.constData(), std::size_t(bytes.size()), f->size());
        f->unlock(kAnhangSperre);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TseProtokoll::zeileSchreiben(const ProtSchritt& s, const QJsonDocument* jo, const QDateTime& jetzt)
{
    xb::Table& t = *prot_;
    const ProtFelder& f = felder_;
    try {
        t.setTag(QStringLiteral("beleg"));
    } catch (const xb::XBaseError&) {
        t.reindex();
        t.setTag(QStringLiteral("beleg"));
    }
    const bool gefunden = (s.nBelNr != 0 || jo) && t.seek(belegSchluessel(s.nBelNr));
    xb::EditGuard satz(t, gefunden ? xb::EditGuard::Mode::Edit : xb::EditGuard::Mode::Append);
    t.setDate(f.DATUM, jetzt.date());
    t.setString(f.ZEIT, jetzt.time().toString(QStringLiteral("hh:mm:ss")));
    t.setNumber(f.BELEGNR, double(s.nBelNr));
    t.setString(f.TSETRID, s.cTransTSSId);
    t.setNumber(f.FINSIGZ, s.nRevCount);
    if (jo) {
        const QString state = wert(*jo, "state");
        t.setMemoText(f.STATUS, state);
        t.setString(f.PROCTYPE, state);
        t.setMemoText(f.PROCDATA, QString());
        t.setString(f.STZEIT, wert(*jo, "time_start"));
        t.setString(f.ENDZEIT, wert(*jo, "time_end"));
        // The signature printed on a receipt is the one of its FINISHED answer, so that
        // signature, counter and QR data always belong together; a start's signature only
        // fills fields that are still empty.
        const bool abschluss = state == QLatin1String("FINISHED");
        const struct {
            const QString& feld;
            const char* pfad;
        } sig[] = { { f.SIGALG, "signature/algorithm" }, { f.SIG, "signature/value" },
            { f.PUBKEY, "signature/public_key" } };
        for (const auto& e : sig) {
            const QString neu = wert(*jo, e.pfad);
            if (abschluss ? !neu.isEmpty() : t.memoText(e.feld).trimmed().isEmpty())
                t.setMemoText(e.feld, neu);
        }
        t.setMemoText(f.QR, wert(*jo, "qr_code_data"));
    } else {
        t.setMemoText(f.STATUS, kFehler);
        t.setString(f.PROCTYPE, kFehler);
        QString daten = t.memoText(f.PROCDATA);
        if (!daten.isEmpty())
            daten += kCrLf;
        daten += KurzerFehler(s.cProtError) + kCrLf + s.cReq;
        t.setMemoText(f.PROCDATA, daten);
        const QString sekunden = QString::number(LokaleSekunden(jetzt));
        if (t.asString(f.STZEIT).trimmed().isEmpty())
            t.setString(f.STZEIT, sekunden);
        t.setString(f.ENDZEIT, sekunden);
        t.setMemoText(f.QR, QString());
    }
    satz.fertig();
    // The service holds the transaction from now on: its row must survive a power loss.
    t.commit();
    return true;
}

bool TseProtokoll::UpdateProt(const ProtSchritt& s, const QJsonDocument* jo)
{
    const QDateTime jetzt = u_->Uhr().now();
    ProtLogAnhaengen(
        LogDatei(s.cClientId, jetzt.date()), jo ? ErfolgsZeile(jetzt, s, *jo) : FehlerZeile(jetzt, s));
    if (!prot_ || !prot_->active())
        return true;
    try {
        return zeileSchreiben(s, jo, jetzt);
    } catch (const xb::XBaseError&) {
        return false;
    }
}

} // namespace fiscal
