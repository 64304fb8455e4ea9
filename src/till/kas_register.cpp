/*
 * Sets up the till's working tables. TempTableErzeugen makes temporary tables in the local or temp
 * folder: an empty copy of another table's structure, the invoice copies of "FakTemp", or the
 * lists that TempTabellenDefinition describes. The naming helpers build and parse journal file
 * names and choose the journal folder. KasRegErzeugen binds the five journal components to the
 * day's files through journalBinden. Every table is made with createTable, then bound with binden
 * and opened through core::OeffneTabellen. Most failures show a message box and ask the program to
 * end, through abbruch.
 */
#include "till/kas_register.h"

#include "core/kb_dm.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/paths.h"
#include "system/program.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace till {

namespace {

// The title of every message box in this file.
const QString kTitel = QString::fromUtf8(kMeldungTitel);

// Shows the box and asks the program to end; always false, for "return abbruch(...)".
bool abbruch(const QString& text)
{
    core::Meldung(kTitel, text);
    vdsys::requestProgramEnd(1);
    return false;
}

// For an engine error the engine's own message is shown; for any other exception, what() is
// decoded in the local 8-bit encoding.
bool anlegenFehler(const QString& pfad, const std::exception& e)
{
    const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
    const QString grund = xe ? xe->message() : QString::fromLocal8Bit(e.what());
    return abbruch(QStringLiteral("Fehler beim Anlegen der Datei %1 (%2). Rufen Sie die Hotline an. "
                                  "Das Programm wird beendet!")
                       .arg(QDir::toNativeSeparators(pfad), grund));
}

// mkpath also returns true when the folder already exists, so only a folder that cannot be made
// ends the program.
bool ordnerAnlegen(const QString& ordner)
{
    if (QDir().mkpath(ordner))
        return true;
    return abbruch(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden. Das Programm wird beendet!")
                       .arg(ordner));
}

// Removes name.dbf/.nsx/.smt of the base name of datei, in every case of the name.
void loescheTabellenDateien(const QString& ordner, const QString& datei)
{
    // "_fakdat1.dbf" gives the base "_fakdat1". The listing catches every extension of that base,
    // and each name is then compared exactly to the three kinds, ignoring case.
    const QString basis = QFileInfo(datei).completeBaseName();
    xb::io::FileSystem& fs = xb::io::fileSystem();
    // The folder is listed once for the three kinds of file.
    const QStringList kandidaten = xb::listFilesNoCase(ordner, basis + QStringLiteral(".*"));
    for (const char* ext : { ".dbf", ".nsx", ".smt" })
        for (const QString& n : kandidaten) {
            if (!xb::matchesNoCase(n, basis + QLatin1String(ext)))
                continue;
            try {
                fs.remove(vdsys::joinPath(ordner, n), n);
            } catch (const std::exception&) {
                // As before: a file that cannot go stays, and creating the table then says why.
            }
        }
}

// Copies the file von to nach (replacing it) through the engine's file seam; false when it
// cannot.
bool kopiere(const QString& von, const QString& nach)
{
    // The whole source is read into memory and written at offset 0 of the target. A source that
    // cannot be opened returns false before the target is touched.
    QFile ein(von);
    if (!ein.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inhalt = ein.readAll();
    try {
        std::unique_ptr<xb::io::File> aus
            = xb::io::fileSystem().open(nach, QFileInfo(nach).fileName(), true, true);
        aus->write(inhalt.constData(), std::size_t(inhalt.size()), 0);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Creates the table file; false (after the box) when that fails.
bool anlegen(const QString& ordner, const QString& datei, const xb::FieldList& felder,
    const std::vector<xb::TagDef>& tags)
{
    const QString pfad = vdsys::joinPath(ordner, datei);
    try {
        // The offsets are cleared on a copy, so the caller's field list stays as it was.
        xb::FieldList f = felder;
        for (auto& d : f)
            d.offset = 0;
        xb::Table::createTable(pfad, f, tags);
        return true;
    } catch (const std::exception& e) {
        return anlegenFehler(pfad, e);
    }
}

// The name a day table is made under before it is renamed into place: no listing of the day's
// files ("POS_*.dbf", the closing's masks) sees it.
QString entwurfName(const QString& datei)
{
    return QStringLiteral("neu~") + datei;
}

// Creates a journal table whole or not at all: made under its draft name beside datei (the
// drafts an earlier interruption left in the folder are thrown away first), flushed, then its index and memo
// files and last the table itself renamed into place, and the folder flushed. A kill or a power cut while it
// is made leaves no half-made table under the day's name, only a draft the next creation removes. false
// (after the box) when that fails.
bool anlegenUndEinsetzen(const QString& ordner, const QString& datei, const xb::FieldList& felder,
    const std::vector<xb::TagDef>& tags)
{
    xb::io::FileSystem& fs = xb::io::fileSystem();
    const QString entwurf = entwurfName(datei);
    const QString basis = QFileInfo(entwurf).completeBaseName();
    const QString ziel = QFileInfo(datei).completeBaseName();
    // Removes the table, index and memo of one base name in any case of the name.
    const auto entfernen = [&](const QString& stamm) {
        for (const char* ext : { ".dbf", ".nsx", ".smt" })
            for (const QString& n : xb::listFilesNoCase(ordner, stamm + QLatin1String(ext)))
                fs.remove(vdsys::joinPath(ordner, n), n);
    };
    // A day table of the same kind and till whose index or memo was renamed into place before
    // an interruption, the table itself not: its companion files without it.
    const std::optional<JournalName> art = JournalNameLesen(datei);
    // An index or memo file counts as orphaned only when it names a journal of the same kind and
    // till as datei and no .dbf of its base exists. Files that JournalNameLesen cannot read are
    // never removed.
    const auto verwaist = [&](const QString& n) {
        const std::optional<JournalName> j = JournalNameLesen(n);
        return art && j && j->art == art->art && j->kassnr == art->kassnr
            && xb::findFileNoCase(ordner, QFileInfo(n).completeBaseName() + QStringLiteral(".dbf")).isEmpty();
    };
    try {
        // entwurfName("*") is "neu~*", so the drafts of every table in the folder go, not only
        // those of datei.
        for (const QString& n : xb::listFilesNoCase(ordner, entwurfName(QStringLiteral("*"))))
            fs.remove(vdsys::joinPath(ordner, n), n);
        // An existing table under the target name is removed, so the new, empty table replaces it.
        entfernen(ziel);
        for (const char* ext : { "*.nsx", "*.smt" })
            for (const QString& n : xb::listFilesNoCase(ordner, QString::fromLatin1(ext)))
                if (verwaist(n))
                    fs.remove(vdsys::joinPath(ordner, n), n);
    } catch (const std::exception& e) {
        return anlegenFehler(vdsys::joinPath(ordner, datei), e);
    }
    if (!anlegen(ordner, entwurf, felder, tags))
        return false;
    try {
        // The table file is renamed last. A .dbf under the day's name therefore appears only once
        // its index and memo are in place, and anything that was renamed before an interruption is
        // caught by verwaist on the next creation.
        for (const char* ext : { ".nsx", ".smt", ".dbf" }) {
            const QString von = xb::findFileNoCase(ordner, basis + QLatin1String(ext));
            if (!von.isEmpty())
                fs.rename(
                    vdsys::joinPath(ordner, von), vdsys::joinPath(ordner, ziel + QLatin1String(ext)), datei);
        }
        fs.syncFolder(ordner, datei);
    } catch (const std::exception& e) {
        return anlegenFehler(vdsys::joinPath(ordner, datei), e);
    }
    return true;
}

// The index name is cleared before the table is pointed at a new file, and the active tag is set
// only after the tag definitions that it names.
void binden(xb::Table& t, const QString& ordner, const QString& datei, const std::vector<xb::TagDef>& tags,
    const QString& aktiverTag)
{
    t.close();
    t.setIndexName(QString());
    t.setDatabaseName(ordner);
    t.setTableName(datei);
    t.setTagDefs(tags);
    t.setIndexName(aktiverTag);
}

bool oeffnen(xb::Table& t)
{
    // true opens the listed tables; felderVon passes false to close one again.
    return core::OeffneTabellen({ &t }, true);
}

// The fields of a table as the engine reports them; opens a closed one for the moment.
bool felderVon(xb::Table& t, xb::FieldList& felder)
{
    // A table that was closed before is closed again, so the caller finds it as it was.
    const bool warOffen = t.active();
    if (!warOffen && !oeffnen(t))
        return false;
    felder = t.fields();
    if (!warOffen)
        core::OeffneTabellen({ &t }, false);
    return true;
}

// On failure ok stays false and the empty path is returned after the message box. The temp folder
// is created when it is missing; the local folder must already exist.
QString ordnerFuer(const core::Laufzeitzustand& hau, TempOrt ort, bool& ok)
{
    ok = false;
    if (ort == TempOrt::Temp) {
        const QString o = vdsys::withTrailingSlash(hau.VAR_TEMPPFAD.trimmed());
        if (o.isEmpty()) {
            abbruch(QStringLiteral("Der temporäre Ordner ist nicht eingestellt. Das Programm wird beendet!"));
            return {};
        }
        ok = ordnerAnlegen(o);
        return o;
    }
    const QString o = vdsys::withTrailingSlash(hau.VAR_LOKALPFAD.trimmed());
    const vdsys::PathResult r = vdsys::requireFolder(o);
    if (!r.ok()) {
        abbruch(QStringLiteral("Der lokale Datenordner fehlt: %1 Das Programm wird beendet!").arg(r.error));
        return {};
    }
    ok = true;
    return o;
}

TempErgebnis ergebnis(bool ok)
{
    return ok ? TempErgebnis::Erzeugt : TempErgebnis::Fehler;
}

// Replaces a table of the local folder by an empty one with the structure that the
// component's current file has, and binds the component to it.
bool strukturKopie(xb::Table& komponente, const QString& ordner, const QString& datei, bool offenLassen)
{
    // The fields are read while the component is still bound to its old file, before that file is
    // deleted.
    xb::FieldList felder;
    if (!felderVon(komponente, felder))
        return false;
    komponente.close();
    // Tags and active tag are taken from the component so that the new file is bound with the same
    // index set-up.
    const std::vector<xb::TagDef> tags = komponente.tagDefs();
    const QString aktiverTag = komponente.indexName();
    loescheTabellenDateien(ordner, datei);
    if (!anlegen(ordner, datei, felder, tags))
        return false;
    binden(komponente, ordner, datei, tags, aktiverTag);
    return !offenLassen || oeffnen(komponente);
}

} // namespace

// Three ways: "TempAusBestehenderDatei" copies the structure of quelle, without tags, into
// _kopie.dbf of the local folder. "FakTemp" rebuilds the two invoice copies, leaving _fakdat1 open
// and _fakdat2 closed. Any other name must have a definition, otherwise the result is
// UnbekannteListe.
TempErgebnis TempTableErzeugen(
    core::TdmKasse& dm, const core::Laufzeitzustand& hau, const QString& cListe, xb::Table& quelle)
{
    if (cListe == QLatin1String("TempAusBestehenderDatei")) {
        bool ok = false;
        const QString ordner = ordnerFuer(hau, TempOrt::Lokal, ok);
        if (!ok)
            return TempErgebnis::Fehler;
        xb::FieldList felder;
        if (!felderVon(quelle, felder))
            return TempErgebnis::Fehler;
        const QString datei = QStringLiteral("_kopie.dbf");
        binden(dm.TempTable, ordner, datei, {}, QString());
        dm.TempTable.setExclusive(false);
        loescheTabellenDateien(ordner, datei);
        return ergebnis(anlegen(ordner, datei, felder, {}) && oeffnen(dm.TempTable));
    }
    if (cListe == QLatin1String("FakTemp")) {
        bool ok = false;
        const QString ordner = ordnerFuer(hau, TempOrt::Lokal, ok);
        if (!ok)
            return TempErgebnis::Fehler;
        // The second copy is made only when the first succeeds.
        return ergebnis(strukturKopie(dm.Fak1Table, ordner, QStringLiteral("_fakdat1.dbf"), true)
            && strukturKopie(dm.Fak2Table, ordner, QStringLiteral("_fakdat2.dbf"), false));
    }

    const int m = MengenNachkomma(dm);
    std::optional<TempTabelle> def = TempTabellenDefinition(cListe, m);
    if (!def)
        return TempErgebnis::UnbekannteListe;
    xb::Table* t = dm.Tabelle(def->komponente);
    Q_ASSERT(t);
    bool ok = false;
    const QString ordner = ordnerFuer(hau, def->ort, ok);
    if (!ok)
        return TempErgebnis::Fehler;
    t->close();
    t->setIndexName(QString());

    QString datei = def->datei;
    // The old file is found ignoring case and copied before the deletion below.
    if (cListe == QLatin1String("Kasse")) {
        // The previous receipt's lines stay readable in kasslast.dbf.
        const QString alt = xb::findFileNoCase(ordner, datei);
        if (!alt.isEmpty()) {
            loescheTabellenDateien(ordner, QString::fromLatin1(kKassLastDatei));
            kopiere(
                vdsys::joinPath(ordner, alt), vdsys::joinPath(ordner, QString::fromLatin1(kKassLastDatei)));
        }
    }
    // Both Fibu files are removed first. If the defined file still exists after that, the table is
    // made as _fibu2.dbf instead.
    if (cListe == QLatin1String("Fibu")) {
        loescheTabellenDateien(ordner, QStringLiteral("_fibu.dbf"));
        loescheTabellenDateien(ordner, QStringLiteral("_fibu2.dbf"));
        if (QFileInfo::exists(vdsys::joinPath(ordner, datei)))
            datei = QStringLiteral("_fibu2.dbf");
    } else {
        loescheTabellenDateien(ordner, datei);
    }
    if (!anlegen(ordner, datei, def->felder, def->tags))
        return TempErgebnis::Fehler;
    binden(*t, ordner, datei, def->tags, def->aktiverTag);
    t->setExclusive(false);
    return ergebnis(oeffnen(*t));
}

// ---- naming

QString JournalZeitstempel(const QDateTime& zeit)
{
    // Fifteen characters, eight digits, an underscore and six digits: the form that
    // JournalNameLesen accepts as a stamp.
    return zeit.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

bool GueltigerAblageName(const QString& cAbl)
{
    // Only 1 to 40 letters, digits, '-' or '_', so no dot or path separator can reach a file or
    // folder name.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    return re.match(cAbl).hasMatch();
}

std::optional<JournalName> JournalNameLesen(const QString& dateiname)
{
    // Everything from the first dot is cut, so the extension never takes part in the match.
    const int punkt = dateiname.indexOf(QLatin1Char('.'));
    const QString name = punkt < 0 ? dateiname : dateiname.left(punkt);
    JournalName j;
    QString rest;
    bool erkannt = false;
    // The prefixes are tried in this order and matched ignoring case. A name with the Belege
    // prefix is therefore never read as a journal.
    for (Journal art : { Journal::Pos, Journal::Geld, Journal::Bestand, Journal::Prot }) {
        const QString p = JournalPraefix(art);
        if (name.startsWith(p, Qt::CaseInsensitive)) {
            j.art = art;
            rest = name.mid(p.size());
            erkannt = true;
            break;
        }
    }
    if (!erkannt)
        return std::nullopt;
    // The greedy (.+) gives the till number everything before the last underscore group, so a till
    // number may itself contain underscores.
    static const QRegularExpression mitZeit(QStringLiteral("^(.+)_([0-9]{8}_[0-9]{6})$"));
    static const QRegularExpression mitWort(
        QStringLiteral("^(.+)_(LOKAL|ZEITRAUM)$"), QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = mitZeit.match(rest); m.hasMatch()) {
        const QString st = m.captured(2);
        // A stamp whose digits do not form a real date and time rejects the whole name.
        if (!QDate::fromString(st.left(8), QStringLiteral("yyyyMMdd")).isValid()
            || !QTime::fromString(st.mid(9), QStringLiteral("HHmmss")).isValid())
            return std::nullopt;
        j.kassnr = m.captured(1);
        j.stempel = st;
        j.zeitstempel = true;
    } else if (const QRegularExpressionMatch w = mitWort.match(rest); w.hasMatch()) {
        j.kassnr = w.captured(1);
        // The word is stored in upper case whatever its case in the file name.
        j.stempel = w.captured(2).toUpper();
    } else {
        return std::nullopt;
    }
    return j;
}

QString JournalDateiname(
    Journal art, const QString& kassnr, bool lZentral, const QString& cAbl, const QString& stempel)
{
    const QString p = JournalPraefix(art);
    const QString ext = QStringLiteral(".dbf");
    // Without an archive, the name uses the current stamp; a central journal uses "ZENTRAL" in
    // place of the till number.
    if (cAbl.isEmpty())
        return lZentral ? p + QStringLiteral("ZENTRAL_") + stempel + ext
                        : p + kassnr + QLatin1Char('_') + stempel + ext;
    if (lZentral)
        return p + QStringLiteral("ZENTRAL_") + cAbl + ext;
    // Any archive name beginning with "ZEITRAUM" maps to the one period table of the till:
    // "ZEITRAUM2" gives the same file as "ZEITRAUM".
    if (cAbl.left(8) == QLatin1String("ZEITRAUM"))
        return p + kassnr + QStringLiteral("_ZEITRAUM") + ext;
    return p + kassnr + QLatin1Char('_') + cAbl + ext;
}

JournalOrdner GibJournalOrdner(
    const core::Laufzeitzustand& hau, const QString& kassnr, bool lZentral, const QString& cAbl, bool lKorr)
{
    JournalOrdner o;
    const QString netz = vdsys::withTrailingSlash(hau.VAR_NETZPFAD.trimmed());
    if (netz.isEmpty()) {
        o.fehler = QStringLiteral("Der Netzwerkordner ist nicht eingestellt. Das Programm wird beendet!");
        return o;
    }
    const QString ablage = vdsys::withTrailingSlash(hau.VAR_ABLPFAD.trimmed());
    // An archive path is accepted only when the archive folder is set; otherwise fehler is filled
    // and pfad stays empty.
    const auto archiv = [&](const QString& pfad) {
        if (ablage.isEmpty()) {
            o.fehler = QStringLiteral("Der Ablageordner ist nicht eingestellt. Das Programm wird beendet!");
            return;
        }
        o.pfad = pfad;
        o.ablage = true;
    };
    // With no archive name the current folder is used, for the central journal or for this till.
    if (cAbl.isEmpty()) {
        o.pfad = lZentral ? netz + QStringLiteral("zentral/aktuell/")
                          : netz + kassnr + QStringLiteral("/aktuell/");
        return o;
    }
    if (lKorr) {
        // Slashes are stripped at both ends before the year is checked as a single plain folder
        // name, so it cannot lead out of the archive folder.
        QString jahr = hau.VAR_ABLPFADZS.trimmed();
        while (jahr.startsWith(QLatin1Char('/')) || jahr.startsWith(QLatin1Char('\\')))
            jahr.remove(0, 1);
        while (jahr.endsWith(QLatin1Char('/')) || jahr.endsWith(QLatin1Char('\\')))
            jahr.chop(1);
        if (!vdsys::isPlainName(jahr)) {
            o.fehler = QStringLiteral(
                "Der Jahresordner \"%1\" der Ablage ist ungültig. Das Programm wird beendet!")
                           .arg(hau.VAR_ABLPFADZS);
            return o;
        }
        archiv(ablage + jahr + QLatin1Char('/'));
    } else if (lZentral) {
        o.pfad = netz + QStringLiteral("zentral/ablage/");
        o.ablage = true;
    } else if (cAbl == QLatin1String("LOKAL")) {
        o.pfad = netz + kassnr + QStringLiteral("/aktuell/");
    } else {
        archiv(ablage);
    }
    return o;
}

// ---- journal tables

namespace {

// Shared state while the journal tables are opened: the chosen folder, the archive flag, the
// period rebuild and the quantity decimals for new field lists.
struct Tagesdateien {
    core::TdmKasse& dm;
    QString ordner;
    bool ablage = false;
    bool zeitraumNeu = false; // cAbl exactly "ZEITRAUM": the period tables are rebuilt
    // The value set at construction replaces this default.
    int mengeNachkomma = 3;

    xb::Table& komponente(Journal art)
    {
        switch (art) {
        case Journal::Pos:
            return dm.tabTag;
        case Journal::Geld:
            return dm.tabGeld;
        case Journal::Bestand:
            return dm.tabBestand;
        case Journal::Prot:
            return dm.tabProt;
        case Journal::Belege:
            break;
        }
        // Journal::Belege, and any value the switch does not name, lands here.
        return dm.tabBelege;
    }

    // Binds the component to datei (its name on disk when one exists in any case), creating
    // the table when anlegen is set, and opens it.
    bool oeffne(Journal art, const QString& datei, bool neu, bool exklusiv)
    {
        // A new table is always opened exclusively; an existing one is looked up ignoring case and
        // opened exclusively only on request.
        xb::Table& t = komponente(art);
        const std::vector<xb::TagDef> tags = JournalTags(art);
        QString name = datei;
        if (neu) {
            if (!anlegenUndEinsetzen(ordner, datei, JournalFelder(art, mengeNachkomma), tags))
                return false;
        } else {
            name = xb::findFileNoCase(ordner, datei);
        }
        binden(t, ordner, name, tags, QString());
        if (exklusiv || neu)
            t.setExclusive(true);
        return oeffnen(t);
    }
};

// true when the open table holds records marked deleted.
bool hatGeloeschte(xb::Table& t)
{
    const std::uint32_t alle = t.recordCount();
    // An empty table returns false without scanning.
    if (alle == 0)
        return false;
    return t.scanFrom(0, int(alle) + 1).size() < alle;
}

bool journalBinden(
    core::TdmKasse& dm, core::Laufzeitzustand& hau, bool lZentral, const QString& cAbl, bool lKorr)
{
    // 1. network folder and till number
    const QString netz = vdsys::withTrailingSlash(hau.VAR_NETZPFAD.trimmed());
    if (netz.isEmpty())
        return abbruch(
            QStringLiteral("Der Netzwerkordner ist nicht eingestellt. Das Programm wird beendet!"));
    if (!ordnerAnlegen(netz))
        return false;
    // The till number from the running state, else from the vardat record, is written back into
    // the running state for later calls.
    const QString kassnr = KassenNummer(dm, hau);
    if (!core::GueltigeKassenIdentifikation(kassnr))
        return abbruch(
            QStringLiteral("Die Kassennummer \"%1\" ist ungültig: erlaubt sind 1 bis 10 Buchstaben, "
                           "Ziffern, '-' und '_'. Das Programm wird beendet!")
                .arg(kassnr));
    hau.VAR_KASSNR = kassnr;
    if (!cAbl.isEmpty() && !GueltigerAblageName(cAbl))
        return abbruch(
            QStringLiteral("Die Ablage \"%1\" ist ungültig: erlaubt sind Buchstaben, Ziffern, '-' und "
                           "'_'. Das Programm wird beendet!")
                .arg(cAbl));

    // 2., 3. folders
    const JournalOrdner jo = GibJournalOrdner(hau, kassnr, lZentral, cAbl, lKorr);
    if (!jo.fehler.isEmpty())
        return abbruch(jo.fehler);
    // The till's DSFV_AB folder under the network folder is created on every binding, whichever
    // journal folder was chosen.
    if (!ordnerAnlegen(jo.pfad) || !ordnerAnlegen(netz + kassnr + QStringLiteral("/ablage/DSFV_AB/")))
        return false;

    Tagesdateien tage { dm, jo.pfad, jo.ablage, cAbl == QLatin1String("ZEITRAUM"), MengenNachkomma(dm) };
    const QString stempel = JournalZeitstempel(vdsys::activeClock().now());

    // 6. POS_: the current day is whatever POS_ file its folder holds.
    const bool aktuellerTag
        = cAbl.isEmpty() || (cAbl == QLatin1String("LOKAL") && !lZentral && !hau.VAR_NETZ);
    QString posDatei = JournalDateiname(Journal::Pos, kassnr, lZentral, cAbl, stempel);
    bool posNeu = true;
    if (aktuellerTag) {
        const QStringList pos = xb::listFilesNoCase(jo.pfad, QStringLiteral("POS_*.dbf"));
        if (pos.size() > 1)
            return abbruch(QString::fromUtf8(kMehrereTagesdateien));
        if (pos.size() == 1) {
            posDatei = pos.first();
            posNeu = false;
        }
    } else {
        posNeu = xb::findFileNoCase(jo.pfad, posDatei).isEmpty();
    }
    // "ZEITRAUM" always rebuilds the tables, even when they exist.
    posNeu = posNeu || tage.zeitraumNeu;
    if (!tage.oeffne(Journal::Pos, posDatei, posNeu, false))
        return false;
    // Companion tables may be created only beside a POS table that is new or empty.
    const bool posLeer = posNeu || dm.tabTag.recordCount() == 0;
    // The suffix keeps the till number, the stamp and the extension, so the companion tables share
    // the POS table's name apart from the prefix.
    const QString suffix = posDatei.mid(JournalPraefix(Journal::Pos).size());

    // 7., 8. the companions of the same suffix
    for (Journal art : { Journal::Geld, Journal::Bestand, Journal::Prot }) {
        const QString datei = JournalPraefix(art) + suffix;
        const bool fehlt = xb::findFileNoCase(jo.pfad, datei).isEmpty();
        const bool neu = fehlt || tage.zeitraumNeu;
        // Outside current-day mode a missing protocol table is created instead of stopping the
        // program.
        if (fehlt && !posLeer && !(art == Journal::Prot && !aktuellerTag))
            return abbruch(
                QStringLiteral("Die Tagesdatei %1 fehlt. Programm wird abgebrochen. Hotline anrufen!")
                    .arg(QDir::toNativeSeparators(vdsys::joinPath(jo.pfad, datei))));
        if (!tage.oeffne(art, datei, neu, art == Journal::Bestand || art == Journal::Prot))
            return false;
    }

    // 9. EBELEGE: kept in a current-day folder, emptied in an archive folder.
    xb::Table& belege = dm.tabBelege;
    QString belegDatei = xb::findFileNoCase(jo.pfad, QString::fromLatin1(kBelegeDatei));
    // In an archive folder the Belege table is always made anew, and so starts empty.
    const bool belegNeu = belegDatei.isEmpty() || jo.ablage;
    if (belegNeu) {
        belegDatei = QString::fromLatin1(kBelegeDatei);
        if (!anlegenUndEinsetzen(jo.pfad, belegDatei, JournalFelder(Journal::Belege, tage.mengeNachkomma),
                JournalTags(Journal::Belege)))
            return false;
    }
    binden(belege, jo.pfad, belegDatei, JournalTags(Journal::Belege), QString());
    belege.setExclusive(false);
    if (!oeffnen(belege))
        return false;
    // Records marked deleted are packed out; packing may leave the table closed, so it is opened
    // again.
    if (hatGeloeschte(belege)) {
        // Packing needs the table to itself; when another user has it open it stays as it is.
        core::TabellePacken(belege);
        if (!belege.active() && !oeffnen(belege))
            return false;
    }
    return true;
}

} // namespace

// The running state's till number comes first; otherwise the KASSNR of the current vardat record.
// With neither, the result is empty, and journalBinden rejects it as invalid.
QString KassenNummer(const core::TdmKasse& dm, const core::Laufzeitzustand& hau)
{
    const QString kassnr = hau.VAR_KASSNR.trimmed();
    if (!kassnr.isEmpty())
        return kassnr;
    const xb::Table& kv = dm.tabVardat;
    if (kv.active() && !kv.isEmpty() && !kv.eof())
        return kv.asString(QStringLiteral("KASSNR")).trimmed();
    return {};
}

bool KasRegErzeugen(
    core::TdmKasse& dm, core::Laufzeitzustand& hau, bool lZentral, const QString& cAbl, bool lKorr)
{
    const std::initializer_list<xb::Table*> fuenf { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt,
        &dm.tabBelege };
    // All five are closed first, so no table stays bound to the files of an earlier binding.
    for (xb::Table* t : fuenf)
        t->close();
    if (journalBinden(dm, hau, lZentral, cAbl, lKorr))
        return true;
    // Nothing may go on writing into a journal that is only partly open.
    for (xb::Table* t : fuenf)
        t->close();
    return false;
}

} // namespace till
