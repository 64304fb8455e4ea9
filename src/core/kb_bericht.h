// The program's report: core::BerichtAusgabe over the report layer (rpt::Report).
//
// A template's data source names its table through the variables {TEMP} and {LOCAL}; unless
// the caller sets them, they are the main window's VAR_TEMPPFAD and VAR_LOKALPFAD at the time
// of the run. Parameters ("tse_qr", ...) are set by the caller and kept across templates.
//
// Where print() sends the report is the setting report/pdf_folder: when set, every print goes
// as a new PDF file into that folder ("<template>_<yyyyMMdd-HHmmss>_<n>.pdf", never replacing
// a file; no print dialog); when empty, to the system's default printer, with the print dialog
// (through vdsys::messages().runDialog) when asked.
//
// User-interface thread only.
#pragma once

#include "core/kb_berichtausgabe.h"
#include "report/report.h"

#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace core {

// The system's default printer; nullptr when none is set up.
std::unique_ptr<QPrinter> StandardDrucker();

class Bericht : public BerichtAusgabe {
public:
    // Gives the printer of a print without PDF folder; nullptr means no printer is set up.
    using DruckerQuelle = std::function<std::unique_ptr<QPrinter>()>;
    // Name the print dialog is run under (vdsys::messages().runDialog).
    static constexpr char kDruckDialogName[] = "Druckdialog";

    // Prints on StandardDrucker().
    Bericht();
    explicit Bericht(DruckerQuelle drucker);
    ~Bericht() override;

    void setParameter(const QString& name, const QString& wert) { report_.setParameter(name, wert); }
    // Sets a variable for good; TEMP and LOCAL set here are no longer taken from the main window.
    void setVariable(const QString& name, const QString& wert);
    rpt::Report& report() { return report_; }

    void loadTemplate(const QString& file) override;
    void preview() override;
    // See the class comment for where the report goes. Throws std::runtime_error (German) when
    // no template is loaded, the run fails, the PDF folder is missing or the file cannot be
    // written, no printer is set up ("Es ist kein Drucker eingerichtet.") or printing fails.
    bool print(bool showPrintDialog) override;

    // The PDF file the last print() wrote; empty when it went to a printer or failed.
    const QString& letzteDatei() const { return letzteDatei_; }

private:
    void variablenSetzen();

    rpt::Report report_;
    DruckerQuelle drucker_;
    QString vorlage_;
    QStringList eigeneVariablen_; // set through setVariable, in lower case
    QString letzteDatei_;
};

} // namespace core
