// A report: a template (.rtm, doc/report_format.md) filled from a dBASE table and the
// caller's parameters, printed, written as PDF or shown in a preview.
//
// Every run reads the data anew in two passes: the first fills the bands from the records,
// the second places them on pages, so that "{PAGE}" and "{PAGES}" are known on every page.
// Failures are thrown as std::runtime_error whose what() is a German text (UTF-8) fit to show
// the user; nothing is printed or written when a run fails before painting.
//
// A Report is used on the user-interface thread only.
#pragma once

#include "report/report_layout.h"
#include "report/report_template.h"

#include <QDateTime>
#include <QString>
#include <optional>

class QIODevice;
class QPaintDevice;
class QPrinter;
class QWidget;

namespace rpt {

class Report {
public:
    // Name the preview is run under (vdsys::messages().runDialog).
    static constexpr char kPreviewDialogName[] = "Berichtvorschau";

    Report() = default;

    // Reads the template file, replacing the one loaded before. Throws (German text) when the
    // file is missing, unreadable or malformed; then no template is loaded.
    void loadTemplate(const QString& file);
    // Uses a template already parsed.
    void setTemplate(Template t);
    bool hasTemplate() const { return template_.has_value(); }
    // The loaded template; requires hasTemplate().
    const Template& reportTemplate() const;

    // Variables fill the references of the data source ("{TEMP}/_finanz.dbf"); parameters
    // fill the references of texts and feed QR elements. Names compare without case; both
    // stay across loadTemplate. PAGE and PAGES are the page numbers and cannot be set.
    void setVariable(const QString& name, const QString& value);
    std::optional<QString> variable(const QString& name) const;
    void clearVariables() { variables_.clear(); }
    void setParameter(const QString& name, const QString& value);
    QString parameter(const QString& name) const;
    void clearParameters() { parameters_.clear(); }

    // Runs both passes with the font as metrics measures it. Throws (German text) when no
    // template is loaded or the run fails (data source, expression, QR code, no room).
    Layout run(QPaintDevice& metrics) const;

    // Writes the report as a PDF file at path; a file there is replaced only when the new one
    // is complete. Returns the run's layout. Throws (German text) when the run fails or the
    // file cannot be written.
    Layout printToPdf(const QString& path) const;
    // The same into an open device; the caller checks the device for write errors.
    Layout printToPdf(QIODevice& device) const;

    // Prints on printer as it is set up; its page size becomes the report's and it prints
    // from the paper's corner (full page). Returns the layout. Throws (German text) when the
    // run fails, the printer cannot be opened or reports an error.
    Layout print(QPrinter& printer) const;

    // Shows the report in a print preview (single page, zoom 100 %, maximised), run through
    // vdsys::messages().runDialog under kPreviewDialogName; the user may print from it.
    // Returns when the preview is closed. The data is read before the window opens: a failed
    // run throws and shows nothing.
    void preview(QWidget* parent = nullptr) const;

private:
    std::optional<Template> template_;
    Values variables_;
    Values parameters_;
};

// Writes report as a new PDF file in folder, named "<stem>_<yyyyMMdd-HHmmss>_<n>.pdf" with n
// the first running number from 1 whose file does not exist yet; an existing file is never
// replaced (the name is taken with an exclusive create). Returns the file's path. Throws
// (German text) when folder is empty or not a folder, or the file cannot be written; a
// partly written file is removed.
QString printToNewPdf(
    const Report& report, const QString& folder, const QString& stem, const QDateTime& stamp);

} // namespace rpt
