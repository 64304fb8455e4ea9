/*
 * Turns filled content into pages of items placed in millimetres. Block heights come from the
 * measured line height: text and field take one line, a rule half a line, and QR and space their
 * own size. Header and footer take fixed places on every page, and the title, detail and summary
 * blocks flow between them. layOut first breaks the flow into raw pages of pointers into the
 * Content. Only when every page exists does it fill PAGE and PAGES, because the page count is
 * known then. makeFont and measureFont supply the font and metrics that layOut and painting share.
 */
#include "report/report_layout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace rpt {

namespace {

// 25.4 mm per inch over 72 points per inch gives about 0.3528 mm per point, the unit a roll page's
// length is rounded up to.
constexpr double kMmPerPoint = 25.4 / 72.0;
// Tolerance so that summed floating-point heights landing exactly on a limit are not taken as over
// it.
constexpr double kEpsilonMm = 1e-6;

double blockHeight(const Block& b, const FontMetricsMm& m)
{
    switch (b.kind) {
    case ElementKind::Text:
    case ElementKind::Field:
        return m.lineHeightMm;
    case ElementKind::Rule:
        return m.lineHeightMm / 2;
    case ElementKind::Qr:
    case ElementKind::Space:
        return b.sizeMm;
    }
    // Reached only for a kind outside the listed enumerators; such a block takes no height.
    return 0;
}

double bandHeight(const std::vector<Block>& blocks, const FontMetricsMm& m)
{
    double h = 0;
    for (const Block& b : blocks)
        h += blockHeight(b, m);
    return h;
}

struct Placing {
    const Block* block;
    QRectF rect;
};

// Blocks placed but their page numbers not yet known.
using RawPage = std::vector<Placing>;

// Every kind but QR spans the full printable width at the block's height. A QR is a square of its
// own side, shifted inside the printable width by its alignment. Example: printable width 80, side
// 30 and Center give x = left margin + 25.
QRectF blockRect(const Block& b, const PageSetup& page, double y, double h)
{
    const double pw = page.printableWidthMm();
    if (b.kind != ElementKind::Qr)
        return QRectF(page.leftMm, y, pw, h);
    double x = page.leftMm;
    if (b.align == Align::Center)
        x += (pw - b.sizeMm) / 2;
    else if (b.align == Align::Right)
        x += pw - b.sizeMm;
    return QRectF(x, y, b.sizeMm, b.sizeMm);
}

// Stacks the band's blocks downward from y, each directly below the previous one. layOut calls it
// anew for header and footer on every page.
void placeBand(
    RawPage& page, const std::vector<Block>& blocks, const Template& t, const FontMetricsMm& m, double y)
{
    for (const Block& b : blocks) {
        const double h = blockHeight(b, m);
        page.push_back({ &b, blockRect(b, t.page, y, h) });
        y += h;
    }
}

} // namespace

// A static local is initialised once, so the font is registered on the first call and the result,
// even an empty one, is reused after that.
QString builtInMonospaceFamily()
{
    static const QString family = [] {
        const int id
            = QFontDatabase::addApplicationFont(QStringLiteral(":/vendaro/schrift/DejaVuSansMono.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

QFont makeFont(const FontSetup& setup)
{
    static const QStringList generic { QStringLiteral("monospace"), QStringLiteral("mono"),
        QStringLiteral("courier"), QStringLiteral("courier new"), QStringLiteral("dejavu sans mono") };
    QString family = setup.family;
    // Compared trimmed and in lower case, so " Courier New " matches. When the built-in family is
    // empty, the setup's own family is kept.
    if (generic.contains(family.trimmed().toLower())) {
        if (const QString eigene = builtInMonospaceFamily(); !eigene.isEmpty())
            family = eigene;
    }
    QFont f(family);
    // The TypeWriter hint lets font matching fall back to a fixed-pitch font when the family is
    // missing. Turning kerning off stops character pairs from being moved closer together.
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(setup.sizePt);
    f.setKerning(false);
    return f;
}

FontMetricsMm measureFont(const FontSetup& setup, QPaintDevice& device)
{
    const QFontMetricsF fm(makeFont(setup), &device);
    // Pixels are converted to millimetres by the device's vertical logical DPI: at 96 dpi one
    // pixel is 25.4 / 96 ≈ 0.265 mm.
    const double mmPerPixel = 25.4 / device.logicalDpiY();
    return { fm.lineSpacing() * mmPerPixel, fm.ascent() * mmPerPixel };
}

// Walks the pages in order and each page's items top to bottom, so header and footer lines appear
// once per page.
QStringList Layout::lines(BandKind band) const
{
    QStringList out;
    for (const LaidOutPage& p : pages)
        for (const PlacedItem& i : p.items)
            if (i.band == band && (i.kind == ElementKind::Text || i.kind == ElementKind::Field))
                out << i.text;
    return out;
}

Layout layOut(const Template& t, const Content& content, const FontMetricsMm& metrics)
{
    Layout out;
    out.page = t.page;
    out.font = t.font;
    out.metrics = metrics;
    out.records = content.records;

    // Header and footer heights are reserved on every page, whatever the body holds.
    const double headerH = bandHeight(content.band(BandKind::Header), metrics);
    const double footerH = bandHeight(content.band(BandKind::Footer), metrics);
    std::vector<const Block*> body;
    // Title, detail and summary form one flow in this order; header and footer stay out of it.
    for (BandKind b : { BandKind::Title, BandKind::Detail, BandKind::Summary })
        for (const Block& blk : content.band(b))
            body.push_back(&blk);

    double pageH = t.page.heightMm;
    // A roll page is as high as all its content, rounded up to a whole point and capped at
    // kMaxRollPageMm. The epsilon keeps a total that already sits on a point from rounding up.
    // Example: 100 mm is 283.46 points, ceil gives 284 points, which is 100.19 mm.
    if (t.page.isRoll()) {
        double bodyH = 0;
        for (const Block* b : body)
            bodyH += blockHeight(*b, metrics);
        const double total = t.page.topMm + headerH + bodyH + footerH + t.page.bottomMm;
        pageH = std::min(kMaxRollPageMm, std::ceil(total / kMmPerPoint - kEpsilonMm) * kMmPerPoint);
    }
    out.pageSizeMm = QSizeF(t.page.widthMm, pageH);

    const double bodyTop = t.page.topMm + headerH;
    const double bodyBottom = pageH - t.page.bottomMm - footerH;
    // Only fixed pages are checked; the body between header and footer must hold at least one line
    // height.
    if (!t.page.isRoll() && bodyBottom - bodyTop < metrics.lineHeightMm)
        throw std::runtime_error(
            QStringLiteral("Kopf- und Fußband der Vorlage %1 lassen auf der Seite keinen Platz.")
                .arg(t.name)
                .toStdString());

    // A detail heading (a line followed by a line of dashes, "band detail headings=N") keeps
    // itself, its dashes and the N lines after them on one page: the height they need from it.
    std::vector<double> keep(body.size(), 0);
    // keep[i] is nonzero only for a heading: a non-blank detail line that is not dashes, directly
    // followed by a dashes line (after trimming, at least three characters, all '-'). The value
    // sums the heights from the heading through N lines after the dashes, stopping where the
    // detail band ends.
    if (const int n = t.band(BandKind::Detail).headings; n > 0) {
        const auto lineText = [](const Block& b) -> std::optional<QString> {
            if (b.band != BandKind::Detail || (b.kind != ElementKind::Text && b.kind != ElementKind::Field))
                return std::nullopt;
            // A lookup that knows no name drops every reference, so the tests see only the literal
            // part of the line.
            return b.text.fill([](const QString&) { return std::nullopt; });
        };
        const auto dashes = [](const QString& text) {
            const QString d = text.trimmed();
            return d.size() >= 3 && d.count(QLatin1Char('-')) == d.size();
        };
        for (std::size_t i = 0; i + 1 < body.size(); ++i) {
            const std::optional<QString> a = lineText(*body[i]);
            const std::optional<QString> b = lineText(*body[i + 1]);
            if (!a || !b || a->trimmed().isEmpty() || dashes(*a) || !dashes(*b))
                continue;
            double h = 0;
            // j runs from the heading over the dashes line (i + 1) and up to n more blocks: with n
            // = 2, at most four blocks.
            for (std::size_t j = i; j < body.size() && j <= i + 1 + std::size_t(n); ++j) {
                if (body[j]->band != BandKind::Detail)
                    break;
                h += blockHeight(*body[j], metrics);
            }
            keep[i] = h;
        }
    }

    // First pass: the blocks onto pages.
    std::vector<RawPage> raw(1);
    double y = bodyTop;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const Block* b = body[i];
        // A heading needs room for its whole kept group; any other block needs only its own
        // height.
        const double h = std::max(blockHeight(*b, metrics), keep[i]);
        // A new page starts only when the block overflows and the page already holds something.
        // This way a block taller than the body still lands alone on a page instead of forcing
        // endless new pages.
        if (y + h > bodyBottom + kEpsilonMm && y > bodyTop) {
            raw.emplace_back();
            y = bodyTop;
        }
        // The block is placed at its own height; the kept group's height only decided the page
        // break.
        const double eigene = blockHeight(*b, metrics);
        raw.back().push_back({ b, blockRect(*b, t.page, y, eigene) });
        y += eigene;
    }
    // Wraps each body in its bands, in top-to-bottom order: the header from the top margin, then
    // the body, then the footer ending at the bottom margin.
    for (RawPage& p : raw) {
        RawPage withBands;
        placeBand(withBands, content.band(BandKind::Header), t, metrics, t.page.topMm);
        withBands.insert(withBands.end(), p.begin(), p.end());
        placeBand(withBands, content.band(BandKind::Footer), t, metrics, pageH - t.page.bottomMm - footerH);
        p = std::move(withBands);
    }

    // Second pass: the page count is known; fill the page numbers.
    const QString pages = QString::number(raw.size());
    // Page numbers are 1-based. PAGE and PAGES match without case, and any other reference still
    // left fills as empty.
    for (std::size_t n = 0; n < raw.size(); ++n) {
        LaidOutPage page;
        const QString number = QString::number(n + 1);
        for (const Placing& p : raw[n]) {
            PlacedItem item;
            item.band = p.block->band;
            item.kind = p.block->kind;
            item.align = p.block->align;
            item.record = p.block->record;
            item.rectMm = p.rect;
            item.qr = p.block->qr;
            item.text = p.block->text.fill([&](const QString& name) -> std::optional<QString> {
                if (name.compare(QLatin1String(kPageReference), Qt::CaseInsensitive) == 0)
                    return number;
                if (name.compare(QLatin1String(kPagesReference), Qt::CaseInsensitive) == 0)
                    return pages;
                return std::nullopt;
            });
            page.items.push_back(std::move(item));
        }
        out.pages.push_back(std::move(page));
    }
    return out;
}

} // namespace rpt
