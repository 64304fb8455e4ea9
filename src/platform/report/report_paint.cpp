/*
 * Draws a Layout on any paint device, converting its millimetre rectangles to device pixels by the
 * device's logical DPI. paintPage is the single drawing routine: paintPages calls it once per page
 * on a paged device, and renderPage calls it on a white image of the page's size. Text is placed
 * by the stored ascent and clipped, and a rule is a line through the middle of its rectangle. A QR
 * code is drawn row by row in runs of dark modules, and a space draws nothing.
 */
#include "report/report_paint.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace rpt {

namespace {

// Rule line width in millimetres, converted with the vertical scale.
constexpr double kRulePenMm = 0.25;

// The rectangle spans the code plus kQuietZone modules on each side, so one module is rect width /
// (size + 2 · kQuietZone). The whole rectangle is filled white first, then each run of dark
// modules in a row is filled as one black rectangle.
void paintQr(QPainter& painter, const QrCode& code, const QRectF& rect)
{
    const int modules = code.size() + 2 * QrCode::kQuietZone;
    const double step = rect.width() / modules;
    // Module edges on whole device pixels, so neighbouring modules leave no seam.
    const auto edge = [&](double origin, int k) { return std::round(origin + k * step); };
    painter.fillRect(rect, Qt::white);
    for (int y = 0; y < code.size(); ++y) {
        const double top = edge(rect.top(), y + QrCode::kQuietZone);
        const double bottom = edge(rect.top(), y + QrCode::kQuietZone + 1);
        int x = 0;
        while (x < code.size()) {
            if (!code.dark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < code.size() && code.dark(end, y))
                ++end;
            const double left = edge(rect.left(), x + QrCode::kQuietZone);
            const double right = edge(rect.left(), end + QrCode::kQuietZone);
            painter.fillRect(QRectF(left, top, right - left, bottom - top), Qt::black);
            x = end;
        }
    }
}

} // namespace

QPageLayout pageLayoutOf(const Layout& layout)
{
    const QSizeF s = layout.pageSizeMm;
    const bool landscape = s.width() > s.height();
    // QPageSize takes the portrait size and the orientation carries landscape, so a 297 × 210 mm
    // page becomes a 210 × 297 size marked Landscape.
    const QSizeF portrait = landscape ? s.transposed() : s;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
        QPageLayout::Millimeter);
}

void paintPage(QPainter& painter, const Layout& layout, int index)
{
    Q_ASSERT(index >= 0 && index < layout.pageCount());
    QPaintDevice* device = painter.device();
    // Millimetres to device pixels on each axis: at 300 dpi one millimetre is about 11.81 pixels.
    const double sx = device->logicalDpiX() / 25.4;
    const double sy = device->logicalDpiY() / 25.4;
    const auto toDevice = [&](const QRectF& mm) {
        return QRectF(mm.left() * sx, mm.top() * sy, mm.width() * sx, mm.height() * sy);
    };
    const QFont font = makeFont(layout.font);
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF fm(font, device);
    // Text clip: the printable width across the full page height.
    const QRectF printable
        = toDevice(QRectF(layout.page.leftMm, 0, layout.page.printableWidthMm(), layout.pageSizeMm.height()));
    for (const PlacedItem& item : layout.pages[std::size_t(index)].items) {
        const QRectF r = toDevice(item.rectMm);
        switch (item.kind) {
        case ElementKind::Text:
        case ElementKind::Field: {
            if (item.text.isEmpty())
                break;
            // Alignment uses the text's width as measured in this device's font. Right or centred
            // text wider than its rectangle starts left of it and is cut by the clip.
            const double w = fm.horizontalAdvance(item.text);
            double x = r.left();
            if (item.align == Align::Center)
                x += (r.width() - w) / 2;
            else if (item.align == Align::Right)
                x += r.width() - w;
            painter.save();
            // Clip to the item's rectangle widened by one line height above and below, so
            // ascenders and descenders stay whole, and kept within the printable width.
            painter.setClipRect(printable.intersected(r.adjusted(0, -r.height(), 0, r.height())));
            // The baseline sits ascentMm below the rectangle's top, using the ascent from the
            // metrics the layout was made with.
            painter.drawText(QPointF(x, r.top() + layout.metrics.ascentMm * sy), item.text);
            painter.restore();
            break;
        }
        case ElementKind::Rule: {
            QPen pen(Qt::black);
            pen.setWidthF(kRulePenMm * sy);
            painter.setPen(pen);
            painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            // Restores the default pen so later text is not drawn with the rule's width.
            painter.setPen(Qt::black);
            break;
        }
        case ElementKind::Qr:
            if (item.qr)
                paintQr(painter, *item.qr, r);
            break;
        case ElementKind::Space:
            break;
        }
    }
    painter.restore();
}

bool paintPages(QPainter& painter, QPagedPaintDevice& device, const Layout& layout)
{
    for (int i = 0; i < layout.pageCount(); ++i) {
        // The device is already on its first page, so a new page is requested only before each
        // later page.
        if (i > 0 && !device.newPage())
            return false;
        paintPage(painter, layout, i);
    }
    return true;
}

QImage renderPage(const Layout& layout, int index, double dpi)
{
    const double px = dpi / 25.4;
    // The image size is rounded up so it covers the page: 210 mm at 96 dpi is ceil(793.7) = 794
    // pixels.
    QImage img(QSize(int(std::ceil(layout.pageSizeMm.width() * px)),
                   int(std::ceil(layout.pageSizeMm.height() * px))),
        QImage::Format_RGB32);
    // The resolution is stored as dots per metre so the image's logical DPI gives paintPage the
    // same dpi back: 96 dpi is 3780 dots per metre.
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter painter(&img);
    paintPage(painter, layout, index);
    painter.end();
    return img;
}

} // namespace rpt
