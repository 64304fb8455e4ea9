/*
 * Builds the till's daily closing for the DSFinV-K service, sends it, waits for the service's
 * state and records the closing in the closings table DSFV_AB; with lKorr set it resends a stored
 * closing instead. ErstelleAbschluss reads the day and builds the texts (texte_), checks them with
 * CPClosingOK, sends them through the AbschlussDienst d_ and polls the state. Once the closing is
 * accepted, Erfassen appends a record or edits the one at nKorrRec. The results texte_, exportId_
 * and zustand_ are reset at each start and read by UploadFehler, which writes the service's last
 * error to dsfError.log and shows a box. The optional nachSchritt callback hears "Nummer" and
 * "Erfasst" for a new closing only.
 */
#include "closing/abschluss/abschluss.h"

#include "core/kb_dm.h"
#include "core/kb_kvardat.h"
#include "core/kb_text.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "core/start_parameters.h"
#include "fiscal/dsf_json.h"
#include "fiscal/dsf_pruefung.h"
#include "fiscal/tse_einrichtung.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "till/buchung/kas_buchung.h"
#include "till/regeln/kas_preis.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QSet>

#include <optional>

namespace closing {

namespace {

const QString kKasse = QStringLiteral("Kasse");
const QString kAchtung = QStringLiteral("ACHTUNG! Abschluß für das Finanzamt konnte nicht erstellt werden! ");
const QString kClientsFehlen = QStringLiteral(
    "Die TSE-Clients der Transaktionen der Zentralkasse konnten nicht vom TSE-Dienst gelesen werden; der "
    "Kassenabschluss wurde nicht gesendet. ");
constexpr int kStatusVersuche = 3;
constexpr int kStatusWarteMs = 5000;

// The states that count as accepted; an empty state left after all polls, or any other text, takes
// the failure path.
bool Angenommen(const QString& s)
{
    return s == QLatin1String("COMPLETED") || s == QLatin1String("PENDING") || s == QLatin1String("WORKING");
}

QString AbOrdner(const core::Installation& h)
{
    return core::MitBackslash(h.VAR_ABLPFAD) + QStringLiteral("DSFV_AB");
}

// Reopens DSFV_AB.DBF in the till's closings folder.
bool AbOeffnen(core::TdmKasse& dm, const core::Installation& h)
{
    // Closed first so that the reopen below uses the DSFINVK folder set in between.
    core::OeffneTabellen({ &dm.tabAb }, false);
    core::TdmKasse::SetzDatenbankOrdner(QStringLiteral("DSFINVK"), AbOrdner(h) + QLatin1Char('/'));
    return core::OeffneTabellen({ &dm.tabAb }, true);
}

void Fortschritt(QProgressBar* bar, int max, int pos)
{
    // A null bar is ignored, so callers without a progress display may pass nullptr.
    if (!bar)
        return;
    bar->setRange(0, max);
    bar->setValue(pos);
}

// "dd.MM.yyyy_hh:mm:ss_" -> date and time.
bool TagZeit(const QString& text, QDate& datum, QString& zeit)
{
    // The first '_' part is parsed as the date and the second part is trimmed as the time; only
    // the date decides the result, so an empty time still passes.
    datum = QDate::fromString(core::GibTeilString(text, QLatin1Char('_'), 1), QStringLiteral("dd.MM.yyyy"));
    zeit = core::GibTeilString(text, QLatin1Char('_'), 2).trimmed();
    return datum.isValid();
}

// The start of the current TSE period from the credentials record (V2STDAT, V2STZEIT).
void LiesTsePeriode(core::TdmKasse& dm, QDate& datum, QString& zeit)
{
    xb::Table& kv2 = dm.KVar2;
    // The table is opened only when it was closed and is closed again only then, so the caller's
    // open state is kept; a read error leaves datum and zeit unchanged.
    const bool warOffen = kv2.active();
    if (!warOffen && !core::OeffneTabellen({ &kv2 }, true))
        return;
    try {
        kv2.first();
        if (!kv2.isEmpty()) {
            datum = kv2.asDate(QStringLiteral("V2STDAT"));
            zeit = kv2.asString(QStringLiteral("V2STZEIT")).trimmed();
        }
    } catch (const xb::XBaseError&) {
    }
    if (!warOffen)
        core::OeffneTabellen({ &kv2 }, false);
}

// The clients that signed the day's finished transactions, where the service names another
// than the till's own (a central till's day holds the receipts of every till). A transaction
// the service does not list stays with the till's own client. False when the service could
// not be read to the end.
bool SignierendeClients(const AbschlussTag& tag, AbschlussDienst& d, QHash<QString, QString>& von)
{
    QList<SignierteTransaktion> tx;
    QSet<QString> gesehen;
    for (const TagProt& p : tag.prot) {
        // Only finished transactions with a TSE transaction id are asked for; ids are lowercased,
        // and a repeated id keeps its first transaction number.
        if (p.proctype != QLatin1String("FINISHED") || p.tsetrid.isEmpty())
            continue;
        const QString id = p.tsetrid.toLower();
        if (!gesehen.contains(id)) {
            gesehen.insert(id);
            tx.append({ id, p.txNummer });
        }
    }
    QHash<QString, QString> gelesen;
    if (!d.SignierendeClients(tx, gelesen))
        return false;
    const QString eigener = d.ClientId();
    for (auto it = gelesen.cbegin(); it != gelesen.cend(); ++it)
        if (!it.value().isEmpty() && it.value() != eigener)
            von.insert(it.key(), it.value());
    return true;
}

} // namespace

QString DsfFehlerLogText(const QString& cLastError)
{
    return fiscal::dsf::Eingerueckt(cLastError) + QStringLiteral("\r\n");
}

Kassenabschluss::Kassenabschluss(AbschlussDienst& dienst, const AbschlussUmfeld& u)
    : d_(dienst)
    , u_(u)
{
}

bool Kassenabschluss::KennwortPruefen()
{
    // Once lKennwortGeprueft is set, no prompt appears; this method never sets it itself. A
    // cancelled prompt gives false, and the input is lowercased before the comparison.
    if (lKennwortGeprueft)
        return true;
    QString eingabe;
    if (!fiscal::GetPassword(QStringLiteral("Vendaro"), QStringLiteral("Korrektur-Kennwort:"),
            QApplication::activeWindow(), eingabe))
        return false;
    return eingabe.toLower() == vdsys::activeConfig().text(vdsys::Setting::ClosingCorrectionPassword);
}

bool Kassenabschluss::ErstelleAbschluss(const QString& cKenn)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    // Reset before any early return, so a failed run never leaves the export id or state of an
    // earlier one.
    texte_ = {};
    exportId_.clear();
    zustand_.clear();
    if (!dm || !h)
        return false;

    // 1. The closings table.
    double nKorrNr = 0;
    // A correction needs tabAb already open and the record nKorrRec reachable; the record's own
    // closing number is reused.
    if (lKorr) {
        if (!KennwortPruefen())
            return false;
        if (!dm->tabAb.active() || !dm->tabAb.goTo(nKorrRec))
            return false;
        nKorrNr = dm->tabAb.asNumber(QStringLiteral("ABSCHLNR"));
    } else if (!AbOeffnen(*dm, *h)) {
        return false;
    }

    // 2. to 6. The texts of the day.
    d_.Anmelden(h->VAR_KEY, h->VAR_SECRET);
    // The TSE period start is read from KVar2 only when the caller has not set it.
    if (!dV2StDat.isValid())
        LiesTsePeriode(*dm, dV2StDat, cV2StZeit);
    try {
        const QString gschgru = dm->tabVardat.active() && !dm->tabVardat.isEmpty()
            ? core::Kvardat(dm->tabVardat).GSCHGRU().trimmed()
            : QString();
        till::Preisfindung preise(till::PreisTabellen::AusModul(*dm),
            till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, h), u_.Uhr());
        Fortschritt(PBar, 4, 1);
        const AbschlussTag tag = LiesAbschlussTag({ dm, &preise, gschgru });
        QHash<QString, QString> clientVon;
        // A central till's day must have its signing clients; if the service cannot name them,
        // nothing is sent and the failure text is placed before the service's error.
        if (h->VAR_KASSNR == QLatin1String("ZENTRAL") && !SignierendeClients(tag, d_, clientVon)) {
            // Without the signing clients the closing would name the wrong ones: nothing is sent.
            d_.SetzLetzterFehler(kClientsFehlen + d_.LetzterFehler());
            UploadFehler(kClientsFehlen
                + QStringLiteral("Wiederholen Sie den Abschluss, sobald der TSE-Dienst erreichbar ist!"));
            return false;
        }
        texte_ = BaueAbschlussTexte(tag, { d_.ClientId(), dV2StDat, cV2StZeit }, clientVon);
    } catch (const xb::XBaseError& f) {
        d_.SetzLetzterFehler(
            QStringLiteral("Der Tagesabschluss konnte nicht gelesen werden: ") + QString::fromUtf8(f.what()));
        UploadFehler();
        return false;
    }
    // Errors found while building are only reported; CPClosingOK alone decides whether sending
    // goes ahead.
    for (const QString& m : texte_.fehler)
        core::Meldung(QStringLiteral("FEHLER"), m);

    // 7. Checked, then sent.
    const double nAbschlNr = lKorr ? nKorrNr : [this] {
        till::KassBuchung b(nullptr, u_);
        return b.AbschlussNummer(false);
    }();
    d_.SetzLetzterFehler(QString());
    // The old closing is deleted only after the new texts pass the check, and only when a deletion
    // id is given.
    if (fiscal::CPClosingOK(texte_.cFirstTrans, texte_.cLastTrans, texte_.cBC, texte_.cPay, texte_.cTrans)) {
        if (lKorr && !cKorrLoeschId.isEmpty())
            d_.Loeschen(cKorrLoeschId);
        exportId_ = d_.Senden(texte_, QString::number(qint64(nAbschlNr)));
    } else if (d_.LetzterFehler().isEmpty()) {
        d_.SetzLetzterFehler(
            QStringLiteral("Der Kassenabschluss hat die Prüfung nicht bestanden (dsfParseError.log)."));
    }

    // 8. Its state.
    if (!exportId_.isEmpty()) {
        Fortschritt(PBar, 4, 3);
        // Up to three waits of 5000 ms each, stopping at the first non-empty state, so the wait is
        // at most 15 seconds.
        for (int i = 0; i < kStatusVersuche && zustand_.isEmpty(); ++i) {
            u_.Uhr().wait(kStatusWarteMs);
            zustand_ = d_.Status(exportId_);
        }
        // A state that is not accepted empties exportId_, and the service's content for that
        // export becomes the error text.
        if (!Angenommen(zustand_)) {
            d_.SetzLetzterFehler(d_.Inhalt(exportId_));
            exportId_.clear();
        }
    }
    if (exportId_.isEmpty()) {
        UploadFehler();
        return false;
    }

    // 9. Accepted.
    if (zustand_ != QLatin1String("COMPLETED"))
        d_.Vormerken(AbOrdner(*h), exportId_);
    double nNr = nAbschlNr;
    if (!lKorr) {
        // The number sent is used up once the service holds the closing.
        try {
            till::KassBuchung b(nullptr, u_);
            nNr = b.AbschlussNummer(true);
        } catch (const xb::XBaseError&) {
            // If the number cannot be used up, the number that was sent is recorded.
            nNr = nAbschlNr;
        }
        if (nachSchritt)
            nachSchritt(QStringLiteral("Nummer"));
    }
    // Erfassen's result is not used: once the service has accepted the closing, the method returns
    // true even when the record fails, and Erfassen shows its own box.
    Erfassen(cKenn, nNr);
    if (!lKorr && nachSchritt)
        nachSchritt(QStringLiteral("Erfasst"));
    Fortschritt(PBar, 4, 4);
    return true;
}

bool Kassenabschluss::Erfassen(const QString& cKenn, double nAbschlNr)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    QString start, ende;
    double von = 0, bis = 0;
    // Gives the day's start and end texts in the TagZeit form and the receipt range von..bis.
    core::GibTagStartEnde(u_.Dm(), start, ende, von, bis);
    QDate stDatum, endDatum;
    QString stZeit, endZeit;
    // Both texts must yield a date, else no record is written.
    if (!TagZeit(start, stDatum, stZeit) || !TagZeit(ende, endDatum, endZeit)) {
        core::Meldung(kKasse,
            kAchtung
                + QStringLiteral(
                    "Start- und Endezeiten konnten nicht ermittelt werden! Kontaktieren Sie Ihre Hotline!"));
        return false;
    }
    const QDateTime jetzt = u_.Uhr().now();
    xb::Table& ab = dm->tabAb;
    try {
        std::optional<xb::EditGuard> satz;
        // A correction edits the existing record and rewrites only the dates, times, receipt range
        // and DSFINID; the fields FILIALE to FNAME keep their stored values.
        if (lKorr) {
            if (!ab.goTo(nKorrRec))
                throw xb::XBaseError(xb::ErrorKind::NotFound, QStringLiteral("DSFV_AB"), QString());
            satz.emplace(ab, xb::EditGuard::Mode::Edit);
        } else {
            // A new closing reopens the table in the closings folder and appends a record.
            if (!AbOeffnen(*dm, *h))
                throw xb::XBaseError(xb::ErrorKind::Io, QStringLiteral("DSFV_AB"), QString());
            satz.emplace(ab, xb::EditGuard::Mode::Append);
            ab.setString(QStringLiteral("FILIALE"),
                dm->tabVardat.active() && !dm->tabVardat.isEmpty()
                    ? core::Kvardat(dm->tabVardat).FILIALE().trimmed()
                    : QString());
            ab.setString(QStringLiteral("KASSNR"), h->VAR_KASSNR);
            ab.setString(QStringLiteral("PERSNR"), h->VAR_BEDNUMMER);
            ab.setNumber(QStringLiteral("ABSCHLNR"), nAbschlNr);
            ab.setMemoText(QStringLiteral("FPFAD"),
                QDir::cleanPath(core::GibAblPfad(u_.Parameter(), *h) + h->VAR_ABLPFADZS));
            ab.setString(QStringLiteral("FNAME"), cKenn);
        }
        ab.setDate(QStringLiteral("DATUM"), jetzt.date());
        ab.setString(QStringLiteral("ZEIT"), jetzt.time().toString(QStringLiteral("hh:mm:ss")));
        ab.setDate(QStringLiteral("STDATUM"), stDatum);
        ab.setString(QStringLiteral("STZEIT"), stZeit);
        ab.setDate(QStringLiteral("ENDDATUM"), endDatum);
        ab.setString(QStringLiteral("ENDZEIT"), endZeit);
        ab.setNumber(QStringLiteral("BELVON"), von);
        ab.setNumber(QStringLiteral("BELBIS"), bis);
        ab.setString(QStringLiteral("DSFINID"), exportId_);
        satz->fertig();
        ab.commit(); // on the disk before the caller goes on: the record says the day was sent
        // After a new closing the table is closed again; after a correction it stays open on the
        // corrected record.
        if (!lKorr)
            core::OeffneTabellen({ &ab }, false);
    } catch (const xb::XBaseError&) {
        core::Meldung(kKasse,
            kAchtung
                + QStringLiteral(
                    "Die Kassenabschlußdaten konnte nicht in die Datenbank eingetragen werden. Kontaktieren "
                    "Sie Ihre Hotline!"));
        return false;
    }
    return true;
}

void Kassenabschluss::UploadFehler(const QString& grund)
{
    const QString ordner = fiscal::DsfLogOrdner();
    QString fehler;
    // The log is written only when a log folder is known and can be created; the box is shown in
    // every case.
    if (!ordner.isEmpty() && QDir().mkpath(ordner))
        fiscal::SchreibeDsfLog(QDir(ordner).filePath(QStringLiteral("dsfError.log")),
            DsfFehlerLogText(d_.LetzterFehler()), &fehler);
    core::Meldung(kKasse,
        kAchtung
            + (grund.isEmpty() ? QStringLiteral("Die Datenübermittlung schlug fehl (Status: ") + zustand_
                        + QStringLiteral(")! Kontaktieren Sie Ihre Hotline!")
                               : grund));
}

} // namespace closing
