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
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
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

// No title and no value is cut: each shown column is as wide as its title and its widest
// value need, and the grid shows all its columns beside the scroll bar.
class PickListSpalten : public PickList, public ::testing::WithParamInterface<int> { };

TEST_P(PickListSpalten, ShowTitlesAndValuesWhole)
{
    xb::Table& v = inst.dm->VariTable;
    // A goods group with a long text in every column the layout shows.
    v.append();
    if (v.state() == xb::Table::State::Browse)
        v.edit();
    v.setNumber("TYPE", GetParam());
    v.setNumber("KZN", 12345);
    v.setString("KZC", "WWW");
    v.setString("BEZEICH", "Warengruppe mit einem recht langen Namen");
    v.setNumber("WERT4", 19);
    v.setNumber("WERT5", 1234567);
    v.post();
    TInfoF5* liste = Oeffnen(GetParam());
    ASSERT_NE(liste, nullptr);
    QApplication::processEvents();
    int summe = 0;
    for (int c = 0; c < liste->grid->model()->columnCount(); ++c) {
        if (liste->grid->isColumnHidden(c))
            continue;
        const QString titel = liste->grid->model()->headerData(c, Qt::Horizontal).toString();
        const int breite = liste->grid->columnWidth(c);
        summe += breite;
        // What the column needs for its title and values.
        liste->grid->resizeColumnToContents(c);
        EXPECT_GE(breite, liste->grid->columnWidth(c)) << titel.toStdString();
        EXPECT_GE(breite, liste->grid->horizontalHeader()->sectionSizeHint(c)) << titel.toStdString();
        liste->grid->setColumnWidth(c, breite);
    }
    EXPECT_GE(liste->grid->viewport()->width(), summe);
    EXPECT_EQ(liste->grid->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(liste->rect().contains(liste->grid->geometry()));
}

INSTANTIATE_TEST_SUITE_P(PickList, PickListSpalten, ::testing::Values(6, 7, 8, 9),
    [](const auto& info) { return "Typ" + std::to_string(info.param); });

// Opened from a form, the list stands beside it and covers none of its fields (the price
// field below the code fields included).
TEST_F(PickList, StandsBesideTheFormItWasOpenedFrom)
{
    QWidget form(inst.hau.get(), Qt::Window);
    form.setGeometry(10, 10, 300, 200);
    auto* preis = new QLineEdit(&form);
    preis->setObjectName("edBVK");
    preis->setGeometry(120, 150, 160, 24);
    form.show();
    QApplication::processEvents();
    inst.hau->VARI_ACT = 7;
    TInfoF5* liste = ZeigeF5Info(&form);
    ASSERT_NE(liste, nullptr);
    QApplication::processEvents();
    const QRect formAufSchirm(form.mapToGlobal(QPoint(0, 0)), form.size());
    EXPECT_FALSE(liste->frameGeometry().intersects(formAufSchirm))
        << liste->frameGeometry().x() << "," << liste->frameGeometry().y();
    EXPECT_FALSE(liste->frameGeometry().intersects(QRect(preis->mapToGlobal(QPoint(0, 0)), preis->size())));
    liste->close();
}

TEST(F5Platz, RightLeftBelowAboveOrCentred)
{
    const QRect schirm(0, 0, 1280, 1024), haupt(0, 0, 1280, 1024);
    const QSize liste(484, 210);
    EXPECT_EQ(F5Platz(QRect(100, 100, 400, 300), liste, schirm, haupt), QPoint(500, 100));
    EXPECT_EQ(F5Platz(QRect(700, 100, 500, 300), liste, schirm, haupt), QPoint(216, 100));
    EXPECT_EQ(F5Platz(QRect(200, 100, 1000, 300), liste, schirm, haupt), QPoint(200, 400));
    EXPECT_EQ(F5Platz(QRect(200, 700, 1000, 324), liste, schirm, haupt), QPoint(200, 490));
    EXPECT_EQ(F5Platz(QRect(0, 0, 1280, 1024), liste, schirm, haupt), QPoint(397, 406));
    EXPECT_EQ(F5Platz(QRect(), liste, schirm, haupt), QPoint(397, 406));
}

// A form that leaves no room beside itself on a small screen: the list goes beside its entry
// fields, below them first, so that none of them is covered.
TEST(F5Platz, BesideTheEntryFieldsWhenTheFormLeavesNoRoom)
{
    const QRect schirm(0, 0, 800, 600), haupt(0, 0, 800, 600), form(176, 24, 624, 560);
    const QSize liste(486, 210);
    struct Fall {
        QRect felder;
        QPoint platz;
    } faelle[] = {
        { QRect(308, 33, 320, 240), QPoint(308, 273) }, // below the fields
        { QRect(200, 300, 100, 250), QPoint(300, 300) }, // no room below: right of them
        { QRect(308, 300, 320, 250), QPoint(308, 90) }, // nor right nor left: above
        { QRect(0, 0, 800, 600), QPoint(156, 194) }, // no room at all: centred
    };
    for (const Fall& f : faelle) {
        const QPoint p = F5Platz(form, liste, schirm, haupt, f.felder);
        EXPECT_EQ(p, f.platz) << f.felder.x() << "," << f.felder.y();
        if (p != QPoint(156, 194)) {
            EXPECT_FALSE(QRect(p, liste).intersects(f.felder));
            EXPECT_TRUE(schirm.contains(QRect(p, liste)));
        }
    }
}

} // namespace
