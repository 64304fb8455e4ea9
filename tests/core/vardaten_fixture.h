// A main window started on the demo installation (local mode), for the code-list tests.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace vdtest {

// Fixture that builds the demo installation in a fresh temporary folder and starts the main window
// on it for each test. Subclasses override VorDemStart to add files between building the
// installation and starting it.
class DemoKasse : public ::testing::Test {
protected:
    TempDir dir;
    vdsys::ScriptedMessageService boxes;
    // Made in SetUp, after resetProgramEnd, so that every box shown during the start-up already
    // reaches boxes.
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };
    // References into inst, so tests reach the main window and the data module directly. TearDown
    // resets inst's own pointers through them.
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    const QString& lokal = inst.lokal;

    // Runs before the start-up (e.g. to add a file of the installation).
    virtual void VorDemStart() { }

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        // ASSERT in SetUp ends the set-up at the first failed step. The last check requires that
        // the start-up showed no message box at all.
        ASSERT_TRUE(inst.Demo());
        VorDemStart();
        ASSERT_TRUE(inst.Starten());
        ASSERT_TRUE(boxes.shown().isEmpty());
    }
    void TearDown() override
    {
        // The main window goes first, then the global data-module pointer is cleared before the
        // data module itself is destroyed.
        hau.reset();
        core::SetzDmKasse(nullptr);
        dm.reset();
        vdsys::resetProgramEnd();
    }

    // Appends a code-list row to the open table.
    static void Zeile(
        xb::Table& t, int typ, int kzn, const QString& kzc, const QString& bez, double wert1 = 0)
    {
        t.append();
        // Setters and post need edit mode, so edit is called if the table is still in browse state
        // after append.
        if (t.state() == xb::Table::State::Browse)
            t.edit();
        t.setNumber("TYPE", typ);
        t.setNumber("KZN", kzn);
        t.setString("KZC", kzc);
        t.setString("BEZEICH", bez);
        t.setNumber("WERT1", wert1);
        t.post();
    }
    // Puts back the demo's denominations: 15 euro rows with numeric keys 1 to 15.
    void DemoSorten()
    {
        xb::Table& v = dm->VariTable;
        v.setTag("TYPKZNC");
        v.setFiltered(false);
        // On tag TYPKZNC the scope "100".."100" limits the walk to type-100 rows, and the filter
        // is off so that no row is hidden.
        v.setScope("100", "100");
        // Record numbers are gathered first and deleted only after the scope is cleared, so the
        // deletions do not disturb the scoped walk.
        std::vector<std::uint32_t> alle;
        for (v.first(); !v.isEmpty() && !v.eof(); v.next())
            alle.push_back(v.recNo());
        v.clearScope();
        for (const auto r : alle)
            if (v.goTo(r))
                v.deleteRecord();
        // Fifteen values from 500 down to 0.01, stored in this order with kzn 1 to 15.
        const double werte[] = { 500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01 };
        int kzn = 1;
        for (const double w : werte)
            Zeile(v, 100, kzn++, "EUR", QString(), w);
    }
    // (currency, value) of every type-100 row, in key order.
    std::vector<std::pair<QString, double>> Sorten()
    {
        // A separate table object on the same file, so reading moves neither the cursor nor the
        // scope nor the tag of dm->VariTable.
        xb::Table t;
        const QFileInfo datei(dm->VariTable.filePath());
        t.setDatabaseName(datei.absolutePath());
        t.setTableName(datei.fileName());
        t.setTagDefs(dm->VariTable.tagDefs());
        t.setIndexName("TYPKZNC");
        t.open();
        std::vector<std::pair<QString, double>> out;
        t.setScope("100", "100");
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            out.emplace_back(t.asString("KZC").trimmed(), t.asNumber("WERT1"));
        return out;
    }
};

} // namespace vdtest
