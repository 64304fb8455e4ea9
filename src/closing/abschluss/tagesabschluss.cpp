/*
 * Runs the daily closing as a resumable sequence of phases, recorded in a JSON progress file in
 * the local folder. The phases are: booking the counted-cash difference, uploading the closing to
 * the fiscal service, the turnover and accounting postings, copying or moving the day's files, the
 * Loeschen step, and opening a new day. Each phase change is written to the file, so a run cut off
 * part-way is picked up by Fortsetzen, either from the closing dialog or around the till's opening
 * (VorDemOeffnen, NachDemOeffnen). A per-run service wrapper keeps an upload the service already
 * holds from being sent twice. LiesGezaehltenBestand validates the cashier's counted amount.
 */
#include "closing/abschluss/tagesabschluss.h"

#include "closing/abschluss/abschluss_dienst.h"
#include "closing/fibu/fibu_uebergabe.h"
#include "core/kb_dateien.h"
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_text.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "core/start_parameters.h"
#include "fiscal/dsf_pending.h"
#include "fiscal/tksv.h"
#include "system/clock.h"
#include "system/paths.h"
#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "till/ordavia/kas_ordavia.h"
#include "till/regeln/kas_bestand.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProgressBar>
#include <QUuid>

#include <cmath>
#include <exception>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Kassenabschluß");

void Meldung(const QString& text)
{
    core::Meldung(kTitel, core::Uebersetze(text));
}

QString FehlerText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// This gives the phase's name as stored in the progress file; PhaseAus maps the names back.
const char* PhaseName(AbschlussPhase p)
{
    switch (p) {
    case AbschlussPhase::Buchen:
        return "Buchen";
    case AbschlussPhase::Senden:
        return "Senden";
    case AbschlussPhase::Umsatz:
        return "Umsatz";
    case AbschlussPhase::Fibu:
        return "Fibu";
    case AbschlussPhase::Kopieren:
        return "Kopieren";
    case AbschlussPhase::Loeschen:
        return "Loeschen";
    case AbschlussPhase::NeuerTag:
        return "NeuerTag";
    }
    return "Buchen";
}

// An unknown or missing name falls back to Buchen, so an unreadable phase resumes from the
// difference booking.
AbschlussPhase PhaseAus(const QString& name)
{
    for (AbschlussPhase p :
        { AbschlussPhase::Buchen, AbschlussPhase::Senden, AbschlussPhase::Umsatz, AbschlussPhase::Fibu,
            AbschlussPhase::Kopieren, AbschlussPhase::Loeschen, AbschlussPhase::NeuerTag })
        if (name == QLatin1String(PhaseName(p)))
            return p;
    return AbschlussPhase::Buchen;
}

// Without a runtime state the path is empty. AbschlussLaufVorhanden treats an empty folder as
// having no progress file.
QString Lokal(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    return h ? h->VAR_LOKALPFAD : QString();
}

QString AbOrdner(const core::Installation& h)
{
    return core::MitBackslash(h.VAR_ABLPFAD) + QStringLiteral("DSFV_AB");
}

// The closing number of KVAR2 set to nr (an upload the till did not record may have advanced
// it). False with a box when it cannot be written.
bool AbschlussNummerSetzen(core::TdmKasse& modul, double nr)
{
    // KVAR2 is opened only if it was closed, and closed again afterwards. The number is written
    // only when the first record differs from nr, so an empty table returns true without writing.
    core::TdmKasse* dm = &modul;
    xb::Table& kv2 = dm->KVar2;
    const bool warOffen = kv2.active();
    if (!warOffen && !core::OeffneTabellen({ &kv2 }, true))
        return false;
    bool ok = true;
    try {
        kv2.first();
        if (!kv2.isEmpty() && kv2.asNumber(QStringLiteral("ABSCHLNR")) != nr) {
            xb::EditGuard nummer(kv2, xb::EditGuard::Mode::Edit);
            kv2.setNumber(QStringLiteral("ABSCHLNR"), nr);
            nummer.fertig();
            kv2.commit();
        }
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Die Abschlussnummer konnte nicht geschrieben werden: ") + FehlerText(e));
        ok = false;
    }
    if (!warOffen)
        core::OeffneTabellen({ &kv2 }, false);
    return ok;
}

// The service as one run of the closing sees it: an upload the service already holds (after
// an interruption) is not sent again; the upload goes out under the export id the progress
// record names; a closing already in the pending closings is not entered twice.
class LaufDienst : public AbschlussDienst {
public:
    // exportId is the id recorded in the progress file. bekannt is true when Nachfragen found the
    // upload already at the service.
    LaufDienst(const AbschlussUmfeld& u, QString exportId, bool bekannt)
        : u_(u)
        , d_(u.Tagesdienst())
        , id_(std::move(exportId))
        , bekannt_(bekannt)
    {
    }
    bool Anmelden(const QString& k, const QString& s) override { return d_.Anmelden(k, s); }
    QString Senden(const AbschlussTexte& t, const QString& nr) override
    {
        // The service already holds this upload, so the recorded id is returned without sending,
        // and ErstelleAbschluss continues with it.
        if (bekannt_)
            return id_;
        // The service is told to use the recorded id. If the upload arrives but the till stops,
        // the next run can then ask for it by that id.
        d_.SetzExportId(id_);
        const QString id = d_.Senden(t, nr);
        // The progress point is only emitted for an upload that returned an id.
        if (!id.isEmpty())
            u_.Punkt(QStringLiteral("gesendet"));
        return id;
    }
    QString Status(const QString& id) override
    {
        const QString z = d_.Status(id);
        u_.Punkt(QStringLiteral("Status"));
        return z;
    }
    QString Inhalt(const QString& id) override { return d_.Inhalt(id); }
    void Loeschen(const QString& id) override { d_.Loeschen(id); }
    void Vormerken(const QString& ordner, const QString& id) override
    {
        // An id already in the pending list of the folder is not entered a second time when a
        // resumed run registers it again.
        if (fiscal::PendingIds(ordner).contains(id))
            return;
        d_.Vormerken(ordner, id);
        u_.Punkt(QStringLiteral("vorgemerkt"));
    }
    QString LetzterFehler() const override { return d_.LetzterFehler(); }
    void SetzLetzterFehler(const QString& t) override { d_.SetzLetzterFehler(t); }
    QString ClientId() const override { return d_.ClientId(); }
    bool SignierendeClients(const QList<SignierteTransaktion>& tx, QHash<QString, QString>& von) override
    {
        return d_.SignierendeClients(tx, von);
    }

private:
    const AbschlussUmfeld& u_;
    TagesDienst& d_;
    QString id_;
    bool bekannt_;
};

// The diagnostic lines of a failed turnover posting, appended to BuchUmsatz.log.
void UmsatzLog(const AbschlussUmfeld& welt)
{
    core::Laufzeitzustand* h = welt.Zustand();
    core::TdmKasse* dm = welt.Dm();
    if (!h || !dm)
        return;
    const QString crlf = QStringLiteral("\r\n");
    const xb::Table& t = dm->tabTag;
    const xb::Table& u = dm->UmsTable;
    const QDate heute = welt.Uhr().now().date();
    QString text = crlf + crlf;
    const auto zeile = [&](const QString& s) { text += s + crlf; };
    zeile(QStringLiteral("Fehler beim Umsatz buchen am: ") + heute.toString(QStringLiteral("dd.MM.yyyy")));
    zeile(QStringLiteral("--> tabtag.DataBaseName: ") + t.databaseName());
    zeile(QStringLiteral("--> tabtag.Filter: ") + t.filter());
    zeile(QStringLiteral("--> tabtag.ScopeBegin: ") + t.scopeBegin());
    zeile(QStringLiteral("--> tabtag.ScopeEnde: ") + t.scopeEnd());
    zeile(QStringLiteral("--> tabtag.Masterfields: ") + t.masterFields());
    zeile(QStringLiteral("--> tabtag.IndexName: ") + t.tag());
    zeile(QStringLiteral("--> UmsTable.DataBaseName: ") + u.databaseName());
    zeile(QStringLiteral("--> UmsTable.Filter: ") + u.filter());
    zeile(QStringLiteral("--> UmsTable.ScopeBegin: ") + u.scopeBegin());
    zeile(QStringLiteral("--> UmsTable.ScopeEnde: ") + u.scopeEnd());
    zeile(QStringLiteral("--> UmsTable.Masterfields: ") + u.masterFields());
    zeile(QStringLiteral("--> UmsTable.IndexName: ") + u.tag());
    try {
        core::TextAnhaengen(core::MitBackslash(h->VAR_LOKALPFAD) + QStringLiteral("BuchUmsatz.log"), text);
    } catch (const std::exception& e) {
        core::Meldung(QStringLiteral("Vendaro"),
            core::Uebersetze(QStringLiteral("BuchUmsatz.log konnte nicht geschrieben werden: "))
                + FehlerText(e));
    }
}

} // namespace

// ---------------------------------------------------------------- counted cash

std::optional<double> LiesGezaehltenBestand(const QString& text)
{
    // Dots are treated as decimal commas. For example, " 12.5 " becomes "12,5" and yields 12.5,
    // while "1.234,56" becomes "1,234,56" with two commas and is rejected, so thousands separators
    // are refused.
    QString t = text.trimmed();
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    if (t.isEmpty() || t == QLatin1String(","))
        return std::nullopt;
    int komma = 0;
    for (const QChar c : t) {
        if (c == QLatin1Char(','))
            ++komma;
        else if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    if (komma > 1)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale(QLocale::German).toDouble(t, &ok);
    // Accepted values lie in 0 up to but not including 1e9 and are rounded to an amount. Anything
    // else, including a locale parse failure, returns nullopt.
    if (!ok || !std::isfinite(v) || v < 0 || v >= 1e9)
        return std::nullopt;
    return core::RundeBetrag(v);
}

// ---------------------------------------------------------------- the service

TksvTagesDienst::TksvTagesDienst(fiscal::Tksv& k)
    : k_(k)
    , d_(std::make_unique<TksvAbschlussDienst>(k))
{
}

TksvTagesDienst::~TksvTagesDienst() = default;

bool TksvTagesDienst::Anmelden(const QString& k, const QString& s)
{
    return d_->Anmelden(k, s);
}
QString TksvTagesDienst::Senden(const AbschlussTexte& t, const QString& nr)
{
    return d_->Senden(t, nr);
}
QString TksvTagesDienst::Status(const QString& id)
{
    return d_->Status(id);
}
QString TksvTagesDienst::Inhalt(const QString& id)
{
    return d_->Inhalt(id);
}
void TksvTagesDienst::Loeschen(const QString& id)
{
    d_->Loeschen(id);
}
void TksvTagesDienst::Vormerken(const QString& o, const QString& id)
{
    d_->Vormerken(o, id);
}
QString TksvTagesDienst::LetzterFehler() const
{
    return d_->LetzterFehler();
}
void TksvTagesDienst::SetzLetzterFehler(const QString& t)
{
    d_->SetzLetzterFehler(t);
}
QString TksvTagesDienst::ClientId() const
{
    return d_->ClientId();
}
bool TksvTagesDienst::SignierendeClients(const QList<SignierteTransaktion>& tx, QHash<QString, QString>& von)
{
    return d_->SignierendeClients(tx, von);
}
void TksvTagesDienst::SetzExportId(const QString& id)
{
    // The id is stored on the shared Tksv object, so the next upload of the closing goes out under
    // it.
    k_.cVorgabeClosingExportID = id;
}

TagesDienst::Bekannt TksvTagesDienst::Nachfragen(
    const QString& cKey, const QString& cSecret, const QString& id, QString& zustand)
{
    // zustand is cleared first, so it stays empty unless the service answered.
    zustand.clear();
    if (!k_.dsfSendAuth(cKey, cSecret))
        return Bekannt::KeineAntwort;
    const QString antwort = k_.RetrieveCashPointClosing(id, QString());
    // An empty answer means "not known" only when the last HTTP status was 404. Any other empty
    // answer counts as no answer, so the caller does not resend on a network fault.
    if (antwort.isEmpty())
        return k_.nLastStatus == 404 ? Bekannt::Nein : Bekannt::KeineAntwort;
    const QJsonObject o = QJsonDocument::fromJson(antwort.toUtf8()).object();
    // A reply that is not a JSON object, or one without "state", still counts as known, with an
    // empty state.
    zustand = o.value(QStringLiteral("state")).toString();
    return Bekannt::Ja;
}

// ---------------------------------------------------------------- postings after the closing

bool AbschlussBuchungen::TagesUmsatz(const AbschlussUmfeld& u, bool wiederholung)
{
    (void)wiederholung; // the posting finds what it wrote itself
    core::TdmKasse* dm = u.Dm();
    core::Laufzeitzustand* h = u.Zustand();
    // Returns false when the data module or runtime state is missing, without attempting the
    // posting.
    return dm && h && till::BuchUmsatzTag(*dm, *h);
}

void AbschlussBuchungen::Buchhaltung(const AbschlussUmfeld& u, bool wiederholung)
{
    (void)wiederholung; // the transfer finishes an interrupted one and never books a record twice
    UebergabeFibudatei(FibuUmfeld { u, {}, {}, {} });
}

// ---------------------------------------------------------------- the progress record

QJsonObject AbschlussLauf::Json() const
{
    QJsonObject o;
    // Only version 1 is accepted by LiesAbschlussLauf. A change to these keys needs a new version
    // number, or older files will be read wrongly.
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("phase"), QLatin1String(PhaseName(phase)));
    o.insert(QStringLiteral("kenn"), kenn);
    o.insert(QStringLiteral("kassnr"), kassnr);
    o.insert(QStringLiteral("kopieModus"), kopieModus);
    o.insert(QStringLiteral("bar"), bar);
    o.insert(QStringLiteral("scheck"), scheck);
    o.insert(QStringLiteral("kredit"), kredit);
    o.insert(QStringLiteral("gebucht"), gebucht);
    o.insert(QStringLiteral("exportId"), exportId);
    o.insert(QStringLiteral("nummer"), nummer);
    o.insert(QStringLiteral("gesendet"), gesendet);
    o.insert(QStringLiteral("umsatzBegonnen"), umsatzBegonnen);
    o.insert(QStringLiteral("fibuBegonnen"), fibuBegonnen);
    o.insert(QStringLiteral("jahr"), jahr);
    o.insert(QStringLiteral("dateien"), QJsonArray::fromStringList(dateien));
    o.insert(QStringLiteral("geschrieben"), QJsonArray::fromStringList(geschrieben));
    return o;
}

AbschlussLauf AbschlussLauf::AusJson(const QJsonObject& o)
{
    // Missing keys give empty strings, 0 or false, so an older file without "fibuBegonnen" reads
    // as not begun.
    AbschlussLauf l;
    l.phase = PhaseAus(o.value(QStringLiteral("phase")).toString());
    l.kenn = o.value(QStringLiteral("kenn")).toString();
    l.kassnr = o.value(QStringLiteral("kassnr")).toString();
    l.kopieModus = o.value(QStringLiteral("kopieModus")).toBool();
    l.bar = o.value(QStringLiteral("bar")).toDouble();
    l.scheck = o.value(QStringLiteral("scheck")).toDouble();
    l.kredit = o.value(QStringLiteral("kredit")).toDouble();
    l.gebucht = o.value(QStringLiteral("gebucht")).toBool();
    l.exportId = o.value(QStringLiteral("exportId")).toString();
    l.nummer = o.value(QStringLiteral("nummer")).toDouble();
    l.gesendet = o.value(QStringLiteral("gesendet")).toBool();
    l.umsatzBegonnen = o.value(QStringLiteral("umsatzBegonnen")).toBool();
    l.fibuBegonnen = o.value(QStringLiteral("fibuBegonnen")).toBool();
    l.jahr = o.value(QStringLiteral("jahr")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("dateien")).toArray())
        l.dateien << v.toString();
    for (const QJsonValue& v : o.value(QStringLiteral("geschrieben")).toArray())
        l.geschrieben << v.toString();
    return l;
}

QString AbschlussLaufPfad(const QString& lokalPfad)
{
    return vdsys::joinPath(lokalPfad, QString::fromLatin1(kAbschlussLaufDatei));
}

bool AbschlussLaufVorhanden(const QString& lokalPfad)
{
    return !lokalPfad.isEmpty() && QFile::exists(AbschlussLaufPfad(lokalPfad));
}

bool LiesAbschlussLauf(const QString& lokalPfad, AbschlussLauf& lauf, QString* fehler)
{
    // On any failure lauf is left unchanged, and the reason goes to fehler only when a pointer was
    // given.
    QFile f(AbschlussLaufPfad(lokalPfad));
    if (!f.open(QIODevice::ReadOnly)) {
        if (fehler)
            *fehler = f.errorString();
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // Invalid JSON, a non-object document and a version other than 1 all give the same message.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()
        || doc.object().value(QStringLiteral("version")).toInt() != 1) {
        if (fehler)
            *fehler = QStringLiteral("kein Fortschrittssatz dieser Version");
        return false;
    }
    lauf = AbschlussLauf::AusJson(doc.object());
    return true;
}

// ---------------------------------------------------------------- the closing

Tagesabschluss::Tagesabschluss(const AbschlussUmfeld& u)
    : u_(u)
    , d_(u.Tagesdienst())
{
}

// This writes the whole record through till::LaufSchreiben. A failure is shown in a box and
// returns false. The progress point is reported only after the file was written.
bool Tagesabschluss::Schreiben(const AbschlussLauf& l, const QString& punkt) const
{
    try {
        till::LaufSchreiben(
            AbschlussLaufPfad(Lokal(u_)), QJsonDocument(l.Json()).toJson(QJsonDocument::Compact));
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Der Fortschritt des Kassenabschlusses konnte nicht gespeichert werden: ")
            + FehlerText(e));
        return false;
    }
    u_.Punkt(punkt);
    return true;
}

void Tagesabschluss::Entfernen() const
{
    try {
        till::LaufEntfernen(AbschlussLaufPfad(Lokal(u_)));
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Der Fortschritt des Kassenabschlusses konnte nicht entfernt werden: ")
            + FehlerText(e));
    }
}

void Tagesabschluss::Weiter(int n)
{
    // The bar is clamped to its maximum. With the range 0..8 set by Durchfuehren or Fortsetzen,
    // the steps after that never push it past 8.
    if (GPBar)
        GPBar->setValue(std::min(GPBar->maximum(), GPBar->value() + n));
    if (schritt)
        schritt();
}

namespace {
// The closing's identifier of a POS_ table name: its date and time pieces.
QString KennAus(const QString& name)
{
    // An unparsable name gives an empty identifier, which Durchfuehren rejects as no open day.
    const std::optional<till::JournalName> n = till::JournalNameLesen(name);
    if (!n)
        return QString();
    // A day without a time stamp (the offline day ..._LOKAL) is known as "LOKAL_", as closings
    // recorded before have it.
    return n->zeitstempel ? n->stempel : n->stempel + QLatin1Char('_');
}
} // namespace

QString Tagesabschluss::GibKenn(const AbschlussUmfeld& u)
{
    core::TdmKasse* dm = u.Dm();
    // This is empty when there is no data module or the day table is closed. Fortsetzen relies on
    // that to tell that no day is open.
    if (!dm || !dm->tabTag.active())
        return QString();
    return KennAus(dm->tabTag.tableName());
}

QString Tagesabschluss::KennImOrdner(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    if (!h)
        return QString();
    const QString aktuell = till::GibJournalOrdner(*h, h->VAR_KASSNR, false, QString(), false).pfad;
    const QStringList pos = xb::listFilesNoCase(aktuell, QStringLiteral("POS_*.dbf"));
    // An identifier is given only when exactly one POS_*.dbf lies in the current-day folder; none
    // or several give an empty string.
    return pos.size() == 1 ? KennAus(pos.first()) : QString();
}

bool Tagesabschluss::KopieModus(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    if (!h)
        return false;
    // For example, "N" or "kopie" give false, while a value holding a path separator, such as
    // "D:\kopie", gives true.
    const QString p = u.Parameter().at(8).trimmed();
    // A folder of this system is written with '/'; a Windows one with '\'.
    return !p.isEmpty() && p != QLatin1String("N")
        && (p.contains(QLatin1Char('/')) || p.contains(QLatin1Char('\\')));
}

QString Tagesabschluss::KopieOrdner(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    // The runtime state is checked only for being present; the folder comes from parameter 8 with
    // a trailing backslash.
    return h ? core::MitBackslash(u.Parameter().at(8).trimmed()) : QString();
}

void Tagesabschluss::TagSchliessen() const
{
    core::TdmKasse* dm = u_.Dm();
    if (!dm)
        return;
    // What the tables hold goes to the disk before their files are copied.
    for (xb::Table* t : { &dm->tabTag, &dm->tabGeld, &dm->tabBestand, &dm->tabProt })
        if (t->active()) {
            try {
                t->commit();
            } catch (const std::exception&) {
                // The copy reads what the file holds; a failure shows there.
            }
        }
    core::OeffneTabellen({ &dm->tabTag, &dm->tabGeld, &dm->tabBestand, &dm->tabProt }, false);
}

void Tagesabschluss::SperreSetzen() const
{
    if (core::Laufzeitzustand* h = u_.Zustand())
        h->lTagGesendet = true;
}

void Tagesabschluss::TagOeffnen() const
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (dm && h)
        till::KasRegErzeugen(*dm, *h, false, QString());
}

bool Tagesabschluss::Differenz(AbschlussLauf& l)
{
    // dm is not checked here; Durchfuehren and Fortsetzen return before Lauf when it is missing.
    core::TdmKasse* dm = u_.Dm();
    try {
        till::KassenBestand b = till::KassenbestandErmittlung(*dm);
        // The counted amount is compared with the system's cash balance after rounding. For
        // example, counted 100.00 against a system 98.50 leaves 1.50, so an ABSCHLUSS booking is
        // made with the counted amount.
        if (core::RundeBetrag(l.bar - till::AusCent(b.sbBar)) != 0) {
            till::BuchungsEingaben e;
            e.barDm = l.bar;
            if (u_.Dienste().buchung->KassBuchen(QStringLiteral("ABSCHLUSS"), QString(), e) <= 0)
                return false; // the engine said why
            b = till::KassenbestandErmittlung(*dm);
            // The balance is computed again after booking. A remaining difference stops the
            // closing rather than archiving a day whose cash does not match the count.
            if (core::RundeBetrag(l.bar - till::AusCent(b.sbBar)) != 0) {
                Meldung(QStringLiteral("Die Differenz zum gezählten Bestand wurde nicht gebucht. Der "
                                       "Kassenabschluss wird nicht durchgeführt."));
                return false;
            }
        }
        // Cheque and card totals are taken from the system as they stand; only cash is compared
        // with a count.
        l.scheck = till::AusCent(b.sbScheck);
        l.kredit = till::AusCent(b.sbKredit);
        // The balances record goes into the archive as it stands now: on the disk before the
        // progress record counts the booking as done.
        dm->tabBestand.commit();
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Die Differenzbuchung ist fehlgeschlagen: ") + FehlerText(e));
        return false;
    }
    l.gebucht = true;
    return true;
}

// This recognises a closing already archived, for example by an upload the till did not record. It
// matches a DSFV_AB row by till number, identifier, a non-empty DSFINID, the start date and time,
// and the first receipt number.
bool Tagesabschluss::SchonGesendet(const QString& kenn) const
{
    core::Laufzeitzustand* h = u_.Zustand();
    const QString ordner = AbOrdner(*h);
    QString datei = xb::findFileNoCase(ordner, QStringLiteral("DSFV_AB.DBF"));
    if (datei.isEmpty())
        return false;
    QString start, ende;
    double von = 0, bis = 0;
    core::GibTagStartEnde(u_.Dm(), start, ende, von, bis);
    // The start string is split at '_': the first piece is parsed as dd.MM.yyyy and the second,
    // trimmed, is compared with STZEIT.
    const QDate stDatum
        = QDate::fromString(core::GibTeilString(start, QLatin1Char('_'), 1), QStringLiteral("dd.MM.yyyy"));
    const QString stZeit = core::GibTeilString(start, QLatin1Char('_'), 2).trimmed();
    xb::Table t(QStringLiteral("DsfvAbPruefung"));
    t.setDatabaseName(core::MitBackslash(ordner));
    t.setTableName(datei);
    try {
        t.open();
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            if (t.asString(QStringLiteral("KASSNR")).trimmed() == h->VAR_KASSNR
                && t.asString(QStringLiteral("FNAME")).trimmed() == kenn
                && !t.asString(QStringLiteral("DSFINID")).trimmed().isEmpty()
                && t.asDate(QStringLiteral("STDATUM")) == stDatum
                && t.asString(QStringLiteral("STZEIT")).trimmed() == stZeit
                && t.asNumber(QStringLiteral("BELVON")) == von) {
                t.close();
                return true;
            }
        t.close();
    } catch (const std::exception&) {
        // Not readable: the closing is sent (a wrong "sent" would lose the day's closing).
    }
    return false;
}

Tagesabschluss::Ergebnis Tagesabschluss::Senden(AbschlussLauf& l)
{
    core::Laufzeitzustand* h = u_.Zustand();
    // The FILAB till number sends nothing, and a record already marked sent is not sent again;
    // both count as finished.
    if (h->VAR_KASSNR == QLatin1String("FILAB") || l.gesendet) {
        l.gesendet = true;
        return Ergebnis::Fertig;
    }
    if (SchonGesendet(l.kenn)) {
        l.gesendet = true;
        return Ergebnis::Fertig;
    }
    bool bekannt = false;
    // On the first attempt a lowercase UUID without braces becomes the export id and the closing
    // number is reserved. Both are written to the progress file before any upload, so a cut-off
    // upload can later be asked for by that id.
    if (l.exportId.isEmpty()) {
        l.exportId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        till::KassBuchung b(nullptr, u_);
        l.nummer = b.AbschlussNummer(false);
        l.phase = AbschlussPhase::Senden;
        if (!Schreiben(l, QStringLiteral("Senden")))
            return Ergebnis::Abgebrochen;
    } else {
        // The upload may have reached the service before the till ended.
        QString zustand;
        // Known means the upload arrived and is not repeated. Not known means it is sent again
        // with the same id. No answer keeps the progress file and returns Offen, so nothing is
        // sent twice.
        switch (d_.Nachfragen(h->VAR_KEY, h->VAR_SECRET, l.exportId, zustand)) {
        case TagesDienst::Bekannt::Ja:
            bekannt = true;
            break;
        case TagesDienst::Bekannt::Nein:
            break;
        case TagesDienst::Bekannt::KeineAntwort:
            Meldung(QStringLiteral("Der unterbrochene Kassenabschluss kann erst beendet werden, wenn der "
                                   "DSFinV-K-Dienst antwortet. Führen Sie den Kassenabschluss später erneut "
                                   "durch; er wird dann nicht ein zweites Mal gesendet."));
            return Ergebnis::Offen;
        }
        // KVAR2's closing number is put back to the reserved one, so a repeated upload carries the
        // same number as the first attempt.
        if (!AbschlussNummerSetzen(*u_.Dm(), l.nummer))
            return Ergebnis::Offen;
    }
    LaufDienst dienst(u_, l.exportId, bekannt);
    Kassenabschluss a(dienst, u_);
    a.lKorr = false;
    a.PBar = PBar;
    a.nachSchritt = [this](const QString& s) { u_.Punkt(s); };
    if (!a.ErstelleAbschluss(l.kenn)) {
        // Nothing is held by the service: the next closing sends anew.
        l.exportId.clear();
        return Ergebnis::Abgebrochen;
    }
    l.gesendet = true;
    return Ergebnis::Fertig;
}

void Tagesabschluss::Buchungen(AbschlussLauf& l)
{
    if (l.phase == AbschlussPhase::Umsatz) {
        // The turnover posting runs only under these parameter and installation-variant
        // conditions; otherwise the phase just moves on to Fibu.
        if (u_.Parameter().at(6) == QLatin1String("UMSAB") || core::IstVersion(56) || core::IstVersion(73)) {
            const bool wiederholung = l.umsatzBegonnen;
            // umsatzBegonnen is written before the posting, so a run resumed after a crash passes
            // wiederholung as true.
            l.umsatzBegonnen = true;
            Schreiben(l, QStringLiteral("Umsatz"));
            bool ok = false;
            QString fehler;
            try {
                ok = u_.Buchungen().TagesUmsatz(u_, wiederholung);
            } catch (const std::exception& e) {
                fehler = FehlerText(e);
            }
            // A failed posting is reported in a box unless variant 64 is installed, and the table
            // state is logged. The closing continues either way.
            if (!ok && !core::IstVersion(64)) {
                core::Meldung(QStringLiteral("Vendaro"),
                    core::Uebersetze(
                        QStringLiteral("ACHTUNG! Es wurden keine Umsätze an Ordavia übergeben, falls "
                                       "dies kein Leerabschluss war, kontaktieren Sie bitte Ihre "
                                       "Hotline!"))
                        + (fehler.isEmpty() ? QString() : QStringLiteral("\r\n") + fehler));
                UmsatzLog(u_);
            }
        }
        l.phase = AbschlussPhase::Fibu;
        Schreiben(l, QStringLiteral("Fibu"));
    }
    if (l.phase == AbschlussPhase::Fibu) {
        // The begun flag is written first, as for the turnover. A failure of the accounting write
        // is only reported, and the phase still moves to Kopieren.
        const bool wiederholung = l.fibuBegonnen;
        l.fibuBegonnen = true;
        Schreiben(l, QStringLiteral("Fibu begonnen"));
        try {
            u_.Buchungen().Buchhaltung(u_, wiederholung);
        } catch (const std::exception& e) {
            Meldung(QStringLiteral("Die Buchhaltungsdaten des Tages konnten nicht geschrieben werden: ")
                + FehlerText(e));
        }
        l.phase = AbschlussPhase::Kopieren;
        Schreiben(l, QStringLiteral("Kopieren"));
    }
}

Tagesabschluss::Ergebnis Tagesabschluss::Durchfuehren(double bar)
{
    core::Laufzeitzustand* h = u_.Zustand();
    core::TdmKasse* dm = u_.Dm();
    if (!h || !dm)
        return Ergebnis::Abgebrochen;
    // An existing progress file is resumed instead of starting a new closing. The counted amount
    // passed in is then not used.
    if (AbschlussLaufVorhanden(h->VAR_LOKALPFAD))
        return Fortsetzen();
    // Sign-in is checked before anything is written, so a failed sign-in leaves no progress file
    // and the day stays open.
    if (!d_.Anmelden(h->VAR_KEY, h->VAR_SECRET)) {
        Meldung(QStringLiteral("Keine Verbindung zur TSE. Kassenabschluß nicht möglich!"));
        return Ergebnis::Abgebrochen;
    }
    if (GPBar) {
        GPBar->setRange(0, 8);
        GPBar->setValue(0);
    }
    Weiter();
    AbschlussLauf l;
    l.kenn = GibKenn(u_);
    l.kassnr = h->VAR_KASSNR;
    l.kopieModus = KopieModus(u_);
    l.bar = core::RundeBetrag(bar);
    // The identifier is checked before the first write, so a closed day table leaves no progress
    // file.
    if (l.kenn.isEmpty()) {
        Meldung(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet."));
        return Ergebnis::Abgebrochen;
    }
    if (!Schreiben(l, QStringLiteral("Buchen")))
        return Ergebnis::Abgebrochen;
    return Lauf(l);
}

Tagesabschluss::Ergebnis Tagesabschluss::Fortsetzen()
{
    core::Laufzeitzustand* h = u_.Zustand();
    core::TdmKasse* dm = u_.Dm();
    // Offen keeps the progress file for a later attempt, while Abgebrochen from here means there
    // was nothing to resume.
    if (!h || !dm || !AbschlussLaufVorhanden(h->VAR_LOKALPFAD))
        return Ergebnis::Abgebrochen;
    AbschlussLauf l;
    QString fehler;
    if (!LiesAbschlussLauf(h->VAR_LOKALPFAD, l, &fehler)) {
        Meldung(
            QStringLiteral("Der Fortschritt eines unterbrochenen Kassenabschlusses (%1) ist nicht lesbar: %2")
                .arg(AbschlussLaufPfad(h->VAR_LOKALPFAD), fehler));
        return Ergebnis::Offen;
    }
    // A record belonging to another till is left untouched and reported, so one till never
    // finishes another's closing.
    if (l.kassnr != h->VAR_KASSNR) {
        Meldung(
            QStringLiteral("Der unterbrochene Kassenabschluss gehört zur Kasse %1, nicht zu dieser Kasse.")
                .arg(l.kassnr));
        return Ergebnis::Offen;
    }
    if (GPBar) {
        GPBar->setRange(0, 8);
        GPBar->setValue(0);
    }
    Weiter();
    // From Loeschen onward the day is already archived. The open-day check is skipped, and only
    // the remaining steps, the new day and Beenden run.
    if (l.phase >= AbschlussPhase::Loeschen) {
        bool weiter = true;
        if (l.phase == AbschlussPhase::Loeschen && !Loeschen(l, weiter))
            return Ergebnis::Offen;
        if (!NeuerTag(l))
            return Ergebnis::Offen;
        Beenden(l);
        return Ergebnis::Fertig;
    }
    // A sent day left closed (its move failed) is known by its files in the current-day folder.
    const QString offen = !GibKenn(u_).isEmpty() || !l.gesendet ? GibKenn(u_) : KennImOrdner(u_);
    if (offen != l.kenn) {
        Meldung(
            QStringLiteral("Der unterbrochene Kassenabschluss gehört zum Tag %1; geöffnet ist der Tag %2.")
                .arg(l.kenn, offen));
        return Ergebnis::Offen;
    }
    // The record is dropped only when nothing was sent and no export id was reserved. With an id,
    // Senden asks the service instead.
    if (!l.gesendet && l.exportId.isEmpty() && !d_.Anmelden(h->VAR_KEY, h->VAR_SECRET)) {
        // Nothing was sent: the closing is given up, the day stays open.
        Entfernen();
        Meldung(QStringLiteral("Keine Verbindung zur TSE. Kassenabschluß nicht möglich!"));
        return Ergebnis::Offen;
    }
    return Lauf(l);
}

Tagesabschluss::Ergebnis Tagesabschluss::Lauf(AbschlussLauf& l)
{
    // A failed difference booking removes the progress file, so the day stays open and a new
    // closing starts over.
    if (l.phase == AbschlussPhase::Buchen) {
        if (!Differenz(l)) {
            Entfernen();
            return Ergebnis::Offen;
        }
        // In copy-folder mode the files are copied before the upload; otherwise the upload comes
        // first.
        l.phase = l.kopieModus ? AbschlussPhase::Kopieren : AbschlussPhase::Senden;
        if (!Schreiben(l, QStringLiteral("Gebucht")))
            return Ergebnis::Offen;
    }
    Weiter(3);

    if (!l.kopieModus) {
        if (l.phase == AbschlussPhase::Senden) {
            const Ergebnis r = Senden(l);
            // Abgebrochen means the service holds nothing, so the progress file is removed. Offen
            // keeps it, so the next attempt asks the service about the recorded id.
            if (r == Ergebnis::Abgebrochen) {
                // The day stays open; Kassenabschluss told why.
                Entfernen();
                return Ergebnis::Offen;
            }
            if (r != Ergebnis::Fertig)
                return r;
            l.phase = AbschlussPhase::Umsatz;
            if (!Schreiben(l, QStringLiteral("Gesendet")))
                return Ergebnis::Offen;
        }
        Buchungen(l);
        if (l.phase == AbschlussPhase::Kopieren && !Verschieben(l))
            return Ergebnis::Offen;
    } else {
        // In copy-folder mode a failed copy removes the partial copies and the progress file,
        // leaving the day open as before.
        if (l.phase == AbschlussPhase::Kopieren && !l.gesendet) {
            if (!Verschieben(l)) {
                KopienEntfernen(l);
                Entfernen();
                return Ergebnis::Offen;
            }
            l.phase = AbschlussPhase::Senden;
            if (!Schreiben(l, QStringLiteral("Kopiert vor dem Senden")))
                return Ergebnis::Offen;
        }
        if (l.phase == AbschlussPhase::Senden) {
            const Ergebnis r = Senden(l);
            if (r != Ergebnis::Fertig) {
                if (r == Ergebnis::Abgebrochen) {
                    KopienEntfernen(l);
                    Entfernen();
                }
                return Ergebnis::Offen;
            }
            l.phase = AbschlussPhase::Kopieren;
            if (!Schreiben(l, QStringLiteral("Gesendet")))
                return Ergebnis::Offen;
        }
        // The copies again, now with PROT_ as it was sent.
        if (l.phase == AbschlussPhase::Kopieren && !Verschieben(l))
            return Ergebnis::Offen;
    }
    bool weiter = true;
    // After a failure the record stays, so a later Fortsetzen repeats only this step onward.
    if (l.phase == AbschlussPhase::Loeschen && !Loeschen(l, weiter))
        return Ergebnis::Offen;
    Weiter();
    if (!NeuerTag(l))
        return Ergebnis::Offen;
    Beenden(l);
    Weiter();
    return Ergebnis::Fertig;
}

void Tagesabschluss::Beenden(const AbschlussLauf& l) const
{
    core::Laufzeitzustand* h = u_.Zustand();
    // The sent lock is cleared for every mode. Outside copy mode the temp table is closed, and
    // with parameter 4 "ZENTRAL" the shared offen.txt is removed; a removal failure is only
    // reported.
    h->lTagGesendet = false;
    if (!l.kopieModus) {
        if (core::TdmKasse* dm = u_.Dm())
            dm->TempTable.close();
        if (u_.Parameter().at(4) == QLatin1String("ZENTRAL")) {
            const QString offen
                = core::MitBackslash(h->VAR_NETZPFAD) + QStringLiteral("ZENTRAL/aktuell/offen.txt");
            xb::io::FileSystem& fs = xb::io::fileSystem();
            try {
                if (fs.exists(offen))
                    fs.remove(offen, QStringLiteral("offen.txt"));
            } catch (const std::exception&) {
                Meldung(QStringLiteral("Die Datei %1 konnte nicht gelöscht werden!").arg(offen));
            }
        }
    }
    // The progress file is removed last, after everything else in the closing.
    Entfernen();
}

bool Tagesabschluss::VorDemOeffnen(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    if (!h || !u.Dm() || !AbschlussLaufVorhanden(h->VAR_LOKALPFAD))
        return true;
    AbschlussLauf l;
    // Only a run of this till that already reached Loeschen is finished before the opening.
    // Unreadable records and earlier phases return true and are handled by NachDemOeffnen once the
    // day tables are open.
    if (!LiesAbschlussLauf(h->VAR_LOKALPFAD, l) || l.phase < AbschlussPhase::Loeschen
        || l.kassnr != h->VAR_KASSNR)
        return true; // after the opening, or reported there
    Tagesabschluss t(u);
    // A failure returns false, so the caller skips the till's opening.
    if (t.Fortsetzen() != Ergebnis::Fertig)
        return false;
    Meldung(QStringLiteral(
        "Der unterbrochene Kassenabschluss ist beendet: der Tag %1 ist im Archiv, ein neuer Tag "
        "ist eröffnet.")
                .arg(l.kenn));
    return true;
}

void Tagesabschluss::NachDemOeffnen(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    core::TdmKasse* dm = u.Dm();
    if (!h || !dm || !dm->tabTag.active() || !AbschlussLaufVorhanden(h->VAR_LOKALPFAD))
        return;
    AbschlussLauf l;
    // The read result is not checked here; the record serves only for the day named in the
    // message, and Fortsetzen reads the file again itself.
    LiesAbschlussLauf(h->VAR_LOKALPFAD, l);
    Tagesabschluss t(u);
    if (t.Fortsetzen() == Ergebnis::Fertig)
        Meldung(QStringLiteral(
            "Der unterbrochene Kassenabschluss ist beendet: der Tag %1 ist im Archiv, ein neuer "
            "Tag ist eröffnet.")
                    .arg(l.kenn));
}

} // namespace closing
