// Report output: the report as the program drives it (a template filled from tables, shown
// in a preview or sent to a printer), and the routines that preview or print one and tell
// the user when that fails.
//
// The report interface holds no dependency on the rest of the program, so the report layer
// (src/platform/report, through core::Bericht in kb_bericht.h) implements it; tests implement
// it with a few lines. User-interface thread only.
#pragma once

#include <QString>

namespace core {

// A report: a template filled from tables, shown in a preview or sent to a printer.
//
// Failures are thrown as std::exception (std::runtime_error or a derived class) whose what()
// is a German text fit to show the user; BerichtVorschau and BerichtAusdrucken catch them.
class BerichtAusgabe {
public:
    virtual ~BerichtAusgabe() = default;
    // Loads the template file (replacing a template loaded before). Throws when the file is
    // missing or not a template.
    virtual void loadTemplate(const QString& file) = 0;
    // Runs the loaded report in two passes (so page totals are known) into the on-screen
    // preview: single-page view, maximised window, zoom 100 %. Returns when the preview is
    // closed. Throws when no template is loaded or the report cannot be run.
    virtual void preview() = 0;
    // Runs the loaded report in two passes to a printer. With showPrintDialog the print dialog
    // is shown first and false is returned when the user cancels it; without it the report
    // goes to the default printer. True when the report was handed to the printer. Throws when
    // no template is loaded, no printer exists or printing fails. The choice applies to this
    // call only.
    virtual bool print(bool showPrintDialog) = 0;
};

// Loads the template into the report and shows the preview. True when the preview ran; a
// failure (template missing, report not runnable) is shown in a box "Bericht" and gives false.
bool BerichtVorschau(const QString& vorlage, BerichtAusgabe& bericht);

// Loads the template into the report and prints it. The print dialog is shown when KVARDAT
// (dmKasse()->tabVardat) has druckoncl "L" (any case) and drutyp "4", or when the template is
// the main window's VAR_LOKALPFAD followed by "Finanzbericht.rtm"; otherwise the report goes
// to the default printer. True when printed; false when the user cancelled the print dialog
// (no box) or on a failure, which is shown in a box "Bericht".
bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht);
// The same with the choice of the print dialog given.
bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht, bool mitDruckDialog);
// The rule above: druckoncl and drutyp as read from KVARDAT (blanks ignored).
bool BerichtMitDruckDialog(
    const QString& vorlage, const QString& druckoncl, const QString& drutyp, const QString& lokalPfad);

} // namespace core
