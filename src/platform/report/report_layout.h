// The second pass of a report run: the filled blocks placed on pages, page numbers filled.
//
// All positions are millimetres from the page's top-left corner, so one layout can be
// painted on any device. The line height comes from the font as the target device measures
// it (measureFont), so text laid out for a device fits it.
#pragma once

#include "report/report_data.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>

class QPaintDevice;

namespace rpt {

struct FontMetricsMm {
    double lineHeightMm = 0; // from one line's top to the next
    double ascentMm = 0; // from a line's top to its baseline
};

// The family of the program's own monospace font (DejaVu Sans Mono, built into the program and
// registered on first use); empty when it cannot be registered. Needs a QGuiApplication.
QString builtInMonospaceFamily();
// The report font: the family and size of the setup. A generic fixed-pitch family ("Monospace",
// "Mono", "Courier", "Courier New", "DejaVu Sans Mono", any case) is the built-in monospace
// font, so a report looks the same on every machine; another family is taken as the machine
// has it, a fixed-pitch font standing in when it is not installed.
QFont makeFont(const FontSetup& setup);
// The font's line height and ascent as device measures them.
FontMetricsMm measureFont(const FontSetup& setup, QPaintDevice& device);

struct PlacedItem {
    BandKind band = BandKind::Title;
    ElementKind kind = ElementKind::Text;
    Align align = Align::Left;
    int record = -1; // detail: 0-based record number; -1 elsewhere
    QString text; // Text and Field: the line as printed (page numbers filled in)
    QRectF rectMm; // Text, Field, Rule, Space: the whole printable width; Qr: the code itself
    std::shared_ptr<const QrCode> qr;
};

struct LaidOutPage {
    std::vector<PlacedItem> items; // top to bottom
};

// The longest page of a roll; content beyond it goes on further pages of this length.
inline constexpr double kMaxRollPageMm = 5000;

struct Layout {
    PageSetup page;
    FontSetup font;
    FontMetricsMm metrics;
    QSizeF pageSizeMm; // of every page
    std::vector<LaidOutPage> pages; // at least one
    int records = 0;

    int pageCount() const { return int(pages.size()); }
    // The lines (Text and Field items) of a band on all pages, in order.
    QStringList lines(BandKind band) const;
};

// Places the blocks: each page gets the header at its top and the footer at its bottom;
// title, detail blocks and summary flow between them onto as many pages as needed (a block
// that does not fit begins a new page; a block taller than a page gets a page of its own and
// is cut). A roll page (height 0) is exactly as long as its content (rounded up to a whole
// point) up to kMaxRollPageMm. Then every text's {PAGE} and {PAGES} are filled in. Throws
// std::runtime_error (German) when header and footer leave no room for a line.
Layout layOut(const Template& t, const Content& content, const FontMetricsMm& metrics);

} // namespace rpt
