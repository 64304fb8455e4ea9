// doc/einstellungen.md lists the settings an installer can set. Its table is read here and held
// against the one schema of the code (system/config.h), both ways, so that neither drifts
// from the other.
#include "system/config.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct DocRow {
    QStringList keys; // the keys named in the first column
    QString fallback; // the third column, as written
};

// The rows of the table in doc/einstellungen.md whose first column names settings
// (`section/key`); an empty list when the file cannot be read.
std::vector<DocRow> DocRows()
{
    QFile f(QStringLiteral(VD_DOC_ORDNER "/einstellungen.md"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression keyRe(QStringLiteral("`([a-z0-9_]+/[a-z0-9_]+)`"));
    std::vector<DocRow> rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| `")))
            continue;
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 5)
            continue;
        DocRow row;
        for (const QRegularExpressionMatch& m : keyRe.globalMatch(cells[1]))
            row.keys.append(m.captured(1));
        row.fallback = cells[3].trimmed();
        if (!row.keys.isEmpty())
            rows.push_back(row);
    }
    return rows;
}

QSet<QString> SchemaKeys()
{
    QSet<QString> keys;
    for (const vdsys::SettingDef& d : vdsys::settingSchema())
        keys.insert(QString::fromLatin1(d.key));
    return keys;
}

TEST(SettingsDoc, EverySettingOfTheSchemaIsDocumented)
{
    const std::vector<DocRow> rows = DocRows();
    ASSERT_FALSE(rows.empty()) << "no settings table in " VD_DOC_ORDNER "/einstellungen.md";
    QSet<QString> documented;
    for (const DocRow& r : rows)
        for (const QString& k : r.keys)
            documented.insert(k);
    for (const QString& key : SchemaKeys())
        EXPECT_TRUE(documented.contains(key)) << key.toStdString() << " is not in doc/einstellungen.md";
}

TEST(SettingsDoc, EveryDocumentedSettingIsInTheSchemaOnce)
{
    const QSet<QString> schema = SchemaKeys();
    QSet<QString> seen;
    for (const DocRow& r : DocRows())
        for (const QString& k : r.keys) {
            EXPECT_TRUE(schema.contains(k))
                << k.toStdString() << " is documented but no setting of the schema";
            EXPECT_FALSE(seen.contains(k)) << k.toStdString() << " is documented twice";
            seen.insert(k);
        }
}

// A row of one setting whose default is written as one literal (`false`, `/dev/lp0`) names the
// schema's default; one whose default reads "empty" or "none" has an empty one.
TEST(SettingsDoc, TheDefaultOfASingleSettingIsTheSchemasDefault)
{
    static const QRegularExpression literalRe(QStringLiteral("^`([^`]*)`$"));
    int checked = 0;
    for (const DocRow& r : DocRows()) {
        if (r.keys.size() != 1)
            continue;
        const std::string key = r.keys.first().toStdString();
        const vdsys::SettingDef* def = nullptr;
        for (const vdsys::SettingDef& d : vdsys::settingSchema())
            if (r.keys.first() == QLatin1String(d.key))
                def = &d;
        if (!def)
            continue; // named by the test above
        const QString schemaDefault = def->defaultValue.typeId() == QMetaType::QStringList
            ? def->defaultValue.toStringList().join(QStringLiteral(", "))
            : def->defaultValue.toString();
        const QRegularExpressionMatch literal = literalRe.match(r.fallback);
        if (literal.hasMatch()) {
            EXPECT_EQ(literal.captured(1).toStdString(), schemaDefault.toStdString()) << key;
            ++checked;
        } else if (r.fallback.startsWith(QLatin1String("empty"))
            || r.fallback.startsWith(QLatin1String("none"))) {
            EXPECT_TRUE(schemaDefault.isEmpty()) << key << " is documented without default but has one";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
