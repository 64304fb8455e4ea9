/*
 * Implements the checked replacement in four steps. DateiSicherErsetzen derives the side file with
 * NebenDatei. DateiPruefKopie streams the source into that file while hashing it, and hashDatei
 * then reads the written file back for comparison. DateiEinsetzen renames the side file over the
 * target. Reads use QFile directly, while creating, writing, syncing, renaming and removing go
 * through xb::io::fileSystem(). Failures come back as KopieErgebnis values built by fehler, and
 * entfernen never throws, so cleanup cannot mask the first error.
 */
#include "core/kb_kopie.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "xbase/file_io.h"

#include <exception>

namespace core {
namespace {

KopieErgebnis fehler(const QString& text)
{
    return { false, text };
}

// Reads the whole file in 64 KiB chunks and returns false on an open or read error, leaving hash
// and groesse untouched. An empty file gives size 0 and the hash of no data.
bool hashDatei(const QString& pfad, QByteArray* hash, qint64* groesse)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash h(QCryptographicHash::Sha256);
    qint64 n = 0;
    char puffer[64 * 1024];
    for (;;) {
        const qint64 r = f.read(puffer, sizeof puffer);
        if (r < 0)
            return false;
        if (r == 0)
            break;
        h.addData(QByteArrayView(puffer, r));
        n += r;
    }
    *hash = h.result();
    *groesse = n;
    return true;
}

// Every write, sync, rename and removal goes through the engine's file seam, so that a crash
// test sees (and a power-cut test drops) them as it does the tables' own.
void entfernen(const QString& pfad)
{
    // A failed removal is ignored. The caller reports its own error, and DateiPruefKopie removes a
    // leftover neu again before it creates the file.
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        if (fs.exists(pfad))
            fs.remove(pfad, xb::io::fileLabel(pfad));
    } catch (const std::exception&) {
    }
}

} // namespace

QString DateiImOrdner(const QString& ordner, const QString& name)
{
    if (ordner.isEmpty() || name.isEmpty())
        return {};
    QDir dir(ordner);
    // The exact name is tried first. Only when it is absent or not a regular file is the folder
    // scanned case-insensitively, including hidden files; directories never match.
    if (dir.exists(name) && QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return {};
}

QString NebenDatei(const QString& ziel)
{
    const QFileInfo fi(ziel);
    // Example: "/kasse/KASSE.EXE" gives "/kasse/.KASSE.EXE.neu". Keeping it in the target's folder
    // lets the later rename stay on one file system.
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".neu");
}

KopieErgebnis DateiPruefKopie(const QString& quelle, const QString& neu, bool zeitUebernehmen)
{
    const QFileInfo qi(quelle);
    if (quelle.isEmpty() || !qi.isFile())
        return fehler(QStringLiteral("Die Datei %1 fehlt.").arg(quelle));
    QFile ein(quelle);
    if (!ein.open(QIODevice::ReadOnly))
        return fehler(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(quelle, ein.errorString()));
    // Taken before copying, so a source that grows or shrinks during the copy can be detected
    // below.
    const qint64 groesseVorher = ein.size();
    entfernen(neu);
    std::unique_ptr<xb::io::File> aus;
    try {
        aus = xb::io::fileSystem().open(neu, xb::io::fileLabel(neu), true, true);
    } catch (const std::exception& e) {
        return fehler(QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2")
                          .arg(neu, QString::fromLocal8Bit(e.what())));
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    qint64 gelesen = 0;
    char puffer[64 * 1024];
    bool ok = true;
    try {
        for (;;) {
            const qint64 r = ein.read(puffer, sizeof puffer);
            if (r < 0) {
                ok = false;
                break;
            }
            if (r == 0)
                break;
            h.addData(QByteArrayView(puffer, r));
            // Writes at the explicit offset gelesen, so chunk n lands directly after the bytes of
            // chunks 0 to n-1.
            aus->write(puffer, std::size_t(r), gelesen);
            gelesen += r;
        }
        // Syncs only after a complete read, so the read-back below checks data that is already on
        // disk.
        if (ok)
            aus->sync();
    } catch (const std::exception&) {
        ok = false;
    }
    // Closes the engine's file before QFile sets permissions and time and before hashDatei reopens
    // it.
    aus.reset();
    if (ok) {
        QFile::setPermissions(neu, ein.permissions());
        if (zeitUebernehmen) {
            QFile z(neu);
            // Setting the time needs a writable handle; if it fails, the whole copy fails and neu
            // is removed.
            ok = z.open(QIODevice::ReadWrite)
                && z.setFileTime(qi.lastModified(), QFileDevice::FileModificationTime);
        }
    }
    ein.close();
    const auto weg = [&](const QString& text) {
        entfernen(neu);
        return fehler(text);
    };
    if (!ok)
        return weg(QStringLiteral("Die Datei %1 konnte nicht nach %2 kopiert werden.").arg(quelle, neu));
    // Example: a 1000-byte source that grew to 1200 while being read fails here even though 1000
    // bytes were copied.
    if (QFileInfo(quelle).size() != groesseVorher || gelesen != groesseVorher)
        return weg(QStringLiteral("Die Datei %1 hat sich beim Kopieren geändert.").arg(quelle));
    QByteArray hashNeu;
    qint64 groesseNeu = -1;
    // Compares against the hash of the source bytes as they were read, not a fresh hash of the
    // source.
    if (!hashDatei(neu, &hashNeu, &groesseNeu) || groesseNeu != gelesen || hashNeu != h.result())
        return weg(QStringLiteral("Die Kopie %1 stimmt nicht mit %2 überein.").arg(neu, quelle));
    return { true, {} };
}

bool DateiEinsetzen(const QString& neu, const QString& ziel)
{
    try {
        xb::io::fileSystem().rename(neu, ziel, xb::io::fileLabel(ziel));
    } catch (const std::exception&) {
        entfernen(neu);
        return false;
    }
    // Makes the rename durable; its outcome does not change the result.
    xb::io::trySyncFolder(QFileInfo(ziel).absolutePath());
    return true;
}

KopieErgebnis DateiSicherErsetzen(const QString& quelle, const QString& ziel, bool zeitUebernehmen)
{
    if (ziel.isEmpty())
        return fehler(QStringLiteral("Kein Ziel für %1 angegeben.").arg(quelle));
    const QString neu = NebenDatei(ziel);
    KopieErgebnis e = DateiPruefKopie(quelle, neu, zeitUebernehmen);
    if (!e.ok)
        return e;
    // On a failed rename DateiEinsetzen has already removed neu, so ziel is unchanged.
    if (!DateiEinsetzen(neu, ziel))
        return fehler(QStringLiteral("Die Datei %1 konnte nicht ersetzt werden.").arg(ziel));
    return e;
}

} // namespace core
