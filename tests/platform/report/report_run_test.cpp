// Running reports: records to lines, pages and page numbers, QR codes, parameters, failures,
// PDF files, printing and the preview.
#include "report_test_helpers.h"

#include "report/report.h"
#include "report/report_layout.h"
#include "report/report_paint.h"
#include "support/temp_dir.h"
#include "system/message_service.h"
#include "xbase/table.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace rpt;
using rpttest::inkBands;
using rpttest::makeLineTable;
using rpttest::pdfPageCount;
using rpttest::writeText;

// One typographic point in millimetres, 25.4 / 72 ≈ 0.353 mm. The roll tests use it as the margin
// by which a page may exceed its measured content height.
constexpr double kPointMm = 25.4 / 72;

// Runs f and returns the text of a std::runtime_error as UTF-8, or an empty string when f returns
// normally. Any other exception type passes through to the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Builds prefix + 1 … prefix + n. For example, numbered("Zeile ", 3) gives "Zeile 1", "Zeile 2",
// "Zeile 3", and n ≤ 0 gives an empty list.
QStringList numbered(const QString& prefix, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

// A temporary folder with a line table _finanz.dbf and templates written into it.
class ReportRun : public testing::Test {
protected:
    // Writes the template into the fixture's folder and returns its full path, which loadTemplate
    // then reads.
    QString writeTemplate(const QString& name, const QString& text)
    {
        writeText(dir.file(name), text);
        return dir.file(name);
    }

    // Loads the template and sets {TEMP} to the fixture's folder, so a source of
    // "{TEMP}/_finanz.dbf" reads the table this test wrote. The Report is returned by value, ready
    // to run.
    Report loaded(const QString& name, const QString& text)
    {
        Report r;
        r.loadTemplate(writeTemplate(name, text));
        r.setVariable("TEMP", dir.path());
        return r;
    }

    // Each test gets its own folder; every file a test reads or writes is named through
    // dir.file().
    vdtest::TempDir dir;
};

// Height 0 makes the page a roll whose length follows the content. Each record of the TEMP table
// becomes one line holding its TEXT field, inside 3 mm margins on an 80 mm width.
const QString kRoll = QStringLiteral("VDRT 1\npage width=80 height=0\nmargins left=3 top=3 right=3 bottom=3\n"
                                     "font size=8\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield TEXT\n");

TEST_F(ReportRun, EveryRecordBecomesOneLineOfARollAsLongAsTheContent)
{
    const QStringList lines = numbered("Zeile ", 5);
    makeLineTable(dir.file("_finanz.dbf"), lines);
    const Report r = loaded("bon.rtm", kRoll);
    const Layout l = r.printToPdf(dir.file("bon.pdf"));

    ASSERT_TRUE(QFileInfo(dir.file("bon.pdf")).size() > 0);
    EXPECT_EQ(pdfPageCount(dir.file("bon.pdf")), 1);
    EXPECT_EQ(l.pageCount(), 1);
    EXPECT_EQ(l.records, 5);
    EXPECT_EQ(l.lines(BandKind::Detail), lines);
    // Expected roll length is top margin + one line per record + bottom margin. With a line height
    // of 3.5 mm this is 3 + 17.5 + 3 = 23.5 mm, and the page must lie in [23.5, 23.5 + 0.353).
    const double content = 3 + 5 * l.metrics.lineHeightMm + 3;
    EXPECT_GE(l.pageSizeMm.height(), content - 1e-6);
    EXPECT_LT(l.pageSizeMm.height(), content + kPointMm);
    EXPECT_EQ(l.pageSizeMm.width(), 80);
    // On paper: five separate lines of ink.
    EXPECT_EQ(inkBands(renderPage(l, 0, 200)), 5);
}

TEST_F(ReportRun, AnEmptyTableGivesOnePageWithoutLines)
{
    // With no records, a roll still yields one page holding only its margins, and nothing is
    // inked.
    makeLineTable(dir.file("_finanz.dbf"), {});
    const Layout l = loaded("bon.rtm", kRoll).printToPdf(dir.file("bon.pdf"));
    EXPECT_EQ(pdfPageCount(dir.file("bon.pdf")), 1);
    EXPECT_EQ(l.records, 0);
    EXPECT_TRUE(l.lines(BandKind::Detail).isEmpty());
    EXPECT_EQ(inkBands(renderPage(l, 0, 200)), 0);
}

TEST_F(ReportRun, DeletedRecordsAreLeftOut)
{
    // The {1} list marks the record at index 1 ("zwei") as deleted, as the expected lines show. A
    // 10×10 image serves only as the device for font metrics, so run() lays out the report without
    // writing a PDF.
    makeLineTable(dir.file("_finanz.dbf"), { "eins", "zwei", "drei" }, { 1 });
    QImage metrics(10, 10, QImage::Format_RGB32);
    const Layout l = loaded("bon.rtm", kRoll).run(metrics);
    EXPECT_EQ(l.lines(BandKind::Detail), (QStringList { "eins", "drei" }));
}

TEST_F(ReportRun, PagesOfFixedHeightRepeatHeaderAndFooterWithPageNumbers)
{
    makeLineTable(dir.file("_finanz.dbf"), numbered("Satz ", 30));
    const Report r = loaded("liste.rtm",
        "VDRT 1\npage width=100 height=60\nmargins left=5 top=5 right=5 bottom=5\nfont size=9\n"
        "source \"{TEMP}/_finanz.dbf\"\nband header\ntext Kopf\nband footer\n"
        "text \"Seite {PAGE} von {PAGES}\" align=right\nband title\ntext Titel\nband detail\nfield TEXT\n"
        "band summary\ntext Ende\n");
    const Layout l = r.printToPdf(dir.file("liste.pdf"));

    const double lh = l.metrics.lineHeightMm;
    // Lines per page: the printable height 60 − 5 − 5 = 50, less one header line and one footer
    // line, divided by the line height. The 1e-9 keeps a quotient that is an exact whole number
    // from falling just below it. With lh = 4: (50 − 8) / 4 = 10.5, giving 10.
    const int perPage = int(std::floor((60 - 10 - 2 * lh) / lh + 1e-9));
    // 32 lines are 30 records plus the title and the summary line, divided rounding up. With 10
    // per page: (32 + 9) / 10 = 4 pages.
    const int expected = (32 + perPage - 1) / perPage;
    // At least two pages are needed, or the repetition of header, footer and page numbers is not
    // tested at all.
    ASSERT_GT(expected, 1);
    EXPECT_EQ(l.pageCount(), expected);
    EXPECT_EQ(pdfPageCount(dir.file("liste.pdf")), expected);
    QStringList footers;
    for (int p = 1; p <= expected; ++p)
        footers << QStringLiteral("Seite %1 von %2").arg(p).arg(expected);
    EXPECT_EQ(l.lines(BandKind::Footer), footers);
    EXPECT_EQ(l.lines(BandKind::Header), QStringList(expected, "Kopf"));
    EXPECT_EQ(l.lines(BandKind::Detail), numbered("Satz ", 30));
    // Item 0 of the first page is the header line, so the title comes second.
    EXPECT_EQ(l.pages.front().items.at(1).text, "Titel");
    for (int p = 0; p < l.pageCount(); ++p) {
        for (const PlacedItem& i : l.pages[std::size_t(p)].items) {
            if (i.band == BandKind::Header || i.band == BandKind::Footer)
                continue;
            // Everything but header and footer must stay between them: top ≥ 5 + lh and bottom ≤
            // 55 − lh, with 1e-6 allowed for rounding.
            EXPECT_GE(i.rectMm.top(), 5 + lh - 1e-6);
            EXPECT_LE(i.rectMm.bottom(), 60 - 5 - lh + 1e-6) << i.text.toStdString();
        }
    }
    EXPECT_EQ(l.lines(BandKind::Summary), QStringList { "Ende" });
    // The footer is the last item of the last page, so the summary line sits just before it.
    EXPECT_EQ(l.pages.back().items.at(l.pages.back().items.size() - 2).text, "Ende");
}

TEST_F(ReportRun, ARollLongerThanTheLongestPageContinuesOnFurtherPages)
{
    // Two 3000 mm spaces exceed kMaxRollPageMm. The roll is therefore split into two pages, each
    // cut to that maximum height.
    const Layout l
        = loaded("lang.rtm", "VDRT 1\npage width=80 height=0\nband title\nspace 3000\nspace 3000\n")
              .printToPdf(dir.file("lang.pdf"));
    EXPECT_EQ(l.pageCount(), 2);
    EXPECT_EQ(l.pageSizeMm.height(), kMaxRollPageMm);
    EXPECT_EQ(pdfPageCount(dir.file("lang.pdf")), 2);
}

// ---------------------------------------------------------------- QR code

struct QrCase {
    const char* name;
    // nullptr means setParameter is never called, while "" sets the parameter to an empty value.
    const char* value;
    // Whether a QR item must appear in the layout.
    bool drawn;
};
RPT_NAMED_CASE(QrCase)

class QrElement : public ReportRun, public testing::WithParamInterface<QrCase> { };

TEST_P(QrElement, IsDrawnOnlyForAParameterWithAValue)
{
    const QrCase& c = GetParam();
    Report r = loaded("qr.rtm",
        "VDRT 1\npage width=80 height=0\nmargins left=3 top=3 right=3 bottom=3\nband title\ntext Bon\n"
        "band summary\nqr tse_qr size=30 align=center\n");
    if (c.value)
        r.setParameter("TSE_QR", QString::fromLatin1(c.value)); // names compare without case
    const Layout l = r.printToPdf(dir.file("qr.pdf"));
    EXPECT_EQ(pdfPageCount(dir.file("qr.pdf")), 1);

    const std::vector<PlacedItem>& items = l.pages.at(0).items;
    const auto qr = std::find_if(
        items.begin(), items.end(), [](const PlacedItem& i) { return i.kind == ElementKind::Qr; });
    // Height of the roll with only the title line. A QR code that is not drawn must add less than
    // one point to it.
    const double withoutQr = 3 + l.metrics.lineHeightMm + 3;
    if (!c.drawn) {
        EXPECT_EQ(qr, items.end());
        EXPECT_LT(l.pageSizeMm.height(), withoutQr + kPointMm);
        return;
    }
    ASSERT_NE(qr, items.end());
    EXPECT_NEAR(qr->rectMm.left(), 25, 1e-9); // centred: (80 - 30) / 2
    EXPECT_NEAR(qr->rectMm.width(), 30, 1e-9);
    // A drawn code adds its full 30 mm size to the roll length.
    EXPECT_GE(l.pageSizeMm.height(), withoutQr + 30 - 1e-6);
    ASSERT_TRUE(qr->qr);
    // 21 modules is the smallest symbol the QR standard defines.
    EXPECT_GE(qr->qr->size(), 21);

    const double dpi = 300;
    // Pixels per millimetre at 300 dpi: 300 / 25.4 ≈ 11.81, so the 30 mm code covers about 354 px.
    const double px = dpi / 25.4;
    const QImage img = renderPage(l, 0, dpi);
    const QRect code(int(qr->rectMm.left() * px), int(qr->rectMm.top() * px), int(30 * px), int(30 * px));
    // One module in pixels: the code's width divided by the symbol's modules plus a quiet zone on
    // either side.
    const double module = 30 * px / (qr->qr->size() + 2 * QrCode::kQuietZone);
    // The quiet zone stays white; the symbol's finder pattern at the top left is dark.
    EXPECT_EQ(
        rpttest::darkPixels(img, QRect(code.left() + 1, code.top() + 1, code.width() - 2, int(3 * module))),
        0);
    // A point 4.5 modules right of and below the code's top-left corner must be dark (grey below
    // 128).
    const QPoint finder(
        int(qr->rectMm.left() * px + 4.5 * module), int(qr->rectMm.top() * px + 4.5 * module));
    EXPECT_LT(qGray(img.pixel(finder)), 128);
    // More than a fifth of the code's area must be dark, so an empty or nearly blank drawing
    // fails.
    EXPECT_GT(rpttest::darkPixels(img, code), code.width() * code.height() / 5);
}

// An unset or empty parameter draws nothing. A long multi-field text and a single character are
// both encoded.
INSTANTIATE_TEST_SUITE_P(Cases, QrElement,
    testing::Values(QrCase { "not_set", nullptr, false }, QrCase { "empty", "", false },
        QrCase { "tse_text",
            "V0;Kasse1;Kassenbeleg-V1;Beleg^10.00_0.00_0.00_0.00_0.00^10.00:Bar;17;42;"
            "2024-01-02T09:00:00.000Z;2024-01-02T09:00:05.000Z;ecdsa-plain-SHA256;unixTime;"
            "MEUCIQDx0Zb5q3r6s7t8u9v0w1x2y3z4A5B6C7D8E9F0G1H2I3J4K5L6M7N8O9P0Q1R2S3T4U5V6W7X8Y9Z0==;"
            "BHhWOeisRpPBTGQ1W4VUH95TXx2GARf8e2NYZXJoInjtGqnxJ8sZ3CQpYgjI+LYEmW5A37sLWHsyU7nSJUBemyU=",
            true },
        QrCase { "one_character", "x", true }));

TEST_F(ReportRun, ATextTooLongForAQrCodeFailsTheRun)
{
    Report r = loaded("qr.rtm", "VDRT 1\nband title\nqr code\n");
    // 5000 characters are more than the largest QR symbol can hold: the standard's limit for
    // letters is 4296. The run fails before any file is written.
    r.setParameter("code", QString(5000, 'A'));
    const QString msg = errorOf([&] { r.printToPdf(dir.file("qr.pdf")); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Zeile 3 der Vorlage %1: Der QR-Code kann nicht erzeugt werden")
                                   .arg(dir.file("qr.rtm"))))
        << msg.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("qr.pdf")));
}

// ---------------------------------------------------------------- values

TEST_F(ReportRun, ParametersFillTextsAndTheirValuesAreNeverReadAgain)
{
    Report r = loaded("p.rtm",
        "VDRT 1\nband title\ntext \"Bon {nr} Seite {PAGE}/{PAGES}\"\ntext \"[{wert}]\"\ntext \"[{fehlt}]\"\n"
        "text \"{{nr}}\" align=center\n");
    r.setParameter("nr", "17");
    // A value that itself contains references must come out literally, not be filled again.
    r.setParameter("wert", "{PAGE}{nr}");
    r.setParameter("PAGE", "99"); // the page number cannot be overridden
    QImage metrics(10, 10, QImage::Format_RGB32);
    // An unknown name ({fehlt}) is filled with nothing, doubled braces give a literal "{nr}", and
    // the single page yields "1/1".
    EXPECT_EQ(r.run(metrics).lines(BandKind::Title),
        (QStringList { "Bon 17 Seite 1/1", "[{PAGE}{nr}]", "[]", "{nr}" }));
    // Asking with another case ("NR") finds the value set as "nr".
    EXPECT_EQ(r.parameter("NR"), "17");
}

TEST_F(ReportRun, FieldValuesAreFormattedByTheirType)
{
    // One field each of character (20), numeric (10 with 2 decimals), date and logical type. The
    // second record leaves DATUM and OK unset, which tests the empty values.
    xb::Table::createTable(dir.file("werte.dbf"),
        { xb::field("TEXT", 'C', 20), xb::field("BETRAG", 'N', 10, 2), xb::field("DATUM", 'D', 8),
            xb::field("OK", 'L', 1) });
    {
        xb::Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("werte.dbf");
        t.open();
        t.append();
        t.setString("TEXT", "  links  ");
        t.setNumber("BETRAG", 12.5);
        t.setDate("DATUM", QDate(2024, 2, 3));
        t.setBool("OK", true);
        t.post();
        t.append();
        t.setString("TEXT", "Grüße");
        t.setNumber("BETRAG", -0.25);
        t.post();
    }
    const Report r = loaded("w.rtm",
        "VDRT 1\nsource \"{TEMP}/werte.dbf\"\nband detail\nfield TEXT\nfield BETRAG\nfield DATUM\nfield OK\n"
        "field \"STR(BETRAG,8,2)\"\nfield \"TRIM(TEXT)+'|'\"\n");
    QImage metrics(10, 10, QImage::Format_RGB32);
    // The expected lines show each type's format. Character values lose trailing blanks only.
    // Numbers use a decimal comma with no trailing zeros (12,5 and -0,25). Dates are
    // day.month.year. Logicals print Ja/Nein, and an unset logical prints Nein. An unset date
    // prints empty. STR(BETRAG,8,2) pads to 8 with a decimal point, and TRIM keeps leading blanks.
    EXPECT_EQ(r.run(metrics).lines(BandKind::Detail),
        (QStringList { "  links", "12,5", "03.02.2024", "Ja", "   12.50", "  links|", "Grüße", "-0,25", "",
            "Nein", "   -0.25", "Grüße|" }));
}

TEST_F(ReportRun, ARelativeSourceIsTakenFromTheTemplatesFolder)
{
    QDir(dir.path()).mkdir("daten");
    makeLineTable(dir.file("daten/t.dbf"), { "hier" });
    // No {TEMP} is set: the source has no reference and is resolved against the folder of rel.rtm.
    Report r;
    r.loadTemplate(writeTemplate("rel.rtm", "VDRT 1\nsource daten/t.dbf\nband detail\nfield TEXT\n"));
    QImage metrics(10, 10, QImage::Format_RGB32);
    EXPECT_EQ(r.run(metrics).lines(BandKind::Detail), QStringList { "hier" });
}

// ---------------------------------------------------------------- failures

struct FailCase {
    const char* name;
    const char* templateText;
    // Text containing "<dir>" is replaced by the fixture's folder before it is set.
    const char* temp; // value of {TEMP}; nullptr: not set
    // Whether _finanz.dbf is written before the run.
    bool tableThere;
    // The expected start of the message. It may continue with a cause, hence the startsWith check.
    const char* message; // %1 the template file, %2 the folder
};
RPT_NAMED_CASE(FailCase)

class RunFailure : public ReportRun, public testing::WithParamInterface<FailCase> { };

TEST_P(RunFailure, IsThrownInGermanAndWritesNothing)
{
    const FailCase& c = GetParam();
    if (c.tableThere)
        makeLineTable(dir.file("_finanz.dbf"), { "a" });
    // An older file already stands where the PDF would go, so the test can check that a failed run
    // leaves it alone.
    writeText(dir.file("alt.pdf"), "alt");
    Report r;
    r.loadTemplate(writeTemplate("f.rtm", QString::fromUtf8(c.templateText)));
    if (c.temp)
        r.setVariable("TEMP", QString::fromUtf8(c.temp).replace("<dir>", dir.path()));
    const QString msg = errorOf([&] { r.printToPdf(dir.file("alt.pdf")); });
    EXPECT_TRUE(msg.startsWith(QString::fromUtf8(c.message).arg(dir.file("f.rtm"), dir.path())))
        << msg.toStdString();
    // The file there before is left as it was.
    EXPECT_EQ(rpttest::readBytes(dir.file("alt.pdf")), "alt");
}

// A {TEMP} of " " counts as unset. In the last case the printable height 20 − 2 − 2 = 16 mm loses
// 15 mm to header and footer, leaving 1 mm, and the run fails.
INSTANTIATE_TEST_SUITE_P(Cases, RunFailure,
    testing::Values(
        FailCase { "variable_not_set", "VDRT 1\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield TEXT\n",
            nullptr, true, "Die Variable {TEMP} der Vorlage %1 ist nicht gesetzt." },
        FailCase { "variable_empty", "VDRT 1\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield TEXT\n", " ",
            true, "Die Variable {TEMP} der Vorlage %1 ist nicht gesetzt." },
        FailCase { "table_missing", "VDRT 1\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield TEXT\n",
            "<dir>", false, "Die Datenquelle %2/_finanz.dbf der Vorlage %1 wurde nicht gefunden." },
        FailCase { "field_not_in_table", "VDRT 1\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield NOPE\n",
            "<dir>", true,
            "Der Ausdruck \"NOPE\" (Zeile 4 der Vorlage %1) passt nicht zur Tabelle %2/_finanz.dbf: " },
        FailCase { "expression_of_wrong_types",
            "VDRT 1\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield \"TEXT+1\"\n", "<dir>", true,
            "Der Ausdruck \"TEXT+1\" (Zeile 4 der Vorlage %1) passt nicht zur Tabelle" },
        FailCase { "no_room_between_header_and_footer",
            "VDRT 1\npage height=20\nmargins top=2 bottom=2\nband header\nspace 8\nband footer\nspace 7\n",
            nullptr, false, "Kopf- und Fußband der Vorlage %1 lassen auf der Seite keinen Platz." }));

TEST_F(ReportRun, ACorruptTableIsReported)
{
    // Bytes that are no dBASE table: opening fails, the message carries the cause after the colon,
    // and no PDF appears.
    writeText(dir.file("_finanz.dbf"), "kein dBASE");
    const Report r = loaded("bon.rtm", kRoll);
    const QString msg = errorOf([&] { r.printToPdf(dir.file("bon.pdf")); });
    EXPECT_TRUE(msg.startsWith(
        QStringLiteral("Die Datenquelle %1/_finanz.dbf der Vorlage %2 kann nicht geöffnet werden: ")
            .arg(dir.path(), dir.file("bon.rtm"))))
        << msg.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("bon.pdf")));
}

TEST_F(ReportRun, WithoutTemplateNothingRuns)
{
    Report r;
    // Running before any template is loaded fails with a fixed message.
    EXPECT_EQ(errorOf([&] { r.printToPdf(dir.file("x.pdf")); }), "Es ist keine Berichtsvorlage geladen.");
    r.loadTemplate(writeTemplate("gut.rtm", "VDRT 1\n"));
    EXPECT_TRUE(r.hasTemplate());
    // A failed load leaves no template behind, not the previous one.
    EXPECT_FALSE(errorOf([&] { r.loadTemplate(dir.file("fehlt.rtm")); }).isEmpty());
    EXPECT_FALSE(r.hasTemplate());
}

TEST_F(ReportRun, APdfThatCannotBeCreatedIsAFailure)
{
    // "datei" is an ordinary file, so no PDF can be created beneath it as a folder.
    makeLineTable(dir.file("_finanz.dbf"), { "a" });
    writeText(dir.file("datei"), "x");
    const Report r = loaded("bon.rtm", kRoll);
    const QString msg = errorOf([&] { r.printToPdf(dir.file("datei/bon.pdf")); });
    EXPECT_TRUE(msg.startsWith(
        QStringLiteral("Die PDF-Datei %1 kann nicht angelegt werden").arg(dir.file("datei/bon.pdf"))))
        << msg.toStdString();
}

// ---------------------------------------------------------------- new PDF files in a folder

TEST_F(ReportRun, NewPdfFilesNeverReplaceOneAnother)
{
    makeLineTable(dir.file("_finanz.dbf"), { "a", "b" });
    QDir(dir.path()).mkdir("pdf");
    const QString folder = dir.file("pdf");
    const QDateTime stamp(QDate(2024, 1, 2), QTime(9, 5, 7));
    // A file with the stamp's counter 1 already exists, so the two runs have to pick other
    // numbers.
    writeText(folder + "/bon_20240102-090507_1.pdf", "alt");
    const Report r = loaded("bon.rtm", kRoll);

    // The name is the prefix, the stamp as yyyyMMdd-HHmmss and a counter. With _1 taken and the
    // same stamp both times, the runs get _2 and _3.
    const QString a = printToNewPdf(r, folder, "bon", stamp);
    const QString b = printToNewPdf(r, folder, "bon", stamp);
    EXPECT_EQ(a, folder + "/bon_20240102-090507_2.pdf");
    EXPECT_EQ(b, folder + "/bon_20240102-090507_3.pdf");
    EXPECT_EQ(pdfPageCount(a), 1);
    EXPECT_EQ(pdfPageCount(b), 1);
    EXPECT_EQ(rpttest::readBytes(folder + "/bon_20240102-090507_1.pdf"), "alt");
}

TEST_F(ReportRun, NewPdfFailuresLeaveNoFile)
{
    QDir(dir.path()).mkdir("pdf");
    const QString folder = dir.file("pdf");
    const QDateTime stamp(QDate(2024, 1, 2), QTime(9, 0));
    const Report r = loaded("bon.rtm", kRoll); // no table: the run fails
    EXPECT_TRUE(errorOf([&] { printToNewPdf(r, folder, "bon", stamp); }).startsWith("Die Datenquelle"));
    // A failed run leaves no file in the folder, not even an empty one.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(errorOf([&] { printToNewPdf(r, dir.file("fehlt"), "bon", stamp); }),
        QStringLiteral("Der Ordner für PDF-Ausdrucke %1 existiert nicht.").arg(dir.file("fehlt")));
    // A folder given as " " counts as not set, which is a different message from a folder that
    // does not exist.
    EXPECT_EQ(errorOf([&] { printToNewPdf(r, " ", "bon", stamp); }),
        "Es ist kein Ordner für PDF-Ausdrucke eingestellt.");
}

// ---------------------------------------------------------------- printer and preview

TEST_F(ReportRun, PrintsOnAPrinterWithTheReportsPageSize)
{
    makeLineTable(dir.file("_finanz.dbf"), numbered("Zeile ", 3));
    const Report r = loaded("bon.rtm", kRoll);
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets a QPrinter stand in for a real device while print() goes through the printer
    // path.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file("drucker.pdf"));
    const Layout l = r.print(printer);
    EXPECT_EQ(pdfPageCount(dir.file("drucker.pdf")), 1);
    // The printer's page is set to the report's size: 80 mm wide and as long as the roll, within
    // 0.5 mm.
    EXPECT_NEAR(printer.pageLayout().fullRect(QPageLayout::Millimeter).width(), 80, 0.5);
    EXPECT_NEAR(printer.pageLayout().fullRect(QPageLayout::Millimeter).height(), l.pageSizeMm.height(), 0.5);

    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    writeText(dir.file("datei"), "x");
    broken.setOutputFileName(dir.file("datei/x.pdf"));
    // The failure message names the printer by its output file name.
    EXPECT_EQ(errorOf([&] { r.print(broken); }),
        QStringLiteral("Der Drucker %1 kann nicht angesprochen werden.").arg(dir.file("datei/x.pdf")));
}

TEST_F(ReportRun, ThePreviewRunsThroughTheMessageServiceSinglePageAtFullSize)
{
    makeLineTable(dir.file("_finanz.dbf"), numbered("Satz ", 30));
    const Report r = loaded("liste.rtm",
        "VDRT 1\npage width=100 height=60\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield TEXT\n");
    QImage metrics(10, 10, QImage::Format_RGB32);
    // The page count of a plain run is taken first, for comparison with the preview. At least two
    // pages are needed so that the single-page view means something.
    const int pages = r.run(metrics).pageCount();
    ASSERT_GT(pages, 1);

    vdsys::ScriptedMessageService boxes;
    // While scope lives, dialogs go to boxes, whose handler receives the preview dialog instead of
    // it blocking for a user.
    vdsys::ScopedMessageService scope(boxes);
    int previewPages = -1;
    bool singlePage = false;
    bool fullSize = false;
    bool maximised = false;
    boxes.handleDialog([&](QDialog& d) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(&d);
        EXPECT_NE(dialog, nullptr);
        auto* view = d.findChild<QPrintPreviewWidget*>();
        EXPECT_NE(view, nullptr);
        if (!view)
            return int(QDialog::Rejected);
        // Forces the widget to lay out its pages so that pageCount() is filled.
        view->updatePreview();
        previewPages = view->pageCount();
        singlePage = view->viewMode() == QPrintPreviewWidget::SinglePageView;
        // Full size means a custom zoom of exactly 1.0, not fit-to-width or fit-to-page.
        fullSize = view->zoomMode() == QPrintPreviewWidget::CustomZoom && view->zoomFactor() == 1.0;
        maximised = d.windowState() & Qt::WindowMaximized;
        return int(QDialog::Rejected);
    });
    r.preview();
    // Exactly one dialog is shown, recorded with kind Dialog and the preview caption.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, vdsys::BoxKind::Dialog);
    EXPECT_EQ(boxes.shown()[0].caption, "Berichtvorschau");
    EXPECT_EQ(previewPages, pages);
    EXPECT_TRUE(singlePage);
    EXPECT_TRUE(fullSize);
    EXPECT_TRUE(maximised);
}

// Without a window manager the preview has no title bar: Escape and its own "Schließen"
// button in the tool bar close it.
TEST_F(ReportRun, ThePreviewClosesByEscapeAndByItsOwnButton)
{
    makeLineTable(dir.file("_finanz.dbf"), numbered("Satz ", 3));
    const Report r = loaded("liste.rtm",
        "VDRT 1\npage width=100 height=60\nsource \"{TEMP}/_finanz.dbf\"\nband detail\nfield TEXT\n");
    vdsys::ScriptedMessageService boxes;
    vdsys::ScopedMessageService scope(boxes);
    // The first pass closes with Escape, the second with the "Schließen" action.
    for (const bool knopf : { false, true }) {
        bool zu = false;
        bool inLeiste = false;
        boxes.handleDialog([&](QDialog& d) {
            // The dialog is shown, activated and given time to process events, so that a key press
            // has a widget with focus.
            d.show();
            d.activateWindow();
            QApplication::processEvents();
            QAction* schliessen = d.findChild<QAction*>("actSchliessen");
            EXPECT_NE(schliessen, nullptr);
            // Without the action the pass ends at once as Accepted; the failed expectation above
            // already reports it.
            if (!schliessen)
                return int(QDialog::Accepted);
            EXPECT_EQ(schliessen->text(), "Schließen");
            // The action must appear in at least one of the dialog's tool bars.
            for (QToolBar* leiste : d.findChildren<QToolBar*>())
                inLeiste = inLeiste || leiste->actions().contains(schliessen);
            if (knopf)
                schliessen->trigger();
            else
                QTest::keyClick(
                    QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Escape);
            // Lets the close take effect before the dialog's visibility is read.
            QApplication::processEvents();
            zu = !d.isVisible();
            // Returns whatever result closing gave the dialog.
            return d.result();
        });
        r.preview();
        EXPECT_TRUE(zu) << (knopf ? "Knopf" : "Escape");
        EXPECT_TRUE(inLeiste);
    }
}

TEST_F(ReportRun, AFailedRunOpensNoPreview)
{
    vdsys::ScriptedMessageService boxes;
    vdsys::ScopedMessageService scope(boxes);
    QStringList failures;
    // Any failure passed to the service's failure handler is collected, so the test can check the
    // run error went nowhere but to the caller.
    boxes.setFailureHandler([&](const QString& m) { failures << m; });
    const Report r = loaded("bon.rtm", kRoll); // no table
    // preview() throws the run's error to the caller. No dialog is shown and the failure handler
    // stays unused.
    EXPECT_TRUE(errorOf([&] { r.preview(); }).startsWith("Die Datenquelle"));
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

// ---------------------------------------------------------------- the demo's receipt templates

TEST_F(ReportRun, DemoReceiptTemplatesPrintFortyTwoColumnLinesUncut)
{
    // A positive field width of 42 right-aligns the text with leading blanks to exactly 42
    // characters.
    const QString line42 = QStringLiteral("%1").arg("1,000*      2,50        2,50 A", 42);
    makeLineTable(dir.file("_finanz.dbf"), { "Kopfzeile", line42, QString(42, '-'), "Danke" });
    for (const char* name : { "Kassenbon.rtm", "BonStorno.rtm" }) {
        SCOPED_TRACE(name);
        Report r;
        r.loadTemplate(QStringLiteral(VD_SOURCE_DIR "/demo/") + QLatin1String(name));
        r.setVariable("TEMP", dir.path() + "/"); // as the main window keeps it, with a separator
        // Only Kassenbon.rtm has a qr element. BonStorno.rtm ignores the parameter and draws no
        // code.
        r.setParameter("tse_qr", "V0;Kasse1;Kassenbeleg-V1;Beleg^2.50:Bar;1;1");
        const Layout l = r.printToPdf(dir.file("demo.pdf"));
        EXPECT_EQ(pdfPageCount(dir.file("demo.pdf")), 1);
        EXPECT_EQ(
            l.lines(BandKind::Detail), (QStringList { "Kopfzeile", line42, QString(42, '-'), "Danke" }));
        bool qr = false;
        for (const PlacedItem& i : l.pages[0].items)
            qr = qr || i.kind == ElementKind::Qr;
        EXPECT_EQ(qr, QLatin1String(name) == QLatin1String("Kassenbon.rtm"));
        QImage metrics(10, 10, QImage::Format_RGB32);
        metrics.setDotsPerMeterX(11811); // 300 dpi
        metrics.setDotsPerMeterY(11811);
        // The width of 42 'W' in the report's font, converted with mm = px × 25.4 / dpi, must fit
        // the printable width, so no receipt column is cut off.
        const QFontMetricsF fm(makeFont(l.font), &metrics);
        EXPECT_LE(
            fm.horizontalAdvance(QString(42, 'W')) * 25.4 / metrics.logicalDpiX(), l.page.printableWidthMm());
    }
}

// A section's heading is a line over a line of dashes; where it would stand as the last lines of
// a page, "headings=N" moves it to the next page with its dashes and its first N lines. Without
// the option the page is simply filled.
TEST_F(ReportRun, AHeadingAtThePageFootMovesToTheNextPageWithItsFirstLines)
{
    const QString kopf
        = QStringLiteral("VDRT 1\npage width=100 height=60\nmargins left=5 top=5 right=5 bottom=5\n"
                         "font size=9\nsource \"{TEMP}/_finanz.dbf\"\n");
    // The lines of a page, measured once on the same template.
    makeLineTable(dir.file("_finanz.dbf"), { "x" });
    // The line height is measured once with a single record, using the same page and font as the
    // cases below.
    const double lh = loaded("mass.rtm", kopf + "band detail\nfield TEXT\n")
                          .printToPdf(dir.file("m.pdf"))
                          .metrics.lineHeightMm;
    // The printable height is 60 − 5 − 5 = 50 mm and there is no header or footer. With lh = 4
    // this gives 12 lines per page.
    const int perPage = int(std::floor(50 / lh + 1e-9));
    // At least five lines are needed so that perPage − 4 still leaves filler lines.
    ASSERT_GT(perPage, 4);

    const struct Fall {
        const char* name;
        int vorher; // lines before the heading
        bool option;
        // The first text expected on the second page.
        QString ersteAufSeite2;
    } faelle[] = {
        // The heading would be the page's last line, then its dashes the second-last.
        { "HeadingOnTheLastLine", perPage - 1, true, "Barausgaben" },
        { "DashesOnTheLastLine", perPage - 2, true, "Barausgaben" },
        { "RoomForOnlyOneOfItsLines", perPage - 3, true, "Barausgaben" },
        // Heading, dashes and two lines fit: nothing moves.
        { "ItAndTwoLinesFit", perPage - 4, true, "Satz 3" },
        { "WithoutTheOption", perPage - 1, false, "------" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QStringList zeilen = numbered("Füll ", f.vorher);
        zeilen << "Barausgaben"
               << "------"
               << "Satz 1"
               << "Satz 2"
               << "Satz 3";
        makeLineTable(dir.file("_finanz.dbf"), zeilen);
        const Layout l = loaded(
            "liste.rtm", kopf + (f.option ? "band detail headings=2\n" : "band detail\n") + "field TEXT\n")
                             .printToPdf(dir.file("liste.pdf"));
        // Every case overflows into exactly one more page.
        ASSERT_EQ(l.pageCount(), 2);
        EXPECT_EQ(l.pages[1].items.front().text, f.ersteAufSeite2);
        EXPECT_EQ(l.lines(BandKind::Detail), zeilen); // nothing lost, nothing doubled
    }
}

// "Monospace" in a template is the program's own font, whatever the machine has installed: the
// widths and page breaks of a report are the same everywhere, and the PDF carries the font.
TEST_F(ReportRun, AMonospaceTemplateUsesTheBuiltInFontAndThePdfEmbedsIt)
{
    // The program must provide a monospace family of its own before any name can map to it.
    ASSERT_FALSE(builtInMonospaceFamily().isEmpty());
    for (const char* family : { "Monospace", "monospace", "Courier New", "DejaVu Sans Mono" }) {
        const QFont f = makeFont({ QString::fromLatin1(family), 10 });
        EXPECT_EQ(QFontInfo(f).family(), builtInMonospaceFamily()) << family;
        EXPECT_TRUE(QFontInfo(f).fixedPitch()) << family;
    }
    makeLineTable(dir.file("_finanz.dbf"), { "Endbestände", "------", "Bar     EUR     55,24" });
    loaded("liste.rtm", kRoll).printToPdf(dir.file("liste.pdf"));
    // Reading the embedded fonts needs the external pdffonts tool; without it, the check is
    // skipped.
    const QString pdffonts = QStandardPaths::findExecutable("pdffonts");
    if (pdffonts.isEmpty())
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    QProcess p;
    p.start(pdffonts, { dir.file("liste.pdf") });
    // waitForFinished returns false after 30 s, which fails the assertion.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList zeilen = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(zeilen.size(), 2) << zeilen.join('\n').toStdString();
    // The first two lines of the tool's output are the column heading and its underline, so fonts
    // start at index 2. Each must name the expected font and contain " yes ".
    for (int i = 2; i < zeilen.size(); ++i) {
        EXPECT_TRUE(zeilen[i].contains("DejaVuSansMono")) << zeilen[i].toStdString();
        EXPECT_TRUE(zeilen[i].contains(" yes ")) << "not embedded: " << zeilen[i].toStdString();
    }
}

} // namespace
