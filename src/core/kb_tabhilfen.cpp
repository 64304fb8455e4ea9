/*
 * Implements table and text helpers for the till windows: number formatting, locking a shared
 * record with retry, reading settings and stock, handing out sort numbers, packing tables, sizing
 * grid columns and search edits, and opening or creating per-year tables. For the per-year tables,
 * OeffneLagBuchJahr and OeffneFibuJahr call oeffneJahr. It binds and opens the table, and when the
 * year's file is absent and creation is allowed it first calls erzeugeJahresTabelle, which copies
 * the template's field list into a new file and adds the tag set. GibNaechsteSortNr relies on
 * SatzSperren to hold the record lock before it reads the counter. AnhaengSperre keeps a pointer
 * to the locked table between Nehmen and Freigeben.
 */
#include "core/kb_tabhilfen.h"

#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_tabellen.h"
#include "system/clock.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <cmath>

namespace core {
namespace {

// Integral values below 1e15 in magnitude are written without decimals, so 5.0 gives "5". Anything
// else gets two decimals with a comma, so 2.5 gives "2,50", and a whole value of 1e15 or more also
// takes the two-decimal form.
QString zahlText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 0);
    QString s = QString::number(v, 'f', 2);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Every tag made here carries the condition .not. DELETED(), so its key leaves out deleted
// records.
xb::TagDef nichtGeloescht(const char* name, const char* ausdruck)
{
    return xb::TagDef { QString::fromLatin1(name), QString::fromLatin1(ausdruck),
        QStringLiteral(".not. DELETED()"), false };
}

// The eight tags of a yearly stock journal; numeric fields go through str() with a fixed width so
// that they sort as text.
std::vector<xb::TagDef> lagBuchTags()
{
    return { nichtGeloescht("LBLIEF", "upper(LIEF)"), nichtGeloescht("LBDAT", "dtos(BUDAT)"),
        nichtGeloescht("LBANR", "upper(ARNR)"), nichtGeloescht("LBLINR", "str(LINR,10)"),
        nichtGeloescht("LBETT", "str(ETT,3)+ETTART"), nichtGeloescht("LBGRU", "upper(GRU)+upper(ARNR)"),
        nichtGeloescht("LBWENUM", "str(wenum)"), nichtGeloescht("LBDATAR", "dtos(BUDAT)+upper(ARNR)") };
}

// The eleven tags of a yearly accounting file. Composite keys such as fdimko concatenate RNR, MWKZ
// and KOST, so records sort by those fields in that order.
std::vector<xb::TagDef> fibuTags()
{
    return { nichtGeloescht("fdiknr", "str(KNR,10)"), nichtGeloescht("fdirnr", "str(RNR,10)"),
        nichtGeloescht("fdisonr", "upper(SORTNR)"), nichtGeloescht("fdisort", "upper(SORT)"),
        nichtGeloescht("fdimkz", "str(RNR,10)+upper(MWKZ)"),
        nichtGeloescht("fdimko", "str(RNR,10)+upper(MWKZ)+upper(KOST)"),
        nichtGeloescht("fdirdat", "dtos(DATUM)"), nichtGeloescht("fdiekto", "str(ERLKTO,9)+str(RNR,10)"),
        nichtGeloescht("fdibel", "str(INTBELNR,10)"), nichtGeloescht("fdirext", "upper(RNREXT)"),
        nichtGeloescht("fdiavis", "upper(AVISNR)") };
}

// Paths are joined by plain concatenation, so a trailing slash is ensured: "data" gives "data/",
// "data/" stays, and an empty folder becomes "/".
QString mitTrenner(const QString& ordner)
{
    return ordner.endsWith(QLatin1Char('/')) ? ordner : ordner + QLatin1Char('/');
}

// Step 3 of the yearly tables: a new file of the template's fields with its tags.
bool erzeugeJahresTabelle(
    const QString& ordner, const QString& vorlage, const QString& datei, const std::vector<xb::TagDef>& tags)
{
    // Without a folder there is no template to find, so no file is touched.
    if (ordner.isEmpty())
        return false;
    const QString o = mitTrenner(ordner);
    // Names are matched ignoring case; vorlageName carries the spelling actually found on disk,
    // e.g. lagbuch.dbf for LAGBUCH.DBF.
    const QString vorlageName = xb::findFileNoCase(o, vorlage);
    if (vorlageName.isEmpty())
        return false;
    if (TdmKasse* dm = dmKasse())
        dm->Temp2Table.close();
    // Through the engine's file seam, as the table's own writes; a file that cannot go stays.
    for (const QString& alt : { datei, xb::replaceExtension(datei, QStringLiteral("nsx")) }) {
        // Both the .dbf and its .nsx index are looked up ignoring case. A failed removal is
        // swallowed, so creation still goes on and createTable below decides the result.
        const QString vorhanden = xb::findFileNoCase(o, alt);
        if (!vorhanden.isEmpty()) {
            try {
                xb::io::fileSystem().remove(o + vorhanden, vorhanden);
            } catch (const std::exception&) {
            }
        }
    }
    try {
        xb::FieldList felder;
        {
            xb::Table v;
            v.setDatabaseName(o);
            v.setTableName(vorlageName);
            v.open();
            // Each field definition is copied with its offset set to 0 before the list is handed
            // to createTable.
            for (xb::FieldDef f : v.fields()) {
                f.offset = 0;
                felder.push_back(f);
            }
            v.close();
        }
        xb::Table::createTable(o + datei, felder);
        xb::Table neu;
        neu.setDatabaseName(o);
        neu.setTableName(datei);
        // Tags are added while the new file is open exclusively; it is closed afterwards so that
        // oeffneJahr can reopen it shared.
        neu.setExclusive(true);
        neu.open();
        for (const xb::TagDef& t : tags)
            neu.addTag(t);
        neu.close();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool oeffneJahr(xb::Table& tabelle, bool erzeugen, const QString& datenbank, const QString& ordner,
    const QString& datei, const QString& vorlage, const std::vector<xb::TagDef>& tags)
{
    if (ordner.isEmpty()) {
        tabelle.close();
        return false;
    }
    const QString o = mitTrenner(ordner);
    // The file name is compared ignoring case but the database name exactly. A table bound through
    // the alias and one bound through the folder path therefore count as different, and the table
    // is rebound.
    const bool gebunden
        = tabelle.tableName().compare(datei, Qt::CaseInsensitive) == 0 && tabelle.databaseName() == datenbank;
    bool vorhanden = !xb::findFileNoCase(o, datei).isEmpty();
    if (gebunden && vorhanden && tabelle.active())
        return true;
    if (!vorhanden && !erzeugen) {
        tabelle.close();
        return false;
    }
    tabelle.close();
    if (!vorhanden && !erzeugeJahresTabelle(o, vorlage, datei, tags))
        return false;
    tabelle.setDatabaseName(datenbank);
    tabelle.setTableName(datei);
    // The open table gets the same tag list that was used at creation, with no tag active until a
    // caller selects one.
    tabelle.setTagDefs(tags);
    tabelle.setIndexName(QString());
    tabelle.setExclusive(false);
    try {
        tabelle.open();
    } catch (const std::exception&) {
        tabelle.close();
        return false;
    }
    return true;
}

} // namespace

// Any XBaseError of kind RecordLocked gives only its detail, which for SatzSperren's timeout is
// the German sentence. Every other exception, including other XBaseError kinds, gives what()
// decoded from the local 8-bit encoding.
QString FehlerText(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const xb::XBaseError*>(&e);
        x && x->kind() == xb::ErrorKind::RecordLocked)
        return x->detail();
    return QString::fromLocal8Bit(e.what());
}

// Tries t.edit() in 5 ms steps. With maxWarteMs 5000 the attempts run at gewartet 0, 5, ..., 5000,
// which is 1001 tries, and the timeout error follows the last one. A maxWarteMs of 0 or less
// allows exactly one try. The seconds in the text round up: 5000 gives 5, 1 gives 1.
void SatzSperren(xb::Table& t, int maxWarteMs)
{
    constexpr int kSchrittMs = 5;
    for (int gewartet = 0;; gewartet += kSchrittMs) {
        try {
            t.edit();
            return;
        } catch (const xb::XBaseError& e) {
            // Only lock conflicts are retried; any other engine error leaves at once with its
            // original type.
            if (e.kind() != xb::ErrorKind::RecordLocked)
                throw;
            if (gewartet >= maxWarteMs)
                throw xb::XBaseError(xb::ErrorKind::RecordLocked, e.table(),
                    QStringLiteral("Der Satz %1 von %2 wird an einer anderen Kasse bearbeitet und "
                                   "war nach %3 Sekunden Warten noch nicht frei.")
                        .arg(t.recNo())
                        .arg(e.table())
                        .arg(QString::number((maxWarteMs + 999) / 1000)));
        }
        vdsys::activeClock().wait(kSchrittMs);
    }
}

bool IstVersion(int n)
{
    TdmKasse* dm = dmKasse();
    return dm && IstVersion(dm->VardatTable, n);
}

bool IstVersion(const xb::Table& vardat, int n)
{
    // A closed table, no record, or a VARDAT without a VERSION field all give false. The stored
    // number is compared with n by exact equality.
    if (!vardat.active() || vardat.isEmpty() || !vardat.hasField(QStringLiteral("VERSION")))
        return false;
    return vardat.asNumber(QStringLiteral("VERSION")) == n;
}

void SetzVarScope(int typ)
{
    if (TdmKasse* dm = dmKasse())
        SetzVarScope(typ, dm->tabVariable, dm->VariTable);
}

void SetzVarScope(int typ, xb::Table& kvariable, xb::Table& variable)
{
    // 301 and 801 are folded to 3 and 8 before the table is chosen, so they scope VARIABLE, not
    // KVARIABLE.
    if (typ == 301)
        typ = 3;
    else if (typ == 801)
        typ = 8;
    xb::Table& t = typ >= 100 ? kvariable : variable;
    if (!t.active())
        return;
    // The type is right-aligned to three characters: 8 becomes "  8" and 150 stays "150". This
    // text serves as both bounds of the scope, and first() puts the cursor on the first record
    // inside it.
    const QString schluessel = QString::number(typ).rightJustified(3, QLatin1Char(' '));
    SetzIndex(t, QStringLiteral("TYPKZNC"));
    t.setScope(schluessel, schluessel);
    t.first();
}

void FilterVarTyp(int typ)
{
    if (TdmKasse* dm = dmKasse())
        FilterVarTyp(typ, dm->VariTable);
}

void FilterVarTyp(int typ, xb::Table& variable)
{
    // The type is a number made here, never text from outside.
    variable.setFilter(QStringLiteral("TYPE = %1").arg(typ));
    // The filter is switched on even when the table is closed; only an open table is moved to its
    // first matching record.
    variable.setFiltered(true);
    if (variable.active())
        variable.first();
}

// Checks the character set only, not the form: "+-,," and "" both pass.
bool IstZahlText(const QString& text)
{
    static const QString erlaubt = QStringLiteral("0123456789+-,");
    for (const QChar c : text)
        if (!erlaubt.contains(c))
            return false;
    return true;
}

double GibArtBestand(const QString& artikelNr)
{
    TdmKasse* dm = dmKasse();
    const Tfokbhau* h = fokbhau();
    if (!dm)
        return 0;
    return GibArtBestand(artikelNr, h && h->VAR_LAGER, dm->tabArtikel, dm->tabLager);
}

double GibArtBestand(const QString& artikelNr, bool lagerOrte, xb::Table& artikel, xb::Table& lager)
{
    const QString nr = artikelNr.toUpper();
    if (!lagerOrte) {
        if (!artikel.active())
            return 0;
        SetzIndex(artikel, QStringLiteral("ARNR"));
        // The seek can stop on a key that only begins with the number, so ARNR is compared again
        // after trimming; otherwise "A1" would take the stock of "A10".
        if (!artikel.seek(nr) || artikel.asString(QStringLiteral("ARNR")).trimmed().toUpper() != nr.trimmed())
            return 0;
        return artikel.asNumber(QStringLiteral("IST"));
    }
    if (!lager.active())
        return 0;
    SetzIndex(lager, QStringLiteral("LATNR"));
    double summe = 0;
    if (!lager.seek(nr))
        return 0;
    // The seek finds every key that begins with the number; only equal numbers count.
    while (
        !lager.eof() && lager.asString(QStringLiteral("ARNR")).trimmed().toUpper().startsWith(nr.trimmed())) {
        if (lager.asString(QStringLiteral("ARNR")).trimmed().toUpper() == nr.trimmed())
            summe += lager.asNumber(QStringLiteral("IST"));
        lager.next();
    }
    return summe;
}

QString GibNaechsteSortNr(xb::Table& tabelle)
{
    TdmKasse* dm = dmKasse();
    return dm ? GibNaechsteSortNr(tabelle, dm->VardatTable) : QString();
}

QString GibNaechsteSortNr(xb::Table& tabelle, xb::Table& vardat)
{
    // The table's component name, not its file, picks the counter field. For any other name vardat
    // is still locked and the edit finished unchanged, and "" is returned.
    const QString name = tabelle.componentName().toUpper();
    QString feld;
    if (name == QLatin1String("KUNDTABLE"))
        feld = QStringLiteral("KDSORTNR");
    else if (name == QLatin1String("TABARTIKEL"))
        feld = QStringLiteral("ARSORTNR");
    QString ergebnis;
    SatzSperren(vardat, 10000); // re-reads the record under the lock
    {
        xb::EditGuard g(vardat, xb::EditGuard::Mode::Edit); // the edit SatzSperren took
        if (!feld.isEmpty()) {
            // The counter is read only after SatzSperren has re-read the record under the lock: a
            // stored 41 returns "41" and leaves 42.
            const double nr = vardat.asNumber(feld);
            ergebnis = zahlText(nr);
            vardat.setNumber(feld, nr + 1);
        }
        g.fertig();
    }
    // Only a table in Browse state is put into edit, so a record already being inserted or edited
    // is left as it is.
    if (tabelle.active() && !tabelle.isEmpty() && tabelle.state() == xb::Table::State::Browse)
        tabelle.edit();
    return ergebnis;
}

bool TabellePacken(xb::Table& tabelle)
{
    // Packing needs exclusive use, hence the close and exclusive reopen.
    try {
        tabelle.close();
        tabelle.setExclusive(true);
        tabelle.open();
        tabelle.pack();
        tabelle.close();
        tabelle.setExclusive(false);
        tabelle.open();
        return true;
    } catch (const std::exception&) {
        tabelle.close();
        tabelle.setExclusive(false);
        // On failure the shared reopen is tried once more and its own failure is swallowed, so the
        // table can still be closed when false is returned.
        try {
            tabelle.open();
        } catch (const std::exception&) {
        }
        return false;
    }
}

// Each column grows by prozent percent of its current width, truncated: 120 px at 25 gives 150,
// and 101 px at 10 gives 111 (111.1). Calling it again compounds on the widened widths.
void GridSpaltenSkalieren(const QList<QTableView*>& grids, int prozent)
{
    if (prozent <= 0)
        return;
    for (QTableView* g : grids) {
        if (!g || !g->model())
            continue;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            g->setColumnWidth(c, int(g->columnWidth(c) * (1.0 + prozent / 100.0)));
        // Columns draw in the grid's font, so none is smaller than it.
    }
}

void SuchFelderAusrichten(
    const QList<QLineEdit*>& edits, QTableView* grid, bool linksHalten, const QStringList& feldNamen)
{
    if (!grid)
        return;
    int aenderung = 0; // widths lost so far (positive: the edits became narrower)
    for (int i = 0; i < edits.size(); ++i) {
        QLineEdit* e = edits[i];
        if (!e)
            continue;
        const int alt = e->width();
        // An edit past the end of feldNamen, or whose field is not found in the grid, keeps its
        // own width.
        const int spalte = i < feldNamen.size() ? GibSpaltenIndex(grid, feldNamen[i]) : -1;
        const int neu = spalte >= 0 ? grid->columnWidth(spalte) : alt;
        e->resize(neu, e->height());
        if (i > 0 && edits[i - 1]) {
            const QLineEdit* vor = edits[i - 1];
            // With linksHalten, an edit at x 200 after earlier edits lost 30 px moves to 170, but
            // never left of the previous edit's right edge. Without it, each edit is chained one
            // pixel right of the previous one.
            int x = linksHalten ? e->x() - aenderung : vor->x() + vor->width() + 1;
            if (linksHalten && x < vor->x() + vor->width())
                x = vor->x() + vor->width();
            e->move(x, e->y());
        }
        // The change is added after the move, so the shift uses only the changes of earlier edits.
        // A null edit adds nothing, and the edit after it is not moved because its predecessor is
        // null.
        aenderung += alt - neu;
    }
}

bool OeffneLagBuchJahr(int jahr, xb::Table& tabelle, bool erzeugen)
{
    return OeffneLagBuchJahr(jahr, tabelle, erzeugen, xb::Databases::folder(QStringLiteral("Auftrag")));
}

bool OeffneLagBuchJahr(int jahr, xb::Table& tabelle, bool erzeugen, const QString& ordner)
{
    const QString datei = QStringLiteral("LAGBUCH%1.DBF").arg(jahr);
    // The alias name is used as the database only when it exists and points at the same folder,
    // compared with a trailing slash. That way oeffneJahr recognises a table opened through the
    // alias; any other folder is used as a path.
    const QString datenbank = xb::Databases::isAlias(QStringLiteral("Auftrag"))
            && mitTrenner(xb::Databases::folder(QStringLiteral("Auftrag"))) == mitTrenner(ordner)
        ? QStringLiteral("Auftrag")
        : mitTrenner(ordner);
    return oeffneJahr(
        tabelle, erzeugen, datenbank, ordner, datei, QStringLiteral("LAGBUCH.DBF"), lagBuchTags());
}

bool ErzeugeLagBuchTemp(int jahr, const QString& ordner)
{
    return erzeugeJahresTabelle(
        ordner, QStringLiteral("LAGBUCH.DBF"), QStringLiteral("LAGBUCH%1.DBF").arg(jahr), lagBuchTags());
}

bool OeffneFibuJahr(int jahr, xb::Table& tabelle, bool erzeugen)
{
    TdmKasse* dm = dmKasse();
    QString ordner;
    // The folder comes from FIBUPFAD of tabVardat, trimmed. A missing module or a closed or empty
    // table leaves it empty, and the overload then closes the table and returns false.
    if (dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty())
        ordner = dm->tabVardat.asString(QStringLiteral("FIBUPFAD")).trimmed();
    return OeffneFibuJahr(jahr, tabelle, erzeugen, ordner);
}

bool OeffneFibuJahr(int jahr, xb::Table& tabelle, bool erzeugen, const QString& ordner)
{
    if (ordner.isEmpty()) {
        tabelle.close();
        return false;
    }
    // Unlike the stock journal, the database here is always the folder path itself.
    return oeffneJahr(tabelle, erzeugen, mitTrenner(ordner), ordner, QStringLiteral("FDFI%1.DBF").arg(jahr),
        QStringLiteral("fakdatfi.dbf"), fibuTags());
}

bool ErzeugeFibuTemp(int jahr, const QString& ordner)
{
    return erzeugeJahresTabelle(
        ordner, QStringLiteral("fakdatfi.dbf"), QStringLiteral("FDFI%1.DBF").arg(jahr), fibuTags());
}

void AnhaengSperre::Nehmen(xb::Table& t)
{
    // A second Nehmen while a lock is held does nothing, even for another table. t_ is set only
    // after lockAppends succeeds, so a throwing lock leaves nothing to release. refresh follows so
    // that a search sees records appended by others.
    if (t_)
        return;
    t.lockAppends();
    t_ = &t;
    t.refresh();
}

void AnhaengSperre::Freigeben() noexcept
{
    // noexcept because the destructor calls it. t_ is cleared even when unlocking throws, so each
    // lock is released at most once.
    if (!t_)
        return;
    try {
        t_->unlockAppends();
    } catch (...) {
        // closed meanwhile: closing released it
    }
    t_ = nullptr;
}

} // namespace core
