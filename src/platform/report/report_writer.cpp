/*
 * Turns a Template back into .rtm text: a magic and version line, the page, margins and font
 * lines, an optional source line, then each present band in BandKind order with its elements below
 * it. The small helpers give numbers, quoted values and alignment options one written form each,
 * and patternText puts back the brace escapes that parsing removed.
 */
#include "report/report_writer.h"

namespace rpt {
namespace {

QString number(double v)
{
    QString s = QString::number(v, 'f', 3);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

QString quoted(const QString& text)
{
    QString s = text;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: a"b\c becomes "a\"b\\c".
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

const char* alignName(Align a)
{
    switch (a) {
    case Align::Left:
        return "left";
    case Align::Center:
        return "center";
    case Align::Right:
        return "right";
    }
    return "left";
}

// Left is the default of Element::align, so it writes no option and only center and right appear
// in the text.
QString alignOption(Align a)
{
    return a == Align::Left ? QString() : QStringLiteral(" align=") + QLatin1String(alignName(a));
}

} // namespace

QString patternText(const TextPattern& p)
{
    QString out;
    for (const TextPattern::Segment& s : p.segments()) {
        if (s.reference) {
            out += QLatin1Char('{') + s.text + QLatin1Char('}');
        } else {
            QString lit = s.text;
            // Literal braces are doubled so they do not read as references; reference names go
            // between single braces as stored.
            lit.replace(QLatin1Char('{'), QStringLiteral("{{"));
            lit.replace(QLatin1Char('}'), QStringLiteral("}}"));
            out += lit;
        }
    }
    return out;
}

QString writeTemplate(const Template& t)
{
    QStringList z;
    z << QStringLiteral("%1 %2").arg(QLatin1String(kTemplateMagic)).arg(kTemplateVersion);
    const PageSetup& p = t.page;
    z << QStringLiteral("page width=%1 height=%2").arg(number(p.widthMm), number(p.heightMm));
    z << QStringLiteral("margins left=%1 top=%2 right=%3 bottom=%4")
             .arg(number(p.leftMm), number(p.topMm), number(p.rightMm), number(p.bottomMm));
    z << QStringLiteral("font family=%1 size=%2").arg(quoted(t.font.family), number(t.font.sizePt));
    if (t.source)
        z << QStringLiteral("source ") + quoted(patternText(*t.source));
    for (int b = 0; b < kBandCount; ++b) {
        const Band& band = t.bands[std::size_t(b)];
        if (!band.present)
            continue;
        z << QString()
          << QStringLiteral("band ") + QLatin1String(bandName(BandKind(b)))
                + (band.headings > 0 ? QStringLiteral(" headings=%1").arg(band.headings) : QString());
        for (const Element& e : band.elements) {
            switch (e.kind) {
            case ElementKind::Text:
                z << QStringLiteral("text ") + quoted(patternText(e.text)) + alignOption(e.align);
                break;
            case ElementKind::Field:
                z << QStringLiteral("field ") + quoted(e.expression) + alignOption(e.align);
                break;
            case ElementKind::Qr:
                z << QStringLiteral("qr ") + quoted(e.parameter) + QStringLiteral(" size=") + number(e.sizeMm)
                        + alignOption(e.align);
                break;
            case ElementKind::Rule:
                z << QStringLiteral("rule");
                break;
            case ElementKind::Space:
                z << QStringLiteral("space ") + number(e.sizeMm);
                break;
            }
        }
    }
    return z.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace rpt
