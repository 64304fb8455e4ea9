// The pick list over a code list without a form of its own to fill: the chosen row's key goes
// into the data module's article record; Escape leaves it unchanged; the layout of each type.
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_infof5.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace core;

namespace {

class PickList : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };

    void SetUp() override
    {
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        ASSERT_TRUE(inst.Demo());
        inst.Hauptfenster();
        for (xb::Table* t : { &inst.dm->VariTable, &inst.dm->tabArtikel }) {
            t->setDatabaseName(inst.lokal);
            t->open();
        }
        xb::Table& v = inst.dm->VariTable;
        for (const auto& [kzn, bez] : { std::pair { 1, "Stück" }, std::pair { 100, "100 Stück" } }) {
            v.append();
            if (v.state() == xb::Table::State::Browse)
                v.edit(); // the data module's new row is posted at once
            v.setNumber("TYPE", 8);
            v.setNumber("KZN", kzn);
            v.setString("BEZEICH", QString::fromUtf8(bez));
            v.post();
        }
        inst.dm->tabArtikel.setTag("ARNR");
        ASSERT_TRUE(inst.dm->tabArtikel.seek(QStringLiteral("10001").leftJustified(20)));
        inst.hau->cFormActive = "Art";
    }
    void TearDown() override
    {
        inst.Beenden();
        vdsys::resetProgramEnd();
    }
    TInfoF5* Oeffnen(int typ)
    {
        inst.hau->VARI_ACT = typ;
        return ZeigeF5Info(nullptr);
    }
};

TEST_F(PickList, ThePriceUnitsNumericKeyGoesIntoTheArticlesPp)
{
    TInfoF5* liste = Oeffnen(8);
    ASSERT_NE(liste, nullptr);
    EXPECT_EQ(liste->windowTitle(), "InfoAnzeige");
    ASSERT_EQ(liste->Zeilen(), 2);
    // The numeric key and the text of each price unit are shown, nothing else.
    QStringList sichtbar;
    for (int c = 0; c < liste->grid->model()->columnCount(); ++c)
        if (!liste->grid->isColumnHidden(c))
            sichtbar << liste->grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(sichtbar, QStringList({ "PKZ", "Preis per" }));
    EXPECT_TRUE(liste->grid->model()->index(1, 0).data().toString().startsWith("100"))
        << liste->grid->model()->index(1, 0).data().toString().toStdString();
    liste->WaehleZeile(1);
    QTest::keyClick(liste->grid, Qt::Key_Return);
    inst.dm->tabArtikel.refresh();
    EXPECT_DOUBLE_EQ(inst.dm->tabArtikel.asNumber("PP"), 100);
    EXPECT_EQ(inst.dm->tabArtikel.state(), xb::Table::State::Browse);
    // The code list is open again without scope.
    EXPECT_TRUE(inst.dm->VariTable.active());
    EXPECT_TRUE(inst.dm->VariTable.scopeBegin().isEmpty());
}

TEST_F(PickList, EscapeLeavesTheArticleUnchanged)
{
    const QString vorher = inst.dm->tabArtikel.asString("ME");
    TInfoF5* liste = Oeffnen(7);
    ASSERT_NE(liste, nullptr);
    EXPECT_EQ(liste->width(), 282);
    liste->WaehleZeile(1);
    QTest::keyClick(liste->grid, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(inst.dm->tabArtikel.asString("ME"), vorher);
    EXPECT_EQ(inst.hau->findChild<TInfoF5*>(), nullptr);
}

TEST_F(PickList, AGoodsGroupOutsideTheArticleFormsGoesToTheTill)
{
    QString kasse;
    SetzF5Kasse([&](const QString& kzc) { kasse = kzc; });
    inst.hau->cFormActive = "Kasse";
    const QString gru = inst.dm->tabArtikel.asString("GRU");
    TInfoF5* liste = Oeffnen(9);
    ASSERT_NE(liste, nullptr);
    liste->WaehleZeile(0);
    const QString erste = liste->grid->model()->index(0, 1).data().toString();
    liste->Uebernehmen();
    SetzF5Kasse({});
    EXPECT_EQ(kasse, erste);
    EXPECT_EQ(inst.dm->tabArtikel.asString("GRU"), gru);
}

} // namespace
