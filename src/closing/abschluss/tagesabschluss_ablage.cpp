// The move of a closed day: copies into the archive folder of the year (and the copy folder),
// each verified and flushed before any original goes; then the originals; then the new day.

#include "closing/abschluss/tagesabschluss.h"

#include "core/kb_dm.h"
#include "core/kb_text.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "core/start_parameters.h"
#include "system/clock.h"
#include "till/kas_register.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <cstring>
#include <exception>
#include <vector>

namespace closing {

namespace {

// kTitel heads every message box of this file, while kLabel, which has no ß, names the operation
// in each file-system call and in each thrown XBaseError.
const QString kTitel = QStringLiteral("Kassenabschluß");
const QString kLabel = QStringLiteral("Kassenabschluss");

void Meldung(const QString& text)
{
    core::Meldung(kTitel, core::Uebersetze(text));
}

// The masks of the day's files, in the order they are moved.
const QStringList& Masken()
{
    // The order matters. TagesDateien groups the files by mask in this order, and Kopieren
    // advances the progress by mask index, so the list must run from mask 0 to mask 3.
    static const QStringList m { QStringLiteral("POS_*.*"), QStringLiteral("GELDEA_*.*"),
        QStringLiteral("Bestand_*.*"), QStringLiteral("Prot_*.*") };
    return m;
}

// The till's current-day folder (with '/').
QString Aktuell(const AbschlussUmfeld& u)
{
    core::Laufzeitzustand* h = u.Zustand();
    // Only the path of the journal folder for the till number VAR_KASSNR is used. Zustand() is
    // dereferenced, so it must not be null.
    return till::GibJournalOrdner(*h, h->VAR_KASSNR, false, QString(), false).pfad;
}

// The files of the day in the folder, mask by mask (each name once, any letter case).
QStringList TagesDateien(const QString& ordner)
{
    QStringList out;
    const QDir d(ordner);
    // A file that matches two masks is listed only under the first. The result is grouped in
    // Masken() order and sorted by name within each group, e.g. POS_1.DBF, POS_2.DBF,
    // GELDEA_1.DBF.
    for (const QString& m : Masken())
        for (const QString& f : d.entryList({ m }, QDir::Files, QDir::Name))
            if (!out.contains(f))
                out << f;
    return out;
}

// The mask a file belongs to (its index in Masken()).
int MaskeVon(const QString& datei)
{
    // The first matching mask wins, as in TagesDateien. A file that no mask covers gives -1, which
    // is never above maske in Kopieren, so it adds no progress step.
    for (int i = 0; i < Masken().size(); ++i)
        if (QDir::match(Masken()[i], datei))
            return i;
    return -1;
}

// True when both files hold the same bytes.
bool Gleich(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // A file that cannot be opened counts as different, so Kopieren refuses it rather than
    // skipping it.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        // Both files are read in step in 64 KiB chunks. With equal sizes, equal chunks up to the
        // end of a prove the same bytes, and fb.atEnd() confirms that b holds nothing more.
        const QByteArray x = fa.read(1 << 16);
        const QByteArray y = fb.read(1 << 16);
        if (x != y)
            return false;
    }
    return fb.atEnd();
}

// Copies quelle to ziel through the engine's file seam, flushes the copy to the disk and
// reads it back. False with *fehler.
bool KopiereDatei(const QString& quelle, const QString& ziel, QString* fehler)
{
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        std::unique_ptr<xb::io::File> von = fs.open(quelle, kLabel, false, false);
        std::unique_ptr<xb::io::File> nach = fs.open(ziel, kLabel, true, true);
        std::vector<char> puffer(1 << 16);
        // Reads go by absolute offset. A zero-byte read before groesse is reached is thrown as an
        // error instead of looping for ever.
        const std::int64_t groesse = von->size();
        std::int64_t pos = 0;
        while (pos < groesse) {
            const std::size_t n = von->read(puffer.data(), puffer.size(), pos);
            if (n == 0)
                throw xb::XBaseError(
                    xb::ErrorKind::Io, kLabel, QStringLiteral("Lesefehler in %1").arg(quelle));
            nach->write(puffer.data(), n, pos);
            pos += std::int64_t(n);
        }
        // The sync comes before the read-back, so both the comparison and the later deletion of
        // the original rest on a copy that has reached the disk.
        nach->sync();
        // Read back and compared.
        if (nach->size() != groesse)
            throw xb::XBaseError(xb::ErrorKind::Io, kLabel, QStringLiteral("Die Kopie ist unvollständig"));
        std::vector<char> zurueck(puffer.size());
        // The second pass compares source and copy at the same offsets. A zero read, unequal read
        // lengths or differing bytes throw.
        for (std::int64_t p = 0; p < groesse;) {
            const std::size_t a = von->read(puffer.data(), puffer.size(), p);
            const std::size_t b = nach->read(zurueck.data(), zurueck.size(), p);
            if (a == 0 || a != b || std::memcmp(puffer.data(), zurueck.data(), a) != 0)
                throw xb::XBaseError(
                    xb::ErrorKind::Io, kLabel, QStringLiteral("Die Kopie weicht vom Original ab"));
            p += std::int64_t(a);
        }
    } catch (const std::exception& e) {
        if (fehler)
            *fehler = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Makes the folder with its missing parents, each new one flushed into the folder above it,
// so that copies made in it survive a power loss with it.
bool OrdnerAnlegen(const QString& ordner)
{
    QStringList neu;
    // The loop walks up to the first existing folder and collects the missing ones outermost
    // first. For example, for /a/b/c with only /a present, neu = [/a/b, /a/b/c]. The oben == p
    // test stops the walk at a root.
    for (QString p = QDir::cleanPath(ordner); !p.isEmpty() && !QFileInfo::exists(p);) {
        neu.prepend(p);
        const QString oben = QFileInfo(p).path();
        if (oben == p)
            break;
        p = oben;
    }
    try {
        xb::io::fileSystem().makeFolder(ordner, kLabel);
        // The parent of each new folder is synced, so the entry of /a/b is flushed in /a and the
        // entry of /a/b/c in /a/b.
        for (const QString& p : std::as_const(neu))
            xb::io::fileSystem().syncFolder(QFileInfo(p).path(), kLabel);
    } catch (const std::exception&) {
        return false;
    }
    return QFileInfo(ordner).isDir();
}

} // namespace

bool Tagesabschluss::Kopieren(AbschlussLauf& l, const QString& aktuell, const QString& ziel)
{
    int maske = 0;
    for (const QString& f : l.dateien) {
        const QString quelle = aktuell + f;
        const QString nach = ziel + f;
        // For example, going from a POS_ file (mask 0) to a Bestand_ file (mask 2) calls
        // Weiter(2). Together with the Weiter after the loop, each target adds Masken().size() - 1
        // = 3 steps.
        if (const int m = MaskeVon(f); m > maske) {
            Weiter(m - maske);
            maske = m;
        }
        if (QFileInfo::exists(nach)) {
            if (Gleich(quelle, nach))
                continue;
            if (!l.geschrieben.contains(nach)) {
                Meldung(QStringLiteral(
                    "Die Datei %1 liegt schon mit anderem Inhalt im Archiv und wird nicht "
                    "überschrieben. Es wurde nichts gelöscht; der Tag bleibt offen. Kontaktieren "
                    "Sie Ihre Hotline!")
                            .arg(nach));
                return false;
            }
        } else if (!l.geschrieben.contains(nach)) {
            l.geschrieben << nach;
            if (!Schreiben(l, QStringLiteral("vor Kopie ") + f))
                return false;
        }
        QString fehler;
        if (!KopiereDatei(quelle, nach, &fehler)) {
            Meldung(QStringLiteral(
                "Die Datei %1 konnte nicht nach %2 kopiert werden: %3\r\nEs wurde nichts gelöscht; "
                "der Tag bleibt offen. Beheben Sie den Fehler und führen Sie den Kassenabschluss "
                "erneut durch.")
                        .arg(quelle, ziel, fehler));
            return false;
        }
        u_.Punkt(QStringLiteral("Kopie ") + QDir(ziel).dirName() + QLatin1Char('/') + f);
    }
    Weiter(std::max(0, int(Masken().size()) - 1 - maske));
    try {
        // The folder is synced after all files, so their entries are durable before any original
        // is deleted.
        xb::io::fileSystem().syncFolder(ziel, kLabel);
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Der Ordner %1 konnte nicht gesichert werden: %2")
                    .arg(ziel, QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// This is the first phase of the move. It closes the day, resolves the archive folder, creates
// every target, lists the day's files and copies them to each target. If the closing was not sent,
// it reopens the day and returns. Otherwise it enters the archive path and persists the Loeschen
// phase. Each failure path calls zurueck and leaves the originals untouched.
bool Tagesabschluss::Verschieben(AbschlussLauf& l)
{
    core::Laufzeitzustand* h = u_.Zustand();
    const QString aktuell = Aktuell(u_);
    TagSchliessen();
    // A day whose closing was sent takes nothing more: it stays closed until it is moved.
    const auto zurueck = [&] {
        if (l.gesendet)
            SperreSetzen();
        else
            TagOeffnen();
    };
    // VAR_ABLPFAD is recomputed on each run from the parameters.
    h->VAR_ABLPFAD = core::GibAblPfad(u_.Parameter(), *h);
    // The year folder by the date of the move; a move already under way keeps its own.
    if (l.jahr.isEmpty() || l.geschrieben.isEmpty())
        l.jahr = QStringLiteral("/") + QString::number(u_.Uhr().now().date().year());
    h->VAR_ABLPFADZS = l.jahr;
    // cleanPath collapses the separators, so a base ending in '/' joined to the leading '/' of
    // l.jahr gives a single '/'.
    const QString archiv = QDir::cleanPath(h->VAR_ABLPFAD + l.jahr) + QLatin1Char('/');
    QStringList ziele { archiv };
    if (l.kopieModus)
        ziele << KopieOrdner(u_);
    for (const QString& z : ziele)
        if (!OrdnerAnlegen(z)) {
            Meldung(QStringLiteral(
                "Der Ordner %1 konnte nicht angelegt werden. Es wurde nichts gelöscht; der Tag "
                "bleibt offen.")
                        .arg(z));
            zurueck();
            return false;
        }
    // The list is taken once the folders exist and is stored with the run state by the Schreiben
    // below, so Kopieren, Loeschen and NeuerTag all work on this same list.
    l.dateien = TagesDateien(aktuell);
    if (!Schreiben(l, QStringLiteral("Kopieren begonnen"))) {
        zurueck();
        return false;
    }
    for (const QString& z : ziele)
        if (!Kopieren(l, aktuell, z)) {
            zurueck();
            return false;
        }
    if (!l.gesendet) {
        // Copy-folder mode: the closing is sent from the day's tables.
        TagOeffnen();
        return true;
    }
    // The phase change is persisted by Schreiben, so a restart resumes at deletion rather than
    // copying again.
    PfadImAbschluss(l);
    l.phase = AbschlussPhase::Loeschen;
    return Schreiben(l, QStringLiteral("Kopiert"));
}

// Removes the copies recorded in l.geschrieben. Entries already gone are dropped, while those that
// fail stay in the list, so a later call retries only the failures.
void Tagesabschluss::KopienEntfernen(AbschlussLauf& l) const
{
    QStringList bleiben;
    for (const QString& p : std::as_const(l.geschrieben)) {
        if (!QFileInfo::exists(p))
            continue;
        try {
            xb::io::fileSystem().remove(p, kLabel);
        } catch (const std::exception&) {
            Meldung(QStringLiteral("Die Datei ") + p + QStringLiteral(" konnte nicht gelöscht werden!"));
            bleiben << p;
        }
    }
    l.geschrieben = bleiben;
}

// Writes the archive folder into FPFAD of the newest DSFV_AB record for this till and l.kenn,
// searching backward from the last record. Only that record is touched, and only when its path
// differs. Without a DSFV_AB table nothing happens, and errors are shown in a box but not
// returned.
void Tagesabschluss::PfadImAbschluss(const AbschlussLauf& l) const
{
    core::Laufzeitzustand* h = u_.Zustand();
    const QString ordner = core::MitBackslash(h->VAR_ABLPFAD) + QStringLiteral("DSFV_AB");
    const QString datei = xb::findFileNoCase(ordner, QStringLiteral("DSFV_AB.DBF"));
    if (datei.isEmpty())
        return;
    // The path is rebuilt from the parameters and VAR_ABLPFADZS, which Verschieben set to l.jahr.
    const QString pfad = QDir::cleanPath(core::GibAblPfad(u_.Parameter(), *h) + h->VAR_ABLPFADZS);
    xb::Table t(QStringLiteral("DsfvAbPfad"));
    t.setDatabaseName(core::MitBackslash(ordner));
    t.setTableName(datei);
    try {
        t.open();
        for (t.last(); !t.isEmpty() && !t.bof(); t.prior()) {
            if (t.asString(QStringLiteral("KASSNR")).trimmed() != h->VAR_KASSNR
                || t.asString(QStringLiteral("FNAME")).trimmed() != l.kenn)
                continue;
            if (t.memoText(QStringLiteral("FPFAD")).trimmed() != pfad) {
                xb::EditGuard eintrag(t, xb::EditGuard::Mode::Edit);
                t.setMemoText(QStringLiteral("FPFAD"), pfad);
                eintrag.fertig();
                t.commit();
            }
            break;
        }
        t.close();
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Der Archivordner des Kassenabschlusses konnte nicht eingetragen werden: ")
            + QString::fromUtf8(e.what()));
    }
}

// Deletes each original still in the day folder. A file already gone counts as done, so a rerun
// resumes after a partial deletion. On the first failure it sets the lock, clears weiter and
// returns while the phase is still Loeschen. A failed sync of the day folder is ignored.
bool Tagesabschluss::Loeschen(AbschlussLauf& l, bool& weiter) const
{
    const QString aktuell = Aktuell(u_);
    weiter = true;
    for (const QString& f : l.dateien) {
        const QString p = aktuell + f;
        if (!QFileInfo::exists(p))
            continue;
        try {
            xb::io::fileSystem().remove(p, kLabel);
        } catch (const std::exception&) {
            Meldung(QStringLiteral("Die Datei ") + p
                + QStringLiteral(
                    " konnte nicht gelöscht werden! Ihre Kopie ist im Archiv; ein neuer Tag wird erst "
                    "eröffnet, wenn alle Dateien des abgeschlossenen Tages aus dem Tagesordner entfernt "
                    "sind. Führen Sie den Kassenabschluss dann erneut durch."));
            SperreSetzen();
            weiter = false;
            return false;
        }
        u_.Punkt(QStringLiteral("Geloescht ") + f);
    }
    try {
        xb::io::fileSystem().syncFolder(aktuell, kLabel);
    } catch (const std::exception&) {
    }
    l.phase = AbschlussPhase::NeuerTag;
    return Schreiben(l, QStringLiteral("Geloescht"));
}

// Opens a new day only when no file of the closed day remains, and otherwise sets the lock. After
// TagOeffnen the stock table must be active. Its first record, appended when the table is empty,
// takes l.bar, l.scheck and l.kredit as opening amounts, and the SB fields are set to zero.
bool Tagesabschluss::NeuerTag(AbschlussLauf& l) const
{
    const QString aktuell = Aktuell(u_);
    for (const QString& f : l.dateien)
        if (QFileInfo::exists(aktuell + f)) {
            Meldung(QStringLiteral(
                "Im Tagesordner liegt noch die Datei %1 des abgeschlossenen Tages. Ein neuer Tag "
                "wird erst eröffnet, wenn sie entfernt ist.")
                        .arg(aktuell + f));
            SperreSetzen();
            return false;
        }
    TagOeffnen();
    core::TdmKasse* dm = u_.Dm();
    if (!dm->tabBestand.active())
        return false; // the opener told why
    try {
        xb::Table& b = dm->tabBestand;
        b.first();
        xb::EditGuard satz(b, b.isEmpty() ? xb::EditGuard::Mode::Append : xb::EditGuard::Mode::Edit);
        b.setNumber(QStringLiteral("ABBAR"), l.bar);
        b.setNumber(QStringLiteral("ABSCHECK"), l.scheck);
        b.setNumber(QStringLiteral("ABKREDIT"), l.kredit);
        b.setNumber(QStringLiteral("SBBAR"), 0);
        b.setNumber(QStringLiteral("SBSCHECK"), 0);
        b.setNumber(QStringLiteral("SBKREDIT"), 0);
        satz.fertig();
        b.commit();
    } catch (const std::exception& e) {
        Meldung(QStringLiteral("Die Anfangsbestände des neuen Tages konnten nicht geschrieben werden: ")
            + QString::fromUtf8(e.what()));
        return false;
    }
    u_.Punkt(QStringLiteral("NeuerTag"));
    return true;
}

} // namespace closing
