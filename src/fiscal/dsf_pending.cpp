/*
 * Keeps the export ids of closings still being processed by the DSFinV-K service in a one-field
 * dBase table in the closings folder. Every public entry binds the table through binde, and the
 * check, the insertion and CloseAndDeletePendingDBF end in schliessen, which packs, counts the
 * live rows, warns above 10 and removes pending.dbf and pending.nsx when none remain; so the file
 * lasts only while it holds rows. InsertPending creates the table when needed,
 * CheckAndCompletePending asks a Tksv client about each row and deletes the finished ones, and
 * PendingIds reads the table opened shared. Table errors become texts or boxes in every entry
 * except PendingIds, which catches nothing.
 */
#include "fiscal/dsf_pending.h"

#include "fiscal/tksv.h"
#include "system/message_service.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

namespace fiscal {

const QString kPendingTitel = QStringLiteral("VENDARO!");
const QString kPendingFehler
    = QStringLiteral("Es ist ein Fehler in einem Kasssenabschluss aufgetreten. Bitte an die "
                     "Hotline wenden! Sie können Ihre Arbeit fortsetzen!");
const QString kPendingMehrAls10
    = QStringLiteral("Es wurden bislang mehr als 10 Kassenabschlüsse nicht von der Cloud "
                     "verabeitet. Bitte an die Hotline wenden! Sie können Ihre Arbeit "
                     "fortsetzen!");
const QString kPendingDatei = QStringLiteral("pending.dbf");

namespace {

// Trims blanks, then strips trailing separators but keeps a lone one: "C:\Abs\\" gives "C:\Abs",
// "/" stays "/". An empty or blank argument stays empty, which callers treat as no folder.
QString ordner(const QString& cPath)
{
    QString o = cPath.trimmed();
    while (o.size() > 1 && (o.endsWith(QLatin1Char('\\')) || o.endsWith(QLatin1Char('/'))))
        o.chop(1);
    return o;
}

// The table bound to pending.dbf in the folder, without index, exclusive.
void binde(xb::Table& t, const QString& cPath)
{
    t.setDatabaseName(ordner(cPath));
    t.setTableName(kPendingDatei);
    // No index tags, so opening never looks for an index file.
    t.setTagDefs({});
    t.setExclusive(true);
}

// Opens the table, creating it first when the file does not exist (CreateOrOpenPendingDBF).
void oeffneOderErzeuge(xb::Table& t, const QString& cPath)
{
    binde(t, cPath);
    // Created only when absent, with the single field ABID of 200 characters; an existing file is
    // opened as it is.
    if (!QFileInfo::exists(PendingPfad(cPath)))
        xb::Table::createTable(PendingPfad(cPath), { { QStringLiteral("ABID"), 'C', 200, 0 } }, {});
    t.open();
}

int zeilen(xb::Table& t)
{
    int n = 0;
    // Records are numbered from 1; rows marked deleted are not counted.
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r)
        if (t.goTo(r) && !t.isDeleted())
            ++n;
    return n;
}

// Packs and closes the open table; the box for more than 10 rows; no row: the file goes.
void schliessen(xb::Table& t, const QString& cPath)
{
    // Packing first drops the marked rows from the file, and the count is taken before close
    // because it reads the open table.
    t.pack();
    const int n = zeilen(t);
    t.close();
    // Eleven or more rows give the box; exactly 10 does not.
    if (n > 10) {
        vdsys::messages().warning(kPendingTitel, kPendingMehrAls10);
    } else if (n == 0) {
        // Through the engine's file seam, as the table's own writes; a file that cannot go stays.
        xb::io::FileSystem& fs = xb::io::fileSystem();
        // The index file beside the table is removed too, when it exists.
        for (const QString& p :
            { PendingPfad(cPath), QDir(ordner(cPath)).filePath(QStringLiteral("pending.nsx")) }) {
            // Each removal has its own catch, so a failure on one path still lets the other be
            // tried.
            try {
                if (fs.exists(p))
                    fs.remove(p, QFileInfo(p).fileName());
            } catch (const std::exception&) {
            }
        }
    }
}

QString tabellenFehler(const xb::XBaseError& e)
{
    return QStringLiteral("Die Tabelle der offenen Kassenabschlüsse (%1) konnte nicht bearbeitet werden: %2")
        .arg(e.table(), e.detail());
}

} // namespace

QString PendingPfad(const QString& cPath)
{
    const QString o = ordner(cPath);
    return o.isEmpty() ? QString() : QDir(o).filePath(kPendingDatei);
}

bool InsertPending(const QString& cPath, const QString& cAbId, QString* cFehler)
{
    const QString o = ordner(cPath);
    // Checked before any table access, so a missing folder touches no file.
    if (o.isEmpty() || !QFileInfo(o).isDir()) {
        if (cFehler)
            *cFehler = QStringLiteral("Der Ordner der Kassenabschlüsse \"%1\" fehlt.").arg(cPath);
        return false;
    }
    xb::Table t(QStringLiteral("tabPending"));
    // On any table error the table is closed when still active, releasing the exclusive hold, and
    // the error text is returned.
    try {
        oeffneOderErzeuge(t, cPath);
        t.append();
        t.setString(QStringLiteral("ABID"), cAbId);
        t.post();
        // After the insertion schliessen also shows the box when more than 10 rows are now
        // waiting.
        schliessen(t, cPath);
        return true;
    } catch (const xb::XBaseError& e) {
        if (t.active())
            t.close();
        if (cFehler)
            *cFehler = tabellenFehler(e);
        return false;
    }
}

void CheckAndCompletePending(const QString& cPath, const QString& cK, const QString& cS, Tksv& k)
{
    const QString pfad = PendingPfad(cPath);
    // Without the file nothing is opened and no request reaches the service.
    if (pfad.isEmpty() || !QFileInfo::exists(pfad))
        return;
    xb::Table t(QStringLiteral("tabPending"));
    try {
        binde(t, cPath);
        t.open();
        // deleteRecord only marks a row, so recordCount and the row numbers stay fixed during the
        // loop; pack in schliessen removes the marked rows.
        for (std::uint32_t r = 1; r <= t.recordCount(); ++r) {
            if (!t.goTo(r) || t.isDeleted())
                continue;
            const QString id = t.asString(QStringLiteral("ABID")).trimmed();
            if (id.isEmpty()) {
                // A row without an id can never be completed.
                t.deleteRecord();
                continue;
            }
            // The sign-in is repeated before every row's status request.
            k.dsfSendAuth(cK, cS);
            const QString state = k.RetrieveCashPointClosingStatus(id);
            // An ERROR row shows one box per row, so two ERROR rows give two boxes in one check.
            if (state == QLatin1String("COMPLETED") || state == QLatin1String("DELETED")) {
                t.deleteRecord();
            } else if (state == QLatin1String("ERROR")) {
                vdsys::messages().warning(kPendingTitel, kPendingFehler);
            }
        }
        // Reached only when the loop threw nothing; after an error the marks already set stay
        // unpacked in the file.
        schliessen(t, cPath);
    } catch (const xb::XBaseError& e) {
        // InUse and RecordLocked return silently; every other table error is shown in a box.
        if (t.active())
            t.close();
        // Held by another program: the next activation tries again.
        if (e.kind() == xb::ErrorKind::InUse || e.kind() == xb::ErrorKind::RecordLocked)
            return;
        vdsys::messages().warning(kPendingTitel, tabellenFehler(e));
    }
}

void CheckAndCompletePending(const QString& cPath, const QString& cK, const QString& cS)
{
    // Runs the check with the client that ksv() returns.
    CheckAndCompletePending(cPath, cK, cS, ksv());
}

void CloseAndDeletePendingDBF(const QString& cPath)
{
    const QString pfad = PendingPfad(cPath);
    if (pfad.isEmpty() || !QFileInfo::exists(pfad))
        return;
    xb::Table t(QStringLiteral("tabPending"));
    try {
        binde(t, cPath);
        t.open();
        schliessen(t, cPath);
    } catch (const xb::XBaseError& e) {
        if (t.active())
            t.close();
        // Only InUse is silent here; a locked record is reported, unlike in the check.
        if (e.kind() != xb::ErrorKind::InUse)
            vdsys::messages().warning(kPendingTitel, tabellenFehler(e));
    }
}

QStringList PendingIds(const QString& cPath)
{
    QStringList ids;
    const QString pfad = PendingPfad(cPath);
    if (pfad.isEmpty() || !QFileInfo::exists(pfad))
        return ids;
    xb::Table t(QStringLiteral("tabPending"));
    binde(t, cPath);
    // binde sets exclusive, so the flag is turned off after binding and before open.
    t.setExclusive(false);
    // No try here: an error from open or reading reaches the caller.
    t.open();
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r)
        if (t.goTo(r) && !t.isDeleted())
            ids << t.asString(QStringLiteral("ABID")).trimmed();
    t.close();
    return ids;
}

} // namespace fiscal
