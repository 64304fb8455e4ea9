/*
 * Runs the DSFinV-K export of a period against a Tksv client: it checks the typed input, signs in,
 * removes duplicate cash point closings window by window, triggers the export, polls its state and
 * writes the downloaded archive. Ausfuehren drives this sequence. DeleteDoubleCPC walks the
 * windows from ExportFensterListe, and FensterBereinigen reads each window's list page by page
 * through AbschlussAbfrage and LiesAbschlussListe, plans with PlaneDubletten, writes the side
 * files and logs each deletion through ProtokollZeile before and after sending it. The members
 * hinweise and geloescht are shared state: FensterBereinigen appends to both, while Ausfuehren
 * clears hinweise before the removal and shows it afterwards. Progress and cancellation pass
 * through the optional callbacks fortschritt and abgebrochen.
 */
#include "fiscal/dsf_export.h"

#include "core/kb_hau.h"
#include "core/kb_text.h"
#include "core/lib2.h"
#include "fiscal/dsf_pruefung.h"
#include "fiscal/tksv.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fiscal {

const QString kExportTitel = QStringLiteral("DSfinV-K Export");
const QString kExportBoxTitel = QStringLiteral("Kasse");
const QString kExportFehlerTitel = QStringLiteral("FEHLER");
const QString kLoeschProtokoll = QStringLiteral("delkassab.log");

namespace {

const QString kCompleted = QStringLiteral("COMPLETED");
const QString kError = QStringLiteral("ERROR");
const QString kListe = QStringLiteral("listkassab.csv");
const QString kLoeschListe = QStringLiteral("delkassab.csv");
constexpr int kPassMs = 2000; // the wait between two passes of the poll
constexpr int kMarkenGrenze = 20; // the marks are reset and the state read beyond this length
constexpr int kSeite = 100; // closings per page of the service's list (its largest limit)

QString Tag(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString Kodiert(const QString& wert)
{
    // Percent-encoding yields only ASCII bytes, so reading them as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(wert));
}

void Box(const QString& titel, const QString& text)
{
    vdsys::messages().warning(titel, core::Uebersetze(text));
}

// Writes a side file in the temporary folder (owner only); a failure is named in *cFehler.
bool SeitenDatei(const QString& ordner, const QString& name, const QString& inhalt, QString* cFehler)
{
    QString grund;
    if (!SchreibeDsfLog(QDir(ordner).filePath(name), inhalt, &grund)) {
        *cFehler = QStringLiteral("%1: %2").arg(name, grund);
        return false;
    }
    return true;
}

} // namespace

QDate LiesExportDatum(const QString& cText)
{
    QString t = cText;
    // Mask underscores and blanks are removed anywhere in the text, so " 1_.3.2024" is read as
    // "1.3.2024".
    t.remove(QLatin1Char('_')).remove(QLatin1Char(' '));
    // \A and \z anchor the whole text. '.' and '/' may be mixed as separators, and the year must
    // have four digits.
    static const QRegularExpression re(QStringLiteral("\\A([0-9]{1,2})[./]([0-9]{1,2})[./]([0-9]{4})\\z"));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch())
        return QDate();
    // QDate is invalid for an impossible day such as 31.02.2024, so that input returns an invalid
    // date as well.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QList<ExportFenster> ExportFensterListe(const QDate& von, const QDate& bis)
{
    QList<ExportFenster> liste;
    if (!von.isValid() || !bis.isValid() || von > bis)
        return liste;
    QDate a = von;
    QDate c = std::min(a.addMonths(2), bis);
    for (;;) {
        liste << ExportFenster { a, c };
        if (c >= bis)
            break;
        // Trace for 1.1. to 31.5.: the windows are [1.1, 1.3], [1.2, 1.4], [1.3, 1.5] and [1.4,
        // 31.5]. Consecutive windows overlap by a month, so closings near a boundary are grouped
        // together in at least one window.
        if (c >= a.addMonths(1))
            a = a.addMonths(1);
        c = std::min(a.addMonths(2), bis);
    }
    return liste;
}

QString AbschlussAbfrage(const QString& cClientId, const ExportFenster& f)
{
    // Creation times are bounded at local midnight, one day before the window and one day after
    // it, and converted to the service's seconds through DsfSekunden.
    const auto sekunden
        = [](const QDate& d) { return QString::number(Tksv::DsfSekunden(QDateTime(d, QTime(0, 0)))); };
    return QStringLiteral("?client_id=") + Kodiert(cClientId) + QStringLiteral("&start_date=")
        + sekunden(f.von.addDays(-1)) + QStringLiteral("&end_date=") + sekunden(f.bis.addDays(1))
        + QStringLiteral("&order_by=time_creation&order=asc&states=COMPLETED&business_date_start=")
        + Kodiert(f.von.toString(Qt::ISODate)) + QStringLiteral("&business_date_end=")
        + Kodiert(f.bis.toString(Qt::ISODate));
}

bool LiesAbschlussListe(const QString& cAntwort, QList<ListenAbschluss>* liste, QString* cFehler)
{
    liste->clear();
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(cAntwort.toUtf8(), &err);
    QJsonArray daten;
    // Only a bare array, or an object whose "data" is an array, is accepted; any parse error or
    // other shape fails the whole answer.
    if (err.error == QJsonParseError::NoError && d.isArray())
        daten = d.array();
    else if (err.error == QJsonParseError::NoError && d.isObject()
        && d.object().value(QStringLiteral("data")).isArray())
        daten = d.object().value(QStringLiteral("data")).toArray();
    else {
        *cFehler = QStringLiteral("Die Liste der Kassenabschlüsse ist keine gültige Antwort.");
        return false;
    }
    // Values are normalised to text. Numbers go through toInteger, so a time such as 1700000000
    // gives digits without an exponent; any other type gives an empty text.
    const auto text = [](const QJsonValue& v) {
        if (v.isString())
            return v.toString().trimmed();
        if (v.isDouble())
            return QString::number(v.toInteger());
        return QString();
    };
    for (const QJsonValue& v : daten) {
        const QJsonObject o = v.toObject();
        ListenAbschluss a;
        a.cClosingId = text(o.value(QStringLiteral("closing_id")));
        a.cNummer = text(o.value(QStringLiteral("cash_point_closing_export_id")));
        a.nErstellt = text(o.value(QStringLiteral("time_creation"))).toLongLong();
        a.cZustand = text(o.value(QStringLiteral("state")));
        // An array element that is not an object reads as empty, and so fails here. The whole
        // answer is then discarded, including the closings read before it.
        if (a.cClosingId.isEmpty() || a.cNummer.isEmpty()) {
            *cFehler
                = QStringLiteral("Ein Kassenabschluss der Liste hat keine closing_id oder keine Nummer.");
            liste->clear();
            return false;
        }
        liste->append(a);
    }
    return true;
}

DublettenPlan PlaneDubletten(const QList<ListenAbschluss>& liste)
{
    QList<ListenAbschluss> sortiert = liste;
    std::stable_sort(sortiert.begin(), sortiert.end(),
        [](const ListenAbschluss& x, const ListenAbschluss& y) { return x.nErstellt < y.nErstellt; });
    DublettenPlan plan;
    QStringList nummern;
    for (const ListenAbschluss& a : std::as_const(sortiert)) {
        // A group's index in plan.gruppen equals its number's index in nummern, because both lists
        // grow together.
        const qsizetype i = nummern.indexOf(a.cNummer);
        if (i < 0) {
            nummern << a.cNummer;
            plan.gruppen.append({ a });
        } else {
            plan.gruppen[i].append(a);
        }
    }
    for (const QList<ListenAbschluss>& g : std::as_const(plan.gruppen)) {
        // The last closing in creation order stays. For times 10 (A), 20 (B) and 30 (C) under one
        // number, A and B are deleted and C is kept.
        const QString behalten = g.last().cClosingId;
        QStringList gesehen;
        for (const ListenAbschluss& a : g) {
            // A repeated id is recorded once in doppelt and never planned for deletion, even when
            // it is the id that stays.
            if (gesehen.contains(a.cClosingId)) {
                if (!plan.doppelt.contains(a.cClosingId))
                    plan.doppelt << a.cClosingId;
                continue;
            }
            gesehen << a.cClosingId;
            if (a.cClosingId != behalten)
                plan.loeschen.append({ a.cNummer, a.cClosingId, behalten });
        }
    }
    return plan;
}

QString ExportDateiName(const QString& cExportId)
{
    return QStringLiteral("DSfinV-K ") + cExportId + QStringLiteral(".tar");
}

DsfExport::DsfExport(Tksv& k)
    : k_(k)
{
}

void DsfExport::Zeige(const QString& cMarken) const
{
    if (fortschritt)
        fortschritt(cMarken);
}

bool DsfExport::Warte(int ms) const
{
    // The slice is at least 1 ms, so a zero or negative nWarteScheibeMs cannot stop the loop from
    // advancing. 2000 ms in slices of 100 ms gives 20 waits.
    const int scheibe = std::max(1, nWarteScheibeMs);
    for (int rest = ms; rest > 0; rest -= scheibe) {
        if (Abbruch())
            return false;
        vdsys::activeClock().wait(std::min(rest, scheibe));
        if (fortschritt)
            fortschritt(QString()); // an empty text only processes the window messages
    }
    // A cancellation during the last slice still makes the wait report false.
    return !Abbruch();
}

QString DsfExport::LogOrdner() const
{
    // A folder text of only blanks counts as unset.
    return cTempOrdner.trimmed().isEmpty() ? DsfLogOrdner() : cTempOrdner;
}

QString DsfExport::AbschlussOrdner() const
{
    if (!cAbschlussOrdner.trimmed().isEmpty())
        return cAbschlussOrdner;
    const core::Tfokbhau* h = core::fokbhau();
    if (!h || h->VAR_ABLPFAD.trimmed().isEmpty())
        return QString();
    // Empty when the till record or its archive path is missing; ProtokollZeile then refuses to
    // log, and no deletion is sent.
    return core::MitBackslash(h->VAR_ABLPFAD) + QStringLiteral("DSFV_AB");
}

bool DsfExport::ProtokollZeile(const QString& cZeile, QString* cFehler) const
{
    const QString ordner = AbschlussOrdner();
    if (ordner.trimmed().isEmpty()) {
        *cFehler = QStringLiteral("kein Abschlussordner");
        return false;
    }
    // The archive folder above must be there (a network folder not mounted is never made
    // anew on the local disk); only the closings folder itself is created.
    const vdsys::PathResult oben = vdsys::requireFolder(QFileInfo(QDir::cleanPath(ordner)).path());
    if (!oben.ok()) {
        *cFehler = oben.error;
        return false;
    }
    if (!QFileInfo(ordner).isDir() && !QDir().mkdir(ordner)) {
        *cFehler = QStringLiteral("der Ordner %1 kann nicht angelegt werden").arg(ordner);
        return false;
    }
    const QByteArray name = QFile::encodeName(QDir(ordner).filePath(kLoeschProtokoll));
    // O_APPEND adds each line at the end, and O_NOFOLLOW makes the open fail when the log name is
    // a symbolic link. A newly created file gets mode 0644.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *cFehler = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Each line is written as UTF-8 and ends with CR LF.
    const QByteArray daten = (cZeile + QStringLiteral("\r\n")).toUtf8();
    qsizetype geschrieben = 0;
    bool ok = true;
    while (ok && geschrieben < daten.size()) {
        const ssize_t n = ::write(fd, daten.constData() + geschrieben, size_t(daten.size() - geschrieben));
        // A write interrupted by a signal is retried. A zero-byte write counts as a failure, so
        // the loop cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            geschrieben += n;
    }
    // The line is on the disk before the deletion goes out.
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *cFehler = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

void DsfExport::FensterBereinigen(const QString& cClientId, const ExportFenster& f)
{
    // A window whose list cannot be had is left as it is; the cashier is told.
    const QString fenster = QStringLiteral("Die Kassenabschlüsse vom %1 bis %2 konnten nicht auf doppelte "
                                           "Abschlüsse geprüft werden: ")
                                .arg(Tag(f.von), Tag(f.bis));
    // The service answers a list page by page (kSeite closings at most): every page is read,
    // so that two closings of one number on different pages are seen together.
    QList<ListenAbschluss> liste;
    QSet<QString> gesehen;
    // Pages are requested with a growing offset of kSeite closings each.
    for (int offset = 0;; offset += kSeite) {
        const QString antwort = k_.RetrieveCashPointClosing(QString(),
            AbschlussAbfrage(cClientId, f) + QStringLiteral("&limit=%1&offset=%2").arg(kSeite).arg(offset));
        // An empty answer means the request failed. The window is left untouched, and the client's
        // protocol error is passed on to hinweise.
        if (antwort.isEmpty()) {
            hinweise << fenster + k_.cProtError;
            return;
        }
        QList<ListenAbschluss> seite;
        QString fehler;
        if (!LiesAbschlussListe(antwort, &seite, &fehler)) {
            hinweise << fenster + fehler;
            return;
        }
        qsizetype neu = 0;
        // Closings are kept once by closing id across all pages, so a page that repeats earlier
        // entries adds nothing.
        for (const ListenAbschluss& a : std::as_const(seite))
            if (!gesehen.contains(a.cClosingId)) {
                gesehen.insert(a.cClosingId);
                liste << a;
                ++neu;
            }
        // A short page is the last; a page with nothing new (a service that ignores the
        // offset) ends the reading too.
        if (seite.size() < kSeite || neu == 0)
            break;
    }
    // Only completed closings take part: the list is asked for them, and a closing that is
    // not completed must never be the one that stays.
    liste.removeIf(
        [](const ListenAbschluss& a) { return !a.cZustand.isEmpty() && a.cZustand != kCompleted; });
    const DublettenPlan plan = PlaneDubletten(liste);

    const QString ordner = LogOrdner();
    QString text;
    // listkassab.csv holds one line per closing, "number;closing id;time;state", with a blank line
    // between groups.
    for (qsizetype i = 0; i < plan.gruppen.size(); ++i) {
        if (i > 0)
            text += QStringLiteral("\r\n");
        for (const ListenAbschluss& a : plan.gruppen[i])
            text += QStringLiteral("%1;%2;%3;%4\r\n")
                        .arg(a.cNummer, a.cClosingId)
                        .arg(a.nErstellt)
                        .arg(a.cZustand);
    }
    QString loeschText;
    for (const DublettenPlan::Loeschung& l : plan.loeschen)
        loeschText += l.cClosingId + QStringLiteral("\r\n");
    const QString dupName
        = QStringLiteral("dupkassab") + Tag(f.von) + QLatin1Char('-') + Tag(f.bis) + QStringLiteral(".csv");
    QString seitenFehler;
    // Side files are written only when a log folder is known. The && chain stops at the first
    // failed write, whose message names that file.
    if (!ordner.trimmed().isEmpty()) {
        const bool ok = SeitenDatei(ordner, kListe, text, &seitenFehler)
            && SeitenDatei(ordner, kLoeschListe, loeschText, &seitenFehler)
            && SeitenDatei(ordner, dupName, plan.doppelt.join(QStringLiteral("\r\n")), &seitenFehler);
        if (!ok)
            hinweise << QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(seitenFehler);
    }

    const QString jetzt = vdsys::activeClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Semicolons and line breaks in the free text are replaced, so each log entry stays one line
    // of six fields: time, client, number, closing id, kept id and text.
    const auto zeile = [&](const DublettenPlan::Loeschung& l, const QString& was) {
        QString w = was;
        w.replace(QLatin1Char(';'), QLatin1Char(','))
            .replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QStringList { jetzt, cClientId, l.cNummer, l.cClosingId, l.cBehalten, w }.join(
            QLatin1Char(';'));
    };
    for (const DublettenPlan::Loeschung& l : plan.loeschen) {
        // The state is asked again just before deleting. A closing that is no longer COMPLETED is
        // skipped without a note.
        if (k_.RetrieveCashPointClosingStatus(l.cClosingId) != kCompleted)
            continue;
        QString grund;
        // The intention is logged first; when that line cannot be written, the deletion is not
        // sent.
        if (!ProtokollZeile(zeile(l, QStringLiteral("wird gelöscht")), &grund)) {
            hinweise << QStringLiteral("Der doppelte Kassenabschluss %1 (Nummer %2) wird nicht gelöscht: das "
                                       "Protokoll %3 kann nicht geschrieben werden (%4).")
                            .arg(l.cClosingId, l.cNummer, kLoeschProtokoll, grund);
            continue;
        }
        // A non-empty reply counts as a successful deletion.
        const bool ok = !k_.DeleteCashPointClosing(l.cClosingId).isEmpty();
        const QString ergebnis
            = ok ? QStringLiteral("gelöscht") : QStringLiteral("nicht gelöscht: ") + k_.cProtError;
        if (ok)
            geloescht << l.cClosingId;
        else
            hinweise << QStringLiteral(
                "Der doppelte Kassenabschluss %1 (Nummer %2) konnte nicht gelöscht werden: %3")
                            .arg(l.cClosingId, l.cNummer, k_.cProtError);
        // The outcome line follows whether or not the deletion succeeded.
        if (!ProtokollZeile(zeile(l, ergebnis), &grund))
            hinweise << QStringLiteral("Das Ergebnis der Löschung von %1 fehlt im Protokoll %2 (%3).")
                            .arg(l.cClosingId, kLoeschProtokoll, grund);
    }
    if (!ordner.trimmed().isEmpty()) {
        // The two list files go after every window; the dupkassab file stays.
        QFile::remove(QDir(ordner).filePath(kListe));
        QFile::remove(QDir(ordner).filePath(kLoeschListe));
    }
}

QStringList DsfExport::DeleteDoubleCPC(const QString& cClientId, const QDate& von, const QDate& bis)
{
    // geloescht accumulates over every call. Only the ids added by this call are returned, and
    // removeOne takes away one occurrence per earlier id.
    const QStringList vorher = geloescht;
    for (const ExportFenster& f : ExportFensterListe(von, bis)) {
        if (Abbruch())
            break;
        FensterBereinigen(cClientId, f);
        Zeige(QString());
    }
    QStringList neu = geloescht;
    for (const QString& id : vorher)
        neu.removeOne(id);
    return neu;
}

DsfExport::Ergebnis DsfExport::Ausfuehren(const QString& cKey, const QString& cSecret,
    const QString& cClientId, const QString& cVon, const QString& cBis, const QString& cOrdner)
{
    cDatei.clear();
    cExportId.clear();
    // Everything typed is checked before anything is sent.
    const QDate von = LiesExportDatum(cVon);
    const QDate bis = LiesExportDatum(cBis);
    static const QRegularExpression ziffer(QStringLiteral("[0-9]"));
    // The digit test comes first, so an empty or mask-only field asks for both dates instead of
    // calling the text an invalid date.
    for (const auto& [d, t] : { std::pair { von, cVon }, std::pair { bis, cBis } }) {
        if (!t.contains(ziffer)) {
            Box(kExportBoxTitel, QStringLiteral("Bitte geben Sie beide Daten des Zeitraums ein."));
            return Ergebnis::Eingabe;
        }
        if (!d.isValid()) {
            Box(kExportBoxTitel, QStringLiteral("'%1' ist kein gültiges Datum.").arg(t.trimmed()));
            return Ergebnis::Eingabe;
        }
    }
    if (von > bis) {
        Box(kExportBoxTitel,
            QStringLiteral("Das Datum von (%1) liegt nach dem Datum bis (%2).").arg(Tag(von), Tag(bis)));
        return Ergebnis::Eingabe;
    }
    const QString ordner = cOrdner.trimmed();
    const vdsys::PathResult zielOrdner = vdsys::requireFolder(ordner);
    // The target must exist as a folder and be writable before anything is sent.
    if (!zielOrdner.ok() || !QFileInfo(ordner).isWritable()) {
        Box(kExportBoxTitel,
            QStringLiteral("Der Ziel-Pfad \"%1\" ist kein Ordner, in den geschrieben werden kann.")
                .arg(ordner));
        return Ergebnis::Eingabe;
    }
    if (!Tksv::IstUuid(cClientId.trimmed())) {
        Box(kExportBoxTitel,
            QStringLiteral(
                "Die ClientId \"%1\" hat nicht die Form einer UUID (8-4-4-4-12 Hexadezimalziffern).")
                .arg(cClientId.trimmed()));
        return Ergebnis::Eingabe;
    }
    const QString client = cClientId.trimmed();

    Zeige(QStringLiteral("*"));
    if (!k_.dsfSendAuth(cKey, cSecret)) {
        Box(kExportBoxTitel,
            QStringLiteral("Die Anmeldung am DSFinV-K-Dienst ist fehlgeschlagen. Bitte prüfen Sie Key und "
                           "Secret.\n")
                + k_.cProtError);
        return Ergebnis::Anmeldung;
    }
    hinweise.clear();
    DeleteDoubleCPC(client, von, bis);
    if (!hinweise.isEmpty())
        Box(kExportBoxTitel, hinweise.join(QLatin1Char('\n')));
    if (Abbruch()) {
        Box(kExportBoxTitel, QStringLiteral("Der DSfinV-K Export wurde abgebrochen."));
        return Ergebnis::Abgebrochen;
    }

    // The end is midnight after bis, so the whole last day of the period is included.
    cExportId = k_.TriggerDSfinVK(QDateTime(von, QTime(0, 0)), QDateTime(bis.addDays(1), QTime(0, 0)));
    if (cExportId.isEmpty()) {
        Box(kExportBoxTitel,
            QStringLiteral("Die Export-Datei") + QStringLiteral("  ")
                + QStringLiteral("konnte nicht erstellt werden! Keine Daten in diesem Zeitraum."));
        return Ergebnis::KeinExport;
    }

    // The marks grow by "-*" on each pass. After 10 passes they reach 21 characters, beyond
    // kMarkenGrenze; they are reset and the state is asked. With the 2000 ms wait, the state is
    // therefore asked about every 20 s, and never on the first nine passes.
    QString marken = QStringLiteral("*");
    QString zustand;
    for (;;) {
        if (Abbruch())
            break;
        marken += QStringLiteral("-*");
        Zeige(marken);
        if (marken.size() > kMarkenGrenze) {
            marken = QStringLiteral("*");
            zustand = k_.RetrieveDSfinVKStatus(cExportId);
        }
        if (zustand == kCompleted || zustand == kError)
            break;
        if (!Warte(kPassMs))
            break;
    }
    // Reached after a cancellation, whether it came before a pass or during a wait. The export
    // keeps running at the service.
    if (zustand != kCompleted && zustand != kError) {
        Box(kExportBoxTitel,
            QStringLiteral(
                "Der DSfinV-K Export wurde abgebrochen. Der Dienst erstellt ihn unter der Nummer %1 "
                "weiter.")
                .arg(cExportId));
        return Ergebnis::Abgebrochen;
    }
    if (zustand == kError) {
        const QString antwort = k_.RetrieveDSfinVK(cExportId);
        // When the service returns no details, the client's last error is shown instead.
        Box(kExportFehlerTitel, antwort.isEmpty() ? k_.cLastError : antwort);
        return Ergebnis::Fehler;
    }

    const QByteArray archiv = k_.DownloadDSfinVK(cExportId);
    if (archiv.isEmpty()) {
        Box(kExportBoxTitel,
            QStringLiteral("Die Export-Datei konnte nicht geladen werden: ") + k_.cProtError);
        return Ergebnis::Download;
    }
    const QString datei = QDir(ordner).filePath(ExportDateiName(cExportId));
    // Written beside its final name and renamed into place when it is whole on the disk.
    QSaveFile f(datei);
    // Without the direct-write fallback, the target is never written in place; it appears only
    // through the rename done by commit.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly) || f.write(archiv) != archiv.size() || !f.commit()) {
        const QString grund = f.errorString();
        // Cancelling discards the temporary file, so no partial archive stays beside the target.
        f.cancelWriting();
        Box(kExportBoxTitel,
            QStringLiteral("Die Export-Datei %1 konnte nicht geschrieben werden: %2").arg(datei, grund));
        return Ergebnis::Download;
    }
    // The new name on the disk too.
    if (const int fd = ::open(QFile::encodeName(ordner).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    cDatei = datei;
    Box(kExportBoxTitel, QStringLiteral("Die Export-Datei ") + datei + QStringLiteral(" wurde erstellt!"));
    return Ergebnis::Erstellt;
}

} // namespace fiscal
