#include "core/kb_dateien.h"

#include "core/lib2.h"

#include "xbase/file_io.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace core {
namespace {

const char* const kKopierfehler = "Kopierfehler";

bool kopierFehler(bool meldungen, const char* text)
{
    if (meldungen)
        Warnung(QString::fromLatin1(kKopierfehler), QString::fromUtf8(text));
    return false;
}

// Copies the bytes of quelle into a new file beside ziel, flushes it and renames it over ziel.
// Every write, flush, rename and removal goes through the engine's file seam, so that a crash
// test sees (and a power-cut test drops) them as it does the tables' own.
bool kopiereInhalt(const QString& quelle, const QString& ziel)
{
    QFile ein(quelle);
    if (!ein.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo zi(ziel);
    const QString label = zi.fileName();
    // Beside the target, one of each process: two copies to one target at once do not meet.
    const QString neu = zi.absolutePath() + QStringLiteral("/.") + label + QLatin1Char('.')
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".neu");
    xb::io::FileSystem& fs = xb::io::fileSystem();
    try {
        {
            std::unique_ptr<xb::io::File> aus = fs.open(neu, label, true, true);
            char puffer[64 * 1024];
            std::int64_t geschrieben = 0;
            for (;;) {
                const qint64 n = ein.read(puffer, sizeof puffer);
                if (n < 0)
                    throw std::runtime_error("read");
                if (n == 0)
                    break;
                aus->write(puffer, std::size_t(n), geschrieben);
                geschrieben += n;
            }
            aus->sync();
        }
        QFile::setPermissions(neu, ein.permissions());
        fs.rename(neu, ziel, label);
    } catch (const std::exception&) {
        try {
            if (fs.exists(neu))
                fs.remove(neu, label);
        } catch (const std::exception&) {
        }
        return false;
    }
    return true;
}

} // namespace

bool DateiKopieren(const QString& quellOrdner, const QString& zielOrdner, const QString& quellName,
    const QString& zielName, bool ueberschreiben, bool meldungen)
{
    const QString quelle = quellOrdner + quellName;
    const QString ziel = zielOrdner + zielName;
    // An empty folder would turn the name into a path of the working folder.
    if (quellOrdner.isEmpty() || quellName.isEmpty() || !QFileInfo(quelle).isFile())
        return kopierFehler(meldungen, "Diese Datei existiert nicht im angegebenen Pfad");
    if (zielOrdner.isEmpty() || zielName.isEmpty())
        return kopierFehler(meldungen, "Datei konnte nicht kopiert werden!");
    if (!ueberschreiben && QFileInfo::exists(ziel))
        return kopierFehler(meldungen, "Datei konnte nicht kopiert werden!");
    if (!kopiereInhalt(quelle, ziel))
        return kopierFehler(meldungen, "Datei konnte nicht kopiert werden!");
    return true;
}

void TextAnhaengen(const QString& datei, const QString& text)
{
    if (datei.isEmpty())
        throw std::runtime_error("TextAnhaengen: kein Dateiname");
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                                     .arg(datei, f.errorString())
                                     .toStdString());
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw std::runtime_error(QStringLiteral("In die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(datei, f.errorString())
                                     .toStdString());
    f.close();
}

} // namespace core
