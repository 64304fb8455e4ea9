/*
 * Moves till data across the network. Master tables are copied from a source folder into the local
 * folder through side files, which are checked before they replace their targets. A till that ran
 * without the network posts its offline day journal into the network journal. The central till
 * gathers every till's day files into its own journal and then archives them. Both transfers open
 * their source tables exclusively and write progress lines to a run file that is synced to disk,
 * so an interrupted run resumes where it stopped. VerdrahteNetz binds the three steps to the login
 * object's hooks.
 */
#include "till/kas_netz.h"

#include "core/kb_dateien.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kopie.h"
#include "core/kb_kvardat.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/paths.h"
#include "system/program.h"
#include "till/kas_buchung.h"
#include "till/kas_buchung_lauf.h"
#include "till/kas_ordavia.h"
#include "till/kas_preis.h"
#include "till/kas_register.h"
#include "till/kas_tabellen.h"
#include "xbase/dbf_header.h"
#include "xbase/error.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTextStream>
#include <QVBoxLayout>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace till {
namespace {

const QString kZentral = QStringLiteral("Zentralkasse");

QString mitTrenner(const QString& p)
{
    // A blank or whitespace-only path gives an empty string, which callers treat as "not
    // configured". Any other path is trimmed and given a trailing separator.
    return p.trimmed().isEmpty() ? QString() : vdsys::withTrailingSlash(p.trimmed());
}

QString datei(const QString& ordner, const QString& name)
{
    // Callers treat an empty result as the file not being there.
    return core::DateiImOrdner(ordner, name);
}

// Appends a line to a text file and syncs it to the disk.
bool zeileDauerhaft(const QString& pfad, const QString& zeile)
{
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray b = (zeile + QLatin1Char('\n')).toUtf8();
    // The call succeeds only when the whole line was written, flushed and fsynced. So a progress
    // line reported as written is on disk before the step after it runs.
    const bool ok = f.write(b) == b.size() && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    return ok;
}

QStringList zeilen(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // A missing or unreadable file gives an empty list, so a run file that was never written reads
    // as no progress. Blank lines are dropped.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void logZeile(const QString& ordner, const QString& text)
{
    if (ordner.isEmpty())
        return;
    // A std::exception raised while writing the log is swallowed, so a failed log line does not
    // abort the copy or transfer that logs it.
    try {
        core::TextAnhaengen(mitTrenner(ordner) + QStringLiteral("UpdateNetz.log"),
            vdsys::activeClock().now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")) + text
                + QLatin1Char('\n'));
    } catch (const std::exception&) {
    }
}

// A dBASE file whose header decodes and whose size holds every record it counts.
bool tabelleStimmig(const QString& pfad, QString* fehler)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly)) {
        *fehler = QStringLiteral("%1 kann nicht gelesen werden").arg(pfad);
        return false;
    }
    // At most 64 KiB is read first. When the header length reported in the first bytes is larger,
    // the whole header is read again from the start of the file.
    const QByteArray daten = f.read(64 * 1024);
    try {
        // Fewer than 32 bytes cannot hold the fixed part of a dBASE header, so such a file is
        // reported as unreadable through the catch.
        if (daten.size() < 32)
            throw std::runtime_error("kurz");
        const int laenge = xb::DbfHeader::headerLengthOf(daten.constData());
        QByteArray kopf = daten;
        if (kopf.size() < laenge) {
            f.seek(0);
            kopf = f.read(laenge);
        }
        const xb::DbfHeader h = xb::DbfHeader::decode(kopf.constData(), kopf.size(), pfad);
        // For example, a 1,000-byte header with 50 records of 120 bytes needs 1,000 + 50 × 120 =
        // 7,000 bytes. A file shorter than that is reported as incomplete, while a longer one
        // passes.
        const qint64 noetig = qint64(h.headerLength) + qint64(h.recordCount()) * h.recordLength;
        if (f.size() < noetig) {
            *fehler = QStringLiteral("%1 ist unvollständig (%2 von %3 Bytes)")
                          .arg(pfad)
                          .arg(f.size())
                          .arg(noetig);
            return false;
        }
    } catch (const std::exception&) {
        *fehler = QStringLiteral("%1 ist keine lesbare Tabelle").arg(pfad);
        return false;
    }
    return true;
}

// Copies the current record of q as a new record into z: every field of z that q has
// (memo texts included), then the changes, posted once.
void anhaengen(xb::Table& q, xb::Table& z, const std::function<void(xb::Table&)>& aendern = {})
{
    // The record is appended before the try. Any exception cancels that pending record and is
    // rethrown, so a failed copy leaves no half-filled record in z.
    z.append();
    try {
        // Only the target's fields drive the copy. Fields that q lacks keep whatever append gave
        // them, and fields found only in q are dropped.
        for (const xb::FieldDef& f : z.fields()) {
            const QString name = f.name;
            if (!q.hasField(name))
                continue;
            // Memo fields ('M') are copied by their text through the memo accessors rather than by
            // field value.
            if (f.type == 'M')
                z.setMemoText(name, q.memoText(name));
            else
                z.setValue(name, q.value(name));
        }
        if (aendern)
            aendern(z);
        z.post();
    } catch (...) {
        z.cancel();
        throw;
    }
}

// The records of a table in natural order (deleted ones hidden).
std::vector<std::uint32_t> saetze(xb::Table& t)
{
    std::vector<std::uint32_t> r;
    // Clearing the tag and refreshing gives record-number order over the current file contents.
    // The table is left untagged and past its last record, so callers must goTo before reading.
    t.setTag(QString());
    t.refresh();
    for (t.first(); !t.isEmpty() && !t.eof(); t.next())
        r.push_back(t.recNo());
    return r;
}

// The key that names a posting's records: receipt number, date and time.
QString gruppe(xb::Table& t, const char* datum)
{
    // The receipt number is printed without decimals and the time is trimmed. For example, receipt
    // 17 at " 10:15 " gives "17|<ISO date>|10:15".
    return QString::number(t.asNumber(QStringLiteral("BELEGNR")), 'f', 0) + QLatin1Char('|')
        + t.asDate(QString::fromLatin1(datum)).toString(Qt::ISODate) + QLatin1Char('|')
        + t.asString(QStringLiteral("ZEIT")).trimmed();
}

struct Gruppen {
    QStringList folge; // keys in order of first appearance
    // The record numbers of each key, in table order. Lines of one posting therefore line up by
    // position across two tables.
    QHash<QString, std::vector<std::uint32_t>> saetze;
};

Gruppen gruppieren(xb::Table& t, const char* datum)
{
    Gruppen g;
    for (std::uint32_t r : saetze(t)) {
        t.goTo(r);
        const QString k = gruppe(t, datum);
        auto it = g.saetze.find(k);
        if (it == g.saetze.end()) {
            g.folge << k;
            g.saetze.insert(k, { r });
        } else {
            it->push_back(r);
        }
    }
    return g;
}

// Appends to ziel the records of quelle whose posting ziel holds fewer of; true when ziel then
// holds every one.
bool fehlendeAnhaengen(xb::Table& quelle, xb::Table& ziel, const char* datum)
{
    const Gruppen q = gruppieren(quelle, datum);
    Gruppen z = gruppieren(ziel, datum);
    for (const QString& k : q.folge) {
        const auto& alle = q.saetze.value(k);
        const std::size_t da = z.saetze.value(k).size();
        for (std::size_t i = da; i < alle.size(); ++i) {
            quelle.goTo(alle[i]);
            anhaengen(quelle, ziel);
        }
    }
    ziel.commit();
    // After the commit, the target is regrouped so that any posting still short makes the result
    // false. Callers then keep their source files.
    z = gruppieren(ziel, datum);
    for (const QString& k : q.folge)
        if (z.saetze.value(k).size() < q.saetze.value(k).size())
            return false;
    return true;
}

void oeffneDatei(xb::Table& t, const QString& pfad, Journal art, bool exklusiv)
{
    // The table is closed first so the same object can be reopened on another file. The tag
    // definitions come from JournalTags for the journal kind.
    t.close();
    t.setIndexName(QString());
    t.setDatabaseName(QFileInfo(pfad).absolutePath());
    t.setTableName(QFileInfo(pfad).fileName());
    t.setTagDefs(JournalTags(art));
    t.setExclusive(exklusiv);
    t.open();
}

// The table's files (.dbf, .nsx, .smt) in their folder, as they are named there.
QStringList tabellenDateien(const QString& dbf)
{
    const QFileInfo fi(dbf);
    QStringList l;
    for (const char* ext : { ".dbf", ".nsx", ".smt" })
        for (const QString& n :
            xb::listFilesNoCase(fi.absolutePath(), fi.completeBaseName() + QLatin1String(ext)))
            l << fi.absolutePath() + QLatin1Char('/') + n;
    return l;
}

BuchZeile zeileAusJournal(const xb::Table& p)
{
    BuchZeile z;
    z.GRU = p.asString(QStringLiteral("GRU")).trimmed();
    z.ISBN = p.asString(QStringLiteral("ISBN")).trimmed();
    z.BEZ = z.ORGIBEZ = p.asString(QStringLiteral("BEZ")).trimmed();
    z.MENGE = p.asNumber(QStringLiteral("MENGE"));
    z.VK = p.asNumber(QStringLiteral("VK"));
    // The journal's KRAB becomes the line's RABATT, and BEZ also fills ORGIBEZ.
    z.RABATT = p.asNumber(QStringLiteral("KRAB"));
    z.RABART = p.asString(QStringLiteral("RABART")).trimmed();
    z.MWST = p.asString(QStringLiteral("MWST")).trimmed();
    z.LAGBES = p.asString(QStringLiteral("LAGBES")).trimmed();
    z.LORT = p.asString(QStringLiteral("LORT")).trimmed();
    z.KDNR = p.asString(QStringLiteral("KDNR")).trimmed();
    z.PP = p.asNumber(QStringLiteral("PP"));
    z.GUTNR = p.asNumber(QStringLiteral("GUTNR"));
    z.BASVK = p.asNumber(QStringLiteral("BASVK"));
    return z;
}

bool artikelDa(core::TdmKasse& dm, const QString& arnr)
{
    xb::Table& a = dm.tabArtikel;
    // An empty article number, or an article table that is not open, counts as absent.
    if (arnr.isEmpty() || !a.active())
        return false;
    a.setTag(QStringLiteral("ARNR"));
    // The lookup uses the ARNR tag with the upper-cased number as a 20-wide key, and leaves the
    // article table on that tag.
    return a.seek(SchluesselText(arnr.toUpper(), 20));
}

// ---- the central till's question with "Abbrechen"

class TWiederholen : public QDialog {
public:
    // OK means "try again"; the Cancel button is relabelled "Abbrechen".
    TWiederholen(const QString& titel, const QString& text)
    {
        setObjectName(QStringLiteral("Wiederholen"));
        setWindowTitle(titel);
        auto* l = new QVBoxLayout(this);
        auto* t = new QLabel(text, this);
        t->setWordWrap(true);
        l->addWidget(t);
        auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        knoepfe->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        l->addWidget(knoepfe);
        connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
};

// true: try again; false: "Abbrechen".
bool nochmal(const QString& titel, const QString& text)
{
    TWiederholen d(titel, text);
    // Any result other than Accepted, including closing the window, counts as "Abbrechen".
    return vdsys::messages().runDialog(d, titel) == QDialog::Accepted;
}

} // namespace

double ZentralBelegNr(int kasse, double belegNr)
{
    // For example, till 3 with receipt 57 gives 3 × kZentralFaktor + 57. Receipt 0 stays 0, so "no
    // receipt" keeps its meaning in the central journal.
    return belegNr == 0 ? 0 : kasse * kZentralFaktor + belegNr;
}

// ---------------------------------------------------------------- master-data copies

bool CheckFDate(const QString& quellOrdner, const QString& zielOrdner, const QString& zielDatei,
    const QString& quellDatei)
{
    const QString q = datei(quellOrdner, quellDatei);
    const QString z = datei(zielOrdner, zielDatei);
    // A missing target always needs a copy.
    if (z.isEmpty())
        return true;
    // A missing source gives false. Otherwise a copy is needed only when the target is strictly
    // older than the source, so equal timestamps skip the copy.
    return !q.isEmpty() && QFileInfo(z).lastModified() < QFileInfo(q).lastModified();
}

bool TabelleKopieren(
    const QString& quelle, const QString& ziel, const QString& tabelle, bool nurWennNeuer, QString* fehler)
{
    QString f;
    // Stores the message when the caller asked for one, and returns false so each failure can
    // return aus(...) directly.
    const auto aus = [&](const QString& text) {
        if (fehler)
            *fehler = text;
        return false;
    };
    if (quelle.isEmpty() || ziel.isEmpty())
        return aus(QStringLiteral("kein Ordner angegeben"));
    const QString dbf = datei(quelle, tabelle + QStringLiteral(".dbf"));
    if (dbf.isEmpty())
        return aus(QStringLiteral("%1.dbf fehlt in %2").arg(tabelle, quelle));
    // A target that is already up to date counts as success without touching any file.
    if (nurWennNeuer
        && !CheckFDate(quelle, ziel, tabelle + QStringLiteral(".dbf"), tabelle + QStringLiteral(".dbf")))
        return true;

    // The source under its header lock: no till appends or writes a record while it is read.
    xb::Table q;
    // When opening or locking the source fails, the table is closed and the copy goes ahead
    // without the lock.
    try {
        q.setDatabaseName(QFileInfo(dbf).absolutePath());
        q.setTableName(QFileInfo(dbf).fileName());
        q.open();
        q.lockAppends();
    } catch (const std::exception&) {
        q.close();
    }
    struct Neu {
        QString neu, ziel;
    };
    std::vector<Neu> neue;
    const auto aufraeumen = [&] {
        for (const Neu& n : neue)
            QFile::remove(n.neu);
    };
    // Each of the table's files is first copied to a side file beside its target. A target that
    // does not exist yet is placed in the target folder under the source's name.
    for (const QString& qd : tabellenDateien(dbf)) {
        const QString name = QFileInfo(qd).fileName();
        QString z = datei(ziel, name);
        if (z.isEmpty())
            z = mitTrenner(ziel) + name;
        const Neu n { core::NebenDatei(z), z };
        // The first failed copy removes every side file made so far and reports the error. The
        // targets are still untouched at this point.
        const core::KopieErgebnis e = core::DateiPruefKopie(qd, n.neu, true);
        if (!e.ok) {
            q.close();
            aufraeumen();
            return aus(e.fehler);
        }
        neue.push_back(n);
    }
    // The source lock is released once every file has been copied, before the checks run.
    q.close();
    // Only the first listed file is checked. That is the .dbf, because tabellenDateien lists .dbf
    // before .nsx and .smt.
    if (!tabelleStimmig(neue.front().neu, &f)) {
        aufraeumen();
        return aus(f);
    }
    // Targets are replaced only after every copy and the check have passed. If one replacement
    // fails, the side files are removed and the error names the target that could not be replaced.
    for (const Neu& n : neue)
        if (!core::DateiEinsetzen(n.neu, n.ziel)) {
            aufraeumen();
            return aus(QStringLiteral("%1 konnte nicht ersetzt werden").arg(n.ziel));
        }
    return true;
}

bool CheckAndCopyAll(
    const QString& quelle, const QString& ziel, const QString& tabelle, const QString& logOrdner)
{
    QString f;
    // Copies only when the source is newer, and logs the reason for any failure to UpdateNetz.log
    // in logOrdner.
    if (TabelleKopieren(quelle, ziel, tabelle, true, &f))
        return true;
    logZeile(logOrdner, QStringLiteral("%1 nicht kopiert: %2").arg(tabelle, f));
    return false;
}

bool CopyAll(const QString& quelle, const QString& ziel, const QString& tabelle, const QString& logOrdner)
{
    // Same as CheckAndCopyAll, but always copies whatever the file times are.
    QString f;
    if (TabelleKopieren(quelle, ziel, tabelle, false, &f))
        return true;
    logZeile(logOrdner, QStringLiteral("%1 nicht kopiert: %2").arg(tabelle, f));
    return false;
}

void UpdateNetz(const core::Laufzeitzustand& hau)
{
    const QString lokal = mitTrenner(hau.VAR_LOKALPFAD);
    // Without a local path there is nowhere to copy to, so nothing happens.
    if (lokal.isEmpty())
        return;
    // The order master tables are refreshed only when both the order and network flags are set.
    // kvariable is always taken from the network path, and every failure is logged in the local
    // folder.
    if (hau.VAR_AUFTRAG && hau.VAR_NETZ) {
        const QString auftrag = core::TdmKasse::DatenbankOrdner(QStringLiteral("Auftrag"));
        for (const char* t : { "artikel", "artpreis", "lager", "variable", "vardat", "kunden", "artbc",
                 "artkalk", "arstaff", "araktion" })
            CheckAndCopyAll(auftrag, lokal, QString::fromLatin1(t), lokal);
    }
    CheckAndCopyAll(mitTrenner(hau.VAR_NETZPFAD), lokal, QStringLiteral("kvariable"), lokal);
}

// ---------------------------------------------------------------- offline journal

QString OfflineOrdner(const core::Laufzeitzustand& hau, const QString& kassnr)
{
    const QString lokal = mitTrenner(hau.VAR_LOKALPFAD);
    // For example, the local path "<lokal>/" and till "3" give "<lokal>/3/aktuell/". Without a
    // local path the result is empty.
    return lokal.isEmpty() ? QString() : lokal + kassnr + QStringLiteral("/aktuell/");
}

bool Lokal2Netz(core::TdmKasse& dm, core::Laufzeitzustand& hau)
{
    // The till number comes from the open vardat record, or from the login state when vardat is
    // not open or is empty.
    const QString kassnr = dm.tabVardat.active() && !dm.tabVardat.isEmpty()
        ? dm.tabVardat.asString(QStringLiteral("KASSNR")).trimmed()
        : hau.VAR_KASSNR;
    // An invalid till identification leaves nothing to transfer, and this counts as success.
    if (!core::GueltigeKassenIdentifikation(kassnr))
        return true;
    const QString ordner = OfflineOrdner(hau, kassnr);
    const QString lauf = mitTrenner(hau.VAR_LOKALPFAD) + QStringLiteral("lokal2netz.lauf");
    const QString posDatei = datei(ordner, QStringLiteral("POS_") + kassnr + QStringLiteral("_LOKAL.dbf"));
    if (posDatei.isEmpty()) {
        QFile::remove(lauf); // a record left by a transfer whose files are gone
        return true;
    }
    const QString geldDatei
        = datei(ordner, QStringLiteral("GELDEA_") + kassnr + QStringLiteral("_LOKAL.dbf"));
    const QString protDatei = datei(ordner, QStringLiteral("PROT_") + kassnr + QStringLiteral("_LOKAL.dbf"));
    const QString bestDatei
        = datei(ordner, QStringLiteral("BESTAND_") + kassnr + QStringLiteral("_LOKAL.dbf"));
    const QString belDatei = datei(ordner, QString::fromLatin1(kBelegeDatei));
    if (geldDatei.isEmpty())
        return true; // without the money records nothing is posted; the offline POS_ stays

    xb::Table pos, geld, prot, best, bel;
    bool alles = false;
    try {
        oeffneDatei(pos, posDatei, Journal::Pos, true);
        oeffneDatei(geld, geldDatei, Journal::Geld, true);
        if (!protDatei.isEmpty())
            oeffneDatei(prot, protDatei, Journal::Prot, true);
        if (!bestDatei.isEmpty())
            oeffneDatei(best, bestDatei, Journal::Bestand, true);
        if (!belDatei.isEmpty())
            oeffneDatei(bel, belDatei, Journal::Belege, true);
        // The network journal tables on dm are used only after KasRegErzeugen succeeds. If it
        // fails, false is returned and the offline files stay.
        if (!KasRegErzeugen(dm, hau, false, QString()))
            return false;

        // Receipt by receipt: the lines the network journal lacks, then stock and turnover once.
        QSet<QString> fertig;
        // "fertig <key>" lines from an earlier run mark receipts whose stock and turnover were
        // already booked. Their missing lines are still appended below.
        for (const QString& z : zeilen(lauf))
            if (z.startsWith(QLatin1String("fertig ")))
                fertig.insert(z.mid(7));
        const Gruppen offline = gruppieren(pos, "DAT");
        Gruppen netz = gruppieren(dm.tabTag, "DAT");
        KasOrdavia ordavia;
        QSet<double> gebucht; // the receipt-number list: each number once, no limit, no 0
        for (const QString& k : offline.folge) {
            const auto& alle = offline.saetze.value(k);
            std::vector<std::uint32_t> ziel = netz.saetze.value(k);
            // Only lines beyond those the network already holds for this posting are appended.
            // ziel collects network record numbers, so ziel[i] is the network copy of offline line
            // i.
            for (std::size_t i = ziel.size(); i < alle.size(); ++i) {
                pos.goTo(alle[i]);
                anhaengen(pos, dm.tabTag);
                ziel.push_back(dm.tabTag.recNo());
            }
            // The lines are committed to the network journal before this receipt is booked and
            // marked done.
            dm.tabTag.commit();
            if (fertig.contains(k))
                continue;
            pos.goTo(alle.front());
            OrdaviaKontext kontext;
            kontext.belegNr = pos.asNumber(QStringLiteral("BELEGNR"));
            kontext.cKz = QStringLiteral("Kassieren");
            kontext.kassArt = SetzKassArt(pos.asString(QStringLiteral("ART")).trimmed());
            kontext.datum = pos.asDate(QStringLiteral("DAT"));
            kontext.zeit = pos.asString(QStringLiteral("ZEIT")).trimmed();
            kontext.wiederholung = true;
            kontext.auftrag = hau.VAR_AUFTRAG;
            kontext.netz = hau.VAR_NETZ;
            kontext.kassnr = kassnr;
            // Stock is booked only in order-and-network mode, and only for lines with LAGBES "J"
            // whose article is found. dm.tabTag is moved to the line's network record first.
            if (hau.VAR_AUFTRAG && hau.VAR_NETZ)
                for (std::size_t i = 0; i < alle.size(); ++i) {
                    pos.goTo(alle[i]);
                    const BuchZeile z = zeileAusJournal(pos);
                    if (z.LAGBES != QLatin1String("J") || !artikelDa(dm, z.ISBN))
                        continue;
                    dm.tabTag.goTo(ziel[i]);
                    kontext.zeile = int(i);
                    ordavia.ZeileBuchen(kontext, z, true);
                }
            // Turnover is booked once per receipt number in this run, and receipt 0 is never
            // booked. zeile -1 marks a booking that is not tied to one line.
            if (kontext.belegNr != 0 && !gebucht.contains(kontext.belegNr)) {
                kontext.zeile = -1;
                ordavia.BuchUmsatz(kontext);
                gebucht.insert(kontext.belegNr);
            }
            // The line is written only after the bookings, so a key found in the run file means
            // its stock and turnover were booked. If the write fails, the transfer stops through
            // the catch.
            if (!zeileDauerhaft(lauf, QStringLiteral("fertig ") + k))
                throw std::runtime_error("lokal2netz.lauf");
        }

        // The money journal is always merged. Protocol and receipt files are merged only when they
        // exist, and each shortfall clears komplett.
        bool komplett = fehlendeAnhaengen(geld, dm.tabGeld, "DAT");
        if (prot.active())
            komplett = fehlendeAnhaengen(prot, dm.tabProt, "DATUM") && komplett;
        if (bel.active())
            komplett = fehlendeAnhaengen(bel, dm.tabBelege, "DATUM") && komplett;
        // The balances: the network day takes the offline record when it has none; its money
        // records carry every movement.
        if (best.active() && !best.isEmpty() && dm.tabBestand.recordCount() == 0) {
            best.first();
            anhaengen(best, dm.tabBestand);
            dm.tabBestand.commit();
        }
        // The final check recounts the network lines of every offline posting.
        netz = gruppieren(dm.tabTag, "DAT");
        for (const QString& k : offline.folge)
            if (netz.saetze.value(k).size() < offline.saetze.value(k).size())
                komplett = false;
        alles = komplett;
    } catch (const std::exception& e) {
        // An XBaseError's own message is shown in place of what().
        const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
        core::Meldung(QStringLiteral("Vendaro"),
            QStringLiteral(
                "Das Journal der Kasse ohne Netzwerk (%1) konnte nicht vollständig übernommen werden: %2\n"
                "Es bleibt erhalten und wird beim nächsten Start weiter übernommen.")
                .arg(QDir::toNativeSeparators(posDatei),
                    xe ? xe->message() : QString::fromLocal8Bit(e.what())));
        alles = false;
    }
    // Both the offline and the network tables are closed on every path that reaches here.
    for (xb::Table* t : { &pos, &geld, &prot, &best, &bel })
        t->close();
    for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege })
        t->close();
    if (!alles)
        return false;
    // Every record is in the network journal: the offline files go, POS_ last.
    for (const QString& d : { geldDatei, protDatei, bestDatei, belDatei, posDatei })
        if (!d.isEmpty())
            for (const QString& f : tabellenDateien(d))
                QFile::remove(f);
    // The run file goes only after the offline files, so their progress marks last as long as they
    // do.
    QFile::remove(lauf);
    return true;
}

// ---------------------------------------------------------------- central till

namespace {

// One till's current-day files and the tables held open on them while it is gathered.
struct KassenTage {
    int nr = 0;
    QString ordner; // <netz><nr>/aktuell/
    QString pos, geld, best, prot, bel; // files; empty when absent
    xb::Table tPos, tGeld, tBest, tProt, tBel;

    // The five tables in a fixed order. schliessen closes each of them.
    std::vector<xb::Table*> offen() { return { &tPos, &tGeld, &tBest, &tProt, &tBel }; }
    void schliessen()
    {
        for (xb::Table* t : offen())
            t->close();
    }
    // Opens all five exclusively; false when another user holds one (all closed again).
    bool exklusiv()
    {
        try {
            const std::pair<xb::Table*, std::pair<QString, Journal>> liste[]
                = { { &tPos, { pos, Journal::Pos } }, { &tGeld, { geld, Journal::Geld } },
                      { &tBest, { best, Journal::Bestand } }, { &tProt, { prot, Journal::Prot } },
                      { &tBel, { bel, Journal::Belege } } };
            // Absent files are skipped. An in-use or record-locked error closes all five and
            // returns false, and any other error is rethrown after closing.
            for (const auto& [t, d] : liste)
                if (!d.first.isEmpty())
                    oeffneDatei(*t, d.first, d.second, true);
            return true;
        } catch (const xb::XBaseError& e) {
            schliessen();
            if (e.kind() == xb::ErrorKind::InUse || e.kind() == xb::ErrorKind::RecordLocked)
                return false;
            throw;
        }
    }
};

// The day files of till nr: the one POS_ file of its current-day folder and its companions.
std::unique_ptr<KassenTage> kassenTage(const QString& netz, int nr, const QString& posName = {})
{
    auto k = std::make_unique<KassenTage>();
    k->nr = nr;
    k->ordner = netz + QString::number(nr) + QStringLiteral("/aktuell/");
    // Without a name, the first POS_*.dbf in the listing is taken. With a name from a run file,
    // only that file is looked for.
    if (posName.isEmpty()) {
        const QStringList l = xb::listFilesNoCase(k->ordner, QStringLiteral("POS_*.dbf"));
        if (l.isEmpty())
            return k;
        k->pos = k->ordner + l.first();
    } else {
        k->pos = datei(k->ordner, posName);
    }
    // A till without a POS_ file has nothing to gather. Its pos stays empty and every later step
    // skips it.
    if (k->pos.isEmpty())
        return k;
    // The part after "POS_" names the companion files. For example, "POS_7.dbf" gives the suffix
    // "7.dbf", then "GELDEA_7.dbf", "BESTAND_7.dbf" and "PROT_7.dbf".
    const QString suffix = QFileInfo(k->pos).fileName().mid(4);
    k->geld = datei(k->ordner, QStringLiteral("GELDEA_") + suffix);
    k->best = datei(k->ordner, QStringLiteral("BESTAND_") + suffix);
    k->prot = datei(k->ordner, QStringLiteral("PROT_") + suffix);
    k->bel = datei(k->ordner, QString::fromLatin1(kBelegeDatei));
    return k;
}

// Waits until every till's tables are held exclusively; false: "Abbrechen".
bool alleExklusiv(std::vector<std::unique_ptr<KassenTage>>& kassen)
{
    for (;;) {
        bool alle = true;
        // All or nothing. At the first till that cannot be held, every till is closed again before
        // the question, so no till keeps some of its tables locked while the user is asked.
        for (auto& k : kassen)
            if (!k->pos.isEmpty() && !k->exklusiv()) {
                alle = false;
                break;
            }
        if (alle)
            return true;
        for (auto& k : kassen)
            k->schliessen();
        if (!nochmal(kZentral,
                QStringLiteral(
                    "Bitte beenden Sie auf allen Rechnern das Kassenprogramm bevor Sie die diese Meldung "
                    "bestätigen!")))
            return false;
    }
}

// Appends till k's records to the central journal (open on dm) beyond what an earlier run
// appended: the central tables had c0 records when this till began.
using Fortschritt = std::function<void(int, int)>;

void sammle(
    core::TdmKasse& dm, KassenTage& k, const std::array<std::uint32_t, 4>& c0, const Fortschritt& fortschritt)
{
    const int i = k.nr;
    // Receipt numbers, and SBELEGNR for POS lines, are rebased with ZentralBelegNr on this till's
    // number.
    const auto umnummern = [i](xb::Table& z, bool sbeleg) {
        z.setNumber(QStringLiteral("BELEGNR"), ZentralBelegNr(i, z.asNumber(QStringLiteral("BELEGNR"))));
        if (sbeleg)
            z.setNumber(
                QStringLiteral("SBELEGNR"), ZentralBelegNr(i, z.asNumber(QStringLiteral("SBELEGNR"))));
    };
    const auto kopiere = [&](xb::Table& q, xb::Table& z, std::uint32_t vorher, bool kasse, bool sbeleg,
                             const Fortschritt& schritt) {
        if (!q.active())
            return;
        const std::vector<std::uint32_t> alle = saetze(q);
        z.setTag(QString());
        z.refresh();
        // Resuming works by counts: central records beyond c0 are taken as already appended from
        // this till. For example, with c0 = 100, 130 central records now and 50 in the till,
        // copying starts at index 30.
        const std::uint32_t jetzt = z.recordCount();
        // A central count at or below c0 starts from the till's first record, and the subtraction
        // cannot wrap.
        const std::size_t schon = jetzt > vorher ? jetzt - vorher : 0;
        for (std::size_t n = schon; n < alle.size(); ++n) {
            if (schritt)
                schritt(int(n), int(alle.size()));
            q.goTo(alle[n]);
            anhaengen(q, z, [&](xb::Table& t) {
                // Till and money records are marked as belonging to "ZENTRAL".
                if (kasse)
                    t.setString(QStringLiteral("KASSNR"), QStringLiteral("ZENTRAL"));
                umnummern(t, sbeleg);
            });
        }
        z.commit();
    };
    kopiere(k.tPos, dm.tabTag, c0[0], true, true, fortschritt);
    // After the POS lines, progress is reported as complete. The other journals report no
    // progress.
    if (fortschritt && k.tPos.active())
        fortschritt(int(k.tPos.recordCount()), int(k.tPos.recordCount()));
    kopiere(k.tGeld, dm.tabGeld, c0[1], true, false, {});
    kopiere(k.tProt, dm.tabProt, c0[2], false, false, {});
    kopiere(k.tBel, dm.tabBelege, c0[3], false, false, {});
    // The balances: the first till's record, its balances in cash, cheques and cards set to 0.
    if (k.tBest.active() && !k.tBest.isEmpty() && dm.tabBestand.recordCount() == 0) {
        k.tBest.first();
        anhaengen(k.tBest, dm.tabBestand, [](xb::Table& t) {
            for (const char* f : { "ABBAR", "ABSCHECK", "ABKREDIT", "SBBAR", "SBSCHECK", "SBKREDIT", "EABBAR",
                     "EABSCHECK", "EABKREDIT", "ESBBAR", "ESBSCHECK", "ESBKREDIT" })
                t.setNumber(QString::fromLatin1(f), 0);
        });
        dm.tabBestand.commit();
    }
}

// Moves till k's day files (its tables held open exclusively) into its archive folder: each
// file copied and checked there first; then they are deleted from the current-day folder
// while still held, so that no till opens them in between. false: "Abbrechen".
bool verschiebe(const QString& netz, KassenTage& k)
{
    // The archive folder is created if needed, next to the till's current-day folder.
    const QString ablage = netz + QString::number(k.nr) + QStringLiteral("/ablage/");
    QDir().mkpath(ablage);
    QStringList dateien;
    // POS_, GELDEA_, Bestand_ and Prot_ files are archived. The Ebelege files added below are only
    // deleted.
    for (const QString& muster : { QStringLiteral("POS_*"), QStringLiteral("GELDEA_*"),
             QStringLiteral("Bestand_*"), QStringLiteral("Prot_*") })
        for (const QString& n : xb::listFilesNoCase(k.ordner, muster))
            dateien << n;
    for (const QString& n : dateien)
        for (;;) {
            // Each copy is retried until it succeeds or the user cancels. Cancelling leaves the
            // files in the current-day folder.
            const core::KopieErgebnis e = core::DateiSicherErsetzen(k.ordner + n, ablage + n, true);
            if (e.ok)
                break;
            if (!nochmal(QStringLiteral("Kassenabschluß"),
                    QStringLiteral("Die Datei %1 konnte nicht in die Ablage kopiert werden (%2).")
                        .arg(QDir::toNativeSeparators(k.ordner + n), e.fehler)))
                return false;
        }
    for (const QString& n : xb::listFilesNoCase(k.ordner, QStringLiteral("Ebelege.*")))
        dateien << n;
    // A file that is already gone counts as deleted. Any other failed deletion asks again until it
    // succeeds or the user cancels.
    for (const QString& n : dateien)
        while (QFileInfo::exists(k.ordner + n) && !QFile::remove(k.ordner + n))
            if (!nochmal(QStringLiteral("Kassenabschluß"),
                    QStringLiteral("Die Datei %1 konnte nicht gelöscht werden!")
                        .arg(QDir::toNativeSeparators(k.ordner + n))))
                return false;
    k.schliessen();
    return true;
}

// One till's state in the run file: its POS_ file name, the counts of tabTag, tabGeld, tabProt and
// tabBelege when it began, and whether it was copied and moved.
struct LaufEintrag {
    int nr = 0;
    QString pos;
    std::array<std::uint32_t, 4> c0 {};
    bool kopiert = false, verschoben = false;
};

// The record's entries; alle gets the tills the run set out to gather ("kassen ...").
QList<LaufEintrag> lies(const QString& lauf, QList<int>* alle = nullptr)
{
    // Lines read "kassen n…", "beginn nr pos c0 c1 c2 c3", "kopiert nr" or "verschoben nr". A
    // kopiert or verschoben line marks only the entries read before it.
    QList<LaufEintrag> l;
    for (const QString& z : zeilen(lauf)) {
        const QStringList t = z.split(QLatin1Char(' '));
        if (t.size() >= 1 && t[0] == QLatin1String("kassen") && alle) {
            for (int i = 1; i < t.size(); ++i)
                *alle << t[i].toInt();
        } else if (t.size() >= 7 && t[0] == QLatin1String("beginn")) {
            LaufEintrag e;
            e.nr = t[1].toInt();
            e.pos = t[2];
            for (int i = 0; i < 4; ++i)
                e.c0[std::size_t(i)] = t[3 + i].toUInt();
            l << e;
        } else if (t.size() >= 2) {
            for (LaufEintrag& e : l)
                if (e.nr == t[1].toInt()) {
                    if (t[0] == QLatin1String("kopiert"))
                        e.kopiert = true;
                    else if (t[0] == QLatin1String("verschoben"))
                        e.verschoben = true;
                }
        }
    }
    return l;
}

// Gathers the tills of the list (tables held exclusively), recording its progress; resumes
// what the record says was begun.
bool sammleAlle(core::TdmKasse& dm, core::Laufzeitzustand& hau, const QString& netz, const QString& lauf,
    std::vector<std::unique_ptr<KassenTage>>& kassen, QList<LaufEintrag> eintraege,
    const Fortschritt& fortschritt)
{
    // If the central tables cannot be prepared, nothing is gathered and false is returned.
    if (!KasRegErzeugen(dm, hau, false, QString()))
        return false;
    for (auto& k : kassen) {
        if (k->pos.isEmpty())
            continue;
        // The entry must match both the till and its POS_ name, compared without case. A till
        // whose day file changed therefore gets a new entry.
        auto it = std::find_if(eintraege.begin(), eintraege.end(), [&](const LaufEintrag& e) {
            return e.nr == k->nr && e.pos.compare(QFileInfo(k->pos).fileName(), Qt::CaseInsensitive) == 0;
        });
        if (it == eintraege.end()) {
            LaufEintrag e;
            e.nr = k->nr;
            e.pos = QFileInfo(k->pos).fileName();
            int j = 0;
            // The counts are taken, in the order sammle reads c0, and recorded durably before any
            // record is appended. A rerun then knows where this till's records begin.
            for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabProt, &dm.tabBelege }) {
                t->refresh();
                e.c0[std::size_t(j++)] = t->recordCount();
            }
            if (!zeileDauerhaft(lauf,
                    QStringLiteral("beginn %1 %2 %3 %4 %5 %6")
                        .arg(e.nr)
                        .arg(e.pos)
                        .arg(e.c0[0])
                        .arg(e.c0[1])
                        .arg(e.c0[2])
                        .arg(e.c0[3])))
                throw std::runtime_error("sammeln.lauf");
            eintraege << e;
            it = eintraege.end() - 1;
        }
        // "kopiert" is written only after sammle has committed every journal. A till already
        // marked is not copied again.
        if (!it->kopiert) {
            sammle(dm, *k, it->c0, fortschritt);
            if (!zeileDauerhaft(lauf, QStringLiteral("kopiert %1").arg(k->nr)))
                throw std::runtime_error("sammeln.lauf");
            it->kopiert = true;
        }
    }
    // The central tables are closed before archiving begins.
    for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege })
        t->close();
    for (auto& k : kassen) {
        if (k->pos.isEmpty())
            continue;
        if (!verschiebe(netz, *k))
            return false;
        // A "verschoben" line marks a till whose files are already archived, so a resumed run
        // leaves it out.
        zeileDauerhaft(lauf, QStringLiteral("verschoben %1").arg(k->nr));
    }
    // The run file goes only when every till has been moved.
    QFile::remove(lauf);
    return true;
}

bool abbrechen(std::vector<std::unique_ptr<KassenTage>>& kassen)
{
    for (auto& k : kassen)
        k->schliessen();
    // Requests a program end with code 1 and returns false, so callers can return its result
    // directly.
    vdsys::requestProgramEnd(1);
    return false;
}

} // namespace

bool ZentralkasseSammeln(core::TdmKasse& dm, core::Laufzeitzustand& hau, int anzahl, bool ohneDaten,
    const std::function<void(int position, int anzahl)>& fortschritt)
{
    // Ende's destructor reports (-1, -1) on every way out of this function, which hides the
    // progress bar.
    struct Ende {
        const std::function<void(int, int)>& f;
        ~Ende()
        {
            if (f)
                f(-1, -1);
        }
    } ende { fortschritt };
    hau.VAR_KASSNR = QStringLiteral("ZENTRAL");
    const QString netz = mitTrenner(hau.VAR_NETZPFAD);
    if (netz.isEmpty())
        return false;
    const QString zentral = netz + QStringLiteral("ZENTRAL/aktuell/");
    QDir().mkpath(zentral);
    // The marker says the central till holds gathered data. It is written before the tills are
    // locked.
    const QString marker = zentral + QStringLiteral("offen.txt");
    const QString lauf = zentral + QStringLiteral("sammeln.lauf");
    std::vector<std::unique_ptr<KassenTage>> kassen;
    try {
        // A gathering that an interruption cut is finished first, whatever the login said.
        QList<int> geplant;
        // An interrupted gathering found in the run file is finished first.
        const QList<LaufEintrag> offen = lies(lauf, &geplant);
        if (!offen.isEmpty() || !geplant.isEmpty()) {
            // The tills the run began with the files it named; the others it set out to
            // gather with the day they hold now.
            for (const LaufEintrag& e : offen)
                if (!e.verschoben)
                    kassen.push_back(kassenTage(netz, e.nr, e.pos));
            for (int nr : geplant)
                if (std::none_of(
                        offen.begin(), offen.end(), [nr](const LaufEintrag& e) { return e.nr == nr; }))
                    kassen.push_back(kassenTage(netz, nr));
            if (!alleExklusiv(kassen))
                return abbrechen(kassen);
            if (!sammleAlle(dm, hau, netz, lauf, kassen, offen, fortschritt))
                return abbrechen(kassen);
            kassen.clear();
        }
        QFile::remove(lauf);
        // In no-data mode, only an interrupted gathering is finished. No new day is gathered.
        if (ohneDaten)
            return true;

        if (!KasRegErzeugen(dm, hau, false, QString()))
            return false;
        // When the central journal still holds records, new data is refused until it is closed,
        // and lZentralOhneDaten is set.
        const bool datenDa = dm.tabTag.recordCount() > 0;
        for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege })
            t->close();
        if (datenDa) {
            core::Meldung(kZentral,
                QStringLiteral(
                    "Es sind noch Daten in der Zentralkasse! Sie müssen diese Daten erst abschließen um "
                    "neue Daten in die Zentralkasse zu übernehmen!"));
            hau.lZentralOhneDaten = true;
            return true;
        }

        // Tills are numbered from 1 to anzahl. A missing folder is reported and that till is
        // skipped.
        for (int i = 1; i <= anzahl; ++i) {
            if (!QFileInfo(netz + QString::number(i)).isDir()) {
                core::Meldung(kZentral,
                    QStringLiteral(
                        "Der Ordner der Kasse %1 fehlt im Netzwerkordner (%2); ihre Daten werden nicht "
                        "gesammelt.")
                        .arg(i)
                        .arg(QDir::toNativeSeparators(netz + QString::number(i))));
                continue;
            }
            kassen.push_back(kassenTage(netz, i));
        }
        core::SetTxtFileData(marker, QStringLiteral("Zentralkasse offen!"));
        if (!alleExklusiv(kassen)) {
            // Cancelling while waiting for the locks removes the marker again, since nothing was
            // gathered.
            QFile::remove(marker); // nothing gathered
            return abbrechen(kassen);
        }
        // The "kassen" line lists only tills that have a POS_ file. It is written before any
        // "beginn" line, so a resumed run knows every till it set out to gather.
        QStringList nummern { QStringLiteral("kassen") };
        for (const auto& k : kassen)
            if (!k->pos.isEmpty())
                nummern << QString::number(k->nr);
        if (!zeileDauerhaft(lauf, nummern.join(QLatin1Char(' '))))
            throw std::runtime_error("sammeln.lauf");
        if (!sammleAlle(dm, hau, netz, lauf, kassen, {}, fortschritt))
            return abbrechen(kassen);
    } catch (const std::exception& e) {
        const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
        core::Meldung(kZentral,
            QStringLiteral(
                "Die Daten der Kassen konnten nicht gesammelt werden: %1\nSie werden beim nächsten Start "
                "der Zentralkasse weiter gesammelt.")
                .arg(xe ? xe->message() : QString::fromLocal8Bit(e.what())));
        // On failure, the tables of every till and of the central journal are closed, and the
        // program is asked to end with code 1.
        for (auto& k : kassen)
            k->schliessen();
        for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege })
            t->close();
        vdsys::requestProgramEnd(1);
        return false;
    }
    hau.VAR_KASSNR = QStringLiteral("ZENTRAL");
    return true;
}

void VerdrahteNetz(core::Tfokbhau& hau)
{
    // The hooks keep a pointer to hau, so hau must outlive them.
    core::Tfokbhau* h = &hau;
    hau.schritte.lokal2Netz = [h] {
        if (core::TdmKasse* dm = core::dmKasse())
            Lokal2Netz(*dm, *h);
    };
    hau.schritte.updateNetz = [h] { UpdateNetz(*h); };
    hau.schritte.zentraleSammeln = [h] {
        core::TdmKasse* dm = core::dmKasse();
        if (!dm)
            return;
        bool ok = false;
        const QString p5 = h->Parameter().at(5).trimmed();
        // Parameter 5 is the number of tills, and a blank value means 1. Anything that is not an
        // integer of at least 1 is refused.
        int anzahl = p5.isEmpty() ? 1 : p5.toInt(&ok);
        if (!p5.isEmpty() && (!ok || anzahl < 1)) {
            core::Meldung(kZentral,
                QStringLiteral(
                    "Die Anzahl der Kassen \"%1\" (Parameter 5) ist keine ganze Zahl; es wird nichts "
                    "gesammelt.")
                    .arg(p5));
            h->VAR_KASSNR = QStringLiteral("ZENTRAL");
            return;
        }
        QProgressBar* balken = h->fortschrittsBalken();
        ZentralkasseSammeln(*dm, *h, anzahl, h->lZentralOhneDaten, [balken](int position, int anzahl) {
            if (!balken)
                return;
            if (position < 0) {
                balken->hide();
                return;
            }
            // The range is at least 1, so a count of 0 still gives a valid bar.
            balken->setRange(0, qMax(1, anzahl));
            balken->setValue(position);
            balken->show();
            // Events are processed without user input, so the bar repaints while the gathering
            // holds the thread and no input reaches the window meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    };
}

} // namespace till
