// A demo installation with a main window whose start-up logs in through the real login
// window, driven by keys from scripted dialogs.
#pragma once

#include "core/kb_anmeldung.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_struktur.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "routinen_helpers.h"
#include "support/installation.h"
#include "support/tasten.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace logintest {

struct Bediener {
    QString nummer;
    QString name;
    QString kzc;
    QString rechte;
};

// Types each entry into the login window's password field and ends it with Enter. An entry
// may end in "<F8>" (F8 instead of Enter) or "<Weiter>" (a click on "Weiter"); the entries
// "<Esc>" and "<Close>" press Escape and close the window. Stops when the window is gone.
inline int Tippe(QDialog& d, const QStringList& eingaben)
{
    d.show();
    auto* ed = d.findChild<QLineEdit*>(QStringLiteral("edKennwort"));
    for (QString e : eingaben) {
        if (!d.isVisible())
            break;
        if (e == QLatin1String("<Esc>")) {
            vdtest::SendeTaste(ed, Qt::Key_Escape);
            continue;
        }
        if (e == QLatin1String("<Close>")) {
            d.close();
            continue;
        }
        if (e.endsWith(QLatin1String("<F8>"))) {
            vdtest::SendeText(ed, e.chopped(4));
            vdtest::SendeTaste(ed, Qt::Key_F8);
        } else if (e.endsWith(QLatin1String("<Weiter>"))) {
            vdtest::SendeText(ed, e.chopped(8));
            d.findChild<QPushButton*>(QStringLiteral("btWeiter"))->click();
        } else {
            vdtest::SendeText(ed, e);
            vdtest::SendeTaste(ed, Qt::Key_Return);
        }
    }
    return d.result();
}

class Anmeldung : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };
    const QString &lokal = inst.lokal, &netz = inst.netz, &ordavia = inst.ordavia;
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        ASSERT_TRUE(inst.Demo());
    }
    void TearDown() override
    {
        hau.reset();
        core::SetzDmKasse(nullptr);
        dm.reset();
        vdsys::resetProgramEnd();
    }

    // Replaces the operators of the local KVARIABLE (the one read without network mode).
    void SchreibeBediener(const std::vector<Bediener>& liste)
    {
        const QString pfad = lokal + "KVARIABLE.DBF";
        xb::Table::createTable(pfad, core::KvariableFelder(), core::KvariableTags());
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName("KVARIABLE.DBF");
        t.setTagDefs(core::KvariableTags());
        t.open();
        for (const Bediener& b : liste) {
            t.append();
            t.setNumber("TYPE", 103);
            t.setNumber("KZN", 0);
            t.setString("KZC", b.kzc);
            t.setString("WERT4", b.nummer);
            t.setString("BEZEICH", b.name);
            t.setString("BEZEICH2", b.rechte);
            t.post();
        }
    }

    // Creates the main window and the data module and runs the start-up with the login in
    // start mode, whose window is driven by the entries.
    // boxen: number of warning boxes the login is expected to show.
    bool Starte(const QStringList& eingaben, int boxen = 0, const QString& kasse = "1",
        const std::function<void(QDialog&)>& pruefe = {})
    {
        inst.Hauptfenster(kasse);
        hau->schritte.anmelden = [] { return core::AnmeldungStart(); };
        boxes.handleDialog([eingaben, pruefe](QDialog& d) {
            if (pruefe) {
                d.show();
                pruefe(d);
            }
            return Tippe(d, eingaben);
        });
        ErwarteBoxen(boxen);
        return hau->Starten();
    }

    QStringList Texte() const
    {
        QStringList out;
        for (const auto& b : boxes.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                out << b.caption + ": " + b.text;
        return out;
    }
    void ErwarteBoxen(int n)
    {
        for (int i = 0; i < n; ++i)
            boxes.expectWarning();
    }
};

inline QString RechtsGekuerzt(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

inline const QString kFalsch = QStringLiteral("Anmeldungsfehler: Falsches Kennwort");
inline const QString kZugriff
    = QStringLiteral("Zugriffsfehler: Das angegebene Kennwort ist ungültig\r\n\r\nDas Programm wird beendet");

} // namespace logintest
