// The first pass of a report run: the template's bands filled from the parameters and the
// records of the data source, as a sequence of blocks not yet placed on pages.
#pragma once

#include "report/qr_code.h"
#include "report/report_template.h"

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace rpt {

// Names of variables and parameters compare without case: keys are kept in lower case.
using Values = QHash<QString, QString>;
inline QString valueKey(const QString& name)
{
    return name.toLower();
}

// Page numbers are references every text may use; the second pass fills them.
inline constexpr char kPageReference[] = "PAGE";
inline constexpr char kPagesReference[] = "PAGES";
bool isPageReference(const QString& name);

struct Block {
    BandKind band = BandKind::Title;
    ElementKind kind = ElementKind::Text;
    Align align = Align::Left;
    int line = 0; // template line of the element
    int record = -1; // detail: 0-based number of the record in the run; -1 elsewhere
    // Text: parameters filled in, PAGE and PAGES still references. Field: the value as literal.
    TextPattern text;
    double sizeMm = 0; // Qr: side; Space: height
    std::shared_ptr<const QrCode> qr; // Qr
};

struct Content {
    std::array<std::vector<Block>, kBandCount> bands;
    QString sourceFile; // the data source as resolved; empty without one
    int records = 0; // records read for the detail band

    const std::vector<Block>& band(BandKind b) const { return bands[std::size_t(b)]; }
};

// The template's source with its references replaced by the variables (a relative name is
// taken from the template's folder). Throws std::runtime_error (German) when a referenced
// variable is not set or empty.
QString resolveSource(const Template& t, const Values& variables);

// Fills the bands: header, title, summary and footer once, detail once per visible record of
// the source in record order (deleted records left out). A parameter that is not set reads
// as empty text; a QR element whose parameter is empty gives no block. Field values: text
// without its trailing blanks, numbers with the decimal comma, dates dd.mm.yyyy, logicals
// "Ja" / "Nein". Throws std::runtime_error (German) when the source cannot be opened or
// read, an expression does not fit its fields or a QR code cannot be made.
Content fillContent(const Template& t, const Values& variables, const Values& parameters);

} // namespace rpt
