#include "till/netz/kas_netz.h"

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
#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_register.h"
#include "till/kas_tabellen.h"
#include "till/ordavia/kas_ordavia.h"
#include "till/regeln/kas_preis.h"
#include "xbase/dbf_header.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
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
    return p.trimmed().isEmpty() ? QString() : vdsys::withTrailingSlash(p.trimmed());
}

QString datei(const QString& ordner, const QString& name)
{
    return core::DateiImOrdner(ordner, name);
}

// ---- files through the file seam, so that a power cut leaves them as the disk holds them

xb::io::FileSystem& dateien()
{
    return xb::io::fileSystem();
}

QString ordnerVon(const QString& pfad)
{
    return QFileInfo(pfad).absolutePath();
}

// Appends a line to a text file and syncs it (a new file with its folder). false on failure.
bool zeileDauerhaft(const QString& pfad, const QString& zeile)
{
    try {
        xb::io::FileSystem& fs = dateien();
        const QString name = QFileInfo(pfad).fileName();
        const bool neu = !fs.exists(pfad);
        std::unique_ptr<xb::io::File> f = fs.open(pfad, name, true, false);
        const QByteArray b = (zeile + QLatin1Char('\n')).toUtf8();
        f->write(b.constData(), std::size_t(b.size()), f->size());
        f->sync();
        f.reset();
        if (neu)
            fs.syncFolder(ordnerVon(pfad), name);
        return true;
    } catch (const xb::XBaseError&) {
        return false;
    }
}

// The whole lines of a text file (a last line without its line end, cut off by an
// interruption, is not one); empty when there is no file.
QStringList zeilen(const QString& pfad)
{
    QByteArray b;
    try {
        xb::io::FileSystem& fs = dateien();
        if (!fs.exists(pfad))
            return {};
        std::unique_ptr<xb::io::File> f = fs.open(pfad, QFileInfo(pfad).fileName(), false, false);
        b.resize(qsizetype(f->size()));
        b.resize(qsizetype(f->read(b.data(), std::size_t(b.size()), 0)));
    } catch (const xb::XBaseError&) {
        return {};
    }
    const qsizetype ende = b.lastIndexOf('\n');
    if (ende < 0)
        return {};
    return QString::fromUtf8(b.left(ende)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Removes a file when it is there (not yet durable: the caller syncs its folder). false when
// it stays.
bool entfernen(const QString& pfad)
{
    try {
        xb::io::FileSystem& fs = dateien();
        if (fs.exists(pfad))
            fs.remove(pfad, QFileInfo(pfad).fileName());
        return true;
    } catch (const xb::XBaseError&) {
        return false;
    }
}

void ordnerSyncen(const QString& ordner)
{
    dateien().syncFolder(ordner, QFileInfo(ordner).fileName());
}

// Removes a file and makes the removal durable.
bool entfernenDauerhaft(const QString& pfad)
{
    if (!dateien().exists(pfad))
        return true;
    if (!entfernen(pfad))
        return false;
    try {
        ordnerSyncen(ordnerVon(pfad));
    } catch (const xb::XBaseError&) {
    }
    return true;
}

// A text file replaced by text (no line end), durably: written beside, synced, renamed in.
void textDauerhaft(const QString& pfad, const QString& text)
{
    xb::io::FileSystem& fs = dateien();
    const QString name = QFileInfo(pfad).fileName();
    const QString neu = core::NebenDatei(pfad);
    {
        std::unique_ptr<xb::io::File> f = fs.open(neu, name, true, true);
        const QByteArray b = text.toUtf8();
        f->write(b.constData(), std::size_t(b.size()), 0);
        f->sync();
    }
    fs.rename(neu, pfad, name);
    fs.syncFolder(ordnerVon(pfad), name);
}

// A checked copy of quelle over ziel: written beside ziel, synced, read back and compared
// with the source, renamed over ziel and the folder synced. Empty, or what went wrong.
QString kopiePruefen(const QString& quelle, const QString& ziel)
{
    xb::io::FileSystem& fs = dateien();
    const QString name = QFileInfo(ziel).fileName();
    const QString neu = core::NebenDatei(ziel);
    try {
        QByteArray daten;
        {
            std::unique_ptr<xb::io::File> q = fs.open(quelle, QFileInfo(quelle).fileName(), false, false);
            daten.resize(qsizetype(q->size()));
            if (q->read(daten.data(), std::size_t(daten.size()), 0) != std::size_t(daten.size()))
                return QStringLiteral("die Datei wurde beim Lesen kürzer");
        }
        {
            std::unique_ptr<xb::io::File> z = fs.open(neu, name, true, true);
            constexpr qsizetype kStueck = 1 << 20;
            for (qsizetype o = 0; o < daten.size(); o += kStueck)
                z->write(daten.constData() + o, std::size_t(std::min(kStueck, daten.size() - o)), o);
            z->sync();
            QByteArray zurueck(qsizetype(z->size()), '\0');
            if (z->read(zurueck.data(), std::size_t(zurueck.size()), 0) != std::size_t(zurueck.size())
                || zurueck != daten) {
                z.reset();
                entfernen(neu);
                return QStringLiteral("die Kopie weicht vom Original ab");
            }
        }
        fs.rename(neu, ziel, name);
        fs.syncFolder(ordnerVon(ziel), name);
        return {};
    } catch (const xb::XBaseError& e) {
        entfernen(neu);
        return e.message();
    }
}

void logZeile(const QString& ordner, const QString& text)
{
    if (ordner.isEmpty())
        return;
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
    const QByteArray daten = f.read(64 * 1024);
    try {
        if (daten.size() < 32)
            throw std::runtime_error("kurz");
        const int laenge = xb::DbfHeader::headerLengthOf(daten.constData());
        QByteArray kopf = daten;
        if (kopf.size() < laenge) {
            f.seek(0);
            kopf = f.read(laenge);
        }
        const xb::DbfHeader h = xb::DbfHeader::decode(kopf.constData(), kopf.size(), pfad);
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
    xb::EditGuard g(z, xb::EditGuard::Mode::Append);
    for (const xb::FieldDef& f : z.fields()) {
        const QString name = f.name;
        if (!q.hasField(name))
            continue;
        if (f.type == 'M')
            z.setMemoText(name, q.memoText(name));
        else
            z.setValue(name, q.value(name));
    }
    if (aendern)
        aendern(z);
    g.fertig();
}

// The records of a table in natural order (deleted ones hidden).
std::vector<std::uint32_t> saetze(xb::Table& t)
{
    std::vector<std::uint32_t> r;
    t.setTag(QString());
    t.refresh();
    for (t.first(); !t.isEmpty() && !t.eof(); t.next())
        r.push_back(t.recNo());
    return r;
}

// The key that names a posting's records: receipt number, date and time.
QString gruppe(xb::Table& t, const char* datum)
{
    return QString::number(t.asNumber(QStringLiteral("BELEGNR")), 'f', 0) + QLatin1Char('|')
        + t.asDate(QString::fromLatin1(datum)).toString(Qt::ISODate) + QLatin1Char('|')
        + t.asString(QStringLiteral("ZEIT")).trimmed();
}

struct Gruppen {
    QStringList folge; // keys in order of first appearance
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
    z = gruppieren(ziel, datum);
    for (const QString& k : q.folge)
        if (z.saetze.value(k).size() < q.saetze.value(k).size())
            return false;
    return true;
}

void oeffneDatei(xb::Table& t, const QString& pfad, Journal art, bool exklusiv)
{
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
    if (arnr.isEmpty() || !a.active())
        return false;
    a.setTag(QStringLiteral("ARNR"));
    return a.seek(SchluesselText(arnr.toUpper(), 20));
}

// ---- the central till's question with "Abbrechen"

class TWiederholen : public QDialog {
public:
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
    return vdsys::messages().runDialog(d, titel) == QDialog::Accepted;
}

} // namespace

double ZentralBelegNr(int kasse, double belegNr)
{
    return belegNr == 0 ? 0 : kasse * kZentralFaktor + belegNr;
}

// ---------------------------------------------------------------- master-data copies

bool CheckFDate(const QString& quellOrdner, const QString& zielOrdner, const QString& zielDatei,
    const QString& quellDatei)
{
    const QString q = datei(quellOrdner, quellDatei);
    const QString z = datei(zielOrdner, zielDatei);
    if (z.isEmpty())
        return true;
    return !q.isEmpty() && QFileInfo(z).lastModified() < QFileInfo(q).lastModified();
}

bool TabelleKopieren(
    const QString& quelle, const QString& ziel, const QString& tabelle, bool nurWennNeuer, QString* fehler)
{
    QString f;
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
    if (nurWennNeuer
        && !CheckFDate(quelle, ziel, tabelle + QStringLiteral(".dbf"), tabelle + QStringLiteral(".dbf")))
        return true;

    // The source under its header lock: no till appends or writes a record while it is read.
    xb::Table q;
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
    for (const QString& qd : tabellenDateien(dbf)) {
        const QString name = QFileInfo(qd).fileName();
        QString z = datei(ziel, name);
        if (z.isEmpty())
            z = mitTrenner(ziel) + name;
        const Neu n { core::NebenDatei(z), z };
        const core::KopieErgebnis e = core::DateiPruefKopie(qd, n.neu, true);
        if (!e.ok) {
            q.close();
            aufraeumen();
            return aus(e.fehler);
        }
        neue.push_back(n);
    }
    q.close();
    if (!tabelleStimmig(neue.front().neu, &f)) {
        aufraeumen();
        return aus(f);
    }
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
    if (TabelleKopieren(quelle, ziel, tabelle, true, &f))
        return true;
    logZeile(logOrdner, QStringLiteral("%1 nicht kopiert: %2").arg(tabelle, f));
    return false;
}

bool CopyAll(const QString& quelle, const QString& ziel, const QString& tabelle, const QString& logOrdner)
{
    QString f;
    if (TabelleKopieren(quelle, ziel, tabelle, false, &f))
        return true;
    logZeile(logOrdner, QStringLiteral("%1 nicht kopiert: %2").arg(tabelle, f));
    return false;
}

void UpdateNetz(const core::Laufzeitzustand& hau)
{
    const QString lokal = mitTrenner(hau.VAR_LOKALPFAD);
    if (lokal.isEmpty())
        return;
    if (hau.VAR_AUFTRAG && hau.VAR_NETZ) {
        const QString auftrag = core::TdmKasse::DatenbankOrdner(QStringLiteral("Auftrag"));
        for (const char* t : { "artikel", "artpreis", "lager", "variable", "vardat", "kunden", "artbc",
                 "artkalk", "arstaff", "araktion" })
            CheckAndCopyAll(auftrag, lokal, QString::fromLatin1(t), lokal);
    }
    CheckAndCopyAll(mitTrenner(hau.VAR_NETZPFAD), lokal, QStringLiteral("kvariable"), lokal);
}

// ---------------------------------------------------------------- a day's tables, made whole

namespace {

const QString kVollstaendig = QStringLiteral("vollstaendig");

// The folder where a new day of the current-day folder ordner (".../aktuell/") is made.
QString neuOrdner(const QString& ordner)
{
    QString o = ordner;
    while (o.endsWith(QLatin1Char('/')))
        o.chop(1);
    return o + QStringLiteral(".neu/");
}

// Moves what a made day holds in neu into ordner: the companions first, POS_ last, so that the
// day's POS_ file is never seen without them. A file already in ordner was moved before.
void neuEinsetzen(const QString& neu, const QString& ordner)
{
    xb::io::FileSystem& fs = dateien();
    QStringList alle = xb::listFilesNoCase(neu, QStringLiteral("*"));
    alle.removeAll(kVollstaendig);
    QStringList folge;
    for (const QString& n : alle)
        if (!n.startsWith(QLatin1String("POS_"), Qt::CaseInsensitive))
            folge << n;
    for (const QString& n : alle)
        if (n.startsWith(QLatin1String("POS_"), Qt::CaseInsensitive)
            && !n.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            folge << n;
    for (const QString& n : alle)
        if (n.startsWith(QLatin1String("POS_"), Qt::CaseInsensitive)
            && n.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            folge << n;
    for (const QString& n : folge) {
        if (fs.exists(ordner + n))
            fs.remove(neu + n, n);
        else
            fs.rename(neu + n, ordner + n, n);
    }
    fs.syncFolder(ordner, QStringLiteral("aktuell"));
    entfernen(neu + kVollstaendig);
    fs.syncFolder(neu, QStringLiteral("neu"));
    // The empty folder stays for the next day.
}

} // namespace

bool TagBereitstellen(
    core::TdmKasse& dm, const QString& ordnerIn, const QString& kassnr, bool anlegen, QString* fehler)
{
    const QString ordner = vdsys::withTrailingSlash(ordnerIn);
    const QString neu = neuOrdner(ordner);
    xb::io::FileSystem& fs = dateien();
    try {
        fs.makeFolder(ordner, QStringLiteral("aktuell"));
        // A day made earlier and cut off while it was moved in is moved in now; one cut off
        // while it was made is made anew.
        if (QFileInfo(neu).isDir()) {
            if (fs.exists(neu + kVollstaendig)) {
                neuEinsetzen(neu, ordner);
            } else {
                for (const QString& n : xb::listFilesNoCase(neu, QStringLiteral("*")))
                    fs.remove(neu + n, n);
                fs.syncFolder(neu, QStringLiteral("neu"));
            }
        }
        if (!anlegen || !xb::listFilesNoCase(ordner, QStringLiteral("POS_*.dbf")).isEmpty())
            return true;
        fs.makeFolder(neu, QStringLiteral("neu"));
        const QString stempel = JournalZeitstempel(vdsys::activeClock().now());
        const int m = MengenNachkomma(dm);
        const auto anlegen = [&](Journal art, const QString& datei) {
            xb::FieldList f = JournalFelder(art, m);
            for (auto& d : f)
                d.offset = 0;
            xb::Table::createTable(neu + datei, f, JournalTags(art));
        };
        for (Journal art : { Journal::Pos, Journal::Geld, Journal::Bestand, Journal::Prot })
            anlegen(art, JournalDateiname(art, kassnr, false, QString(), stempel));
        if (xb::findFileNoCase(ordner, QString::fromLatin1(kBelegeDatei)).isEmpty())
            anlegen(Journal::Belege, QString::fromLatin1(kBelegeDatei));
        // Every table on the disk before the mark that lets them be moved in.
        {
            std::unique_ptr<xb::io::File> f = fs.open(neu + kVollstaendig, kVollstaendig, true, true);
            f->sync();
        }
        fs.syncFolder(neu, QStringLiteral("neu"));
        neuEinsetzen(neu, ordner);
        return true;
    } catch (const std::exception& e) {
        const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
        if (fehler)
            *fehler = xe ? xe->message() : QString::fromLocal8Bit(e.what());
        return false;
    }
}

// ---------------------------------------------------------------- offline journal

QString OfflineOrdner(const core::Laufzeitzustand& hau, const QString& kassnr)
{
    const QString lokal = mitTrenner(hau.VAR_LOKALPFAD);
    return lokal.isEmpty() ? QString() : lokal + kassnr + QStringLiteral("/aktuell/");
}

namespace {

// One day of the offline folder: its POS_ file and the companions of the same name.
struct OfflineTag {
    QString pos, geld, prot, best; // paths; empty when absent
    xb::Table tPos, tGeld, tProt, tBest;
};

// Carries one offline day into the network journal (open on dm): receipt by receipt the lines
// the network journal lacks, then stock and turnover once (the record lauf names the receipts
// done), then the money records and TSE rows it lacks, and the balances record when the network
// day has none. true when the network journal then holds every record of the day.
bool tagUebertragen(core::TdmKasse& dm, const core::Laufzeitzustand& hau, const QString& kassnr,
    OfflineTag& t, const QString& lauf, QSet<double>& gebucht)
{
    QSet<QString> fertig;
    for (const QString& z : zeilen(lauf))
        if (z.startsWith(QLatin1String("fertig ")))
            fertig.insert(z.mid(7));
    xb::Table& pos = t.tPos;
    const Gruppen offline = gruppieren(pos, "DAT");
    Gruppen netz = gruppieren(dm.tabTag, "DAT");
    KasOrdavia ordavia;
    for (const QString& k : offline.folge) {
        const auto& alle = offline.saetze.value(k);
        std::vector<std::uint32_t> ziel = netz.saetze.value(k);
        for (std::size_t i = ziel.size(); i < alle.size(); ++i) {
            pos.goTo(alle[i]);
            anhaengen(pos, dm.tabTag);
            ziel.push_back(dm.tabTag.recNo());
        }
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
        if (kontext.belegNr != 0 && !gebucht.contains(kontext.belegNr)) {
            kontext.zeile = -1;
            ordavia.BuchUmsatz(kontext);
            gebucht.insert(kontext.belegNr);
        }
        if (!zeileDauerhaft(lauf, QStringLiteral("fertig ") + k))
            throw std::runtime_error("lokal2netz.lauf");
    }

    bool komplett = fehlendeAnhaengen(t.tGeld, dm.tabGeld, "DAT");
    if (t.tProt.active())
        komplett = fehlendeAnhaengen(t.tProt, dm.tabProt, "DATUM") && komplett;
    // The balances: the network day takes the offline record when it has none; its money
    // records carry every movement.
    if (t.tBest.active() && !t.tBest.isEmpty() && dm.tabBestand.recordCount() == 0) {
        t.tBest.first();
        anhaengen(t.tBest, dm.tabBestand);
        dm.tabBestand.commit();
    }
    netz = gruppieren(dm.tabTag, "DAT");
    for (const QString& k : offline.folge)
        if (netz.saetze.value(k).size() < offline.saetze.value(k).size())
            komplett = false;
    return komplett;
}

} // namespace

bool Lokal2Netz(core::TdmKasse& dm, core::Laufzeitzustand& hau)
{
    // The folder the till wrote its offline journal in: the number it works under.
    const QString kassnr = KassenNummer(dm, hau);
    if (!core::GueltigeKassenIdentifikation(kassnr))
        return true;
    const QString ordner = OfflineOrdner(hau, kassnr);
    const QString lauf = mitTrenner(hau.VAR_LOKALPFAD) + QStringLiteral("lokal2netz.lauf");
    if (ordner.isEmpty())
        return true;
    // A removal of carried days that an interruption cut off is finished first (the record
    // names them; what is left of them is all in the network journal).
    const auto tagDateien = [&](const QString& posName) {
        QStringList l;
        const QString suffix = posName.mid(4);
        for (const char* praefix : { "GELDEA_", "PROT_", "BESTAND_", "POS_" })
            l << tabellenDateien(ordner + QString::fromLatin1(praefix) + suffix);
        return l;
    };
    for (const QString& z : zeilen(lauf))
        if (z.startsWith(QLatin1String("entfernen "))) {
            const QStringList namen = z.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QStringList weg;
            for (const QString& n : namen)
                weg << (n.compare(QString::fromLatin1(kBelegeDatei), Qt::CaseInsensitive) == 0
                        ? tabellenDateien(ordner + n)
                        : tagDateien(n));
            for (const QString& f : weg)
                entfernen(f);
            try {
                ordnerSyncen(ordner);
            } catch (const xb::XBaseError&) {
            }
            entfernenDauerhaft(lauf);
            break;
        }
    // Every day of the folder: the offline day (POS_<till>_LOKAL) and a day begun by a closing
    // without the network (POS_<till>_<stamp>). A day without its money records is not posted
    // and its POS_ stays.
    std::vector<std::unique_ptr<OfflineTag>> tage;
    for (const QString& n : xb::listFilesNoCase(ordner, QStringLiteral("POS_*.dbf"))) {
        auto t = std::make_unique<OfflineTag>();
        t->pos = ordner + n;
        const QString suffix = n.mid(4);
        t->geld = datei(ordner, QStringLiteral("GELDEA_") + suffix);
        t->prot = datei(ordner, QStringLiteral("PROT_") + suffix);
        t->best = datei(ordner, QStringLiteral("BESTAND_") + suffix);
        if (!t->geld.isEmpty())
            tage.push_back(std::move(t));
    }
    if (tage.empty()) {
        entfernenDauerhaft(lauf); // a record left by a transfer whose files are gone
        return true;
    }
    const QString belDatei = datei(ordner, QString::fromLatin1(kBelegeDatei));

    xb::Table bel;
    bool alles = true;
    QString fehlerDatei = tage.front()->pos;
    try {
        for (auto& t : tage) {
            oeffneDatei(t->tPos, t->pos, Journal::Pos, true);
            oeffneDatei(t->tGeld, t->geld, Journal::Geld, true);
            if (!t->prot.isEmpty())
                oeffneDatei(t->tProt, t->prot, Journal::Prot, true);
            if (!t->best.isEmpty())
                oeffneDatei(t->tBest, t->best, Journal::Bestand, true);
        }
        if (!belDatei.isEmpty())
            oeffneDatei(bel, belDatei, Journal::Belege, true);
        QString f;
        if (!TagBereitstellen(
                dm, mitTrenner(hau.VAR_NETZPFAD) + kassnr + QStringLiteral("/aktuell/"), kassnr, true, &f))
            throw std::runtime_error(f.toStdString());
        if (!KasRegErzeugen(dm, hau, false, QString()))
            return false;
        QSet<double> gebucht; // the receipt-number list: each number once, no limit, no 0
        for (auto& t : tage) {
            fehlerDatei = t->pos;
            alles = tagUebertragen(dm, hau, kassnr, *t, lauf, gebucht) && alles;
        }
        if (bel.active())
            alles = fehlendeAnhaengen(bel, dm.tabBelege, "DATUM") && alles;
    } catch (const std::exception& e) {
        const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
        core::Meldung(QStringLiteral("Vendaro"),
            QStringLiteral(
                "Das Journal der Kasse ohne Netzwerk (%1) konnte nicht vollständig übernommen werden: %2\n"
                "Es bleibt erhalten und wird beim nächsten Start weiter übernommen.")
                .arg(QDir::toNativeSeparators(fehlerDatei),
                    xe ? xe->message() : QString::fromLocal8Bit(e.what())));
        alles = false;
    }
    for (auto& t : tage)
        for (xb::Table* x : { &t->tPos, &t->tGeld, &t->tProt, &t->tBest })
            x->close();
    bel.close();
    for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege })
        t->close();
    if (!alles)
        return false;
    // Every record is in the network journal: the offline files go, named in the record
    // first, so that a removal cut off is finished by the next start.
    QStringList namen;
    QStringList weg;
    if (!belDatei.isEmpty()) {
        namen << QFileInfo(belDatei).fileName();
        weg << tabellenDateien(belDatei);
    }
    for (const auto& t : tage) {
        namen << QFileInfo(t->pos).fileName();
        weg << tagDateien(QFileInfo(t->pos).fileName());
    }
    if (!zeileDauerhaft(lauf, QStringLiteral("entfernen ") + namen.join(QLatin1Char(' '))))
        return false;
    for (const QString& f : weg)
        entfernen(f);
    try {
        ordnerSyncen(ordner);
    } catch (const xb::XBaseError&) {
    }
    entfernenDauerhaft(lauf);
    return true;
}

// ---------------------------------------------------------------- central till

namespace {

const QString kBelegeName = QString::fromLatin1(kBelegeDatei);

// The four central tables a part of a till is gathered into, in this order (counts and
// offsets of the progress record follow it): POS_, GELDEA_, PROT_, EBELEGE.
constexpr int kTeile = 4;
using Zaehler = std::array<std::uint32_t, kTeile>;

// A part of a till's current-day folder that is gathered as one: a day (its POS_ file and
// the GELDEA_, BESTAND_ and PROT_ of the same name), or the till's slips (EBELEGE.DBF).
struct Teil {
    QString name; // the POS_ file's name, or kBelegeName
    QString pos, geld, best, prot, bel; // paths of the files there; empty when absent
    xb::Table tPos, tGeld, tBest, tProt, tBel;

    bool belege() const { return name.compare(kBelegeName, Qt::CaseInsensitive) == 0; }
    std::array<xb::Table*, kTeile> quellen() { return { &tPos, &tGeld, &tProt, &tBel }; }
    void schliessen()
    {
        for (xb::Table* t : { &tPos, &tGeld, &tBest, &tProt, &tBel })
            t->close();
    }
    // The files of a day that are still there (none for the slips), found by the day's name
    // whatever is gone already: the POS_ table first, then its index and memo, then the
    // companions' files.
    QStringList tagesDateien() const
    {
        QStringList l;
        if (belege())
            return l;
        const QString suffix = name.mid(4);
        for (const char* praefix : { "POS_", "GELDEA_", "BESTAND_", "PROT_" })
            l << tabellenDateien(ordner + QString::fromLatin1(praefix) + suffix);
        return l;
    }
    QString ordner; // the till's current-day folder
};

// What the progress record says of a part.
struct TeilStand {
    bool begonnen = false, kopiert = false;
    Zaehler c0 {}; // the central tables' records when its gathering began
    Zaehler s0 {}; // the source records gathered before that
    Zaehler n {}; // the source records gathered when it was done
    bool mitZahlen = false; // kopiert with its counts (else a record of an older version)
};

struct Kasse {
    int nr = 0;
    QString ordner; // <netz><nr>/aktuell/
    std::vector<std::unique_ptr<Teil>> teile; // the days in name order, the slips last
    bool verschoben = false;

    void schliessen()
    {
        for (auto& t : teile)
            t->schliessen();
    }
    // Opens every file of every part exclusively; false when another user holds one (all
    // closed again).
    bool exklusiv()
    {
        try {
            for (auto& t : teile) {
                const std::pair<xb::Table*, std::pair<QString, Journal>> liste[]
                    = { { &t->tPos, { t->pos, Journal::Pos } }, { &t->tGeld, { t->geld, Journal::Geld } },
                          { &t->tBest, { t->best, Journal::Bestand } },
                          { &t->tProt, { t->prot, Journal::Prot } },
                          { &t->tBel, { t->bel, Journal::Belege } } };
                for (const auto& [tab, d] : liste)
                    if (!d.first.isEmpty())
                        oeffneDatei(*tab, d.first, d.second, true);
            }
            return true;
        } catch (const xb::XBaseError& e) {
            schliessen();
            if (e.kind() == xb::ErrorKind::InUse || e.kind() == xb::ErrorKind::RecordLocked)
                return false;
            throw;
        }
    }
    bool hatTage() const
    {
        return std::any_of(teile.begin(), teile.end(), [](const auto& t) { return !t->belege(); });
    }
};

// A day of till k by the name of its POS_ file (which may be gone already: its companions
// are found by that name).
std::unique_ptr<Teil> tagTeil(const QString& ordner, const QString& posName)
{
    auto t = std::make_unique<Teil>();
    t->name = posName;
    t->ordner = ordner;
    t->pos = datei(ordner, posName);
    const QString suffix = posName.mid(4);
    t->geld = datei(ordner, QStringLiteral("GELDEA_") + suffix);
    t->best = datei(ordner, QStringLiteral("BESTAND_") + suffix);
    t->prot = datei(ordner, QStringLiteral("PROT_") + suffix);
    return t;
}

std::unique_ptr<Teil> belegTeil(const QString& ordner)
{
    auto t = std::make_unique<Teil>();
    t->name = kBelegeName;
    t->ordner = ordner;
    t->bel = datei(ordner, kBelegeName);
    return t;
}

// Till nr with the days named (in this order), then every other day its folder holds when
// alleTage, then its slips when it has a day.
std::unique_ptr<Kasse> kasse(const QString& netz, int nr, const QStringList& genannt, bool alleTage)
{
    auto k = std::make_unique<Kasse>();
    k->nr = nr;
    k->ordner = netz + QString::number(nr) + QStringLiteral("/aktuell/");
    QStringList namen;
    for (const QString& n : genannt)
        if (n.compare(kBelegeName, Qt::CaseInsensitive) != 0)
            namen << n;
    if (alleTage)
        for (const QString& n : xb::listFilesNoCase(k->ordner, QStringLiteral("POS_*.dbf")))
            if (std::none_of(namen.begin(), namen.end(),
                    [&](const QString& m) { return m.compare(n, Qt::CaseInsensitive) == 0; }))
                namen << n;
    for (const QString& n : namen)
        k->teile.push_back(tagTeil(k->ordner, n));
    if (!k->teile.empty())
        k->teile.push_back(belegTeil(k->ordner));
    return k;
}

// Waits until every till's tables are held exclusively; false: "Abbrechen".
bool alleExklusiv(std::vector<std::unique_ptr<Kasse>>& kassen)
{
    for (;;) {
        bool alle = true;
        for (auto& k : kassen)
            if (!k->exklusiv()) {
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

using Fortschritt = std::function<void(int, int)>;

// ---- the progress record sammeln.lauf of the central folder, one line per step:
//   kassen <nr> ...                           the tills the gathering set out to gather
//   beginn <nr> <teil> <c0 x4> <s0 x4>        a part's gathering begins: the central tables
//                                             hold c0 records, s0 of the part's are gathered
//   kopiert <nr> <teil> <n x4>                the part is gathered: n of its records
//   verschoben <nr>                           the till's files are in its archive and gone
// (<teil> is the POS_ file's name or EBELEGE.DBF; the counts in the order POS_, GELDEA_,
// PROT_, EBELEGE.) The last "beginn" of a part counts.
struct SammelLauf {
    QList<int> kassen;
    QList<QPair<int, QString>> folge; // parts in the order of their first "beginn"
    QHash<QString, TeilStand> teile; // by "<nr> <teil>" (upper-cased)
    QSet<int> verschoben;
    QSet<int> alteKopiert; // "kopiert <nr>" of an older version: every begun part of the till

    static QString schluessel(int nr, const QString& teil)
    {
        return QString::number(nr) + QLatin1Char(' ') + teil.toUpper();
    }
    bool leer() const { return kassen.isEmpty() && folge.isEmpty(); }
    TeilStand stand(int nr, const QString& teil) const
    {
        TeilStand t = teile.value(schluessel(nr, teil));
        if (t.begonnen && alteKopiert.contains(nr))
            t.kopiert = true;
        return t;
    }
};

Zaehler zahlen(const QStringList& t, int ab)
{
    Zaehler z {};
    for (int i = 0; i < kTeile; ++i)
        z[std::size_t(i)] = t.value(ab + i).toUInt();
    return z;
}

SammelLauf lies(const QString& pfad)
{
    SammelLauf l;
    for (const QString& z : zeilen(pfad)) {
        const QStringList t = z.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.isEmpty())
            continue;
        if (t[0] == QLatin1String("kassen")) {
            for (int i = 1; i < t.size(); ++i)
                l.kassen << t[i].toInt();
        } else if (t[0] == QLatin1String("beginn") && t.size() >= 7) {
            const int nr = t[1].toInt();
            TeilStand& s = l.teile[SammelLauf::schluessel(nr, t[2])];
            if (!s.begonnen)
                l.folge << qMakePair(nr, t[2]);
            s.begonnen = true;
            s.kopiert = false;
            s.c0 = zahlen(t, 3);
            s.s0 = t.size() >= 11 ? zahlen(t, 7) : Zaehler {};
        } else if (t[0] == QLatin1String("kopiert") && t.size() >= 3) {
            TeilStand& s = l.teile[SammelLauf::schluessel(t[1].toInt(), t[2])];
            s.kopiert = true;
            s.mitZahlen = t.size() >= 7;
            s.n = zahlen(t, 3);
        } else if (t[0] == QLatin1String("kopiert") && t.size() == 2) {
            l.alteKopiert.insert(t[1].toInt());
        } else if (t[0] == QLatin1String("verschoben") && t.size() >= 2) {
            l.verschoben.insert(t[1].toInt());
        }
    }
    return l;
}

QString zahlText(const Zaehler& z)
{
    QStringList l;
    for (std::uint32_t n : z)
        l << QString::number(n);
    return l.join(QLatin1Char(' '));
}

void schreibe(const QString& lauf, const QString& zeile)
{
    if (!zeileDauerhaft(lauf, zeile))
        throw std::runtime_error("sammeln.lauf");
}

std::array<xb::Table*, kTeile> zentralTabellen(core::TdmKasse& dm)
{
    return { &dm.tabTag, &dm.tabGeld, &dm.tabProt, &dm.tabBelege };
}

Zaehler zentralZahlen(core::TdmKasse& dm)
{
    Zaehler z {};
    const auto t = zentralTabellen(dm);
    for (int i = 0; i < kTeile; ++i) {
        t[std::size_t(i)]->refresh();
        z[std::size_t(i)] = t[std::size_t(i)]->recordCount();
    }
    return z;
}

// Gathers part t of till nr into the central journal (open on dm) as the record says: what a
// cut-off gathering began is finished (its records beyond those appended since it began), a
// part gathered already is gathered only as far as it grew since, a new part is gathered whole.
// Each step is in the record before its records are written.
void teilSammeln(core::TdmKasse& dm, int nr, Teil& t, const TeilStand& stand, const QString& lauf,
    const Fortschritt& fortschritt)
{
    const auto quellen = t.quellen();
    const auto ziele = zentralTabellen(dm);
    std::array<std::vector<std::uint32_t>, kTeile> saetzeQ;
    Zaehler anzahl {};
    for (int i = 0; i < kTeile; ++i)
        if (quellen[std::size_t(i)]->active()) {
            saetzeQ[std::size_t(i)] = saetze(*quellen[std::size_t(i)]);
            anzahl[std::size_t(i)] = std::uint32_t(saetzeQ[std::size_t(i)].size());
        }
    Zaehler ab {}; // the source records gathered already
    if (stand.kopiert) {
        if (!stand.mitZahlen)
            return;
        bool gewachsen = false;
        for (int i = 0; i < kTeile; ++i)
            if (quellen[std::size_t(i)]->active() && anzahl[std::size_t(i)] > stand.n[std::size_t(i)])
                gewachsen = true;
        if (!gewachsen)
            return;
        // A till wrote into the part after it was gathered: the rest is gathered too.
        schreibe(lauf,
            QStringLiteral("beginn %1 %2 %3 %4")
                .arg(nr)
                .arg(t.name, zahlText(zentralZahlen(dm)), zahlText(stand.n)));
        ab = stand.n;
    } else if (stand.begonnen) {
        const Zaehler jetzt = zentralZahlen(dm);
        for (int i = 0; i < kTeile; ++i)
            ab[std::size_t(i)] = stand.s0[std::size_t(i)]
                + (jetzt[std::size_t(i)] > stand.c0[std::size_t(i)]
                        ? jetzt[std::size_t(i)] - stand.c0[std::size_t(i)]
                        : 0);
    } else {
        schreibe(lauf,
            QStringLiteral("beginn %1 %2 %3 %4")
                .arg(nr)
                .arg(t.name, zahlText(zentralZahlen(dm)), zahlText({})));
    }
    const auto umnummern = [nr](xb::Table& z, bool sbeleg) {
        z.setNumber(QStringLiteral("BELEGNR"), ZentralBelegNr(nr, z.asNumber(QStringLiteral("BELEGNR"))));
        if (sbeleg)
            z.setNumber(
                QStringLiteral("SBELEGNR"), ZentralBelegNr(nr, z.asNumber(QStringLiteral("SBELEGNR"))));
    };
    for (int i = 0; i < kTeile; ++i) {
        xb::Table& q = *quellen[std::size_t(i)];
        xb::Table& z = *ziele[std::size_t(i)];
        if (!q.active())
            continue;
        const auto& alle = saetzeQ[std::size_t(i)];
        const bool pos = i == 0;
        const bool kasseZentral = i < 2; // POS_ and GELDEA_ carry the central till's number
        for (std::size_t n = ab[std::size_t(i)]; n < alle.size(); ++n) {
            if (pos && fortschritt)
                fortschritt(int(n), int(alle.size()));
            q.goTo(alle[n]);
            anhaengen(q, z, [&](xb::Table& r) {
                if (kasseZentral)
                    r.setString(QStringLiteral("KASSNR"), QStringLiteral("ZENTRAL"));
                umnummern(r, pos);
            });
        }
        if (pos && fortschritt)
            fortschritt(int(alle.size()), int(alle.size()));
        z.commit();
    }
    // The balances: the first till's record, its balances in cash, cheques and cards set to 0.
    if (t.tBest.active() && !t.tBest.isEmpty() && dm.tabBestand.recordCount() == 0) {
        t.tBest.first();
        anhaengen(t.tBest, dm.tabBestand, [](xb::Table& r) {
            for (const char* f : { "ABBAR", "ABSCHECK", "ABKREDIT", "SBBAR", "SBSCHECK", "SBKREDIT", "EABBAR",
                     "EABSCHECK", "EABKREDIT", "ESBBAR", "ESBSCHECK", "ESBKREDIT" })
                r.setNumber(QString::fromLatin1(f), 0);
        });
        dm.tabBestand.commit();
    }
    schreibe(lauf, QStringLiteral("kopiert %1 %2 %3").arg(nr).arg(t.name, zahlText(anzahl)));
}

// Moves till k's days (its tables held open exclusively) into its archive folder: every file
// copied there and checked first; then, while they are still held, so that no till opens them
// in between, removed from the current-day folder (each day's POS_ first, so that a till never
// sees a day without its companions) and the slips removed. What an interruption left is
// removed the same way by the next start. false: "Abbrechen".
bool verschiebe(const QString& netz, Kasse& k)
{
    const QString ablage = netz + QString::number(k.nr) + QStringLiteral("/ablage/");
    dateien().makeFolder(ablage, QStringLiteral("ablage"));
    for (auto& t : k.teile)
        for (const QString& d : t->tagesDateien())
            for (;;) {
                const QString fehler = kopiePruefen(d, ablage + QFileInfo(d).fileName());
                if (fehler.isEmpty())
                    break;
                if (!nochmal(QStringLiteral("Kassenabschluß"),
                        QStringLiteral("Die Datei %1 konnte nicht in die Ablage kopiert werden (%2).")
                            .arg(QDir::toNativeSeparators(d), fehler)))
                    return false;
            }
    QStringList weg;
    for (auto& t : k.teile)
        weg << t->tagesDateien();
    weg << tabellenDateien(k.ordner + kBelegeName);
    for (const QString& d : weg)
        while (!entfernen(d))
            if (!nochmal(QStringLiteral("Kassenabschluß"),
                    QStringLiteral("Die Datei %1 konnte nicht gelöscht werden!")
                        .arg(QDir::toNativeSeparators(d))))
                return false;
    ordnerSyncen(k.ordner);
    k.schliessen();
    return true;
}

// Gathers the tills (their tables held exclusively) as the record says, then moves their
// files; the record is gone when all is done. false: "Abbrechen".
bool sammleAlle(core::TdmKasse& dm, core::Laufzeitzustand& hau, const QString& netz, const QString& lauf,
    std::vector<std::unique_ptr<Kasse>>& kassen, const SammelLauf& stand, const Fortschritt& fortschritt)
{
    QString fehler;
    if (!TagBereitstellen(dm, netz + QStringLiteral("ZENTRAL/aktuell/"), hau.VAR_KASSNR, true, &fehler))
        throw std::runtime_error(fehler.toStdString());
    if (!KasRegErzeugen(dm, hau, false, QString()))
        throw std::runtime_error("Zentralkasse");
    // The part whose gathering was cut off goes first: the records appended since it began are
    // its own only while no other part has been begun after it.
    struct Schritt {
        Kasse* k;
        Teil* t;
    };
    std::vector<Schritt> folge;
    for (auto& k : kassen)
        if (!k->verschoben)
            for (auto& t : k->teile)
                folge.push_back({ k.get(), t.get() });
    std::stable_partition(folge.begin(), folge.end(), [&](const Schritt& s) {
        const TeilStand st = stand.stand(s.k->nr, s.t->name);
        return st.begonnen && !st.kopiert;
    });
    for (const Schritt& s : folge)
        teilSammeln(dm, s.k->nr, *s.t, stand.stand(s.k->nr, s.t->name), lauf, fortschritt);
    for (xb::Table* t : { &dm.tabTag, &dm.tabGeld, &dm.tabBestand, &dm.tabProt, &dm.tabBelege }) {
        t->commit();
        t->close();
    }
    for (auto& k : kassen) {
        if (k->verschoben)
            continue;
        if (!verschiebe(netz, *k))
            return false;
        schreibe(lauf, QStringLiteral("verschoben %1").arg(k->nr));
    }
    entfernenDauerhaft(lauf);
    return true;
}

bool abbrechen(std::vector<std::unique_ptr<Kasse>>& kassen)
{
    for (auto& k : kassen)
        k->schliessen();
    vdsys::requestProgramEnd(1);
    return false;
}

} // namespace

bool ZentralkasseSammeln(core::TdmKasse& dm, core::Laufzeitzustand& hau, int anzahl, bool ohneDaten,
    const std::function<void(int position, int anzahl)>& fortschritt)
{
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
    const QString marker = zentral + QStringLiteral("offen.txt");
    const QString lauf = zentral + QStringLiteral("sammeln.lauf");
    std::vector<std::unique_ptr<Kasse>> kassen;
    try {
        // A central day whose making was cut off is finished (or its remains removed).
        QString fehler;
        if (!TagBereitstellen(dm, zentral, hau.VAR_KASSNR, false, &fehler))
            throw std::runtime_error(fehler.toStdString());

        // A gathering that an interruption cut is finished first, whatever the login said;
        // the central day then holds what it gathered, as after a gathering not cut.
        const SammelLauf offen = lies(lauf);
        if (!offen.leer()) {
            QList<int> nummern = offen.kassen;
            for (const auto& [nr, teil] : offen.folge)
                if (!nummern.contains(nr))
                    nummern << nr;
            for (int nr : nummern) {
                if (offen.verschoben.contains(nr))
                    continue;
                QStringList genannt;
                for (const auto& [n, teil] : offen.folge)
                    if (n == nr)
                        genannt << teil;
                // A till the run set out to gather: with every day it holds; one named only by
                // an older record: with the days it named.
                kassen.push_back(kasse(netz, nr, genannt, offen.kassen.contains(nr)));
            }
            if (!dateien().exists(marker))
                textDauerhaft(marker, QStringLiteral("Zentralkasse offen!"));
            if (!alleExklusiv(kassen))
                return abbrechen(kassen);
            if (!sammleAlle(dm, hau, netz, lauf, kassen, offen, fortschritt))
                return abbrechen(kassen);
            hau.VAR_KASSNR = QStringLiteral("ZENTRAL");
            return true;
        }
        entfernenDauerhaft(lauf); // an empty record: nothing was begun
        if (ohneDaten)
            return true;

        // The central day, made beside its folder and moved in whole.
        if (!TagBereitstellen(dm, zentral, hau.VAR_KASSNR, true, &fehler))
            throw std::runtime_error(fehler.toStdString());
        if (!KasRegErzeugen(dm, hau, false, QString()))
            return false;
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
            auto k = kasse(netz, i, {}, true);
            if (k->hatTage())
                kassen.push_back(std::move(k));
        }
        textDauerhaft(marker, QStringLiteral("Zentralkasse offen!"));
        if (!alleExklusiv(kassen)) {
            entfernenDauerhaft(marker); // nothing gathered
            return abbrechen(kassen);
        }
        QStringList nummern { QStringLiteral("kassen") };
        for (const auto& k : kassen)
            nummern << QString::number(k->nr);
        schreibe(lauf, nummern.join(QLatin1Char(' ')));
        if (!sammleAlle(dm, hau, netz, lauf, kassen, {}, fortschritt))
            return abbrechen(kassen);
    } catch (const std::exception& e) {
        const auto* xe = dynamic_cast<const xb::XBaseError*>(&e);
        core::Meldung(kZentral,
            QStringLiteral(
                "Die Daten der Kassen konnten nicht gesammelt werden: %1\nSie werden beim nächsten Start "
                "der Zentralkasse weiter gesammelt.")
                .arg(xe ? xe->message() : QString::fromLocal8Bit(e.what())));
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
            balken->setRange(0, qMax(1, anzahl));
            balken->setValue(position);
            balken->show();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    };
}

} // namespace till
