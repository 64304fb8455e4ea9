// A main window's state and a data module over a fresh folder, for the table routines.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/start_parameters.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace kastest {

// Members are built in declaration order: the folder, the scripted message boxes and the manual
// clock (5 March 2024, 08:07:09) are in force before inst is built on dir.path(); hau, dm and the
// path references bind to inst's members, so they must follow it.
struct KassenOrdner {
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenAktiv { boxen };
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)) };
    vdsys::ScopedClock uhrAktiv { uhr };
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    const QString &lokal = inst.lokal, &netz = inst.netz, &temp = inst.temp;

    KassenOrdner()
    {
        // Reset on entry and again in the destructor, so no test inherits or leaves that
        // program-end state.
        vdsys::resetProgramEnd();
        // Any box the script does not handle becomes a test failure carrying its text.
        boxen.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        QDir().mkpath(lokal);
        inst.Zustand(true);
        hau->VAR_ABLPFAD = netz + "1/ablage/";
        hau->VAR_ABLPFADZS = "/2024";
    }
    ~KassenOrdner()
    {
        // Tables are closed before the data module is unset and before inst and the folder are
        // destroyed.
        inst.TabellenSchliessen();
        core::SetzDmKasse(nullptr);
        vdsys::resetProgramEnd();
    }

    QStringList meldungen() const
    {
        QStringList out;
        // One "caption: text" entry per box, in the order shown.
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
    // Path below the test folder.
    QString pfad(const QString& relativ) const { return dir.path() + "/" + relativ; }
};

// "NAME C4, MENGE N9.3, DAT D8" of a field list.
inline QString beschreibe(const xb::FieldList& felder)
{
    QStringList teile;
    for (const auto& f : felder) {
        // A character field NAME of width 4 gives "NAME C4"; a numeric MENGE of width 9 with 3
        // decimals gives "MENGE N9.3".
        QString t = f.name + " " + QChar::fromLatin1(f.type) + QString::number(f.width);
        if (f.isNumeric())
            t += "." + QString::number(f.decimals);
        teile << t;
    }
    return teile.join(", ");
}

// The fields of a table file as the engine reads them back.
inline QString beschreibeDatei(const QString& pfad)
{
    xb::Table t;
    // The folder becomes the database and the file name the table, so any path opens.
    t.setDatabaseName(QFileInfo(pfad).absolutePath());
    t.setTableName(QFileInfo(pfad).fileName());
    t.open();
    const QString s = beschreibe(t.fields());
    t.close();
    return s;
}

inline QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kastest
