// The template writer: what it writes reads back as the same template, for the shipped
// receipt templates and for every element, option and kind of text; a value the parser
// refuses is refused when the written text is read back.
#include "report/report_template.h"
#include "report/report_writer.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace rpt;

namespace {

// The demo folder is fixed at build time; a failed open is recorded as a test failure and yields
// empty text.
QString Datei(const char* name)
{
    QFile f(QStringLiteral(VD_DEMO_ORDNER "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

// Everything a template holds, as one comparable text per item.
QStringList Inhalt(const Template& t)
{
    // Each item becomes one string, so a single list comparison shows which item a round trip
    // changed.
    QStringList s;
    s << QStringLiteral("page %1 %2 %3 %4 %5 %6")
             .arg(t.page.widthMm)
             .arg(t.page.heightMm)
             .arg(t.page.leftMm)
             .arg(t.page.topMm)
             .arg(t.page.rightMm)
             .arg(t.page.bottomMm);
    s << QStringLiteral("font %1 %2").arg(t.font.family).arg(t.font.sizePt);
    // A missing source is shown as '-', so a template without a source and one with a source
    // compare unequal.
    s << QStringLiteral("source ") + (t.source ? patternText(*t.source) : QStringLiteral("-"));
    for (int b = 0; b < kBandCount; ++b) {
        const Band& band = t.bands[std::size_t(b)];
        // Only present bands get a 'band' line, so losing or inventing an empty band also shows as
        // a difference.
        if (!band.present)
            continue;
        s << QStringLiteral("band ") + QLatin1String(bandName(BandKind(b)));
        for (const Element& e : band.elements)
            s << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(int(e.kind))
                     .arg(int(e.align))
                     .arg(patternText(e.text), e.expression, e.parameter)
                     .arg(e.sizeMm);
    }
    return s;
}

TEST(VorlageSchreiben, WhatIsWrittenReadsBackAsTheSameTemplate)
{
    struct Fall {
        const char* name;
        QString text;
    };
    // The synthetic cases list the bands out of enum order (footer first) and include an empty
    // text, a page height of 0, element options given and left out, and escaped braces, quotes and
    // backslashes.
    const Fall faelle[] = {
        { "Kassenbon.rtm", Datei("Kassenbon.rtm") },
        { "BonStorno.rtm", Datei("BonStorno.rtm") },
        { "Finanzbericht.rtm", Datei("Finanzbericht.rtm") },
        { "Barverkauf.rtm", Datei("Barverkauf.rtm") },
        { "every element and option",
            "VDRT 1\npage width=80.5 height=0\nmargins left=3 top=2.25 right=3 bottom=8\n"
            "font family=\"DejaVu Sans Mono\" size=8.5\nsource \"{TEMP}/_finanz.dbf\"\n"
            "band footer\ntext \"Seite {PAGE} von {PAGES}\" align=right\n"
            "band header\ntext \"Kasse {kasse}\" align=center\nrule\n"
            "band title\ntext \"\"\nspace 2.5\n"
            "band detail\nfield \"TRIM(TEXT)+' '\" align=right\nfield TEXT\n"
            "band summary\nqr tse_qr size=35 align=center\nqr tse_qr\n" },
        { "braces, quotes and backslashes in texts",
            "VDRT 1\nband title\ntext \"{{wörtlich}} \\\"zitiert\\\" C:\\\\temp {name}\"\n" },
        { "no source, no bands", "VDRT 1\n" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const Template t1 = parseTemplate(f.text, QString::fromLatin1(f.name));
        const QString geschrieben = writeTemplate(t1);
        Template t2;
        ASSERT_NO_THROW(t2 = parseTemplate(geschrieben, QString::fromLatin1(f.name)))
            << geschrieben.toStdString();
        // This checks that parse(write(t)) holds the same content as t; the next check requires
        // the writer to be stable, writing byte-identical text for the reparsed template.
        EXPECT_EQ(Inhalt(t2), Inhalt(t1));
        EXPECT_EQ(writeTemplate(t2), geschrieben);
        // Every written text starts with the format header, even a template without bands.
        EXPECT_TRUE(geschrieben.startsWith("VDRT 1\n"));
    }
}

TEST(VorlageSchreiben, AValueTheParserRefusesFailsWhenReadBack)
{
    Template t = parseTemplate("VDRT 1\nband title\ntext x\n", "x.rtm");
    // Out-of-range values are set directly on a parsed template; the check passes when the
    // write-then-parse expression throws std::runtime_error.
    t.page.widthMm = 5; // below 10 mm
    EXPECT_THROW(parseTemplate(writeTemplate(t), "x.rtm"), std::runtime_error);
    t.page.widthMm = 80;
    // Width is reset first, so the title element turned into a QR element of size 0 is the only
    // value out of range in the second check.
    t.bands[std::size_t(BandKind::Title)].elements.front().sizeMm = 0;
    t.bands[std::size_t(BandKind::Title)].elements.front().kind = ElementKind::Qr;
    t.bands[std::size_t(BandKind::Title)].elements.front().parameter = "tse_qr";
    EXPECT_THROW(parseTemplate(writeTemplate(t), "x.rtm"), std::runtime_error);
}

} // namespace
