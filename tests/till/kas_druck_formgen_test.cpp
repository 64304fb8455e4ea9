// A receipt template changed in the designer and a receipt printed with it: the receipt's PDF
// is the one printed before, with the designer's line added where it was put.
#include "kas_druck_fixture.h"

#include "core/kb_formgen.h"
#include "system/config.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace drucktest;

namespace {

// Fixture that prints a receipt through the program's PDF report, so the designer's changes can be
// checked on the printed result.
class VorlageAusDesigner : public Druck {
protected:
    QString pdf;
    std::unique_ptr<vdsys::ScopedConfig> konfig;

    // Points the report's PDF folder at a fresh directory under the fixture's temporary directory,
    // then sets up a one-line receipt at 32 columns with a signed TSE protocol row for receipt 17.
    // Both prints in the test produce their PDFs in that folder.
    void SetUp() override
    {
        Druck::SetUp();
        pdf = dir.path() + "/pdf";
        QDir().mkpath(pdf);
        QFile ini(dir.path() + "/vendaro.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The folder name is quoted, so a temporary path with blanks is read whole.
        ini.write(QString("[report]\npdf_folder=\"%1\"\n").arg(pdf).toUtf8());
        ini.close();
        // The loaded configuration stays active only while konfig holds it. It is released in
        // TearDown after the base fixture's teardown.
        konfig = std::make_unique<vdsys::ScopedConfig>(vdsys::Config::load(dir.path() + "/vendaro.ini"));
        setze({ { "DRUSPALTEN", 32 }, { "DRUCKONCL", "L" }, { "DRULFANZ", 0 } });
        zeile(1, 2.5, "Brot", "1");
        pos(1);
        // Gives the TSE foot a QR text to print, so the FUSSTSE call in Drucken succeeds.
        protZeile(17, "V0;SER;P;D;42;7;2024-03-05T14:00:00;2024-03-05T14:07:00;alg;unixTime;S;K");
    }
    void TearDown() override
    {
        Druck::TearDown();
        konfig.reset();
    }
    // Prints the receipt through the program's report; the text of the new PDF.
    QString Drucken()
    {
        // The PDFs that already exist are listed first. The new file is found by difference, so
        // the second print is not confused with the first.
        const QStringList vor = QDir(pdf).entryList({ "*.pdf" }, QDir::Files);
        till::BonDruck echt;
        kasse->beleg.lKassKopf = true;
        dm->tabKasse.first();
        EXPECT_TRUE(echt.MantelDruck("POS"));
        EXPECT_TRUE(echt.MantelDruck("FUSS"));
        // The messages collected so far are shown when the TSE foot fails, which is where a report
        // error would surface.
        EXPECT_TRUE(echt.MantelDruck("FUSSTSE", true)) << meldungen().join('\n').toStdString();
        QStringList neu = QDir(pdf).entryList({ "*.pdf" }, QDir::Files);
        for (const QString& v : vor)
            neu.removeAll(v);
        EXPECT_EQ(neu.size(), 1);
        // With no PDF, or more than one new PDF, the text is empty. The caller's comparison then
        // fails instead of reading the wrong file.
        if (neu.size() != 1)
            return {};
        QProcess p;
        // With -layout, pdftotext keeps each printed line on one text line. The output file "-"
        // sends the text to standard output.
        p.start(QStandardPaths::findExecutable("pdftotext"), { "-layout", pdf + "/" + neu[0], "-" });
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Reduces the extracted text to its non-blank lines. Lines starting with a form feed (page
    // breaks) are dropped, and each line's whitespace is collapsed.
    static QStringList Zeilen(const QString& text)
    {
        QStringList z;
        for (const QString& s : text.split('\n'))
            if (!s.trimmed().isEmpty() && !s.startsWith('\f'))
                z << s.simplified(); // the text extractor's spacing between words varies
        return z;
    }
};

TEST_F(VorlageAusDesigner, AReceiptPrintedWithTheChangedTemplateShowsTheChange)
{
    // The test depends on the external text extractor and is skipped where it is missing.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    const QStringList vorher = Zeilen(Drucken());
    ASSERT_TRUE(vorher.contains("Brot")) << vorher.join('\n').toStdString();

    core::TfoFormGen d(lokal);
    ASSERT_EQ(d.cbVorlage->currentText(), "Kassenbon.rtm");
    // The title band gets its text before every receipt line and the footer band after all of
    // them. That is why the expected list wraps the old lines in these two texts.
    d.ElementEinfuegen(rpt::BandKind::Title, rpt::ElementKind::Text, "Willkommen");
    d.ElementEinfuegen(rpt::BandKind::Footer, rpt::ElementKind::Text, "Vielen Dank für Ihren Einkauf");
    ASSERT_TRUE(d.Speichern());
    // Saving keeps the previous template beside the new one as a .bak file.
    EXPECT_TRUE(QFile::exists(lokal + "Kassenbon.rtm.bak"));

    const QStringList nachher = Zeilen(Drucken());
    const QStringList erwartet
        = QStringList { "Willkommen" } + vorher + QStringList { "Vielen Dank für Ihren Einkauf" };
    EXPECT_EQ(nachher.join('\n').toStdString(), erwartet.join('\n').toStdString());
    EXPECT_TRUE(meldungen().isEmpty()) << meldungen().join('\n').toStdString();
}

} // namespace
