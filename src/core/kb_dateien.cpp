#include "core/kb_dateien.h"

#include "core/lib2.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// Copies the bytes of quelle into a new file beside ziel and renames it over ziel.
bool kopiereInhalt(const QString& quelle, const QString& ziel)
{
    QFile ein(quelle);
    if (!ein.open(QIODevice::ReadOnly))
        return false;
    QSaveFile aus(ziel);
    if (!aus.open(QIODevice::WriteOnly))
        return false;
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
    QFile::setPermissions(ziel, ein.permissions());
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
