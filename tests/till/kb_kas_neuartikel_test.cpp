// A new article for an unknown barcode through the real windows: the till's questions, the
// entry "Artikel neu erfassen" with its code fields and their pick lists, OK (the article
// stored with its net price and sold in the line that asked) and every other close (nothing
// left in the master data).
#include "core/kb_arterfassung.h"
#include "core/kb_dm.h"
#include "core/kb_ftasten.h"
#include "core/kb_hau.h"
#include "core/kb_infof5.h"
#include "core/kb_tasten.h"
#include "core/lib2.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/tasten.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_verdrahtung.h"
#include "xbase/table.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace till;
using vdtest::Taste;
using vdtest::Tippe;

namespace {

const QString kBarcode = QStringLiteral("4099999000017");

class NeuerArtikelKasse : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::KasProtokoll log;
    vdtest::KasDoubles doubles { log, 3, &log.zeilen };
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    Tfokbkas* k = nullptr;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        ASSERT_TRUE(inst.Demo());
        // A barcode whose article is gone: the till asks about it.
        xb::Table bc;
        // Without network mode the till works on the copies in its local folder.
        bc.setDatabaseName(inst.lokal);
        bc.setTableName("ARTBC.DBF");
        bc.setTagDefs(
            { xb::TagDef { "ARNR", "ARNR", {}, false }, xb::TagDef { "BCODE", "BARCODE", {}, false } });
        bc.open();
        bc.append();
        bc.setString("ARNR", "WEG");
        bc.setString("BARCODE", kBarcode);
        bc.post();
        bc.close();
        // Price units for the pick list (the demo has none).
        xb::Table vari;
        vari.setDatabaseName(inst.lokal);
        vari.setTableName("VARIABLE.DBF");
        vari.setTagDefs({ xb::TagDef { "TYPKZNC", "STR(TYPE,3)+STR(KZN,4)+KZC", {}, false } });
        vari.open();
        for (const auto& [kzn, bez] :
            { std::pair { 1, "Preis per Stück" }, std::pair { 100, "Preis per 100 Stück" } }) {
            vari.append();
            vari.setNumber("TYPE", 8);
            vari.setNumber("KZN", kzn);
            vari.setString("BEZEICH", QString::fromUtf8(bez));
            vari.post();
        }
        vari.close();
        doubles.dienste.lade = std::make_unique<vdtest::LadeDouble>(log);
        doubles.Einsetzen();
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) { VerdrahteKasse(h); });
        k = fokbkas();
        ASSERT_NE(k, nullptr);
    }
    void TearDown() override
    {
        inst.Beenden();
        doubles.Aufheben();
        vdsys::resetProgramEnd();
    }

    // Quantity 2, the unknown barcode, "no" to assigning and "yes" to creating: the entry opens.
    core::TArtErfassung* Scannen()
    {
        EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
        Tippe("2");
        Taste(Qt::Key_Return);
        boxes.answer(vdsys::Answer::No);
        boxes.answer(vdsys::Answer::Yes);
        Tippe(kBarcode);
        Taste(Qt::Key_Return);
        QApplication::processEvents();
        auto* f = qobject_cast<core::TArtErfassung*>(k->ArtErfassungsFenster());
        EXPECT_NE(f, nullptr);
        return f;
    }
    static void Fuellen(core::TArtErfassung* f, const QString& gru = "OB", const QString& mwkz = "2")
    {
        Tippe(f->edSORT, "APFEL");
        Tippe(f->edBEZ, "Apfel Elstar");
        Tippe(f->edPP, "");
        Tippe(f->edME, "KG");
        Tippe(f->edMWKZ, mwkz);
        Tippe(f->edGRU, gru);
        Tippe(f->edBVK, "11,90");
    }
    // Whether the article exists (not deleted) and, with its price record, its fields.
    bool Artikel(const QString& arnr, QStringList* felder = nullptr)
    {
        xb::Table a;
        a.setDatabaseName(inst.lokal);
        a.setTableName("ARTIKEL.DBF");
        a.open();
        for (a.first(); !a.eof() && !a.isEmpty(); a.next()) {
            if (a.asString("ARNR").trimmed() != arnr)
                continue;
            if (felder)
                *felder << a.asString("SORT").trimmed() << a.asString("BEZ").trimmed()
                        << a.asString("ME").trimmed() << a.asString("MWKZ").trimmed()
                        << a.asString("GRU").trimmed() << a.asString("LAGERJN").trimmed();
            return true;
        }
        return false;
    }
    int Preise(const QString& arnr, double* bvk = nullptr, double* vk = nullptr)
    {
        xb::Table p;
        p.setDatabaseName(inst.lokal);
        p.setTableName("ARTPREIS.DBF");
        p.open();
        int n = 0;
        for (p.first(); !p.eof() && !p.isEmpty(); p.next())
            if (p.asString("ARNR").trimmed() == arnr) {
                ++n;
                if (bvk)
                    *bvk = p.asNumber("BVK");
                if (vk)
                    *vk = p.asNumber("VK");
            }
        return n;
    }
    QString ZeilenIsbn()
    {
        dm->tabKasse.last();
        return dm->tabKasse.asString("ISBN").trimmed();
    }
};

TEST_F(NeuerArtikelKasse, CompletedWithOkTheArticleIsStoredAndSoldInTheLineThatAsked)
{
    core::TArtErfassung* f = Scannen();
    ASSERT_NE(f, nullptr);
    const QString arnr = f->Arnr();
    EXPECT_EQ(f->windowTitle(), "Artikel neu erfassen");
    EXPECT_EQ(f->edARNR->text(), arnr);
    EXPECT_EQ(core::fokbhau()->cFormActive, "ArtErfassung");
    EXPECT_EQ(QApplication::focusWidget(), f->edSORT);
    EXPECT_FALSE(k->EditMenge->isEnabled()); // the till waits for the entry
    EXPECT_TRUE(ZeilenIsbn().isEmpty());
    Fuellen(f);
    EXPECT_EQ(f->laMWKZ->text(), "voller Satz");
    EXPECT_EQ(f->laGRU->text(), "Obst");
    EXPECT_EQ(f->laME->text(), "Kilogramm");
    QTest::mouseClick(f->btOk, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(k->ArtErfassungsFenster(), nullptr);
    QStringList felder;
    ASSERT_TRUE(Artikel(arnr, &felder));
    EXPECT_EQ(felder, QStringList({ "APFEL", "Apfel Elstar", "KG", "2", "OB", "J" }));
    double bvk = 0, vk = 0;
    EXPECT_EQ(Preise(arnr, &bvk, &vk), 1);
    EXPECT_DOUBLE_EQ(bvk, 11.90);
    EXPECT_DOUBLE_EQ(vk, 10.00); // 11.90 / 1.19, rounded by RundeBetrag
    // The line that asked has the article, priced, and the quantity field the focus.
    EXPECT_EQ(ZeilenIsbn(), arnr);
    EXPECT_DOUBLE_EQ(dm->tabKasse.asNumber("VK"), 11.90);
    EXPECT_DOUBLE_EQ(dm->tabKasse.asNumber("MENGE"), 2);
    EXPECT_EQ(dm->tabKasse.asString("BEZ").trimmed(), "Apfel Elstar");
    EXPECT_TRUE(k->EditMenge->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), k->EditMenge);
    EXPECT_EQ(core::fokbhau()->cFormActive, "Kasse");
    // Sold: the line confirmed, the total is the line's.
    k->btPosOkClick();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(k->GezeigtesTotal(), 23.80);
    // The barcode now finds the article at once, without a question.
    const int vorher = int(boxes.shown().size());
    Tippe("1");
    Taste(Qt::Key_Return);
    Tippe(kBarcode);
    Taste(Qt::Key_Return);
    EXPECT_EQ(int(boxes.shown().size()), vorher);
    EXPECT_EQ(ZeilenIsbn(), arnr);
}

TEST_F(NeuerArtikelKasse, AnyCloseButOkRemovesTheArticleAndKeepsTheBarcode)
{
    struct Fall {
        const char* name;
        std::function<void(core::TArtErfassung*)> schliessen;
    };
    const Fall faelle[] = {
        { "abort button", [](core::TArtErfassung* f) { QTest::mouseClick(f->btAbbruch, Qt::LeftButton); } },
        { "Escape",
            [](core::TArtErfassung* f) {
                f->edBEZ->setFocus();
                QTest::keyClick(f->edBEZ, Qt::Key_Escape);
            } },
        { "the frame's close",
            [](core::TArtErfassung* f) { qobject_cast<QMdiSubWindow*>(f->parentWidget())->close(); } },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        core::TArtErfassung* f = Scannen();
        ASSERT_NE(f, nullptr);
        const QString arnr = f->Arnr();
        Fuellen(f);
        fall.schliessen(f);
        QApplication::processEvents();
        EXPECT_EQ(k->ArtErfassungsFenster(), nullptr);
        EXPECT_FALSE(Artikel(arnr));
        EXPECT_EQ(Preise(arnr), 0);
        EXPECT_TRUE(ZeilenIsbn().isEmpty());
        EXPECT_TRUE(k->EditArtWg->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), k->EditArtWg);
        // The barcode row written by the till stays, leading to the removed number.
        dm->ArtBCTable.refresh();
        int zeilen = 0;
        for (dm->ArtBCTable.first(); !dm->ArtBCTable.eof(); dm->ArtBCTable.next())
            zeilen += dm->ArtBCTable.asString("ARNR").trimmed() == arnr;
        EXPECT_EQ(zeilen, 1);
        // Back to the quantity field for the next round.
        k->btClearClick();
        QApplication::processEvents();
        k->EditMenge->setFocus();
        QApplication::processEvents();
    }
}

TEST_F(NeuerArtikelKasse, TheTillClosingTakesTheUnfinishedArticleWithIt)
{
    core::TArtErfassung* f = Scannen();
    ASSERT_NE(f, nullptr);
    const QString arnr = f->Arnr();
    k->btCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(fokbkas(), nullptr);
    EXPECT_FALSE(Artikel(arnr));
    EXPECT_EQ(Preise(arnr), 0);
}

TEST_F(NeuerArtikelKasse, CodeFieldsAreCheckedOnLeavingAndAgainAtOk)
{
    core::TArtErfassung* f = Scannen();
    ASSERT_NE(f, nullptr);
    const QString arnr = f->Arnr();
    // An unknown goods group: "Ungültige Eingabe" on leaving, the field keeps the focus.
    f->edGRU->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(core::FTasteAn(5));
    EXPECT_EQ(core::FTastenKnopf(5)->toolTip(), "Warengruppen-Info / Auswahlliste");
    EXPECT_EQ(core::fokbhau()->VARI_ACT, 9);
    Tippe(f->edGRU, "XX");
    EXPECT_TRUE(f->laGRU->text().isEmpty());
    boxes.expectWarning();
    f->edBVK->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(boxes.shown().last().caption, "Fehler");
    EXPECT_EQ(boxes.shown().last().text, "Ungültige Eingabe");
    EXPECT_EQ(QApplication::focusWidget(), f->edGRU);
    // Empty is accepted; leaving switches F5 off and the type back to 0.
    Tippe(f->edGRU, "");
    f->edGRU->clear();
    f->edBVK->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f->edBVK);
    EXPECT_FALSE(core::FTasteAn(5));
    EXPECT_EQ(core::fokbhau()->VARI_ACT, 0);
    // A wrong code set without leaving the field is caught by OK: nothing is stored.
    f->edMWKZ->setText("9");
    f->edPP->setText("1,5"); // a price unit that is no whole number
    boxes.expectWarning();
    EXPECT_FALSE(f->btOkClick());
    EXPECT_EQ(QApplication::focusWidget(), f->edPP);
    f->edPP->clear();
    boxes.expectWarning();
    EXPECT_FALSE(f->btOkClick());
    EXPECT_EQ(QApplication::focusWidget(), f->edMWKZ);
    EXPECT_EQ(k->ArtErfassungsFenster(), f);
    QStringList felder;
    ASSERT_TRUE(Artikel(arnr, &felder));
    EXPECT_EQ(felder.last(), ""); // LAGERJN not yet set: the article is still the till's blank one
    // Empty codes are right: the net price of an article without revenue group is its gross price.
    f->edMWKZ->clear();
    Tippe(f->edBVK, "5,00");
    EXPECT_TRUE(f->btOkClick());
    QApplication::processEvents();
    double bvk = 0, vk = 0;
    Preise(arnr, &bvk, &vk);
    EXPECT_DOUBLE_EQ(vk, 5.00);
}

TEST_F(NeuerArtikelKasse, ThePickListFillsEachCodeField)
{
    struct Fall {
        const char* name;
        QLineEdit* core::TArtErfassung::*feld;
        int typ;
        const char* wahl; // the text of the row chosen
        const char* code;
    };
    const Fall faelle[] = {
        { "price unit", &core::TArtErfassung::edPP, 8, "Preis per 100 Stück", "100" },
        { "quantity unit", &core::TArtErfassung::edME, 7, "Liter", "L" },
        { "revenue group", &core::TArtErfassung::edMWKZ, 6, "ermäßigter Satz", "1" },
        { "goods group", &core::TArtErfassung::edGRU, 9, "Obst", "OB" },
    };
    core::TArtErfassung* f = Scannen();
    ASSERT_NE(f, nullptr);
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        QLineEdit* feld = f->*fall.feld;
        feld->setFocus();
        QApplication::processEvents();
        QTest::mouseDClick(feld, Qt::LeftButton);
        QApplication::processEvents();
        auto* liste = core::fokbhau()->findChild<core::TInfoF5*>();
        ASSERT_NE(liste, nullptr);
        EXPECT_EQ(liste->windowTitle(), "InfoAnzeige");
        EXPECT_EQ(liste->Typ(), fall.typ);
        EXPECT_GE(liste->width(),
            core::F5LayoutVon(fall.typ).fensterBreite); // wider when a title or value needs it
        // Escape takes nothing.
        const QString vorher = feld->text();
        QTest::keyClick(liste->grid, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(feld->text(), vorher);
        EXPECT_EQ(core::fokbhau()->findChild<core::TInfoF5*>(), nullptr);
        // Opened again, the row of the wanted text taken with Enter.
        QTest::mouseDClick(feld, Qt::LeftButton);
        QApplication::processEvents();
        liste = core::fokbhau()->findChild<core::TInfoF5*>();
        ASSERT_NE(liste, nullptr);
        int zeile = -1;
        for (int i = 0; i < liste->Zeilen(); ++i) {
            const QString text = liste->grid->model()->index(i, 2).data().toString();
            if (text == QString::fromUtf8(fall.wahl))
                zeile = i;
        }
        ASSERT_GE(zeile, 0);
        liste->WaehleZeile(zeile);
        QTest::keyClick(liste->grid, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(feld->text(), fall.code);
        EXPECT_FALSE(f->laPP->text().isEmpty() && fall.typ == 8);
    }
    // The code list is left without scope.
    EXPECT_TRUE(dm->VariTable.scopeBegin().isEmpty());
}

} // namespace
