// Reading templates: what a good file gives, and the line and reason for each malformed form.
#include "report_test_helpers.h"

#include "report/report_template.h"
#include "support/temp_dir.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace rpt;

// Returns the parse error text, or an empty string when text parses. The default name matters only
// for the message.
QString parseError(const QString& text, const QString& name = QStringLiteral("t.rtm"))
{
    try {
        parseTemplate(text, name);
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// ---------------------------------------------------------------- good files

struct GoodCase {
    const char* name;
    const char* text;
    // Receives the parsed template and checks it with EXPECT/ASSERT.
    std::function<void(const Template&)> check;
};
RPT_NAMED_CASE(GoodCase)

class GoodTemplate : public testing::TestWithParam<GoodCase> { };

TEST_P(GoodTemplate, Parses)
{
    const GoodCase& c = GetParam();
    Template t;
    // The assignment stays inside ASSERT_NO_THROW so that a parse error ends the case before check
    // runs.
    ASSERT_NO_THROW(t = parseTemplate(QString::fromUtf8(c.text), QStringLiteral("gut.rtm")));
    c.check(t);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodTemplate,
    testing::Values(GoodCase { "magic_only_gives_defaults", "VDRT 1\n",
                        [](const Template& t) {
                            // With only the magic line, defaults apply: a 210×297 page, 5 mm left
                            // margin, Monospace at 9 pt, no source and no band present.
                            EXPECT_EQ(t.page.widthMm, 210);
                            EXPECT_EQ(t.page.heightMm, 297);
                            EXPECT_EQ(t.page.leftMm, 5);
                            EXPECT_EQ(t.font.family, "Monospace");
                            EXPECT_EQ(t.font.sizePt, 9);
                            EXPECT_FALSE(t.source);
                            for (const Band& b : t.bands)
                                EXPECT_FALSE(b.present);
                        } },
        GoodCase { "receipt_roll",
            "VDRT 1\n# comment\n\npage width=80 height=0\nmargins left=3 right=3 top=2.5 bottom=8\n"
            "font family=\"DejaVu Sans Mono\" size=8\nsource \"{TEMP}/_finanz.dbf\"\n"
            "band detail\nfield TEXT\nband summary\nqr tse_qr size=35 align=center\n",
            [](const Template& t) {
                // height=0 marks a roll.
                EXPECT_TRUE(t.page.isRoll());
                EXPECT_EQ(t.page.widthMm, 80);
                EXPECT_EQ(t.page.topMm, 2.5);
                EXPECT_EQ(t.page.bottomMm, 8);
                EXPECT_EQ(t.font.family, "DejaVu Sans Mono");
                EXPECT_EQ(t.font.sizePt, 8);
                ASSERT_TRUE(t.source);
                // A source naming {TEMP} lists it as its only reference.
                EXPECT_EQ(t.source->references(), QStringList { "TEMP" });
                const Band& d = t.band(BandKind::Detail);
                ASSERT_EQ(d.elements.size(), 1u);
                EXPECT_EQ(d.elements[0].kind, ElementKind::Field);
                EXPECT_EQ(d.elements[0].expression, "TEXT");
                EXPECT_EQ(d.elements[0].line, 9);
                const Band& s = t.band(BandKind::Summary);
                ASSERT_EQ(s.elements.size(), 1u);
                EXPECT_EQ(s.elements[0].kind, ElementKind::Qr);
                EXPECT_EQ(s.elements[0].parameter, "tse_qr");
                EXPECT_EQ(s.elements[0].sizeMm, 35);
                EXPECT_EQ(s.elements[0].align, Align::Center);
            } },
        GoodCase { "crlf_bom_tabs_and_escapes",
            "\xEF\xBB\xBFVDRT 1\r\nband title\r\n\ttext\t\"Er sagte \\\"Hallo\\\" \\\\ {{x}}\"  "
            "align=right\r\n",
            [](const Template& t) {
                const Element& e = t.band(BandKind::Title).elements.at(0);
                EXPECT_EQ(e.text.plainText(), "Er sagte \"Hallo\" \\ {x}");
                EXPECT_FALSE(e.text.hasReferences());
                EXPECT_EQ(e.align, Align::Right);
            } },
        GoodCase { "every_element_and_band",
            "VDRT 1\npage width=100 height=50\nsource liste.dbf\nband footer\ntext \"Seite {PAGE} von "
            "{PAGES}\"\n"
            "band header\nrule\nband title\nspace 2.5\ntext \"\"\nband detail\ntext \"Satz\"\nfield "
            "\"TRIM(TEXT)\"\n"
            "rule\nspace 0\nqr code\nband summary\n",
            [](const Template& t) {
                // A band counts as present even when it has no elements, as the summary band here
                // shows.
                for (const Band& b : t.bands)
                    EXPECT_TRUE(b.present);
                EXPECT_EQ(t.band(BandKind::Footer).elements.at(0).text.references(),
                    (QStringList { "PAGE", "PAGES" }));
                // A space's height is kept in sizeMm.
                EXPECT_EQ(t.band(BandKind::Title).elements.at(0).sizeMm, 2.5);
                // The detail band holds five elements in file order: text, field, rule, space, qr.
                EXPECT_EQ(t.band(BandKind::Detail).elements.size(), 5u);
                EXPECT_EQ(t.band(BandKind::Detail).elements.at(1).expression, "TRIM(TEXT)");
                // Default QR size: 30 mm, the printable width being 90.
                EXPECT_EQ(t.band(BandKind::Detail).elements.at(4).sizeMm, 30);
                EXPECT_TRUE(t.band(BandKind::Summary).elements.empty());
            } },
        GoodCase { "qr_default_size_is_cut_to_a_narrow_page",
            "VDRT 1\npage width=30\nmargins left=5 right=5\nband title\nqr a\n",
            [](const Template& t) { EXPECT_EQ(t.band(BandKind::Title).elements.at(0).sizeMm, 20); } },
        GoodCase { "magic_line_with_extra_blanks", "  VDRT   1  \n",
            [](const Template& t) { EXPECT_EQ(t.page.widthMm, 210); } }));

// ---------------------------------------------------------------- malformed files

struct BadCase {
    const char* name;
    const char* text;
    // The line the message must name.
    int line;
    const char* reason; // a part of the reason
};
RPT_NAMED_CASE(BadCase)

class BadTemplate : public testing::TestWithParam<BadCase> { };

TEST_P(BadTemplate, IsRefusedNamingTheLine)
{
    const BadCase& c = GetParam();
    // The name given here is the one the message must repeat.
    const QString msg = parseError(QString::fromUtf8(c.text), QStringLiteral("/k/Kassenbon.rtm"));
    EXPECT_TRUE(msg.startsWith(
        QStringLiteral("Die Vorlage /k/Kassenbon.rtm ist fehlerhaft (Zeile %1): ").arg(c.line)))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(QString::fromUtf8(c.reason))) << msg.toStdString();
}

// Keywords are lower case only. Numbers take a decimal point with no sign or unit. Width runs
// 10–1000, height is 0 or at least 10, and font size runs 4–72. Margins must leave 10 mm. A qr
// size runs from 5 to the printable width: 80 − 3 − 3 = 74. In "Bon { nr}" the brace is character
// 5, counted from 1.
INSTANTIATE_TEST_SUITE_P(Cases, BadTemplate,
    testing::Values(BadCase { "empty_file", "", 1, "die erste Zeile muss \"VDRT 1\" lauten" },
        BadCase { "wrong_magic", "VDRX 1\n", 1, "die erste Zeile muss" },
        BadCase { "magic_not_first", "# x\nVDRT 1\n", 1, "die erste Zeile muss" },
        BadCase { "other_version", "VDRT 2\n", 1, "Version 2 wird nicht unterstützt" },
        BadCase { "unknown_keyword", "VDRT 1\npaper width=80\n", 2, "unbekanntes Schlüsselwort \"paper\"" },
        BadCase {
            "keyword_in_upper_case", "VDRT 1\nPAGE width=80\n", 2, "unbekanntes Schlüsselwort \"PAGE\"" },
        BadCase { "keyword_quoted", "VDRT 1\n\"page\"\n", 2, "mit einem Schlüsselwort beginnen" },
        BadCase {
            "line_starting_with_an_option", "VDRT 1\nwidth=80\n", 2, "mit einem Schlüsselwort beginnen" },
        BadCase {
            "unknown_option", "VDRT 1\npage width=80 depth=3\n", 2, "\"page\" kennt keine Angabe \"depth\"" },
        BadCase {
            "option_twice", "VDRT 1\npage width=80 width=90\n", 2, "die Angabe \"width\" steht zweimal" },
        BadCase {
            "setting_twice", "VDRT 1\nfont size=8\n\nfont size=9\n", 4, "\"font\" steht schon in Zeile 2" },
        BadCase { "setting_after_a_band", "VDRT 1\nband title\npage width=80\n", 3,
            "\"page\" gehört vor das erste Band" },
        BadCase { "decimal_comma", "VDRT 1\npage width=80,5\n", 2, "width \"80,5\" ist keine Zahl" },
        BadCase { "negative_number", "VDRT 1\nmargins left=-1\n", 2, "left \"-1\" ist keine Zahl" },
        BadCase { "number_with_unit", "VDRT 1\npage width=80mm\n", 2, "keine Zahl" },
        BadCase { "width_too_large", "VDRT 1\npage width=1200\n", 2,
            "width 1200 liegt nicht zwischen 10 und 1000" },
        BadCase {
            "height_too_small", "VDRT 1\npage height=5\n", 2, "height ist 0 (Rolle) oder mindestens 10" },
        BadCase { "font_too_small", "VDRT 1\nfont size=2\n", 2, "size 2 liegt nicht zwischen 4 und 72" },
        BadCase { "empty_font_family", "VDRT 1\nfont family=\"  \"\n", 2, "family ist leer" },
        BadCase { "margins_eat_the_width", "VDRT 1\npage width=80\nmargins left=40 right=35\n", 3,
            "weniger als 10 mm Breite" },
        BadCase { "margins_eat_the_height", "VDRT 1\npage height=40\nmargins top=20 bottom=15\n", 3,
            "weniger als 10 mm Höhe" },
        BadCase { "option_without_value", "VDRT 1\npage width=\n", 2, "der Angabe \"width\" fehlt ihr Wert" },
        BadCase { "equals_without_name", "VDRT 1\npage =80\n", 2, "vor \"=\" fehlt der Name" },
        BadCase { "quote_not_closed", "VDRT 1\nband title\ntext \"offen\n", 3,
            "Anführungszeichen wird nicht geschlossen" },
        BadCase { "unknown_escape", "VDRT 1\nband title\ntext \"a\\nb\"\n", 3, "nach \"\\\" darf nur" },
        BadCase { "no_blank_after_quote", "VDRT 1\nband title\ntext \"a\"b\n", 3, "fehlt ein Leerzeichen" },
        BadCase { "quote_inside_word", "VDRT 1\nband title\ntext a\"b\"\n", 3, "fehlt ein Leerzeichen" },
        BadCase {
            "source_twice", "VDRT 1\nsource a.dbf\nsource b.dbf\n", 3, "\"source\" steht schon in Zeile 2" },
        BadCase { "source_without_file", "VDRT 1\nsource\n", 2, "\"source\" fehlt sein Wert" },
        BadCase { "source_empty", "VDRT 1\nsource \"\"\n", 2, "source nennt keine Datei" },
        BadCase { "source_bad_reference", "VDRT 1\nsource \"{TEMP/x.dbf\"\n", 2, "beginnt keinen Verweis" },
        BadCase { "element_before_band", "VDRT 1\ntext \"x\"\n", 2, "\"text\" steht vor dem ersten Band" },
        BadCase { "unknown_band", "VDRT 1\nband body\n", 2, "unbekanntes Band \"body\"" },
        BadCase { "band_twice", "VDRT 1\nband title\nband summary\nband title\n", 4,
            "das Band title steht schon in Zeile 2" },
        BadCase { "band_without_name", "VDRT 1\nband\n", 2, "\"band\" fehlt sein Wert" },
        BadCase { "band_with_two_names", "VDRT 1\nband title detail\n", 2, "\"band\" hat zu viele Werte" },
        BadCase { "headings_outside_detail", "VDRT 1\nband title headings=2\n", 2,
            "headings gilt nur für das Band detail" },
        BadCase {
            "text_without_value", "VDRT 1\nband title\ntext align=left\n", 3, "\"text\" fehlt sein Wert" },
        BadCase { "text_two_values", "VDRT 1\nband title\ntext a b\n", 3, "\"text\" hat zu viele Werte" },
        BadCase { "text_bad_reference", "VDRT 1\nband title\ntext \"Bon { nr}\"\n", 3,
            "\"{\" an Stelle 5 beginnt keinen Verweis" },
        BadCase { "text_open_brace", "VDRT 1\nband title\ntext \"a{\"\n", 3, "beginnt keinen Verweis" },
        BadCase { "text_reference_with_digit_first", "VDRT 1\nband title\ntext \"{1a}\"\n", 3,
            "beginnt keinen Verweis" },
        BadCase { "bad_align", "VDRT 1\nband title\ntext x align=middle\n", 3,
            "align muss left, center oder right sein" },
        BadCase { "field_outside_detail", "VDRT 1\nsource a.dbf\nband title\nfield TEXT\n", 4,
            "\"field\" ist nur im Band detail erlaubt" },
        BadCase { "field_empty", "VDRT 1\nsource a.dbf\nband detail\nfield \" \"\n", 4,
            "field nennt keinen Ausdruck" },
        BadCase { "detail_without_source", "VDRT 1\nband title\nband detail\nfield TEXT\n", 3,
            "das Band detail braucht eine Datenquelle" },
        BadCase { "qr_bad_parameter_name", "VDRT 1\nband title\nqr \"tse qr\"\n", 3,
            "\"tse qr\" ist kein Parametername" },
        BadCase { "qr_wider_than_printable",
            "VDRT 1\npage width=80\nmargins left=3 right=3\nband title\nqr a size=75\n", 5,
            "size 75 liegt nicht zwischen 5 und 74" },
        BadCase { "qr_unknown_option", "VDRT 1\nband title\nqr a level=H\n", 3,
            "\"qr\" kennt keine Angabe \"level\"" },
        BadCase { "rule_with_value", "VDRT 1\nband title\nrule 2\n", 3, "\"rule\" hat keine Werte" },
        BadCase { "space_without_height", "VDRT 1\nband title\nspace\n", 3, "\"space\" fehlt sein Wert" },
        BadCase {
            "space_not_a_number", "VDRT 1\nband title\nspace viel\n", 3, "space \"viel\" ist keine Zahl" }));

// ---------------------------------------------------------------- files

TEST(TemplateFile, MissingFileIsNamed)
{
    vdtest::TempDir dir;
    try {
        readTemplateFile(dir.file("fehlt.rtm"));
        // Reaching this line means readTemplateFile returned without throwing.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
            QStringLiteral("Die Vorlage %1 wurde nicht gefunden.").arg(dir.file("fehlt.rtm")));
    }
}

TEST(TemplateFile, FolderAndNonUtf8AreRefused)
{
    vdtest::TempDir dir;
    // A folder carrying the template's name can be found but not read, which gives a different
    // message from a missing file.
    QDir(dir.path()).mkdir("ordner.rtm");
    QFile f(dir.file("latin1.rtm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \xDF because "\xDFe" would read the e as a further hex digit. The
    // bytes written are not valid UTF-8.
    f.write("VDRT 1\nband title\ntext \"Gr\xFC\xDF"
            "e\"\n");
    f.close();
    // Returns the thrown message, or an empty string when the file reads.
    const auto message = [](const QString& file) {
        try {
            readTemplateFile(file);
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_EQ(message(dir.file("ordner.rtm")),
        QStringLiteral("Die Vorlage %1 kann nicht gelesen werden.").arg(dir.file("ordner.rtm")));
    EXPECT_EQ(message(dir.file("latin1.rtm")),
        QStringLiteral("Die Vorlage %1 ist fehlerhaft: sie ist kein UTF-8-Text.")
            .arg(dir.file("latin1.rtm")));
}

TEST(TemplateFile, Utf8TextIsKept)
{
    vdtest::TempDir dir;
    rpttest::writeText(dir.file("u.rtm"), QStringLiteral("VDRT 1\nband title\ntext \"Grüße – €\"\n"));
    const Template t = readTemplateFile(dir.file("u.rtm"));
    // The template keeps the path it was read from as its name.
    EXPECT_EQ(t.name, dir.file("u.rtm"));
    EXPECT_EQ(t.band(BandKind::Title).elements.at(0).text.plainText(), QStringLiteral("Grüße – €"));
}

// The receipt templates of the demo installation.
TEST(DemoTemplates, PrintTheLineTableOnAnEightyMillimetreRoll)
{
    for (const char* name : { "Kassenbon.rtm", "BonStorno.rtm" }) {
        SCOPED_TRACE(name);
        // The demo templates are read from the source tree, not from the test's folder.
        const Template t = readTemplateFile(QStringLiteral(VD_SOURCE_DIR "/demo/") + QLatin1String(name));
        EXPECT_EQ(t.page.widthMm, 80);
        EXPECT_TRUE(t.page.isRoll());
        ASSERT_TRUE(t.source);
        // Filling with a lookup that wraps each name in angle brackets shows the source is {TEMP}
        // followed by "/_finanz.dbf".
        EXPECT_EQ(t.source->fill([](const QString& n) -> std::optional<QString> { return "<" + n + ">"; }),
            "<TEMP>/_finanz.dbf");
        const Band& d = t.band(BandKind::Detail);
        ASSERT_EQ(d.elements.size(), 1u);
        EXPECT_EQ(d.elements[0].kind, ElementKind::Field);
        EXPECT_EQ(d.elements[0].expression, "TEXT");
        bool qr = false;
        for (const Band& b : t.bands)
            for (const Element& e : b.elements)
                if (e.kind == ElementKind::Qr) {
                    qr = true;
                    EXPECT_EQ(e.parameter, "tse_qr");
                }
        // Only Kassenbon.rtm carries a qr element, and its parameter is tse_qr.
        EXPECT_EQ(qr, QLatin1String(name) == QLatin1String("Kassenbon.rtm"));
    }
}

// ---------------------------------------------------------------- text patterns

struct PatternCase {
    const char* name;
    const char* text;
    // The expected result of fill(), where unknown names become empty.
    const char* filled; // with a = "1", PAGE left out (unknown)
    // The expected plain text of resolved(), where unknown names remain references and are absent
    // from the plain text.
    const char* resolved; // plain text after resolving a only
};
RPT_NAMED_CASE(PatternCase)

class Pattern : public testing::TestWithParam<PatternCase> { };

TEST_P(Pattern, FillsKnownNamesOnly)
{
    const PatternCase& c = GetParam();
    QString why;
    const std::optional<TextPattern> p = TextPattern::parse(QString::fromUtf8(c.text), &why);
    ASSERT_TRUE(p) << why.toStdString();
    // Maps a, in any case, to the text "{PAGE}" so the test can see that an inserted value is not
    // scanned again. Every other name is unknown.
    const auto lookup = [](const QString& n) -> std::optional<QString> {
        if (n.compare("a", Qt::CaseInsensitive) == 0)
            return QStringLiteral("{PAGE}");
        return std::nullopt;
    };
    EXPECT_EQ(p->fill(lookup), QString::fromUtf8(c.filled));
    // resolved() replaces only the known names and keeps unknown ones as references of the new
    // pattern.
    const TextPattern r = p->resolved(lookup);
    EXPECT_EQ(r.plainText(), QString::fromUtf8(c.resolved));
    // A value put in is never read for references: what stays are the text's unknown names.
    QStringList unknown = p->references();
    unknown.removeIf([](const QString& n) { return n.compare("a", Qt::CaseInsensitive) == 0; });
    // After resolving, the references are the original ones less a. For example, "{b}-{a}" keeps
    // only b, and the inserted "{PAGE}" adds none.
    EXPECT_EQ(r.references(), unknown);
}

// A single "}" outside a reference stays literal text, and "{{a}}" gives "{a}" without being
// filled.
INSTANTIATE_TEST_SUITE_P(Cases, Pattern,
    testing::Values(PatternCase { "plain", "Summe", "Summe", "Summe" },
        PatternCase { "reference_any_case", "x{A}y", "x{PAGE}y", "x{PAGE}y" },
        PatternCase { "unknown_is_empty_when_filled", "{b}-{a}", "-{PAGE}", "-{PAGE}" },
        PatternCase { "page_stays_until_known", "Seite {PAGE}", "Seite ", "Seite " },
        PatternCase { "doubled_braces", "{{a}} }", "{a} }", "{a} }" }));

} // namespace
