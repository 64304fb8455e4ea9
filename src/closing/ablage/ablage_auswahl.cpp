/*
 * Serves the work with a till's archived days and closings. Text from the limit fields is read
 * into an AblageGrenzen: dates, times, receipt numbers, missing ones meaning no limit. Those
 * limits become a filter over closings, or decide which rows a period merge keeps. The archive
 * root and its four-digit year folders are searched for a till's day files; the days found are
 * sorted oldest first and narrowed to a period. ZeitraumMischen copies the chosen days' rows into
 * period tables made through till::KasRegErzeugen with the stamp "ZEITRAUM". AblageTagBinden
 * points the data module's four day tables at one archived day; AktuellenTagBinden returns them to
 * the current day.
 */
#include "closing/ablage/ablage_auswahl.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zeit.h"
#include "core/lib2.h"
#include "till/kas_register.h"
#include "till/kas_tabellen.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDir>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <memory>
#include <set>

namespace closing {

namespace {

// Used for the dates in the day list lines.
const QString kDatumForm = QStringLiteral("dd.MM.yyyy");

// Blanks, '_' and the separators of the masks only.
bool Leer(const QString& t)
{
    // Any text without a digit counts as empty, so an untouched mask "__.__.____" means no limit.
    for (QChar c : t)
        if (c.isDigit())
            return false;
    return true;
}

QString Bereinigt(const QString& t)
{
    // Removes the mask's fill characters, so "1_.3_.2024" becomes "1.3.2024" before the pattern is
    // tried.
    QString s = t;
    s.remove(QLatin1Char('_'));
    s.remove(QLatin1Char(' '));
    return s;
}

bool LiesDatum(const QString& text, QDate& d)
{
    // An empty field gives true with an invalid date, which callers treat as no limit.
    d = QDate();
    if (Leer(text))
        return true;
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const auto m = form.match(Bereinigt(text));
    if (!m.hasMatch())
        return false;
    // QDate rejects impossible days such as the 31st of a 30-day month, so those fail here.
    d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return d.isValid();
}

// An empty time: the default.
bool LiesZeit(const QString& text, const QString& vorgabe, QString& zeit)
{
    zeit = vorgabe;
    if (Leer(text))
        return true;
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{1,2})$"));
    const auto m = form.match(Bereinigt(text));
    if (!m.hasMatch())
        return false;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
    if (!t.isValid())
        return false;
    // The time is normalised to two digits each, e.g. "9:5" becomes "09:05".
    zeit = t.toString(QStringLiteral("hh:mm"));
    return true;
}

bool LiesBeleg(const QString& text, std::optional<double>& nr)
{
    nr.reset();
    const QString s = text.trimmed();
    // An empty field leaves nr unset: no receipt limit from this side.
    if (s.isEmpty())
        return true;
    // Only one to ten digits; blanks are trimmed but mask characters are not removed.
    static const QRegularExpression form(QStringLiteral("^\\d{1,10}$"));
    if (!form.match(s).hasMatch())
        return false;
    nr = s.toDouble();
    return true;
}

xb::Value Text(const QString& t)
{
    return xb::Value::fromText(t.toLatin1());
}

// A table of an archived day, opened for reading.
struct TagTabelle {
    // Empty when the file was optional and not found.
    std::unique_ptr<xb::Table> t;
    bool offen() const { return t && t->active(); }
};

QString DateiName(till::Journal art, const QString& kassnr, const QString& schluessel)
{
    // E.g. kassnr "3" and key "LOKAL" give the journal's prefix + "3_LOKAL.dbf".
    return till::JournalPraefix(art) + kassnr + QLatin1Char('_') + schluessel + QStringLiteral(".dbf");
}

// Opens a day's table; false (with *fehler) when it is missing and pflicht, or damaged.
bool Oeffne(TagTabelle& tt, const QString& ordner, till::Journal art, const QString& kassnr,
    const QString& schluessel, bool pflicht, QString* fehler)
{
    // The name is looked up without regard to case; the name found, not the one built, is opened.
    const QString name = xb::findFileNoCase(ordner, DateiName(art, kassnr, schluessel));
    if (name.isEmpty()) {
        if (pflicht && fehler)
            *fehler = QStringLiteral("Die Tagesdatei %1 fehlt.")
                          .arg(QDir::toNativeSeparators(ordner + DateiName(art, kassnr, schluessel)));
        // A missing optional file is success with tt left empty, so callers must check offen().
        return !pflicht;
    }
    tt.t = std::make_unique<xb::Table>(QStringLiteral("Ablage") + till::JournalPraefix(art));
    tt.t->setDatabaseName(ordner);
    tt.t->setTableName(name);
    tt.t->setTagDefs(till::JournalTags(art));
    try {
        tt.t->open();
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = QStringLiteral("Die Tagesdatei %1 kann nicht gelesen werden: %2")
                          .arg(QDir::toNativeSeparators(ordner + name), e.message());
        tt.t.reset();
        return false;
    }
    return true;
}

// A row's time as the day list shows it: "hh:mm:ss" (a time that cannot be read as it stands).
QString ListenZeit(const xb::Table& t)
{
    // JournalZeitSek gives the seconds form of the stored time; when it returns empty, the stored
    // text is shown as it stands.
    const QString z = t.asString(QStringLiteral("ZEIT")).trimmed();
    const QString sek = core::JournalZeitSek(z);
    return sek.isEmpty() ? z : sek;
}

// First and last row of a table in date-and-time order.
bool Grenzen(xb::Table& t, QDate& d1, QString& z1, QDate& d2, QString& z2)
{
    // The DATZEIT order makes first() the earliest and last() the latest row.
    t.setTag(QStringLiteral("DATZEIT"));
    t.first();
    // An empty table leaves all four outputs unchanged.
    if (t.isEmpty())
        return false;
    d1 = t.asDate(QStringLiteral("DAT"));
    z1 = ListenZeit(t);
    t.last();
    d2 = t.asDate(QStringLiteral("DAT"));
    z2 = ListenZeit(t);
    return true;
}

QString Sortierschluessel(const QString& schluessel)
{
    // The LOKAL day is the first day of its till.
    return schluessel.compare(QLatin1String("LOKAL"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("00000000_000000")
        : schluessel;
}

// The time limits of the rows: from the first second of the start minute to the last second of
// the end minute. Invalid: no limit.
struct ZeitGrenzen {
    QTime von, bis;
    explicit ZeitGrenzen(const AblageGrenzen& g)
        : von(core::JournalZeit(g.zeitVon))
        , bis(core::JournalZeit(g.zeitBis))
    {
        // An end time given to the minute covers that whole minute, e.g. 23:59 becomes 23:59:59;
        // an end time with seconds other than 0 is kept.
        if (bis.isValid() && bis.second() == 0)
            bis = bis.addSecs(59);
    }
};

// A row is left out before the start time on the period's first day and after the end time on
// its last day; a row without a readable time ("  :  ") only by its date.
bool ZeileImZeitraum(
    const xb::Table& t, int iDat, int iZeit, int iBeleg, const AblageGrenzen& g, const ZeitGrenzen& z)
{
    // Dates bound every row; the times bound only rows on the first or last day of the period.
    const QDate d = t.value(iDat).date;
    if (g.von.isValid() && d < g.von)
        return false;
    if (g.bis.isValid() && d > g.bis)
        return false;
    // E.g. a start on day D at 10:00 drops a row on D at 09:59:30 but keeps one on the next day at
    // 09:00.
    if ((g.von.isValid() && d == g.von && z.von.isValid())
        || (g.bis.isValid() && d == g.bis && z.bis.isValid())) {
        const QTime zeit = core::JournalZeit(t.asString(iZeit));
        // A row whose time cannot be read stays in, judged by its date alone.
        if (zeit.isValid()) {
            if (g.von.isValid() && d == g.von && z.von.isValid() && zeit < z.von)
                return false;
            if (g.bis.isValid() && d == g.bis && z.bis.isValid() && zeit > z.bis)
                return false;
        }
    }
    // The receipt range is inclusive at both ends.
    if (g.belege) {
        const double n = t.asNumber(iBeleg);
        if (n < g.belVon || n > g.belBis)
            return false;
    }
    return true;
}

// Copies records of a day's table into a period table: every field of the target takes the
// source field of the same name (numbers as numbers, memo contents as they are, fields of one
// type by their value, others as their text), one append and one post per record.
class Kopierer {
public:
    Kopierer(const xb::Table& quelle, const xb::Table& ziel)
    {
        const xb::FieldList& zf = ziel.fields();
        const xb::FieldList& qf = quelle.fields();
        for (std::size_t z = 0; z < zf.size(); ++z) {
            // Target fields with no source field of the same name are left as the append makes
            // them.
            const int q = quelle.fieldIndex(zf[z].name);
            if (q < 0)
                continue;
            const xb::FieldDef& a = qf[std::size_t(q)];
            const xb::FieldDef& b = zf[z];
            // A 'B' field on either side is never copied.
            if (a.type == 'B' || b.type == 'B')
                continue;
            // Memo to memo, number to number, or same non-memo type go by value; every other pair
            // goes as text.
            if ((a.type == 'M' && b.type == 'M') || (a.isNumeric() && b.isNumeric())
                || (a.type == b.type && a.type != 'M'))
                werte_.push_back({ int(z), q });
            else
                texte_.push_back({ int(z), q });
        }
        // The copy plan is built once from the two tables' layouts and then reused for every
        // record of this source and target.
        plan_ = ziel.planCopy(quelle, werte_);
    }
    void Kopieren(const xb::Table& quelle, xb::Table& ziel) const
    {
        xb::EditGuard g(ziel, xb::EditGuard::Mode::Append);
        ziel.copyFields(quelle, plan_);
        for (const xb::Table::FieldPair& f : texte_) {
            QString t = quelle.asString(f.source);
            // Trailing blanks of fixed-width text are cut, so the target field pads the value to
            // its own width.
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            ziel.setString(f.target, t);
        }
        // The record is posted only here.
        g.fertig();
    }

private:
    std::vector<xb::Table::FieldPair> werte_; // numbers, memos, fields of one type
    xb::Table::CopyPlan plan_; // of werte_
    std::vector<xb::Table::FieldPair> texte_; // the others, as their text
};

// When later days are merged, these fields of the period's stock record take each later day's
// values; its other fields stay those of the first merged day.
const char* const kBestandStand[]
    = { "SBBAR", "SBSCHECK", "SBKREDIT", "SBGUTSCH", "ESBBAR", "ESBSCHECK", "ESBKREDIT", "ESBGUTSCH" };

} // namespace

// ---------------------------------------------------------------- the limits

bool LiesAblageGrenzen(const QString& datVon, const QString& datBis, const QString& zeitVon,
    const QString& zeitBis, const QString& belVon, const QString& belBis, AblageGrenzen& g, QString* fehler)
{
    // Resets every limit first, so a failure leaves no stale value from an earlier call.
    g = AblageGrenzen {};
    const auto falsch = [fehler](const QString& text) {
        if (fehler)
            *fehler = text;
        return false;
    };
    if (!LiesDatum(datVon, g.von))
        return falsch(QStringLiteral("\"%1\" ist kein gültiges Datum!").arg(datVon.trimmed()));
    if (!LiesDatum(datBis, g.bis))
        return falsch(QStringLiteral("\"%1\" ist kein gültiges Datum!").arg(datBis.trimmed()));
    // Reversed dates are swapped; the two times are not.
    if (g.von.isValid() && g.bis.isValid() && g.von > g.bis)
        std::swap(g.von, g.bis);
    if (!LiesZeit(zeitVon, QStringLiteral("00:00"), g.zeitVon))
        return falsch(QStringLiteral("\"%1\" ist keine gültige Uhrzeit!").arg(zeitVon.trimmed()));
    if (!LiesZeit(zeitBis, QStringLiteral("23:59"), g.zeitBis))
        return falsch(QStringLiteral("\"%1\" ist keine gültige Uhrzeit!").arg(zeitBis.trimmed()));
    std::optional<double> v, b;
    if (!LiesBeleg(belVon, v))
        return falsch(QStringLiteral("\"%1\" ist keine gültige Belegnummer!").arg(belVon.trimmed()));
    if (!LiesBeleg(belBis, b))
        return falsch(QStringLiteral("\"%1\" ist keine gültige Belegnummer!").arg(belBis.trimmed()));
    if (v || b) {
        g.belege = true;
        // One receipt number alone limits to that single number, e.g. only "120" as start gives
        // 120 to 120.
        g.belVon = v ? *v : *b;
        g.belBis = b ? *b : *v;
        if (g.belVon > g.belBis)
            std::swap(g.belVon, g.belBis);
    }
    return true;
}

AblageFilter AbschlussFilter(const AblageGrenzen& g)
{
    AblageFilter f;
    QStringList teile;
    // The closing and the period overlap: a closing is kept when it ends on or after the period's
    // start and starts on or before its end.
    if (g.von.isValid()) {
        // The closing ends on or after the start of the period.
        teile << QStringLiteral("((enddatum > :dvon) or ((enddatum = :dvon) and (endzeit >= :tvon)))");
        f.werte.insert(QStringLiteral("dvon"), xb::Value::fromDate(g.von));
        // "hh:mm" as the lower bound: a stored "10:30" and "10:30:15" both lie on or after it.
        f.werte.insert(QStringLiteral("tvon"), Text(g.zeitVon));
    }
    if (g.bis.isValid()) {
        // It starts on or before the end of the period.
        teile << QStringLiteral("((stdatum < :dbis) or ((stdatum = :dbis) and (stzeit <= :tbis)))");
        f.werte.insert(QStringLiteral("dbis"), xb::Value::fromDate(g.bis));
        // The upper bound is g.zeitBisSek(), not the "hh:mm" text used for the lower bound.
        f.werte.insert(QStringLiteral("tbis"), Text(g.zeitBisSek()));
    }
    if (g.belege) {
        // Its receipts overlap the range (a closing that contains the range included).
        teile << QStringLiteral("((belbis >= :bvon) and (belvon <= :bbis))");
        f.werte.insert(QStringLiteral("bvon"), xb::Value::fromNumber(g.belVon));
        f.werte.insert(QStringLiteral("bbis"), xb::Value::fromNumber(g.belBis));
    }
    // With no limit the expression stays empty.
    if (!teile.isEmpty())
        f.ausdruck = QLatin1Char('(') + teile.join(QStringLiteral(" and ")) + QLatin1Char(')');
    return f;
}

// ---------------------------------------------------------------- days and closings

bool GueltigerTagSchluessel(const QString& key)
{
    if (key.compare(QLatin1String("LOKAL"), Qt::CaseInsensitive) == 0)
        return true;
    // A stamp must be a real date and time, so a month 13 or an hour 25 is rejected.
    static const QRegularExpression form(QStringLiteral("^(\\d{8})_(\\d{6})$"));
    const auto m = form.match(key);
    if (!m.hasMatch())
        return false;
    return QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")).isValid()
        && QTime::fromString(m.captured(2), QStringLiteral("hhmmss")).isValid();
}

QString TagSchluesselAusFname(const QString& fname)
{
    QString k = fname.trimmed();
    // The field stores "LOKAL_" for the local day; a bare "LOKAL" and anything not a valid stamp
    // give an empty key.
    if (k.compare(QLatin1String("LOKAL_"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("LOKAL");
    return k.compare(QLatin1String("LOKAL"), Qt::CaseInsensitive) != 0 && GueltigerTagSchluessel(k)
        ? k
        : QString();
}

QString GepruefterAblageOrdner(const QString& fpfad, const QString& archivWurzel)
{
    QString p = fpfad.trimmed();
    const QString w = QDir::cleanPath(archivWurzel.trimmed());
    // An empty root, or one that cleans to ".", accepts no folder.
    if (p.isEmpty() || w.isEmpty() || w == QLatin1String("."))
        return QString();
    p = QDir::cleanPath(p);
    // The cleaned path must be the root or lie below it. "..", and a sibling folder whose name
    // merely starts with the root's, are refused.
    if (p != w && !p.startsWith(w + QLatin1Char('/')))
        return QString();
    return p + QLatin1Char('/');
}

QString AblageTag::Zeile() const
{
    // E.g. "dd.MM.yyyy    hh:mm:ss|Start:dd.MM.yyyy/hh:mm:ss|Ende :dd.MM.yyyy/hh:mm:ss", the day's
    // stamp followed by its first and last row.
    return datum.toString(kDatumForm) + QStringLiteral("    ") + zeit + QStringLiteral("|Start:")
        + erstesDatum.toString(kDatumForm) + QLatin1Char('/') + ersteZeit + QStringLiteral("|Ende :")
        + letztesDatum.toString(kDatumForm) + QLatin1Char('/') + letzteZeit;
}

std::vector<AblageTag> AlleAblageTage(const QString& archivWurzel, const QString& kassnr, QStringList* fehler)
{
    std::vector<std::pair<QString, AblageTag>> gefunden;
    const QString wurzel = QDir::cleanPath(archivWurzel) + QLatin1Char('/');
    // The root itself and each subfolder named by four digits, those in name order.
    QStringList ordner { wurzel };
    static const QRegularExpression jahr(QStringLiteral("^\\d{4}$"));
    for (const QString& d : QDir(wurzel).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (jahr.match(d).hasMatch())
            ordner << wurzel + d + QLatin1Char('/');
    const QString praefix = QStringLiteral("POS_") + kassnr + QLatin1Char('_');
    for (const QString& o : ordner) {
        for (const QString& datei : xb::listFilesNoCase(o, praefix + QStringLiteral("*.dbf"))) {
            // The till's own days only: the stamp read from the end of the name, so that the
            // days of a till "1_2" are not taken for days of till "1".
            const std::optional<till::JournalName> j = till::JournalNameLesen(datei);
            if (!j || j->kassnr.compare(kassnr, Qt::CaseInsensitive) != 0
                || j->stempel == QLatin1String("ZEITRAUM"))
                continue;
            // Without a time stamp in the name the key is cut from the file name in its own case,
            // at the length JournalNameLesen found.
            const QString key = j->zeitstempel ? j->stempel : datei.mid(praefix.size(), j->stempel.size());
            if (!GueltigerTagSchluessel(key))
                continue;
            AblageTag t;
            t.ordner = o;
            t.schluessel = key;
            const bool lokal = key.compare(QLatin1String("LOKAL"), Qt::CaseInsensitive) == 0;
            if (!lokal) {
                t.datum = QDate::fromString(key.left(8), QStringLiteral("yyyyMMdd"));
                t.zeit = QTime::fromString(key.mid(9, 6), QStringLiteral("hhmmss"))
                             .toString(QStringLiteral("hh:mm:ss"));
            }
            QString f;
            TagTabelle pos, geld;
            try {
                // The POS table is required, the GELD table optional. A day that cannot be opened
                // is reported in *fehler and left out, and the search goes on.
                if (!Oeffne(pos, o, till::Journal::Pos, kassnr, key, true, &f)
                    || !Oeffne(geld, o, till::Journal::Geld, kassnr, key, false, &f)) {
                    if (fehler)
                        *fehler << f;
                    continue;
                }
                // A day without sales takes its first and last row from the money table.
                if (!Grenzen(*pos.t, t.erstesDatum, t.ersteZeit, t.letztesDatum, t.letzteZeit)
                    && geld.offen())
                    Grenzen(*geld.t, t.erstesDatum, t.ersteZeit, t.letztesDatum, t.letzteZeit);
            } catch (const xb::XBaseError& e) {
                if (fehler)
                    *fehler << QStringLiteral("Die Tagesdatei %1 kann nicht gelesen werden: %2")
                                   .arg(QDir::toNativeSeparators(o + datei), e.message());
                continue;
            }
            if (lokal) {
                // The LOKAL file has no stamp, so its first row stands in the list as its date and
                // time.
                t.datum = t.erstesDatum;
                t.zeit = t.ersteZeit;
            }
            gefunden.emplace_back(Sortierschluessel(key), t);
        }
    }
    // Stable, so equal keys in several folders keep the folder order: root first, then the years
    // in name order.
    std::stable_sort(
        gefunden.begin(), gefunden.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AblageTag> tage;
    for (auto& [k, t] : gefunden)
        tage.push_back(std::move(t));
    return tage;
}

std::vector<AblageTag> AblageTageFuer(const std::vector<AblageTag>& alle, const QDate& von, const QDate& bis)
{
    std::vector<AblageTag> liste;
    // Walks from the newest day back and returns the days newest first.
    for (auto it = alle.rbegin(); it != alle.rend(); ++it) {
        // Days whose stamp lies after the end are skipped; days without a date are kept.
        if (bis.isValid() && it->datum.isValid() && it->datum > bis)
            continue;
        liste.push_back(*it);
        // The first day starting before the period is still taken, since its file can hold rows of
        // the period's start. The walk stops there, or at the first day without a date, once a
        // start is given.
        if (von.isValid() && (!it->datum.isValid() || it->datum < von))
            break;
    }
    return liste;
}

std::vector<int> TageAuswaehlen(const std::vector<AblageTag>& liste, const QDate& von, const QDate& bis)
{
    std::set<int> wahl;
    // Without both dates nothing is preselected.
    if (!von.isValid() || !bis.isValid())
        return {};
    // Days up to five days outside the period count as hits.
    const QDate a = von.addDays(-5), b = bis.addDays(5);
    int erster = -1, letzter = -1;
    for (int i = 0; i < int(liste.size()); ++i) {
        const QDate d = liste[std::size_t(i)].datum;
        if (d.isValid() && d >= a && d <= b) {
            wahl.insert(i);
            if (erster < 0)
                erster = i;
            letzter = i;
        }
    }
    // One further entry on each side of the hits in list order is taken as well.
    if (erster > 0)
        wahl.insert(erster - 1);
    if (letzter >= 0 && letzter + 1 < int(liste.size()))
        wahl.insert(letzter + 1);
    // The indices come back ascending and without repeats.
    return { wahl.begin(), wahl.end() };
}

// ---------------------------------------------------------------- the merge

bool ZeitraumMischen(core::TdmKasse& dm, core::Tfokbhau& h, const std::vector<MischTag>& tageEin,
    const AblageGrenzen& g, QString* fehler, const std::function<void(const QString&, int, int)>& fortschritt)
{
    const auto schliessen = [&dm] {
        // Also closes tabBelege, which KasRegErzeugen opens beside the journal tables.
        for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege })
            t->close();
    };
    // Oldest day first, each day once.
    std::vector<MischTag> tage;
    for (const MischTag& t : tageEin) {
        // A day named twice (same folder, key equal regardless of case) is merged once.
        const bool doppelt = std::any_of(tage.begin(), tage.end(), [&t](const MischTag& x) {
            return x.ordner == t.ordner && x.schluessel.compare(t.schluessel, Qt::CaseInsensitive) == 0;
        });
        if (!doppelt)
            tage.push_back(t);
    }
    std::stable_sort(tage.begin(), tage.end(), [](const MischTag& a, const MischTag& b) {
        return Sortierschluessel(a.schluessel) < Sortierschluessel(b.schluessel);
    });

    // The period tables are created through the till's own journal routine under the key
    // "ZEITRAUM".
    if (!till::KasRegErzeugen(dm, h, false, QStringLiteral("ZEITRAUM"))) {
        if (fehler)
            *fehler = QStringLiteral("Die Zeitraumtabellen konnten nicht angelegt werden.");
        return false;
    }
    // The period tables take their rows without keeping their tags; the tags are built once
    // from the merged rows at the end.
    const std::pair<xb::Table*, till::Journal> mitTags[] = { { &dm.tabTag, till::Journal::Pos },
        { &dm.tabGeld, till::Journal::Geld }, { &dm.tabProt, till::Journal::Prot } };
    try {
        for (const auto& [t, art] : mitTags) {
            // Tags are dropped before the bulk rows go in, so no tag is kept current row by row.
            t->setTag(QString());
            for (const xb::TagDef& tag : till::JournalTags(art))
                if (t->hasTag(tag.name))
                    t->deleteTag(tag.name);
            // The period tables are this program's own: their rows are written in runs.
            t->beginBulkAppend();
        }
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = QStringLiteral("Die Zeitraumtabellen konnten nicht angelegt werden: ") + e.message();
        schliessen();
        return false;
    }
    // Only when core::IstVersion(72) holds are copied ZEIT values padded below.
    const bool nl = core::IstVersion(72);
    const ZeitGrenzen zeiten(g);
    bool bestandDa = false;
    int nr = 0;
    for (const MischTag& tag : tage) {
        // Reports the day's key, the number of days already done and the total before each day.
        if (fortschritt)
            fortschritt(tag.schluessel, nr, int(tage.size()));
        ++nr;
        TagTabelle pos, geld, bestand, prot;
        QString f;
        try {
            // POS, GELD and BESTAND must exist for every chosen day; a missing one ends the whole
            // merge with its message.
            if (!Oeffne(pos, tag.ordner, till::Journal::Pos, h.VAR_KASSNR, tag.schluessel, true, &f)
                || !Oeffne(geld, tag.ordner, till::Journal::Geld, h.VAR_KASSNR, tag.schluessel, true, &f)
                || !Oeffne(
                    bestand, tag.ordner, till::Journal::Bestand, h.VAR_KASSNR, tag.schluessel, true, &f)
                || !Oeffne(prot, tag.ordner, till::Journal::Prot, h.VAR_KASSNR, tag.schluessel, false, &f)) {
                if (fehler)
                    *fehler = f;
                schliessen();
                return false;
            }
            std::vector<double> belege; // of the merged lines and money records
            bool gemischt = false;
            for (auto [quelle, ziel] :
                { std::pair { pos.t.get(), &dm.tabTag }, std::pair { geld.t.get(), &dm.tabGeld } }) {
                quelle->setTag(QStringLiteral("DATZEIT"));
                const Kopierer kopierer(*quelle, *ziel);
                const int iDat = quelle->fieldIndex(QStringLiteral("DAT")),
                          iZeit = quelle->fieldIndex(QStringLiteral("ZEIT")),
                          iBeleg = quelle->fieldIndex(QStringLiteral("BELEGNR"));
                for (quelle->first(); !quelle->isEmpty() && !quelle->eof(); quelle->next()) {
                    if (!ZeileImZeitraum(*quelle, iDat, iZeit, iBeleg, g, zeiten))
                        continue;
                    kopierer.Kopieren(*quelle, *ziel);
                    if (nl) {
                        const QString z = ziel->asString(QStringLiteral("ZEIT")).trimmed();
                        if (z.size() < 8) {
                            xb::EditGuard zeit(*ziel, xb::EditGuard::Mode::Edit);
                            // A time shorter than eight characters is padded with leading zeros,
                            // e.g. "9:30:00" becomes "09:30:00".
                            ziel->setString(QStringLiteral("ZEIT"), z.rightJustified(8, QLatin1Char('0')));
                            zeit.fertig();
                        }
                    }
                    // The source's receipt numbers are collected for the PROT rows below.
                    belege.push_back(quelle->asNumber(iBeleg));
                    gemischt = true;
                }
            }
            // Sorted and unique so binary_search can test each PROT row.
            std::sort(belege.begin(), belege.end());
            belege.erase(std::unique(belege.begin(), belege.end()), belege.end());
            if (prot.offen()) {
                const Kopierer kopierer(*prot.t, dm.tabProt);
                const int iBeleg = prot.t->fieldIndex(QStringLiteral("BELEGNR"));
                // PROT rows are not judged by date or time: a row goes in only when its receipt
                // number is among those of the rows just merged.
                for (prot.t->first(); !prot.t->isEmpty() && !prot.t->eof(); prot.t->next())
                    if (std::binary_search(belege.begin(), belege.end(), prot.t->asNumber(iBeleg)))
                        kopierer.Kopieren(*prot.t, dm.tabProt);
            }
            // A day that gave no row leaves the period's stock record unchanged.
            if (gemischt) {
                xb::Table& b = *bestand.t;
                b.first();
                xb::Table& z = dm.tabBestand;
                if (!b.isEmpty()) {
                    if (!bestandDa) {
                        // The first day that gave rows supplies the whole stock record.
                        core::SatzKopieren(b, z, true);
                        bestandDa = true;
                    } else {
                        // Later days overwrite only kBestandStand in the one record copied first,
                        // so the period ends with the latest day's values in those fields.
                        z.first();
                        xb::EditGuard stand(z, xb::EditGuard::Mode::Edit);
                        for (const char* feld : kBestandStand)
                            z.setNumber(QLatin1String(feld), b.asNumber(QLatin1String(feld)));
                        stand.fertig();
                    }
                }
            }
        } catch (const xb::XBaseError& e) {
            if (fehler)
                *fehler = QStringLiteral("Der Tag %1 (%2) kann nicht gelesen werden: %3")
                              .arg(tag.schluessel, QDir::toNativeSeparators(tag.ordner), e.message());
            schliessen();
            return false;
        }
    }
    try {
        for (const auto& [t, art] : mitTags) {
            // The rows are all in; each tag is now built once over the merged rows.
            t->endBulkAppend();
            t->addTags(till::JournalTags(art));
        }
        // tabBelege is not committed, only closed.
        for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt })
            t->commit();
    } catch (const xb::XBaseError& e) {
        if (fehler)
            *fehler = QStringLiteral("Die Zeitraumtabellen konnten nicht geschrieben werden: ") + e.message();
        schliessen();
        return false;
    }
    schliessen();
    return true;
}

bool AblageTagBinden(core::TdmKasse& dm, const QString& ordner, const QString& kassnr,
    const QString& schluessel, QString* fehler)
{
    const std::pair<till::Journal, xb::Table*> tabellen[]
        = { { till::Journal::Pos, &dm.tabTag }, { till::Journal::Geld, &dm.tabGeld },
              { till::Journal::Bestand, &dm.tabBestand }, { till::Journal::Prot, &dm.tabProt } };
    QStringList namen;
    // Every file is looked up before any table is closed, so a missing file leaves the current
    // binding as it was.
    for (const auto& [art, t] : tabellen) {
        const QString name = xb::findFileNoCase(ordner, DateiName(art, kassnr, schluessel));
        if (name.isEmpty()) {
            if (fehler)
                *fehler = QStringLiteral("Die Tagesdatei %1 fehlt.")
                              .arg(QDir::toNativeSeparators(ordner + DateiName(art, kassnr, schluessel)));
            return false;
        }
        namen << name;
    }
    int i = 0;
    for (const auto& [art, t] : tabellen) {
        t->close();
        t->setIndexName(QString());
        t->setDatabaseName(ordner);
        // namen was filled in the order of tabellen, so i walks both together.
        t->setTableName(namen[i++]);
        t->setTagDefs(till::JournalTags(art));
        // BESTAND and PROT are opened exclusively, POS and GELD are not.
        if (art == till::Journal::Bestand || art == till::Journal::Prot)
            t->setExclusive(true);
        try {
            t->open();
        } catch (const xb::XBaseError& e) {
            if (fehler)
                *fehler = QStringLiteral("Die Tagesdatei %1 kann nicht geöffnet werden: %2")
                              .arg(QDir::toNativeSeparators(ordner + t->tableName()), e.message());
            // After a failed open all four are closed, so no mix of two days stays bound.
            for (const auto& [a2, t2] : tabellen)
                t2->close();
            return false;
        }
    }
    return true;
}

void AktuellenTagBinden()
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    // Does nothing until both the data module and the main window are registered.
    if (!dm || !h)
        return;
    h->VAR_ABLPFAD = h->GibAblPfad();
    // With a network folder the journal routine is called with an empty key; without one it is
    // called with "LOKAL".
    till::KasRegErzeugen(*dm, *h, false, h->VAR_NETZ ? QString() : QStringLiteral("LOKAL"));
}

} // namespace closing
