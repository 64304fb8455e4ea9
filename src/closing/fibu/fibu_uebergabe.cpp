/*
 * Transfers the till's not-yet-transferred journal lines (POS_) and money movements (GELDEA_) to
 * accounting, either into the year's cash book or into the accounting file. FibuWerte derives the
 * bookings through Ableitung. Uebergabe saves them, with the record numbers to stamp, in a JSON
 * progress record under the local path. LaufZuEnde then appends them under the target's append
 * lock, stamps FIBUDAT, recalculates the cash book with Rechnen and deletes the record as its last
 * step. A record left by an interrupted run is finished before any new transfer starts, and
 * Geschrieben tells how many of its bookings already reached the target.
 */
#include "closing/fibu/fibu_uebergabe.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_vardaten.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/kas_register.h"
#include "till/kas_umfeld.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <map>

namespace closing {
namespace {

// Name of the progress record, placed under VAR_LOKALPFAD by FibuLaufPfad; as long as it exists,
// Uebergabe treats the last run as unfinished.
constexpr const char* kLaufDatei = "fibu.lauf";
// LaufLesen treats a record with another format string or another version as unreadable, and that
// blocks every transfer until it is dealt with.
constexpr const char* kLaufFormat = "vendaro-fibulauf";
constexpr int kLaufVersion = 1;
// Together with GRU "*M*", this ISBN marks a discount line of an invoice or delivery note; such a
// line counts in the receipt total and again in its discount.
const QString kRabattIsbn = QStringLiteral("** Wertminderung **");

// Converts cents to currency units for the booking amounts: 1234 gives 12.34.
double AusCent(std::int64_t c)
{
    return double(c) / 100.0;
}

QString Trim(const xb::Table& t, const char* feld)
{
    return t.asString(QString::fromLatin1(feld)).trimmed();
}

// Reads the first record of tabVardat and moves that shared table's cursor; a closed or empty
// table or a missing field gives an empty string, which callers read as "not set".
QString Einstellung(const FibuUmfeld& u, const char* feld)
{
    xb::Table& kv = u.welt.Dm()->tabVardat;
    if (!kv.active() || kv.isEmpty() || !kv.hasField(QString::fromLatin1(feld)))
        return {};
    kv.first();
    return kv.asString(QString::fromLatin1(feld)).trimmed();
}

// Numeric counterpart of Einstellung: 0 stands for a missing value, which UebergabeFibudatei reads
// as "no cash account set".
double EinstellungZahl(const FibuUmfeld& u, const char* feld)
{
    xb::Table& kv = u.welt.Dm()->tabVardat;
    if (!kv.active() || kv.isEmpty() || !kv.hasField(QString::fromLatin1(feld)))
        return 0;
    kv.first();
    return kv.asNumber(QString::fromLatin1(feld));
}

// A line into the posting log of the day (<local>buchlog/buchlog_yyyyMMdd.log); a log that
// cannot be written does not stop the transfer.
void Protokoll(const FibuUmfeld& u, const QString& text)
{
    // Without a local path nothing is logged at all.
    const QString lokal = u.welt.Zustand()->VAR_LOKALPFAD;
    if (lokal.isEmpty())
        return;
    const QDateTime jetzt = u.welt.Uhr().now();
    const QString ordner = QDir(lokal).filePath(QStringLiteral("buchlog"));
    const QString name = QStringLiteral("buchlog_") + jetzt.date().toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".log");
    // A log line is date;time;0;"Fibu: " plus the text, ended by CRLF and written as UTF-8.
    const QByteArray zeile = (QStringList { jetzt.date().toString(QStringLiteral("dd.MM.yyyy")),
                                  jetzt.time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("0"),
                                  QStringLiteral("Fibu: ") + text }
                                  .join(QLatin1Char(';'))
        + QStringLiteral("\r\n"))
                                 .toUtf8();
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        fs.makeFolder(ordner, name);
        std::unique_ptr<xb::io::File> f = fs.open(QDir(ordner).filePath(name), name, true, false);
        // Writing at offset f->size() appends to the day's file; an XBaseError from creating the
        // folder, opening or writing is swallowed.
        f->write(zeile.constData(), std::size_t(zeile.size()), f->size());
    } catch (const xb::XBaseError&) {
    }
}

// ---------------------------------------------------------------- the accounts

// The FKONTEN record of a key (looked up left-aligned in 15 characters under tag "OTEXT").
struct Konto {
    // gefunden false means the key has no record; the other fields then keep their defaults (empty
    // texts, account 0).
    bool gefunden = false;
    QString text;
    double konto = 0;
    QString skzrhv;
};

class Konten {
public:
    // Opens FKONTEN when it is closed and selects tag OTEXT when it exists; without that tag Suche
    // finds nothing.
    explicit Konten(core::TdmKasse& dm)
        : t_(dm.FKontTable)
    {
        if (!t_.active())
            core::OeffneTabellen({ &t_ }, true);
        if (t_.active() && t_.hasTag(QStringLiteral("OTEXT")))
            t_.setTag(QStringLiteral("OTEXT"));
    }
    Konto Suche(const QString& schluessel) const
    {
        Konto k;
        if (!t_.active() || !t_.hasTag(QStringLiteral("OTEXT")))
            return k;
        // Keys are cut and padded to 15 characters, so "Bar" becomes "Bar" plus 12 spaces. A
        // record is accepted only if its OTEXT, padded the same way, equals the key, so a seek
        // that lands on a neighbouring key counts as not found.
        const QString key = schluessel.left(15).leftJustified(15, QLatin1Char(' '));
        if (!t_.seek(key) || t_.asString(QStringLiteral("OTEXT")).leftJustified(15, QLatin1Char(' ')) != key)
            return k;
        k.gefunden = true;
        k.text = t_.asString(QStringLiteral("TEXT")).trimmed();
        k.konto = t_.asNumber(QStringLiteral("KONTO"));
        k.skzrhv = t_.asString(QStringLiteral("SKZRHV")).trimmed();
        return k;
    }

private:
    xb::Table& t_;
};

// The revenue groups (Ordavia's code list of revenue groups), by VAT code.
struct Erloesgruppe {
    QString kzc, bezeich;
    double konto = 0;
    QString steuer;
};

// Reads the code list VARI_ERLOESE, or type 6 when that setting is 0 or less. Rows are taken from
// the position SucheVarDaten finds for as long as TYPE stays the same, so the first group is the
// first row in that order. WERT2 gives the account and WERT4 the tax code.
std::vector<Erloesgruppe> Erloesgruppen(const FibuUmfeld& u)
{
    std::vector<Erloesgruppe> out;
    const int typ = u.welt.Zustand()->VARI_ERLOESE > 0 ? u.welt.Zustand()->VARI_ERLOESE : 6;
    xb::Table& v = core::VarTabelle(*u.welt.Dm(), typ);
    if (!core::SucheVarDaten(typ, QString(), 0, v))
        return out;
    for (; !v.eof() && int(v.asNumber(QStringLiteral("TYPE"))) == typ; v.next())
        out.push_back(
            { v.asString(QStringLiteral("KZC")).trimmed(), v.asString(QStringLiteral("BEZEICH")).trimmed(),
                v.asNumber(QStringLiteral("WERT2")), v.asString(QStringLiteral("WERT4")).trimmed() });
    return out;
}

// ---------------------------------------------------------------- deriving the bookings

class Ableitung {
public:
    // Accounts, revenue groups, branch and second currency are loaded once per derivation, so
    // every booking of a run carries the same branch.
    explicit Ableitung(const FibuUmfeld& u)
        : u_(u)
        , konten_(*u.welt.Dm())
        , gruppen_(Erloesgruppen(u))
        , filiale_(Einstellung(u, "FILIALE"))
        , wkz2_(Einstellung(u, "WKZ2").toUpper())
    {
    }

    std::vector<FibuBuchung> buchungen;

    // BDSatzschreiben: one booking of kind cArt; an amount of 0 gives none.
    void BDSatzschreiben(const QString& cArt, double nBetrag, const QString& nKdnr, std::int64_t nRnr,
        const QString& cMwKz, const QString& cSHKz, const QString& cRhvFibu, const QString& cQWKz,
        const QDate& datum, const QString& grund = {})
    {
        // An amount of zero cents produces no booking; a receipt summing to 0 is therefore not
        // booked, though FibuWerte still stamps its lines.
        if (till::InCent(nBetrag) == 0)
            return;
        FibuBuchung b;
        b.filiale = filiale_;
        b.kassnr = u_.welt.Zustand()->VAR_KASSNR;
        b.datum = datum;
        // Cash payouts look up the account by the upper-cased reason, then by "BARAUSGABE"; if
        // neither is found, the booking keeps account 0 and the case is logged. The direction is
        // always "S".
        if (cArt == QLatin1String("BARAUSGABE")) {
            b.butext = grund;
            Konto k = konten_.Suche(grund.toUpper());
            if (!k.gefunden)
                k = konten_.Suche(QStringLiteral("BARAUSGABE"));
            if (k.gefunden) {
                b.konto = k.konto;
                b.skzrhv = k.skzrhv;
            } else {
                Protokoll(u_,
                    QStringLiteral("kein Fibukonto für die Barausgabe \"%1\" (%2); gebucht ohne Gegenkonto")
                        .arg(grund, Betrag(nBetrag)));
            }
            b.shkz = QStringLiteral("S");
        } else if (cArt == QLatin1String("UMSATZ")) {
            // Sales are matched to a revenue group by VAT code, ignoring case, and fall back to
            // the first group. The text is cut to 20 characters and the tax code to 2. Without any
            // group the account stays 0. The direction is always "H".
            const Erloesgruppe* g = nullptr;
            for (const Erloesgruppe& e : gruppen_)
                if (e.kzc.compare(cMwKz, Qt::CaseInsensitive) == 0) {
                    g = &e;
                    break;
                }
            if (!g && !gruppen_.empty())
                g = &gruppen_.front();
            if (g) {
                b.butext = g->bezeich.left(20);
                b.konto = g->konto;
                b.skzrhv = g->steuer.left(2);
            } else {
                b.butext = QStringLiteral("Unbekannte Erlösgruppe");
            }
            b.shkz = QStringLiteral("H");
        } else if (cArt == QLatin1String("RECHNUNG")) {
            // Invoices, discounts and delivery notes leave shkz empty; when their rnr is nonzero,
            // KontenVon does not look at shkz.
            b.butext = QStringLiteral("Zahlung Rg: ") + QString::number(nRnr);
        } else if (cArt == QLatin1String("RABATT")) {
            b.butext = QStringLiteral("Rabatt Rg: ") + QString::number(nRnr);
            // The discount account is the FKONTEN key "Rabatt". When it is missing, konto stays 0,
            // and with a nonzero rnr KontenVon puts the cash account in its place.
            const Konto k = konten_.Suche(QStringLiteral("Rabatt"));
            if (k.gefunden) {
                b.konto = k.konto;
                b.skzrhv = k.skzrhv;
            }
        } else if (cArt == QLatin1String("LIEFERSCHEIN")) {
            b.butext = QStringLiteral("bezahlter Lieferschein");
        } else if (cArt == QLatin1String("DIFF")) {
            const Konto k = konten_.Suche(QStringLiteral("KASSENDIFFERENZ"));
            // The direction is the difference's own (a shortage debits the difference
            // account), also when the account is missing.
            b.shkz = nBetrag <= 0 ? QStringLiteral("S") : QStringLiteral("H");
            if (k.gefunden) {
                b.butext = k.text;
                b.konto = k.konto;
                b.skzrhv = k.skzrhv;
            } else {
                Protokoll(u_,
                    QStringLiteral("kein Fibukonto \"KASSENDIFFERENZ\" für die Differenz %1")
                        .arg(Betrag(nBetrag)));
            }
            // Example: a difference of -3.50 gets "S" above and is stored as 3.50, so its sign
            // survives only in shkz.
            nBetrag = std::abs(nBetrag);
        } else {
            // A money kind ("Bar", "Karte", "Scheck"): withdrawals and deposits.
            Konto k = konten_.Suche(cArt);
            // A cheque whose kind has no account of its own falls back to the account keyed "EC".
            if (!k.gefunden && cArt.compare(QLatin1String("Scheck"), Qt::CaseInsensitive) == 0)
                k = konten_.Suche(QStringLiteral("EC"));
            if (k.gefunden) {
                // The text is the account's text, then " Entnahme " or " Zugang " by direction,
                // then the movement's currency code.
                b.butext = k.text
                    + (cSHKz == QLatin1String("S") ? QStringLiteral(" Entnahme ")
                                                   : QStringLiteral(" Zugang "))
                    + cQWKz;
                b.konto = k.konto;
                b.skzrhv = k.skzrhv;
            } else {
                Protokoll(u_,
                    QStringLiteral("kein Fibukonto für \"%1\" (%2 %3); gebucht ohne Gegenkonto")
                        .arg(cArt,
                            cSHKz == QLatin1String("S") ? QStringLiteral("Entnahme")
                                                        : QStringLiteral("Einlage"),
                            Betrag(nBetrag)));
            }
            // The direction follows the movement, found or not.
            b.shkz = cSHKz;
        }
        // These fields are set for every kind. rhvfibu is "J" for invoices, discounts, delivery
        // notes, sales and differences, and empty for payouts, withdrawals and deposits, as
        // FibuWerte passes them.
        b.rnr = nRnr;
        b.kdnr = nKdnr;
        b.betrag = nBetrag;
        b.rhvfibu = cRhvFibu;
        buchungen.push_back(std::move(b));
    }

    // The money amount of a GELDEA_ record in the first currency.
    double GeldBetrag(const xb::Table& g) const
    {
        // Amounts in the WKZ2 currency (compared upper-cased) are converted with WaehrungUmrechnen
        // on VardatTable; without WKZ2 set, every amount is taken as it stands.
        const double betrag = g.asNumber(QStringLiteral("BETRAG"));
        if (!wkz2_.isEmpty() && Trim(g, "WKZ").toUpper() == wkz2_)
            return core::WaehrungUmrechnen(
                u_.welt.Dm()->VardatTable, QStringLiteral("V"), QStringLiteral("*"), betrag);
        return betrag;
    }

    // The VAT code a "Bon" line books under: its own, else that of the first revenue group.
    QString MwstKz(const QString& eigenes) const
    {
        // An empty code stays empty only when no revenue group exists; then BDSatzschreiben books
        // the sales without a group.
        if (!eigenes.isEmpty() || gruppen_.empty())
            return eigenes;
        return gruppen_.front().kzc;
    }

    static QString Betrag(double v)
    {
        // Formats with two decimals and a decimal comma for log texts: 12.5 gives "12,50".
        return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    }

private:
    const FibuUmfeld& u_;
    Konten konten_;
    std::vector<Erloesgruppe> gruppen_;
    QString filiale_, wkz2_;
};

// Checked on every step of the journal walks in FibuWerte, so a closed table yields no bookings
// and no stamps.
bool Offen(const xb::Table& t)
{
    return t.active();
}

// ---------------------------------------------------------------- the progress record

struct FibuLauf {
    // Holds everything needed to finish a run after an interruption; LaufZuEnde saves it with
    // LaufSchreiben before it appends the first booking.
    FibuZiel ziel = FibuZiel::Kassenbuch;
    QString datei; // the target table's path
    int jahr = 0;
    std::uint32_t vorher = 0; // the target's record count before the first write
    std::vector<FibuBuchung> buchungen;
    // Physical record numbers in tabTag (pos) and tabGeld (geld) whose FIBUDAT the run sets.
    std::vector<std::uint32_t> pos, geld;
    QString journal; // the POS_ file the stamps belong to
    QDate stempel; // the transfer date written into FIBUDAT
    std::optional<double> kasKonto; // the run's cash account; none: KVARDAT kaskonto
};

// The keys must match those in BuchungAusJson; rnr and the record numbers travel as JSON doubles,
// which hold integers exactly up to 2^53.
QJsonObject BuchungJson(const FibuBuchung& b)
{
    return QJsonObject { { "filiale", b.filiale }, { "kassnr", b.kassnr }, { "butext", b.butext },
        { "konto", b.konto }, { "kdnr", b.kdnr }, { "rnr", double(b.rnr) }, { "betrag", b.betrag },
        { "shkz", b.shkz }, { "skzrhv", b.skzrhv }, { "datum", b.datum.toString(Qt::ISODate) },
        { "rhvfibu", b.rhvfibu } };
}

// Missing keys read as empty strings, 0 or an invalid date; the writers replace an invalid date by
// the transfer day.
FibuBuchung BuchungAusJson(const QJsonObject& o)
{
    FibuBuchung b;
    b.filiale = o.value("filiale").toString();
    b.kassnr = o.value("kassnr").toString();
    b.butext = o.value("butext").toString();
    b.konto = o.value("konto").toDouble();
    b.kdnr = o.value("kdnr").toString();
    b.rnr = std::int64_t(o.value("rnr").toDouble());
    b.betrag = o.value("betrag").toDouble();
    b.shkz = o.value("shkz").toString();
    b.skzrhv = o.value("skzrhv").toString();
    b.datum = QDate::fromString(o.value("datum").toString(), Qt::ISODate);
    b.rhvfibu = o.value("rhvfibu").toString();
    return b;
}

QJsonArray Nummern(const std::vector<std::uint32_t>& v)
{
    QJsonArray a;
    for (std::uint32_t n : v)
        a.append(double(n));
    return a;
}

std::vector<std::uint32_t> NummernAus(const QJsonValue& v)
{
    std::vector<std::uint32_t> out;
    for (const QJsonValue& n : v.toArray())
        out.push_back(std::uint32_t(n.toDouble()));
    return out;
}

// Once it returns the record survives a power loss.
void LaufSchreiben(const QString& pfad, const FibuLauf& l)
{
    QJsonArray b;
    for (const FibuBuchung& x : l.buchungen)
        b.append(BuchungJson(x));
    const QJsonObject objekt { { "format", QString::fromLatin1(kLaufFormat) }, { "version", kLaufVersion },
        { "ziel", l.ziel == FibuZiel::Kassenbuch ? "kassenbuch" : "fibudatei" }, { "datei", l.datei },
        { "jahr", l.jahr }, { "vorher", double(l.vorher) }, { "buchungen", b }, { "pos", Nummern(l.pos) },
        { "geld", Nummern(l.geld) }, { "journal", l.journal },
        { "stempel", l.stempel.toString(Qt::ISODate) } };
    // kaskonto is written only when the run has its own cash account, so a reader can tell "none"
    // apart from 0.
    QJsonObject o = objekt;
    if (l.kasKonto)
        o.insert("kaskonto", *l.kasKonto);
    xb::io::writeFileDurably(
        pfad, QJsonDocument(o).toJson(QJsonDocument::Compact), QString::fromLatin1(kLaufDatei));
}

// Keiner: no record exists. Gelesen: an interrupted run is waiting to be finished. Unlesbar: a
// record exists but cannot be used.
enum class LaufStand { Keiner, Gelesen, Unlesbar };

LaufStand LaufLesen(const QString& pfad, FibuLauf& l)
{
    std::optional<QByteArray> inhalt;
    try {
        // A read error gives Unlesbar and not Keiner, so an existing record is never silently
        // passed over.
        inhalt = xb::io::readWholeFile(pfad, QString::fromLatin1(kLaufDatei));
    } catch (const xb::XBaseError&) {
        return LaufStand::Unlesbar;
    }
    // An empty optional means there is no record and nothing was interrupted.
    if (!inhalt)
        return LaufStand::Keiner;
    // Text that does not parse as JSON gives an empty object, which then fails the format check.
    const QJsonObject o = QJsonDocument::fromJson(*inhalt).object();
    if (o.value("format").toString() != QLatin1String(kLaufFormat)
        || o.value("version").toInt() != kLaufVersion)
        return LaufStand::Unlesbar;
    l.ziel = o.value("ziel").toString() == QLatin1String("kassenbuch") ? FibuZiel::Kassenbuch
                                                                       : FibuZiel::Fibudatei;
    l.datei = o.value("datei").toString();
    l.jahr = o.value("jahr").toInt();
    l.vorher = std::uint32_t(o.value("vorher").toDouble());
    for (const QJsonValue& b : o.value("buchungen").toArray())
        l.buchungen.push_back(BuchungAusJson(b.toObject()));
    l.pos = NummernAus(o.value("pos"));
    l.geld = NummernAus(o.value("geld"));
    l.journal = o.value("journal").toString();
    l.stempel = QDate::fromString(o.value("stempel").toString(), Qt::ISODate);
    if (o.contains("kaskonto"))
        l.kasKonto = o.value("kaskonto").toDouble();
    // Only datei and stempel are required; every other missing key keeps its default.
    if (l.datei.isEmpty() || !l.stempel.isValid())
        return LaufStand::Unlesbar;
    return LaufStand::Gelesen;
}

// The folder is synced after removing the file so that the removal also survives a power loss; an
// absent file is accepted, so a repeated call does nothing.
void LaufEntfernen(const QString& pfad)
{
    xb::io::FileSystem& fs = xb::io::fileSystem();
    if (!fs.exists(pfad))
        return;
    const QString label = QString::fromLatin1(kLaufDatei);
    fs.remove(pfad, label);
    fs.syncFolder(QFileInfo(pfad).absolutePath(), label);
}

// ---------------------------------------------------------------- writing

// The customer's account (FIBUNR of the customer of the number, SucheKunde), else 0.
double KundenKonto(core::TdmKasse& dm, const QString& kdnr)
{
    // An empty customer number, a customer table that cannot be opened, an unknown customer or a
    // missing FIBUNR field each give 0.
    xb::Table& k = dm.KundSuch;
    if (kdnr.trimmed().isEmpty())
        return 0;
    if (!k.active() && !core::OeffneTabellen({ &k }, true))
        return 0;
    if (!till::SucheKunde(k, kdnr) || !k.hasField(QStringLiteral("FIBUNR")))
        return 0;
    return k.asNumber(QStringLiteral("FIBUNR"));
}

void KbSatzSchreiben(
    xb::Table& kb, const FibuBuchung& b, double kaskonto, double kundenKonto, const QDate& heute)
{
    // Debit and credit come from KontenVon. opnummer is set only for receipts, left-justified to
    // 10 characters, so 4711 becomes "4711" plus six spaces.
    const SollHaben k = KontenVon(b, kaskonto, kundenKonto);
    xb::EditGuard satz(kb, xb::EditGuard::Mode::Append);
    kb.setNumber(QStringLiteral("soll"), k.soll);
    kb.setNumber(QStringLiteral("haben"), k.haben);
    if (b.rnr != 0)
        kb.setString(QStringLiteral("opnummer"), QString::number(b.rnr).leftJustified(10, QLatin1Char(' ')));
    kb.setString(QStringLiteral("text"), b.butext);
    kb.setNumber(QStringLiteral("betrag"), b.betrag);
    // A booking without a valid date gets the transfer day.
    kb.setDate(QStringLiteral("dat"), b.datum.isValid() ? b.datum : heute);
    kb.setString(QStringLiteral("mwkz"), b.skzrhv);
    satz.fertig();
}

void FDFISatzSchreiben(
    xb::Table& fd, const FibuBuchung& b, double kaskonto, double kundenKonto, const QDate& heute)
{
    // Uses the same accounts as the cash book, written to fibunr (debit) and erlkto (credit);
    // stschl repeats the tax code, rgkz is always "K" and bdat is the transfer day.
    const SollHaben k = KontenVon(b, kaskonto, kundenKonto);
    xb::EditGuard satz(fd, xb::EditGuard::Mode::Append);
    if (b.rnr != 0)
        fd.setString(QStringLiteral("rnr"), QString::number(b.rnr).leftJustified(10, QLatin1Char(' ')));
    fd.setNumber(QStringLiteral("fibunr"), k.soll);
    fd.setNumber(QStringLiteral("erlkto"), k.haben);
    fd.setString(QStringLiteral("buchtext"), b.butext);
    fd.setNumber(QStringLiteral("betrag"), b.betrag);
    fd.setDate(QStringLiteral("datum"), b.datum.isValid() ? b.datum : heute);
    fd.setString(QStringLiteral("mwkz"), b.skzrhv);
    fd.setString(QStringLiteral("rgkz"), QStringLiteral("K"));
    fd.setString(QStringLiteral("stschl"), b.skzrhv);
    fd.setDate(QStringLiteral("bdat"), heute);
    satz.fertig();
}

// Opens the target of a record: the year's cash book with its tag, the yearly accounting file
// of variant 64 with its tags, or fakdatfi.dbf without index.
void ZielOeffnen(xb::Table& t, const FibuLauf& l)
{
    // Closed first, because KbTable may still be open on another file.
    t.close();
    const QFileInfo f(l.datei);
    const QString ordner = f.absolutePath() + QLatin1Char('/');
    // Variant 64 opens the year file through OeffneFibuJahr with the record's year and folder; a
    // failure becomes an XBaseError, which the public entry points report.
    if (l.ziel == FibuZiel::Fibudatei && core::IstVersion(64)) {
        if (!core::OeffneFibuJahr(l.jahr, t, true, ordner))
            throw xb::XBaseError(xb::ErrorKind::NotFound, l.datei, QStringLiteral("nicht zu öffnen"));
        return;
    }
    t.setDatabaseName(ordner);
    t.setTableName(f.fileName());
    if (l.ziel == FibuZiel::Kassenbuch) {
        const QString tag = KassenbuchTag(l.jahr);
        // The cash book is opened with its date tag, named "kb" plus the year and built on
        // DTOS(DAT).
        t.setTagDefs({ xb::TagDef { tag, QStringLiteral("DTOS(DAT)"), {}, false } });
        t.setIndexName(tag);
    } else {
        t.setTagDefs({});
        t.setIndexName(QString());
    }
    // Opened shared so other tills keep access; the append lock taken in LaufZuEnde and Rechnen
    // keeps writers apart.
    t.setExclusive(false);
    t.open();
    if (l.ziel == FibuZiel::Kassenbuch)
        t.setTag(KassenbuchTag(l.jahr));
}

// Writes what the record still lacks into the target, sets the stamps, recalculates the cash
// book and removes the record.
// How many of the record's bookings stand in the target from record vorher + 1 on: the records
// there are compared with the bookings in order (text and amount), so that records another till
// appended after an interruption are not taken for ours.
int Geschrieben(xb::Table& ziel, const FibuLauf& l)
{
    // Compares the text only up to the target field's width, because the target holds butext cut
    // to that width.
    const QString textFeld
        = l.ziel == FibuZiel::Kassenbuch ? QStringLiteral("text") : QStringLiteral("buchtext");
    const int idx = ziel.fieldIndex(textFeld);
    const int breite = idx >= 0 ? int(ziel.fields()[std::size_t(idx)].width) : 0;
    const xb::CursorGuard zurueck(ziel);
    // With the tag cleared, goTo addresses physical record numbers, which follow the order of
    // appending.
    ziel.setTag(QString());
    int n = 0;
    for (; n < int(l.buchungen.size()); ++n) {
        // Example: with vorher 40 and 3 bookings, records 41, 42 and 43 are checked. If 41 and 42
        // match and 43 is missing or differs, 2 is returned and LaufZuEnde appends from the third
        // booking on.
        const std::uint32_t rec = l.vorher + 1 + std::uint32_t(n);
        if (rec > ziel.recordCount() || !ziel.goTo(rec))
            break;
        const FibuBuchung& b = l.buchungen[std::size_t(n)];
        if (ziel.asString(textFeld).trimmed() != b.butext.left(breite).trimmed()
            || till::InCent(ziel.asNumber(QStringLiteral("betrag"))) != till::InCent(b.betrag))
            break;
    }
    return n;
}

// neu: a transfer that has written nothing yet; the target's count and the progress record are
// taken under the append lock held through its bookings, so that no other till appends between
// them.
void LaufZuEnde(const FibuUmfeld& u, FibuLauf l, const QString& laufPfad, bool neu)
{
    // l is taken by value, so the vorher set for a new run stays in this call.
    core::TdmKasse& dm = *u.welt.Dm();
    xb::Table& ziel = dm.KbTable;
    // The run's own cash account wins over the current KASKONTO setting, so a resumed run books
    // with the account it started with.
    const double kaskonto = l.kasKonto ? *l.kasKonto : EinstellungZahl(u, "KASKONTO");
    const QDate heute = u.welt.Uhr().now().date();
    ZielOeffnen(ziel, l);
    {
        // Appends under the table's append lock: the count read and the records written
        // belong together.
        core::AnhaengSperre sperre;
        sperre.Nehmen(ziel);
        // For a new run, the count and the record are saved before any booking is appended. An
        // interruption after appending therefore always leaves a record whose vorher lets
        // Geschrieben skip what is already there.
        if (neu) {
            l.vorher = ziel.recordCount();
            LaufSchreiben(laufPfad, l);
        }
        // A resumed run appends only the bookings from the first one Geschrieben did not find in
        // the target.
        const int geschrieben = neu ? 0 : Geschrieben(ziel, l);
        const int n = int(l.buchungen.size());
        for (int i = geschrieben; i < n; ++i) {
            // haken gets the index before each booking and n once the lock is released;
            // fortschritt gets the bookings done so far and the total.
            if (u.haken)
                u.haken(i);
            const FibuBuchung& b = l.buchungen[std::size_t(i)];
            // The customer account is looked up only for receipt bookings, because KontenVon uses
            // it only when rnr is nonzero.
            const double kunde = b.rnr != 0 ? KundenKonto(dm, b.kdnr) : 0;
            if (l.ziel == FibuZiel::Kassenbuch)
                KbSatzSchreiben(ziel, b, kaskonto, kunde, heute);
            else
                FDFISatzSchreiben(ziel, b, kaskonto, kunde, heute);
            if (u.fortschritt)
                u.fortschritt(i + 1, n);
        }
        // Committed before the lock is released, so the next holder of the lock counts these
        // records.
        ziel.commit();
        sperre.Freigeben();
        if (u.haken)
            u.haken(n);
    }
    ziel.close();

    // The stamps, on the journal the bookings came from.
    xb::Table* tabellen[] = { &dm.tabTag, &dm.tabGeld };
    const std::vector<std::uint32_t>* nummern[] = { &l.pos, &l.geld };
    // Stamps are set only when the bound journal file is the one the run read; the record numbers
    // belong to that file.
    const bool gleichesJournal = QFileInfo(dm.tabTag.filePath()).fileName() == l.journal;
    if (!gleichesJournal && !l.pos.empty())
        Protokoll(u,
            QStringLiteral("Übergabe beendet, aber das Journal %1 ist nicht gebunden: die Sätze "
                           "tragen kein Übergabedatum")
                .arg(l.journal));
    for (int i = 0; i < 2 && gleichesJournal; ++i) {
        xb::Table& t = *tabellen[i];
        const xb::CursorGuard zurueck(t);
        for (std::uint32_t rec : *nummern[i]) {
            if (!t.goTo(rec))
                continue;
            // Lines that already carry a date keep it, so repeating the stamping after an
            // interruption changes nothing.
            if (!t.asDate(QStringLiteral("FIBUDAT")).isValid()) {
                xb::EditGuard marke(t, xb::EditGuard::Mode::Edit);
                t.setDate(QStringLiteral("FIBUDAT"), l.stempel);
                marke.fertig();
            }
        }
        t.commit();
    }
    // Recalculation comes after stamping and before the record is removed. If it throws, the
    // record stays; the next run then finds all bookings through Geschrieben, stamps nothing new
    // and recalculates again.
    if (l.ziel == FibuZiel::Kassenbuch)
        Rechnen(l.jahr, QFileInfo(l.datei).absolutePath() + QLatin1Char('/'));
    LaufEntfernen(laufPfad);
}

// Rebinds the current day's journal (the transfer leaves the bound journal as the caller had
// it only for the current day) and clears the report selector.
void JournalZurueck(const FibuUmfeld& u)
{
    // Clears the report selector and rebuilds the register through KasRegErzeugen, passing "LOKAL"
    // when VAR_NETZ is off and an empty string otherwise.
    u.welt.Zustand()->cBerichtAktiv.clear();
    till::KasRegErzeugen(*u.welt.Dm(), *u.welt.Zustand(), false,
        u.welt.Zustand()->VAR_NETZ ? QString() : QStringLiteral("LOKAL"));
}

// The central till takes its day tables exclusively before it reads them.
bool ZentralExklusiv(core::TdmKasse& dm)
{
    // POS_, GELDEA_ and the stock table must each become exclusive; the first failure returns
    // false, possibly after earlier tables were already taken. Only the two journals that are read
    // get reindexed.
    for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand })
        if (!t->exclusive() && !core::TabelleExklusiv(*t, true))
            return false;
    dm.tabTag.reindex();
    dm.tabGeld.reindex();
    return true;
}

// One transfer: an interrupted one finished first, then the new bookings into ziel.
bool Uebergabe(const FibuUmfeld& u, FibuZiel zielArt, const QString& datei, int jahr)
{
    core::TdmKasse& dm = *u.welt.Dm();
    const QString laufPfad = FibuLaufPfad(u.welt.Zustand()->VAR_LOKALPFAD);
    FibuLauf alt;
    const LaufStand stand = LaufLesen(laufPfad, alt);
    // An unreadable record stops everything: it cannot be finished, and starting anew could book
    // its bookings a second time.
    if (stand == LaufStand::Unlesbar) {
        core::Meldung(QStringLiteral("Fibuübergabe"),
            QStringLiteral("Die Aufzeichnung der letzten Fibuübergabe (%1) ist nicht lesbar. Es wird nichts "
                           "übergeben; wenden Sie sich an Ihre Hotline.")
                .arg(laufPfad));
        return false;
    }
    // The interrupted run is finished before new bookings are derived; its lines are then stamped,
    // so FibuWerte skips them.
    if (stand == LaufStand::Gelesen) {
        Protokoll(u, QStringLiteral("unterbrochene Übergabe nach %1 wird beendet").arg(alt.datei));
        LaufZuEnde(u, alt, laufPfad, false);
    }

    // Variant 4 requires the day tables to be exclusive; if that fails, the journal is rebound and
    // nothing is transferred.
    if (core::IstVersion(4) && !ZentralExklusiv(dm)) {
        core::Meldung(QStringLiteral("Zentralkasse"),
            core::Uebersetze(
                QStringLiteral("Bitte beenden Sie auf allen anderen Rechnern das Kassenprogramm bevor "
                               "Sie die diese Meldung bestätigen! Versuchen Sie es dann erneut.")));
        JournalZurueck(u);
        return false;
    }
    FibuLauf l;
    l.ziel = zielArt;
    l.datei = datei;
    l.jahr = jahr;
    // The journal's file name lets LaufZuEnde check that the stamps belong to the bound journal.
    l.journal = QFileInfo(dm.tabTag.filePath()).fileName();
    l.stempel = u.welt.Uhr().now().date();
    l.kasKonto = u.kasKonto;
    // FibuWerte fills pos and geld with the record numbers to stamp, alongside the bookings it
    // returns.
    l.buchungen = FibuWerte(u, &l.pos, &l.geld);

    // The temporary table "Fibu" holds the bookings as the accounting hands them on.
    if (till::TempTableErzeugen(dm, *u.welt.Zustand(), QStringLiteral("Fibu"), dm.TempTable)
        == till::TempErgebnis::Erzeugt) {
        // The table is filled only when TempTableErzeugen reports Erzeugt; otherwise the transfer
        // goes on without it.
        xb::Table& f = dm.TempTable;
        for (const FibuBuchung& b : l.buchungen) {
            xb::EditGuard satz(f, xb::EditGuard::Mode::Append);
            f.setString(QStringLiteral("FILIALE"), b.filiale);
            f.setString(QStringLiteral("KASSNR"), b.kassnr);
            f.setString(QStringLiteral("BUTEXT"), b.butext);
            f.setNumber(QStringLiteral("KONTO"), b.konto);
            f.setString(QStringLiteral("KDNR"), b.kdnr);
            f.setNumber(QStringLiteral("RNR"), double(b.rnr));
            f.setNumber(QStringLiteral("BETRAG"), b.betrag);
            f.setString(QStringLiteral("SHKZ"), b.shkz);
            f.setString(QStringLiteral("SKZRHV"), b.skzrhv);
            f.setDate(QStringLiteral("DATUM"), b.datum);
            f.setString(QStringLiteral("RHVFIBU"), b.rhvfibu);
            satz.fertig();
        }
        f.close();
    }

    // A run also starts when there are only lines to stamp, such as a receipt summing to 0. With
    // nothing at all, the cash book is still recalculated.
    if (!l.buchungen.empty() || !l.pos.empty() || !l.geld.empty()) {
        LaufZuEnde(u, l, laufPfad, true);
    } else if (zielArt == FibuZiel::Kassenbuch) {
        Rechnen(jahr, QFileInfo(datei).absolutePath() + QLatin1Char('/'));
    }
    // Every transfer that gets this far rebinds the journal.
    JournalZurueck(u);
    return true;
}

QString MitTrenner(QString s)
{
    // Backslashes become slashes and a trailing slash is added, so "C:\fibu" gives "C:/fibu/". An
    // empty string stays empty, so callers can detect a missing path.
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

} // namespace

// ---------------------------------------------------------------- public

std::vector<FibuBuchung> FibuWerte(
    const FibuUmfeld& u, std::vector<std::uint32_t>* stempelPos, std::vector<std::uint32_t>* stempelGeld)
{
    // Bookings are derived only from lines without FIBUDAT, in this order: invoices each followed
    // by their discount, then delivery notes, sales per VAT code, cash payouts, withdrawals,
    // deposits and differences.
    core::TdmKasse& dm = *u.welt.Dm();
    Ableitung a(u);
    // Each line's price comes from Preisfindung with the item discount KRAB, then the overall
    // discount GRAB is applied, and the result is kept in cents.
    till::Preisfindung preise(till::PreisTabellen::AusModul(dm),
        till::PreisEinstellungen::Lesen(dm.tabVardat, dm.VardatTable, u.welt.Zustand()), u.welt.Uhr());

    // ---- POS_: invoices and delivery notes receipt by receipt, sales per VAT code
    xb::Table& pos = dm.tabTag;
    xb::CursorGuard posZurueck(pos);
    pos.setTag(QString());
    struct Beleg {
        QString art, kdnr;
        std::int64_t rechnr = 0;
        std::int64_t summe = 0, rabatt = 0;
        QDate datum;
    };
    std::map<std::int64_t, Beleg> rechnungen, lieferscheine; // by receipt number
    std::vector<std::int64_t> reihenfolgeR, reihenfolgeL;
    std::vector<std::pair<QString, std::int64_t>> umsatz; // per VAT code in order of appearance
    QDate umsatzDatum;
    // Walks in physical order because the tag is cleared; CursorGuard lets restore() bring the
    // cursor back before the bookings are built.
    for (pos.first(); Offen(pos) && !pos.isEmpty() && !pos.eof(); pos.next()) {
        if (pos.asDate(QStringLiteral("FIBUDAT")).isValid())
            continue;
        const QString art = Trim(pos, "ART");
        const bool rech = art == QLatin1String("Rechbez"), lief = art == QLatin1String("Liefbez");
        // Only Rechbez, Liefbez and Bon lines count; lines of any other kind are neither booked
        // nor stamped.
        if (!rech && !lief && art != QLatin1String("Bon"))
            continue;
        const double menge = pos.asNumber(QStringLiteral("MENGE")), vk = pos.asNumber(QStringLiteral("VK"));
        const double roh = preise.PosPreisZeile(pos, pos.asNumber(QStringLiteral("KRAB")), vk, menge);
        const std::int64_t betrag
            = till::InCent(till::MitGesamtRabatt(roh, pos.asNumber(QStringLiteral("GRAB"))).betrag);
        const QDate datum = pos.asDate(QStringLiteral("DAT"));
        if (stempelPos)
            stempelPos->push_back(pos.recNo());
        if (rech || lief) {
            const std::int64_t nr = std::int64_t(pos.asNumber(QStringLiteral("BELEGNR")));
            auto& liste = rech ? rechnungen : lieferscheine;
            auto& folge = rech ? reihenfolgeR : reihenfolgeL;
            // Lines are grouped by BELEGNR, and the first appearance of a receipt fixes its place
            // in the booking order.
            if (!liste.count(nr))
                folge.push_back(nr);
            Beleg& b = liste[nr];
            b.summe += betrag;
            if (Trim(pos, "GRU") == QLatin1String("*M*") && Trim(pos, "ISBN") == kRabattIsbn)
                b.rabatt += betrag;
            // Customer, invoice number and date of a receipt come from its last line.
            b.kdnr = Trim(pos, "KDNR");
            b.rechnr = std::int64_t(pos.asNumber(QStringLiteral("RECHNR")));
            b.datum = datum;
            continue;
        }
        // A line without VAT code books under the first revenue group's; the journal keeps
        // what it has.
        const QString kz = a.MwstKz(Trim(pos, "MWST"));
        auto it = std::find_if(umsatz.begin(), umsatz.end(), [&](const auto& p) { return p.first == kz; });
        // At most 100 VAT codes are collected; the amounts of further codes are not summed,
        // although their lines are stamped.
        if (it == umsatz.end() && umsatz.size() < 100)
            it = umsatz.insert(umsatz.end(), { kz, 0 });
        if (it != umsatz.end())
            it->second += betrag;
        // The sales bookings carry the date of the last Bon line.
        umsatzDatum = datum;
    }
    posZurueck.restore();
    for (std::int64_t nr : reihenfolgeR) {
        const Beleg& b = rechnungen[nr];
        // Invoices and delivery notes carry RECHNR as rnr, so KontenVon books them against the
        // customer's account.
        a.BDSatzschreiben(QStringLiteral("RECHNUNG"), AusCent(b.summe), b.kdnr, b.rechnr, {}, {},
            QStringLiteral("J"), {}, b.datum);
        if (b.rabatt != 0)
            a.BDSatzschreiben(QStringLiteral("RABATT"), -AusCent(b.rabatt), b.kdnr, b.rechnr, {}, {},
                QStringLiteral("J"), {}, b.datum);
    }
    for (std::int64_t nr : reihenfolgeL) {
        const Beleg& b = lieferscheine[nr];
        a.BDSatzschreiben(QStringLiteral("LIEFERSCHEIN"), AusCent(b.summe), b.kdnr, b.rechnr, {}, {},
            QStringLiteral("J"), {}, b.datum);
    }
    for (const auto& [kz, summe] : umsatz)
        a.BDSatzschreiben(
            QStringLiteral("UMSATZ"), AusCent(summe), {}, 0, kz, {}, QStringLiteral("J"), {}, umsatzDatum);

    // ---- GELDEA_: payouts, withdrawals, deposits, differences
    xb::Table& geld = dm.tabGeld;
    xb::CursorGuard geldZurueck(geld);
    geld.setTag(QString());
    struct Satz {
        std::uint32_t rec;
        QString art, kennz, kst, grund, wkz;
        double betrag;
        QDate datum;
    };
    std::vector<Satz> saetze;
    // The GELDEA_ records are read into memory first and then walked four times, so the bookings
    // of each kind stand together.
    for (geld.first(); Offen(geld) && !geld.isEmpty() && !geld.eof(); geld.next()) {
        if (geld.asDate(QStringLiteral("FIBUDAT")).isValid())
            continue;
        saetze.push_back({ geld.recNo(), Trim(geld, "ART"), Trim(geld, "KENNZ"), Trim(geld, "KST"),
            Trim(geld, "GRUND"), Trim(geld, "WKZ"), a.GeldBetrag(geld), geld.asDate(QStringLiteral("DAT")) });
    }
    geldZurueck.restore();
    // Transfers between kinds (KST UMBENT or UMBEIN) are neither booked nor stamped.
    auto umbuchung
        = [](const Satz& s) { return s.kst == QLatin1String("UMBENT") || s.kst == QLatin1String("UMBEIN"); };
    auto stempeln = [&](const Satz& s) {
        if (stempelGeld)
            stempelGeld->push_back(s.rec);
    };
    // Only payouts from cash ("Bar") are booked; payouts with another KENNZ stay unstamped and are
    // read again on the next run.
    for (const Satz& s : saetze)
        if (s.art == QLatin1String("Barausgabe") && s.kennz == QLatin1String("Bar")) {
            a.BDSatzschreiben(
                QStringLiteral("BARAUSGABE"), -s.betrag, {}, 0, {}, {}, {}, {}, s.datum, s.grund);
            stempeln(s);
        }
    for (const Satz& s : saetze)
        if (s.art == QLatin1String("Entnahme") && !umbuchung(s)) {
            // KENNZ, the money kind, becomes the account key; a withdrawal is booked negated with
            // direction "S".
            a.BDSatzschreiben(s.kennz, -s.betrag, {}, 0, {}, QStringLiteral("S"), {}, s.wkz, s.datum);
            stempeln(s);
        }
    for (const Satz& s : saetze)
        if (s.art == QLatin1String("Einlage") && !umbuchung(s)) {
            a.BDSatzschreiben(s.kennz, s.betrag, {}, 0, {}, QStringLiteral("H"), {}, s.wkz, s.datum);
            stempeln(s);
        }
    for (const Satz& s : saetze)
        if (s.art == QLatin1String("Differenz")) {
            // Differences keep their sign, from which BDSatzschreiben takes the direction.
            a.BDSatzschreiben(
                QStringLiteral("DIFF"), s.betrag, {}, 0, {}, {}, QStringLiteral("J"), s.wkz, s.datum);
            stempeln(s);
        }
    return a.buchungen;
}

SollHaben KontenVon(const FibuBuchung& b, double kaskonto, double kundenKonto)
{
    // For a receipt booking, the debit is the booking's account, or the cash account when that is
    // 0, and the credit is the customer's account.
    if (b.rnr != 0)
        return { b.konto != 0 ? b.konto : kaskonto, kundenKonto };
    // Direction "S" debits the booking's account against cash; "H" or an empty direction debits
    // cash. A withdrawal on account 1360 therefore gives soll 1360 and haben the cash account.
    if (b.shkz == QLatin1String("S"))
        return { b.konto, kaskonto };
    return { kaskonto, b.konto };
}

QString KassenbuchDatei(int jahr)
{
    // Gives "kb" followed by the four-digit year and ".dbf"; the file is found case-insensitively
    // by the callers.
    return QStringLiteral("kb%1.dbf").arg(jahr);
}

QString KassenbuchTag(int jahr)
{
    return QStringLiteral("kb%1").arg(jahr);
}

void Rechnen(int jahr, const QString& ordner)
{
    const QString o = MitTrenner(ordner);
    // The accounting product's settings: its cash account and whether receipts are numbered.
    double kasse = 0;
    bool belege = false;
    // Reads the accounting settings; without vardat.dbf the cash account stays 0 and receipt
    // numbering stays off.
    if (const QString vd = xb::findFileNoCase(o, QStringLiteral("vardat.dbf")); !vd.isEmpty()) {
        xb::Table v;
        v.setDatabaseName(o);
        v.setTableName(QFileInfo(vd).fileName());
        v.open();
        v.first();
        if (!v.isEmpty()) {
            kasse = v.asNumber(QStringLiteral("kasse"));
            belege = v.asString(QStringLiteral("kassbeleg")).trimmed().toUpper() == QLatin1String("J");
        }
    }
    double bestand = 0;
    std::int64_t letzte = 1;
    std::map<QString, std::pair<double, bool>> saetze; // VAT code -> rate, input VAT
    // A type 1 row whose KZC is the year gives the opening balance (WERT1) and the last receipt
    // number (WERT4). Type 4 rows give a VAT rate (WERT1, comma allowed), and "V" in WERT4 marks
    // input VAT.
    if (const QString va = xb::findFileNoCase(o, QStringLiteral("variable.dbf")); !va.isEmpty()) {
        xb::Table v;
        v.setDatabaseName(o);
        v.setTableName(QFileInfo(va).fileName());
        v.open();
        // The accounting product's code list has the layout of Ordavia's (TYPE, KZC, WERT1, WERT4).
        const QString typFeld
            = v.hasField(QStringLiteral("TYPE")) ? QStringLiteral("TYPE") : QStringLiteral("TYP");
        for (v.first(); !v.isEmpty() && !v.eof(); v.next()) {
            const int typ = int(v.asNumber(typFeld));
            const QString kzc = v.asString(QStringLiteral("kzc")).trimmed();
            if (typ == 1 && kzc == QString::number(jahr)) {
                bestand = v.asNumber(QStringLiteral("wert1"));
                letzte = v.asString(QStringLiteral("wert4")).trimmed().toLongLong();
            } else if (typ == 4) {
                saetze[kzc.toUpper()]
                    = { v.asString(QStringLiteral("wert1")).trimmed().replace(',', '.').toDouble(),
                          v.asString(QStringLiteral("wert4")).trimmed().toUpper() == QLatin1String("V") };
            }
        }
    }
    xb::Table kb;
    kb.setDatabaseName(o);
    kb.setTableName(KassenbuchDatei(jahr));
    const QString tag = KassenbuchTag(jahr);
    kb.setTagDefs({ xb::TagDef { tag, QStringLiteral("DTOS(DAT)"), {}, false } });
    kb.setIndexName(tag);
    kb.open();
    // The whole walk under the cash book's append lock: another till's transfer or
    // recalculation waits meanwhile, so that the balance and the numbers follow one state of
    // the book and no record this walk edits is held by another till.
    core::AnhaengSperre sperre;
    sperre.Nehmen(kb);
    kb.setTag(tag);
    // The cash discount is deducted before the VAT split only when the book has a skbetrag field.
    const bool mitSkonto = kb.hasField(QStringLiteral("skbetrag"));
    for (kb.first(); !kb.isEmpty() && !kb.eof(); kb.next()) {
        const double betrag = kb.asNumber(QStringLiteral("betrag"));
        // The running balance follows date order. With an opening balance of 500.00, a record
        // debiting cash with 20.00 gives best 520.00, and a next one crediting cash with 50.00
        // gives 470.00; records touching neither keep the balance.
        if (kb.asNumber(QStringLiteral("soll")) == kasse)
            bestand += betrag;
        else if (kb.asNumber(QStringLiteral("haben")) == kasse)
            bestand -= betrag;
        xb::EditGuard satz(kb, xb::EditGuard::Mode::Edit);
        kb.setNumber(QStringLiteral("best"), core::RundeBetrag(bestand));
        // Every record is renumbered on each run, continuing from WERT4: with 57 the first record
        // gets 58.
        if (belege) {
            ++letzte;
            kb.setString(
                QStringLiteral("beleg"), QString::number(letzte).leftJustified(10, QLatin1Char(' ')));
        }
        const auto it = saetze.find(kb.asString(QStringLiteral("mwkz")).trimmed().toUpper());
        if (it != saetze.end()) {
            const double netto = betrag - (mitSkonto ? kb.asNumber(QStringLiteral("skbetrag")) : 0);
            // VAT is taken out of the gross amount: 119.00 at rate 19 gives 119.00 - 100.00 =
            // 19.00. It goes to vbetrag for input VAT and to mwbetrag otherwise; records with an
            // unknown code keep both values.
            const double v = core::RundeBetrag(netto - netto * 100.0 / (it->second.first + 100.0));
            kb.setNumber(QStringLiteral("vbetrag"), it->second.second ? v : 0);
            kb.setNumber(QStringLiteral("mwbetrag"), it->second.second ? 0 : v);
        }
        satz.fertig();
    }
    // Committed before the lock is released, so the next holder sees the recalculated book.
    kb.commit();
    sperre.Freigeben();
    kb.close();
}

bool UebergabeKassenbuch(const FibuUmfeld& u, bool fragen, const QString& kbOrdner)
{
    if (!u.welt.Dm() || !u.welt.Zustand())
        return false;
    // With fragen set, the run starts only after the cashier answers yes.
    if (fragen
        && core::FrageJaNein(QStringLiteral("Fibuübergabe"),
               core::Uebersetze(
                   QStringLiteral("Die Fibuübergabe sollte erst kurz vor dem endgültigen Abschluß der "
                                  "Kasse durchgeführt werden! Fortfahren?")))
            != core::IDYES)
        return false;
    // The target folder is kbOrdner when given, else the FIBUPFAD setting.
    const QString ordner = MitTrenner(kbOrdner.isEmpty() ? Einstellung(u, "FIBUPFAD") : kbOrdner);
    // The message also appears when a folder is passed but FIBUPFAD is not set.
    if (ordner.isEmpty() || (!kbOrdner.isEmpty() && Einstellung(u, "FIBUPFAD").isEmpty())) {
        core::Meldung(QStringLiteral("Fibuübergabe"), QStringLiteral("Es ist kein FIBU-Pfad eingestellt."));
        return false;
    }
    // The year comes from the till's clock; its cash book must already exist in the folder.
    const int jahr = u.welt.Uhr().now().date().year();
    const QString datei = xb::findFileNoCase(ordner, KassenbuchDatei(jahr));
    if (datei.isEmpty()) {
        core::Meldung(QStringLiteral("Fibuübergabe"),
            QStringLiteral("Das Kassenbuch %1 fehlt. Es wird nichts übergeben.")
                .arg(ordner + KassenbuchDatei(jahr)));
        return false;
    }
    try {
        return Uebergabe(u, FibuZiel::Kassenbuch, QDir(ordner).filePath(QFileInfo(datei).fileName()), jahr);
    } catch (const xb::XBaseError& e) {
        core::Meldung(QStringLiteral("Fibuübergabe"),
            QStringLiteral("Die Übergabe ans Kassenbuch ist nicht beendet: ") + e.message());
        JournalZurueck(u);
        return false;
    }
}

bool UebergabeFibudatei(const FibuUmfeld& u)
{
    if (!u.welt.Dm() || !u.welt.Zustand())
        return false;
    const QString ordner = MitTrenner(Einstellung(u, "FIBUPFAD"));
    // Without a path, without fakdatfi.dbf or without a cash account there is nothing to transfer,
    // and the result counts as success.
    if (ordner.isEmpty() || xb::findFileNoCase(ordner, QStringLiteral("fakdatfi.dbf")).isEmpty()
        || EinstellungZahl(u, "KASKONTO") == 0)
        return true;
    const QDateTime jetzt = u.welt.Uhr().now();
    QString datei;
    if (core::IstVersion(64)) {
        // The marker of an accounting file in the yearly form; a failure to write it is ignored.
        const QString marke = ordner + QStringLiteral("ZAEXTF.txt");
        if (!QFileInfo::exists(marke)) {
            QFile f(marke);
            if (f.open(QIODevice::WriteOnly))
                f.write((jetzt.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
                    + jetzt.time().toString(QStringLiteral("HH:mm:ss")))
                            .toLatin1());
        }
        xb::Table t;
        // The year file is opened only to learn its path; ZielOeffnen opens it again for writing.
        if (!core::OeffneFibuJahr(jetzt.date().year(), t, true, ordner))
            return false;
        datei = t.filePath();
        t.close();
    } else {
        datei = QDir(ordner).filePath(
            QFileInfo(xb::findFileNoCase(ordner, QStringLiteral("fakdatfi.dbf"))).fileName());
    }
    try {
        return Uebergabe(u, FibuZiel::Fibudatei, datei, jetzt.date().year());
    } catch (const xb::XBaseError& e) {
        core::Meldung(QStringLiteral("Fibuübergabe"),
            QStringLiteral("Die Buchhaltungsdatei ist nicht vollständig geschrieben: ") + e.message());
        JournalZurueck(u);
        return false;
    }
}

QString FibuLaufPfad(const QString& lokal)
{
    return QDir(lokal).filePath(QString::fromLatin1(kLaufDatei));
}

} // namespace closing
