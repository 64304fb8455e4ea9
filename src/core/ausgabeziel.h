// Where a print run sends its lines: the output target of the line writer.
//
// A plain value. The run-time state holds the current one (Laufzeitzustand::ausgabeziel); a print
// run or report sets it, the line writer (till::BonDruck::PrintData and its control bytes)
// reads it through Zeile() and Steuerzeichen(), and whoever changes it for a part of a run puts
// back what it found. Nothing outside the process stores or reads it.
//
// The three parts combine as follows (lModus: the receipt printer is a printer with driver,
// KVARDAT druckoncl "L", which prints documents through a template only):
//
//   normal  bildschirm  drucker | preview  line table  meant for printer  printer port
//   true    b           d       | b        no          d                  d && !lModus
//   false   b           d       | b        d           no                 no
//
// Example: the closing's DIN A4 report runs with normal false and drucker true: its lines fill
// the line table the template prints, the receipt printer's port gets none. A storno's preview
// runs with bildschirm true and drucker false: the lines reach the preview list only.
#pragma once

namespace core {

struct Ausgabeziel {
    // true: the receipt printer (and the preview); false: the line table of a template
    // document (DIN A4 or a printer with driver), never the printer port.
    bool normal = true;
    // Lines are echoed to the preview list.
    bool bildschirm = false;
    // Lines may reach the printer (normal) or the line table (not normal).
    bool drucker = false;

    // Where one line goes.
    struct Weg {
        bool vorschau = false; // echoed to the preview list
        bool tabelle = false; // appended to the template's line table
        bool belegdrucker = false; // meant for the receipt printer (counted for a report's check)
        bool port = false; // written to the printer port
        bool operator==(const Weg&) const = default;
    };

    // The way of a line under this target; lModus: the receipt printer is a printer with driver.
    Weg Zeile(bool lModus) const;

    // Control bytes (document start, cuts, feeds, logo, QR code) go to the printer port only,
    // and never to a printer with driver.
    bool Steuerzeichen(bool lModus) const { return drucker && !lModus; }

    bool operator==(const Ausgabeziel&) const = default;
};

} // namespace core
