// The two device seams the routine library needs: a serial port to read from and a report
// to load, preview and print.
//
// They hold no dependency on the rest of the program, so the serial-port layer
// (src/platform/devices) and the report layer (src/platform/report) implement them as they
// stand; tests implement them with a few lines. All calls come from the user-interface thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// A serial port as LiesSerielleZeile reads it.
class SerielleSchnittstelle {
public:
    virtual ~SerielleSchnittstelle() = default;
    // Every byte received and not read yet, removed from the port's receive buffer; empty when
    // nothing arrived (or the port is closed). Never blocks, never throws.
    virtual QByteArray readAvailable() = 0;
};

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

} // namespace core
