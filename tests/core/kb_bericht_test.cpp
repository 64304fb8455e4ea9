// The program's report over the report layer: where prints go (PDF folder or printer), the
// print dialog and the preview through the message service, the template's folders from the
// main window, failures shown by BerichtVorschau / BerichtAusdrucken.
#include "core/kb_bericht.h"
#include "core/kb_berichtausgabe.h"
#include "core/kb_hau.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "xbase/table.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace core;

// Writes inhalt over datei and drops any earlier content. If the open fails, ASSERT_TRUE records a
// fatal failure and returns from this helper only, so the calling test carries on.
void schreibe(const QString& datei, const QByteArray& inhalt)
{
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// Counts the pages of a PDF by counting "/Type /Page" entries in its raw bytes. The lookahead
// skips "/Pages" and longer names that start the same way. A file that cannot be opened counts as
// 0 pages, so a missing output fails the "== 1" checks instead of stopping the run.
int pdfSeiten(const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Static, so the pattern is compiled once and reused by every call.
    static const QRegularExpression seite(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    int n = 0;
    for (auto it = seite.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext(); it.next())
        ++n;
    return n;
}

// Runs f and returns the text of a std::runtime_error it throws, or an empty string when f returns
// normally. Other exception types are not caught here and reach gtest as test failures.
QString fehlerVon(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A temporary folder with the line table _finanz.dbf in temp/, the demo's receipt template,
// a settings file and a clock that stands still.
class BerichtTest : public testing::Test {
protected:
    // temp/ holds the line table the template reads, and pdf/ is an existing output folder for the
    // tests that configure one. The three rows are appended and posted one at a time. The
    // Detail-band check in TheFoldersComeFromTheMainWindowUnlessSet expects exactly these lines in
    // this order.
    BerichtTest()
    {
        QDir(dir.path()).mkpath("temp");
        QDir(dir.path()).mkpath("pdf");
        // VD_SOURCE_DIR comes from the build, so the template is read from the source tree and not
        // copied into the temporary folder.
        vorlage = QStringLiteral(VD_SOURCE_DIR "/demo/Kassenbon.rtm");
        xb::Table::createTable(dir.file("temp/_finanz.dbf"), { xb::field("TEXT", 'C', 40) });
        xb::Table t;
        t.setDatabaseName(dir.file("temp"));
        t.setTableName("_finanz.dbf");
        t.open();
        for (const char* zeile : { "Kopf", "1 x Brot        2,50", "Summe           2,50" }) {
            t.append();
            t.setString("TEXT", zeile);
            t.post();
        }
    }

    // Settings with report/pdf_folder = ordner (none when empty); the temporary folders lie in
    // the test's own folder.
    std::unique_ptr<vdsys::ScopedConfig> einstellungen(const QString& ordner)
    {
        QByteArray ini = "[folders]\ntemp=" + dir.file("tmp").toUtf8() + "\n";
        if (!ordner.isEmpty())
            ini += "[report]\npdf_folder=" + ordner.toUtf8() + "\n";
        schreibe(dir.file("v.ini"), ini);
        // The returned object is held in cfg by each printing test until that test ends, so these
        // folders stay in force for all of its prints.
        return std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.file("v.ini")));
    }

    // A printer writing a PDF file, counted when asked for.
    Bericht::DruckerQuelle pdfDrucker(const QString& datei)
    {
        // The lambda captures this so that every call raises druckerGefragt. Tests with a PDF
        // folder expect 0, which shows the printer source is never consulted in that case.
        return [this, datei] {
            ++druckerGefragt;
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(datei);
            return p;
        };
    }

    vdtest::TempDir dir;
    QString vorlage;
    int druckerGefragt = 0;
    // The clock does not move, so every print in a test gets the same timestamp in its file name.
    // Only the trailing running number tells the files of
    // WithAPdfFolderEveryPrintIsANewFileAndNoPrinterIsAsked apart.
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(14, 30, 9)) };
    vdsys::ScopedClock uhrScope { uhr };
    // boxen records every box and dialog shown and answers from its script. The scope object is
    // declared after what it wraps, so it is destroyed first and never outlives it; the same holds
    // for uhrScope.
    vdsys::ScriptedMessageService boxen;
    vdsys::ScopedMessageService boxenScope { boxen };
};

TEST_F(BerichtTest, WithAPdfFolderEveryPrintIsANewFileAndNoPrinterIsAsked)
{
    const auto cfg = einstellungen(dir.file("pdf"));
    Bericht b(pdfDrucker(dir.file("drucker.pdf")));
    b.setVariable("TEMP", dir.file("temp"));
    b.setParameter("tse_qr", "V0;Kasse1;Kassenbeleg-V1;Beleg^2.50:Bar;1;1");
    b.loadTemplate(vorlage);
    QStringList dateien;
    // The second print asks for the dialog. With a PDF folder the flag changes nothing, as the
    // empty box list checked below shows.
    for (bool dialog : { false, true, false }) {
        ASSERT_TRUE(b.print(dialog));
        dateien << b.letzteDatei();
    }
    // The file name is the template's base name, the stamp and a running number. Three prints in
    // the same second therefore become _1, _2 and _3 instead of overwriting one another.
    const QString stamm = dir.file("pdf/Kassenbon_20240305-143009_");
    EXPECT_EQ(dateien, (QStringList { stamm + "1.pdf", stamm + "2.pdf", stamm + "3.pdf" }));
    for (const QString& d : dateien)
        EXPECT_EQ(pdfSeiten(d), 1) << d.toStdString();
    EXPECT_EQ(druckerGefragt, 0);
    EXPECT_TRUE(boxen.shown().isEmpty()); // no print dialog for a PDF folder
    // This file would only exist if the printer made by pdfDrucker had been used.
    EXPECT_FALSE(QFileInfo::exists(dir.file("drucker.pdf")));
}

TEST_F(BerichtTest, AMissingPdfFolderIsShownAndIsNoSuccess)
{
    // The configured PDF folder is never created.
    const auto cfg = einstellungen(dir.file("fehlt"));
    Bericht b(pdfDrucker(dir.file("drucker.pdf")));
    b.setVariable("TEMP", dir.file("temp"));
    boxen.expectWarning();
    // BerichtAusdrucken loads and prints in one call and turns the failure into a warning box
    // instead of throwing. The folder check comes before any output: no file name is recorded and
    // the printer source is never called.
    EXPECT_FALSE(BerichtAusdrucken(vorlage, b, false));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].caption, "Bericht");
    EXPECT_TRUE(boxen.shown()[0].text.contains(
        QStringLiteral("Der Ordner für PDF-Ausdrucke %1 existiert nicht.").arg(dir.file("fehlt"))))
        << boxen.shown()[0].text.toStdString();
    EXPECT_TRUE(b.letzteDatei().isEmpty());
    EXPECT_EQ(druckerGefragt, 0);
}

TEST_F(BerichtTest, WithoutPdfFolderAndWithoutPrinterPrintingFails)
{
    const auto cfg = einstellungen(QString());
    // The printer source returns a null printer. print then throws the same message with and
    // without the dialog, and BerichtAusdrucken puts that message at the end of its warning.
    Bericht b([] { return std::unique_ptr<QPrinter>(); });
    b.setVariable("TEMP", dir.file("temp"));
    b.loadTemplate(vorlage);
    EXPECT_EQ(fehlerVon([&] { b.print(false); }), "Es ist kein Drucker eingerichtet.");
    EXPECT_EQ(fehlerVon([&] { b.print(true); }), "Es ist kein Drucker eingerichtet.");
    boxen.expectWarning();
    EXPECT_FALSE(BerichtAusdrucken(vorlage, b, false));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_TRUE(boxen.shown()[0].text.endsWith("Es ist kein Drucker eingerichtet."))
        << boxen.shown()[0].text.toStdString();
}

TEST_F(BerichtTest, ThePrintDialogRunsThroughTheMessageServiceAndCancelPrintsNothing)
{
    const auto cfg = einstellungen(QString());
    const QString ausgabe = dir.file("drucker.pdf");
    Bericht b(pdfDrucker(ausgabe));
    b.setVariable("TEMP", dir.file("temp"));
    b.loadTemplate(vorlage);

    // The print dialog runs as a QDialog through the message service, and the handler's return
    // value is its result. Rejected cancels: print returns false and nothing is written.
    boxen.handleDialog([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(b.print(true));
    EXPECT_FALSE(QFileInfo::exists(ausgabe));

    boxen.handleDialog([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_TRUE(b.print(true));
    EXPECT_EQ(pdfSeiten(ausgabe), 1);
    // One Druckdialog entry for each print(true), the cancelled one included.
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(boxen.shown()[0].caption, "Druckdialog");
    EXPECT_EQ(boxen.shown()[1].caption, "Druckdialog");

    // The file is removed so that the next page count proves print(false) wrote it again.
    QFile::remove(ausgabe);
    EXPECT_TRUE(b.print(false)); // the default printer, no dialog
    EXPECT_EQ(pdfSeiten(ausgabe), 1);
    EXPECT_EQ(boxen.shown().size(), 2);
    // Without a PDF folder no output file name is recorded, even though this printer happens to
    // write a PDF.
    EXPECT_TRUE(b.letzteDatei().isEmpty());
}

TEST_F(BerichtTest, APrinterThatFailsIsShownAndIsNoSuccess)
{
    const auto cfg = einstellungen(QString());
    // A plain file named "datei" makes "datei/drucker.pdf" impossible to create, so the printer
    // cannot write its output. BerichtAusdrucken reports this as a warning and returns false.
    schreibe(dir.file("datei"), "x");
    Bericht b(pdfDrucker(dir.file("datei/drucker.pdf")));
    b.setVariable("TEMP", dir.file("temp"));
    boxen.expectWarning();
    EXPECT_FALSE(BerichtAusdrucken(vorlage, b, false));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_TRUE(boxen.shown()[0].text.contains("kann nicht angesprochen werden"))
        << boxen.shown()[0].text.toStdString();
}

TEST_F(BerichtTest, TheFoldersComeFromTheMainWindowUnlessSet)
{
    const auto cfg = einstellungen(dir.file("pdf"));
    // While hau exists, a Bericht whose folder variables are unset takes TEMP and LOCAL from its
    // VAR_TEMPPFAD and VAR_LOKALPFAD, as the checks after print show.
    Tfokbhau hau(StartParameters::fromArguments({ dir.path(), "", "" }));
    hau.VAR_TEMPPFAD = dir.file("temp") + "/";
    Bericht b;
    b.loadTemplate(vorlage);
    ASSERT_TRUE(b.print(false));
    // The fallback values end up as the report's variables, so they can be read back after the
    // print.
    EXPECT_EQ(b.report().variable("TEMP"), hau.VAR_TEMPPFAD);
    EXPECT_EQ(b.report().variable("LOCAL"), hau.VAR_LOKALPFAD);
    // A small image serves as the paint device for a second run. lines(Detail) gives the detail
    // band's text, one entry for each table row.
    QImage messung(10, 10, QImage::Format_RGB32);
    EXPECT_EQ(b.report().run(messung).lines(rpt::BandKind::Detail),
        (QStringList { "Kopf", "1 x Brot        2,50", "Summe           2,50" }));

    // A folder the caller sets stays.
    b.setVariable("temp", dir.file("anderswo"));
    // The lower-case "temp" set by the caller is used, and the main window's folder no longer
    // replaces it. The run looks for the table under anderswo and fails naming that path.
    EXPECT_TRUE(
        fehlerVon([&] { b.print(false); }).startsWith("Die Datenquelle " + dir.file("anderswo/_finanz.dbf")));
}

TEST_F(BerichtTest, WithoutMainWindowAndFolderTheRunNamesTheVariable)
{
    const auto cfg = einstellungen(dir.file("pdf"));
    // This guards the premise: no Tfokbhau is alive, so there is nothing for TEMP to fall back to.
    ASSERT_EQ(fokbhau(), nullptr);
    Bericht b;
    b.loadTemplate(vorlage);
    EXPECT_EQ(fehlerVon([&] { b.print(false); }),
        QStringLiteral("Die Variable {TEMP} der Vorlage %1 ist nicht gesetzt.").arg(vorlage));
    // The failure happens before any file is created in the configured PDF folder.
    EXPECT_TRUE(QDir(dir.file("pdf")).entryList(QDir::Files).isEmpty());
}

TEST_F(BerichtTest, ThePreviewRunsThroughTheMessageService)
{
    Bericht b;
    b.setVariable("TEMP", dir.file("temp"));
    // The preview is a dialog run through the message service. Closing it with Rejected still
    // counts as success for BerichtVorschau.
    boxen.handleDialog([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(BerichtVorschau(vorlage, b));
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown()[0].kind, vdsys::BoxKind::Dialog);
    EXPECT_EQ(boxen.shown()[0].caption, "Berichtvorschau");
}

TEST_F(BerichtTest, AMissingTemplateIsShownByPreviewAndPrint)
{
    const auto cfg = einstellungen(dir.file("pdf"));
    Bericht b;
    b.setVariable("TEMP", dir.file("temp"));
    // One warning is queued for the preview and one for the print, in the order they are shown.
    boxen.expectWarning();
    boxen.expectWarning();
    EXPECT_FALSE(BerichtVorschau(dir.file("fehlt.rtm"), b));
    EXPECT_FALSE(BerichtAusdrucken(dir.file("fehlt.rtm"), b, false));
    ASSERT_EQ(boxen.shown().size(), 2);
    for (const vdsys::ShownBox& box : boxen.shown())
        EXPECT_TRUE(box.text.endsWith(
            QStringLiteral("Die Vorlage %1 wurde nicht gefunden.").arg(dir.file("fehlt.rtm"))))
            << box.text.toStdString();
    // Nothing loaded: a print does not go on with an earlier template.
    EXPECT_EQ(fehlerVon([&] { b.print(false); }), "Es ist keine Berichtsvorlage geladen.");
    EXPECT_TRUE(QDir(dir.file("pdf")).entryList(QDir::Files).isEmpty());
}

} // namespace
