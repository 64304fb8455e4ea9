/*
 * Implements the shared test helpers: one offscreen application created on demand, plus creating,
 * binding and filling table files.
 */
#include "routinen_helpers.h"

#include <QApplication>

namespace routinentest {

void ensureApp()
{
    if (QApplication::instance())
        return;
    // Static because QApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = { name, nullptr };
    // Set before construction, since the platform plugin is chosen when the QApplication is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv); // lives until the test program ends
}

void erzeuge(const QString& path, const xb::FieldList& fields, const std::vector<xb::TagDef>& tags)
{
    xb::Table::createTable(path, fields, tags);
}

void binde(xb::Table& t, const QString& folder, const QString& file, const std::vector<xb::TagDef>& tags)
{
    t.setDatabaseName(folder);
    t.setTableName(file);
    t.setTagDefs(tags);
}

void satz(xb::Table& t, const std::vector<std::pair<QString, QString>>& felder)
{
    t.append();
    for (const auto& [name, text] : felder)
        t.setString(name, text);
    t.post();
}

} // namespace routinentest
