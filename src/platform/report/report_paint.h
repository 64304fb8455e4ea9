// Painting a laid-out report on a device: printer, PDF writer or image.
#pragma once

#include "report/report_layout.h"

#include <QImage>
#include <QPageLayout>

class QPainter;
class QPagedPaintDevice;

namespace rpt {

// The page layout of the report: its page size (portrait or landscape as the sizes say) and
// no device margins, the template's margins being part of the layout.
QPageLayout pageLayoutOf(const Layout& layout);

// Paints page index (0-based) with painter, whose device's origin must be the page's top-left
// corner (a QPdfWriter without margins, a QPrinter with full page). Text is clipped to the
// printable width.
void paintPage(QPainter& painter, const Layout& layout, int index);

// Paints every page on an already begun painter, starting a new page on device between them.
// False when device refuses a new page.
bool paintPages(QPainter& painter, QPagedPaintDevice& device, const Layout& layout);

// Page index as a white image at dpi dots per inch (for previews and tests).
QImage renderPage(const Layout& layout, int index, double dpi);

} // namespace rpt
