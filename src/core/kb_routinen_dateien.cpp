/*
 * Gathers the routine library's helpers for file copying, appending text, instance locks, serial
 * lines and reports. A copy first checks the names and the overwrite rule, then streams the bytes
 * through a QSaveFile, so the target is replaced only once the whole copy is written. Instance
 * locks live in one process-wide map keyed by a prefixed, lowercased window-class name. They are
 * placed in a folder that SetzInstanzOrdner can fix before the first check, and
 * LoeseInstanzSperren drops them all. Serial reading keeps one line buffer across calls. The
 * report helpers turn anything thrown into a warning and a false result.
 */
#include "core/kb_routinen.h"

#include "core/lib2.h"
#include "system/paths.h"
#include "system/program.h"
#include "xbase/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <stdexcept>

namespace core {
namespace {

// Holds the chosen lock folder (empty means the default) and the held locks. The map owns each
// lock, so clearing it destroys every held lock object.
struct Instanzen {
    QString ordner;
    std::map<QString, std::unique_ptr<vdsys::SingleInstance>> sperren;
};

Instanzen& instanzen()
{
    static Instanzen z;
    return z;
}

QString instanzOrdner()
{
    auto& z = instanzen();
    if (!z.ordner.isEmpty())
        return z.ordner;
    // Falls back to the temporary folder when the platform reports no runtime folder. The result
    // is not stored, so it is worked out again on each call.
    QString ordner = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (ordner.isEmpty())
        ordner = QDir::tempPath();
    return ordner;
}

// Keeps an unfinished line between calls of LiesSerielleZeile.
QString& zeilenPuffer()
{
    static QString puffer; // lives to the end of the program
    return puffer;
}

const char* const kKopierfehler = "Kopierfehler";

// Always returns false, so callers can write "return kopierFehler(...)". The warning is shown only
// when meldungen is set.
bool kopierFehler(bool meldungen, const char* text)
{
    if (meldungen)
        Warnung(QString::fromLatin1(kKopierfehler), QString::fromUtf8(text));
    return false;
}

// Copies the bytes of quelle into a new file beside ziel and renames it over ziel.
bool kopiereInhalt(const QString& quelle, const QString& ziel)
{
    QFile ein(quelle);
    if (!ein.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and only commit() replaces ziel, so a failed copy
    // leaves an existing target as it was.
    QSaveFile aus(ziel);
    if (!aus.open(QIODevice::WriteOnly))
        return false;
    // Reads 64 KiB at a time into a stack buffer; a read of 0 bytes marks the end of the source.
    char puffer[64 * 1024];
    for (;;) {
        const qint64 n = ein.read(puffer, sizeof puffer);
        if (n < 0) {
            aus.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (aus.write(puffer, n) != n) {
            aus.cancelWriting();
            return false;
        }
    }
    if (!aus.commit())
        return false;
    // Permissions are copied after the commit; a failure here is ignored and the copy still counts
    // as done.
    QFile::setPermissions(ziel, ein.permissions());
    return true;
}

void zeigeBerichtFehler(const QString& wasFehlte, const QString& vorlage, const QString& grund)
{
    // The lead text is translated, the template path is shown as it stands, and the reason gets
    // its own line only when it is non-empty.
    QString text = Uebersetze(wasFehlte) + QLatin1Char('\n') + vorlage;
    if (!grund.isEmpty())
        text += QLatin1Char('\n') + grund;
    Warnung(Uebersetze(QStringLiteral("Bericht")), text);
}

} // namespace

// ---------------------------------------------------------------- files

bool DateiKopieren(const QString& quellOrdner, const QString& zielOrdner, const QString& quellName,
    const QString& zielName, bool ueberschreiben, bool meldungen)
{
    // Folders and names are joined as they are, so each folder must end with a separator:
    // "/daten/" + "x.dbf" gives "/daten/x.dbf", but "/daten" would give "/datenx.dbf".
    const QString quelle = quellOrdner + quellName;
    const QString ziel = zielOrdner + zielName;
    // An empty folder would turn the name into a path of the working folder.
    if (quellOrdner.isEmpty() || quellName.isEmpty() || !QFileInfo(quelle).isFile())
        return kopierFehler(meldungen, "Diese Datei existiert nicht im angegebenen Pfad");
    if (zielOrdner.isEmpty() || zielName.isEmpty())
        return kopierFehler(meldungen, "Datei konnte nicht kopiert werden!");
    // Without ueberschreiben, an existing target is refused before any byte is read.
    if (!ueberschreiben && QFileInfo::exists(ziel))
        return kopierFehler(meldungen, "Datei konnte nicht kopiert werden!");
    if (!kopiereInhalt(quelle, ziel))
        return kopierFehler(meldungen, "Datei konnte nicht kopiert werden!");
    return true;
}

void TextAnhaengen(const QString& datei, const QString& text)
{
    // Failures are thrown as std::runtime_error carrying the file name and Qt's error text;
    // nothing is returned.
    if (datei.isEmpty())
        throw std::runtime_error("TextAnhaengen: kein Dateiname");
    QFile f(datei);
    // Append mode creates a missing file and writes at its end; the text is written as UTF-8.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                                     .arg(datei, f.errorString())
                                     .toStdString());
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed flush counts as failure.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw std::runtime_error(QStringLiteral("In die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(datei, f.errorString())
                                     .toStdString());
    f.close();
}

// ---------------------------------------------------------------- instances

bool FensterLaeuft(const QString& fensterKlasse)
{
    // A name that vdsys::isPlainName rejects is never locked and is reported as not running.
    if (!vdsys::isPlainName(fensterKlasse))
        return false;
    auto& z = instanzen();
    const QString name = QStringLiteral("vendaro-") + fensterKlasse.toLower();
    // A name this process has already locked is reported as not running, so repeated checks never
    // count the process against itself.
    if (z.sperren.count(name))
        return false;
    const QString ordner = instanzOrdner();
    // A folder that cannot take the lock tells nothing about other instances: the start
    // must not be refused for it.
    if (!QDir().mkpath(ordner) || !QFileInfo(ordner).isWritable())
        return false;
    auto sperre = std::make_unique<vdsys::SingleInstance>(vdsys::SingleInstance::lockFileIn(ordner, name));
    // When acquire fails, the window counts as running. A successful lock is stored and held until
    // LoeseInstanzSperren clears the map.
    if (!sperre->acquire())
        return true;
    z.sperren.emplace(name, std::move(sperre));
    return false;
}

void SetzInstanzOrdner(const QString& ordner)
{
    // Takes effect for later FensterLaeuft calls only; an empty folder brings back the runtime or
    // temporary default.
    instanzen().ordner = ordner;
}

void LoeseInstanzSperren()
{
    instanzen().sperren.clear();
}

// ---------------------------------------------------------------- serial line

QString LiesSerielleZeile(SerielleSchnittstelle& port)
{
    QString& puffer = zeilenPuffer();
    QString ergebnis;
    // Bytes are decoded as code page 1252. A carriage return ends a line, line feeds are dropped,
    // and with several complete lines in one read only the last is returned. Example: buffer "12"
    // and input "3\r\n45" return "123" and leave "45" buffered.
    const QString empfangen = xb::fromCp1252(port.readAvailable());
    for (const QChar c : empfangen) {
        if (c == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\r')) {
            // A carriage return on an empty buffer, as in "\r\r", keeps the earlier result instead
            // of returning an empty line.
            if (!puffer.isEmpty()) {
                ergebnis = puffer;
                puffer.clear();
            }
            continue;
        }
        puffer.append(c);
    }
    return ergebnis;
}

void LeereSerielleZeile()
{
    zeilenPuffer().clear();
}

// ---------------------------------------------------------------- reports

bool BerichtVorschau(const QString& vorlage, BerichtAusgabe& bericht)
{
    // Any exception from loading or previewing becomes a warning naming the template, and the call
    // returns false; e.what() is read as UTF-8.
    try {
        bericht.loadTemplate(vorlage);
        bericht.preview();
        return true;
    } catch (const std::exception& e) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht angezeigt werden:"), vorlage,
            QString::fromUtf8(e.what()));
    } catch (...) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht angezeigt werden:"), vorlage, QString());
    }
    return false;
}

bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht, bool mitDruckDialog)
{
    try {
        bericht.loadTemplate(vorlage);
        // A false from print itself, such as a cancelled print dialog, is passed on without a
        // warning.
        return bericht.print(mitDruckDialog);
    } catch (const std::exception& e) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht gedruckt werden:"), vorlage,
            QString::fromUtf8(e.what()));
    } catch (...) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht gedruckt werden:"), vorlage, QString());
    }
    return false;
}

bool BerichtMitDruckDialog(
    const QString& vorlage, const QString& druckoncl, const QString& drutyp, const QString& lokalPfad)
{
    // Both values are trimmed and druckoncl is upper-cased, so " l " with "4 " asks for the
    // dialog. Otherwise only the template path lokalPfad + "Finanzbericht.rtm" does, compared
    // exactly.
    if (druckoncl.trimmed().toUpper() == QLatin1String("L") && drutyp.trimmed() == QLatin1String("4"))
        return true;
    return vorlage == lokalPfad + QStringLiteral("Finanzbericht.rtm");
}

} // namespace core
