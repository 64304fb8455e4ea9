// The template designer over the demo installation's local folder: what it opens, a change
// saved (read back, the old file kept as backup), damaged and invalid templates refused with a
// message and never written, the preview with sample lines, and the program information.
#include "core/kb_dm.h"
#include "core/kb_formgen.h"
#include "core/kb_hau.h"
#include "core/kb_info.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "report/report_template.h"
#include "support/installation.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "system/program.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Reads a whole file so the tests can compare it byte for byte; a file that cannot be opened gives
// an empty array, so a missing file compares equal to an empty one.
QByteArray Inhalt(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder holding a demo installation with its main window built,
// and message boxes go to a scripted service instead of the screen.
class FormGen : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    // Held by pointer so the scope is entered in SetUp, after boxes exists, and ends with the
    // fixture.
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdtest::Installation inst { dir.path() };

    void SetUp() override
    {
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        // A box the test did not announce beforehand, for example with expectWarning, is reported
        // as a test failure.
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        // ASSERT in SetUp keeps the test body from running when the demo installation cannot be
        // laid out.
        ASSERT_TRUE(inst.Demo());
        inst.Hauptfenster();
    }
    void TearDown() override
    {
        inst.Beenden();
        // The program-end flag is reset after the installation is shut down, so a request raised
        // during one test is not seen by the next.
        vdsys::resetProgramEnd();
    }
    // inst.lokal is joined directly to the file name, so it is expected to end with a separator.
    QString Kassenbon() const { return inst.lokal + "Kassenbon.rtm"; }
};

TEST_F(FormGen, OpensTheReceiptTemplateOfTheLocalFolderFirst)
{
    TfoFormGen d(inst.lokal);
    EXPECT_EQ(d.Datei(), Kassenbon());
    // Only the first two entries are checked for order; the financial report only has to be
    // somewhere in the list.
    ASSERT_GE(d.cbVorlage->count(), 3);
    EXPECT_EQ(d.cbVorlage->itemText(0), "Kassenbon.rtm");
    EXPECT_EQ(d.cbVorlage->itemText(1), "BonStorno.rtm");
    EXPECT_NE(d.cbVorlage->findText("Finanzbericht.rtm"), -1);
    EXPECT_EQ(d.laQuelle->text(), "Daten: {TEMP}/_finanz.dbf");
    // The unchanged file has to yield a template whose detail band holds the single TEXT element
    // and whose summary ends with the tse_qr element.
    const std::optional<rpt::Template> t = d.Vorlage(nullptr);
    ASSERT_TRUE(t);
    const rpt::Band& zeilen = t->band(rpt::BandKind::Detail);
    ASSERT_EQ(zeilen.elements.size(), 1u);
    EXPECT_EQ(zeilen.elements[0].expression, "TEXT");
    EXPECT_EQ(t->band(rpt::BandKind::Summary).elements.back().parameter, "tse_qr");
    EXPECT_DOUBLE_EQ(d.sbBreite->value(), 80);
    EXPECT_FALSE(d.Geaendert());
    // The data printing fills are offered.
    EXPECT_EQ(d.lwDaten->count(), 4);
}

TEST_F(FormGen, ASavedChangeReadsBackAndTheOldFileIsKeptAsBackup)
{
    // The untouched file is read first so the .bak left by saving can be compared with it byte for
    // byte.
    const QByteArray alt = Inhalt(Kassenbon());
    TfoFormGen d(inst.lokal);
    d.ElementEinfuegen(rpt::BandKind::Title, rpt::ElementKind::Text, "Willkommen bei {kasse}");
    // Index 1 of the alignment box has to read back as Align::Center.
    d.cbAusrichtung->setCurrentIndex(1);
    d.sbSchrift->setValue(9);
    EXPECT_TRUE(d.Geaendert());
    // Saving has to succeed without showing any box; an unexpected box would also trip the failure
    // handler.
    ASSERT_TRUE(d.Speichern());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(d.Geaendert());
    EXPECT_EQ(Inhalt(Kassenbon() + ".bak"), alt);
    // After a successful save no .neu file may remain beside the template.
    EXPECT_FALSE(QFile::exists(Kassenbon() + ".neu"));
    const rpt::Template t = rpt::readTemplateFile(Kassenbon());
    ASSERT_EQ(t.band(rpt::BandKind::Title).elements.size(), 1u);
    const rpt::Element& e = t.band(rpt::BandKind::Title).elements[0];
    // The braces in the inserted text read back as exactly one reference, kasse.
    EXPECT_EQ(e.text.references(), QStringList { "kasse" });
    EXPECT_EQ(e.align, rpt::Align::Center);
    EXPECT_DOUBLE_EQ(t.font.sizePt, 9);
    // The detail element that was already there survives the save unchanged.
    EXPECT_EQ(t.band(rpt::BandKind::Detail).elements[0].expression, "TEXT");
    // Opened again, the designer shows what was saved.
    TfoFormGen wieder(inst.lokal);
    // The band tree has one top-level item per band kind, indexed by the enum value, so this child
    // count is the number of title elements.
    EXPECT_EQ(wieder.trBaender->topLevelItem(int(rpt::BandKind::Title))->childCount(), 1);
}

TEST_F(FormGen, ADamagedTemplateIsRefusedWithAMessage)
{
    QFile f(Kassenbon());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("VDRT 1\nband detail\nfeld TEXT\n");
    f.close();
    const QByteArray kaputt = Inhalt(Kassenbon());
    // Announced before construction, because the designer shows the warning while opening the
    // file.
    boxes.expectWarning();
    TfoFormGen d(inst.lokal);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Formulargenerator");
    EXPECT_TRUE(boxes.shown()[0].text.contains("ist fehlerhaft (Zeile 3)"))
        << boxes.shown()[0].text.toStdString();
    // A new template is begun; the damaged file stays until one is saved.
    EXPECT_EQ(Inhalt(Kassenbon()), kaputt);
    // Although the file was refused, the designer still offers a template whose detail band holds
    // TEXT.
    const std::optional<rpt::Template> t = d.Vorlage(nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->band(rpt::BandKind::Detail).elements[0].expression, "TEXT");
}

TEST_F(FormGen, ATemplateThatWouldNotReadBackIsNeverSaved)
{
    // One row per refused change: a name for the trace, the change made on a fresh designer, and a
    // fragment the warning has to contain.
    struct Fall {
        const char* name;
        std::function<void(TfoFormGen&)> aendern;
        const char* meldung;
    };
    const Fall faelle[] = {
        { "an unbalanced brace",
            [](TfoFormGen& d) {
                d.ElementEinfuegen(rpt::BandKind::Footer, rpt::ElementKind::Text, "Summe {");
            },
            "ist fehlerhaft" },
        { "a page narrower than 10 mm", [](TfoFormGen& d) { d.sbBreite->setValue(5); }, "Zeile 2" },
        { "margins leaving no room", [](TfoFormGen& d) { d.sbLinks->setValue(75); }, "ist fehlerhaft" },
        { "a QR code of 0 mm",
            [](TfoFormGen& d) {
                d.ElementEinfuegen(rpt::BandKind::Summary, rpt::ElementKind::Qr, "tse_qr");
                d.sbGroesse->setValue(0);
            },
            "ist fehlerhaft" },
    };
    // Read once; every case has to leave the receipt template exactly as it is now.
    const QByteArray alt = Inhalt(Kassenbon());
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A new designer for each case, so a change from an earlier case never carries over.
        TfoFormGen d(inst.lokal);
        f.aendern(d);
        boxes.expectWarning();
        // The count is taken before saving so that only the box raised by this save is checked.
        const int vorher = int(boxes.shown().size());
        EXPECT_FALSE(d.Speichern());
        ASSERT_EQ(int(boxes.shown().size()), vorher + 1);
        EXPECT_TRUE(boxes.shown().last().text.contains(f.meldung)) << boxes.shown().last().text.toStdString();
        EXPECT_EQ(Inhalt(Kassenbon()), alt);
        EXPECT_FALSE(QFile::exists(Kassenbon() + ".neu"));
        // Neither a temporary nor a backup file may appear, so a refused save leaves the folder as
        // it was.
        EXPECT_FALSE(QFile::exists(Kassenbon() + ".bak"));
        boxes.answer(vdsys::Answer::No); // closing: the changes are not saved
        d.reject();
    }
}

TEST_F(FormGen, ThePreviewShowsTheTemplateWithSampleLines)
{
    TfoFormGen d(inst.lokal);
    d.ElementEinfuegen(rpt::BandKind::Footer, rpt::ElementKind::Text, "Vielen Dank");
    QString gesehen;
    // The preview dialog is not shown on screen; the handler notes its title and returns 0 as the
    // dialog's result.
    boxes.handleDialog([&](QDialog& dlg) {
        gesehen = dlg.windowTitle();
        return 0;
    });
    EXPECT_TRUE(d.Vorschau());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Berichtvorschau");
    // Nothing was saved by the preview.
    EXPECT_FALSE(rpt::readTemplateFile(Kassenbon()).band(rpt::BandKind::Footer).present);
}

TEST_F(FormGen, TheMenuEntryRunsTheDesignerAndLeavesKasseDbfClosed)
{
    // Wires the menu handlers to the main window; the designer's entry has to be registered under
    // this handler name.
    VerdrahteMenue(*inst.hau);
    ASSERT_TRUE(HatMenueHandler("Formulargenerator1Click"));
    // The till's receipt table, open as the till left it.
    xb::Table::createTable(inst.lokal + "Kasse.dbf", { xb::field("ISBN", 'C', 20) });
    inst.dm->tabKasse.setDatabaseName(inst.lokal);
    inst.dm->tabKasse.setTableName("Kasse.dbf");
    inst.dm->tabKasse.open();
    boxes.handleDialog([](QDialog& dlg) {
        EXPECT_EQ(dlg.objectName(), "foFormGen");
        return 0;
    });
    MenueAufbauen(*inst.hau, "Haupt");
    // Every button labelled Formulare/Berichte in every menu category is clicked, and exactly one
    // dialog is expected to appear.
    for (TMenueKategorie* k : cgMenu(*inst.hau)->Kategorien())
        for (QPushButton* b : k->Knoepfe())
            if (b->text() == "Formulare/Berichte")
                b->click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Formulargenerator");
    EXPECT_FALSE(inst.dm->tabKasse.active());
}

TEST_F(FormGen, TheInformationShowsTheProgramFilesDateAndTime)
{
    const QString programm = dir.file("tellarix");
    QFile f(programm);
    // The file is closed after writing so its content is flushed; setFileTime needs an open file,
    // hence the read-only reopen.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(
        f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 10)), QFileDevice::FileModificationTime));
    f.close();
    TInfo info(programm);
    EXPECT_EQ(info.windowTitle(), "Info");
    // The label shows the file's modification time as day.month.year hours:minutes:seconds.
    EXPECT_EQ(info.laVersion->text(), "05.03.2024 14:07:10");
    // For a program file that does not exist the version text is unbekannt.
    EXPECT_EQ(ProgrammVersion(dir.file("fehlt")), "unbekannt");
    // From the menu, as a modal dialog.
    VerdrahteMenue(*inst.hau);
    ASSERT_TRUE(HatMenueHandler("Info1Click"));
    // The info dialog is answered at once with result 0, so the click returns and one box is
    // recorded.
    boxes.handleDialog([](QDialog&) { return 0; });
    MenueAufbauen(*inst.hau, "Haupt");
    for (TMenueKategorie* k : cgMenu(*inst.hau)->Kategorien())
        for (QPushButton* b : k->Knoepfe())
            if (b->text() == "Info")
                b->click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, "Info");
}

} // namespace
