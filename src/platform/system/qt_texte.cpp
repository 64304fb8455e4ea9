/*
 * Loads Qt's German qtbase translation once per process and installs it into the application.
 */
#include "system/qt_texte.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vdsys {

QString QtUebersetzungsOrdner()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool LadeQtTexteDeutsch()
{
    // Set only after a successful install; a failed or too-early call leaves it null, so a later
    // call tries again.
    static QTranslator* geladen = nullptr;
    if (geladen)
        return true;
    if (!QCoreApplication::instance())
        return false;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_de"), QtUebersetzungsOrdner())) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    geladen = t;
    return true;
}

} // namespace vdsys
