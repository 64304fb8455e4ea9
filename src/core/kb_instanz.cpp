/*
 * Holds one lock file per window class name for this process, in a static map that lives until the
 * program ends or LoeseInstanzSperren clears it. FensterLaeuft tries to take and keep a name's
 * lock, and SetzInstanzOrdner chooses the folder.
 */
#include "core/kb_instanz.h"

#include "system/paths.h"
#include "system/program.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <map>
#include <memory>

namespace core {
namespace {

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
    // A folder set by SetzInstanzOrdner wins; otherwise the runtime location, or the temporary
    // folder when that is empty.
    if (!z.ordner.isEmpty())
        return z.ordner;
    QString ordner = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (ordner.isEmpty())
        ordner = QDir::tempPath();
    return ordner;
}

} // namespace

bool FensterLaeuft(const QString& fensterKlasse)
{
    if (!vdsys::isPlainName(fensterKlasse))
        return false;
    auto& z = instanzen();
    // "Tfokbeinst" becomes "vendaro-tfokbeinst".
    const QString name = QStringLiteral("vendaro-") + fensterKlasse.toLower();
    // A name this process already holds gives false again.
    if (z.sperren.count(name))
        return false;
    const QString ordner = instanzOrdner();
    // A folder that cannot take the lock tells nothing about other instances: the start
    // must not be refused for it.
    if (!QDir().mkpath(ordner) || !QFileInfo(ordner).isWritable())
        return false;
    auto sperre = std::make_unique<vdsys::SingleInstance>(vdsys::SingleInstance::lockFileIn(ordner, name));
    // The lock is held elsewhere: the temporary lock object is dropped, and the call gives true.
    if (!sperre->acquire())
        return true;
    z.sperren.emplace(name, std::move(sperre));
    return false;
}

void SetzInstanzOrdner(const QString& ordner)
{
    instanzen().ordner = ordner;
}

void LoeseInstanzSperren()
{
    // Clearing the map destroys every lock object.
    instanzen().sperren.clear();
}

} // namespace core
