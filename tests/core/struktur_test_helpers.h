// Small helpers of the structure tests: a scripted message service, settings with defaults
// and the two table components of the structure update, all in a fresh folder.
#pragma once

#include "core/kb_strukturupdate.h"
#include "core/lib2.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <functional>

namespace strukturtest {

struct StrukturLauf {
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ScopedConfig einstellungen { vdsys::Config() };
    xb::Table temp { QStringLiteral("TempTable") };
    xb::Table struUp { QStringLiteral("StruUpTable") };
    core::TStrukturUpdate upd { temp, struUp };

    StrukturLauf()
    {
        // Every box is answered with OK and recorded; tests look at shown().
        boxen.setFailureHandler([](const QString&) {});
        vdsys::resetProgramEnd();
        core::SetzProgrammArt(core::ProgrammArt::Hilfsprogramm);
    }
    ~StrukturLauf() { vdsys::resetProgramEnd(); }

    QString alt() const { return dir.file(QStringLiteral("alt")); }

    // "caption | text" of every box shown, in order.
    QStringList boxTexte() const
    {
        QStringList l;
        for (const auto& b : boxen.shown())
            l << b.caption + QStringLiteral(" | ") + b.text;
        return l;
    }
};

// Creates folder/datei with fields and tags and fills it through a table opened on it.
inline void legeAn(const QString& folder, const QString& datei, const xb::FieldList& fields,
    const std::vector<xb::TagDef>& tags = {}, const QString& password = {},
    const std::function<void(xb::Table&)>& fuelle = {})
{
    xb::Table::createTable(folder + QLatin1Char('/') + datei, fields, tags, password);
    if (!fuelle)
        return;
    xb::Table t;
    t.setDatabaseName(folder);
    t.setTableName(datei);
    t.setTagDefs(tags);
    t.setPassword(password);
    t.open();
    fuelle(t);
    t.close();
}

inline QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "NAME C 10.0" per field, one text for a readable comparison.
inline QString beschreibe(const xb::FieldList& fields)
{
    QStringList l;
    for (const auto& f : fields)
        l << QStringLiteral("%1 %2 %3.%4")
                 .arg(f.name, QChar::fromLatin1(f.type))
                 .arg(f.width)
                 .arg(f.decimals);
    return l.join(QStringLiteral(", "));
}

inline xb::FieldList ohneFeld(xb::FieldList fields, const QString& name)
{
    std::erase_if(fields, [&](const xb::FieldDef& f) { return f.name == name; });
    return fields;
}

inline xb::FieldList mitBreite(xb::FieldList fields, const QString& name, int width, int decimals)
{
    for (auto& f : fields)
        if (f.name == name) {
            f.width = width;
            f.decimals = decimals;
        }
    return fields;
}

} // namespace strukturtest
