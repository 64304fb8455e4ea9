// The output target of the printing: where one line and the control bytes go in every
// combination, on a receipt printer on a port ("C") and on a printer with driver ("L").
#include "core/ausgabeziel.h"

#include <gtest/gtest.h>

namespace {

using Weg = core::Ausgabeziel::Weg;

// The twelve rows follow one pattern: the preview is set exactly when bildschirm is, the line
// table only for a template (normal false) meant for the printer, the receipt printer only for a
// normal line meant for the printer, and the port only for that line outside "L" mode; control
// bytes are expected whenever drucker is set outside "L" mode, a template included.
TEST(Ausgabeziel, EveryCombinationSendsALineAndTheControlBytesToItsPlace)
{
    const struct {
        const char* name;
        core::Ausgabeziel ziel;
        // Passed unchanged to both Zeile and Steuerzeichen; true for the printer with driver.
        bool lModus;
        Weg weg;
        // Checked on its own, since Steuerzeichen is asked apart from Zeile.
        bool steuerzeichen;
    } faelle[] = {
        // name, { normal, bildschirm, drucker }, "L", { vorschau, tabelle, belegdrucker, port }, control
        // bytes
        { "receipt printer with preview", { true, true, true }, false, { true, false, true, true }, true },
        { "receipt printer without preview", { true, false, true }, false, { false, false, true, true },
            true },
        { "preview only", { true, true, false }, false, { true, false, false, false }, false },
        { "nowhere", { true, false, false }, false, { false, false, false, false }, false },
        { "printer with driver: preview, the port gets nothing", { true, true, true }, true,
            { true, false, true, false }, false },
        { "printer with driver without preview: nowhere, but meant for the printer", { true, false, true },
            true, { false, false, true, false }, false },
        { "printer with driver, preview only", { true, true, false }, true, { true, false, false, false },
            false },
        { "template with preview", { false, true, true }, true, { true, true, false, false }, false },
        { "template without preview", { false, false, true }, true, { false, true, false, false }, false },
        { "template, preview only (a note)", { false, true, false }, true, { true, false, false, false },
            false },
        { "template on a port printer: line table, never the port", { false, true, true }, false,
            { true, true, false, false }, true },
        { "template nowhere", { false, false, false }, false, { false, false, false, false }, false },
    };
    for (const auto& f : faelle) {
        const Weg w = f.ziel.Zeile(f.lModus);
        // Each flag is compared separately and tagged with the case name, so a failure names both
        // the row and the wrong destination.
        EXPECT_EQ(w.vorschau, f.weg.vorschau) << f.name;
        EXPECT_EQ(w.tabelle, f.weg.tabelle) << f.name;
        EXPECT_EQ(w.belegdrucker, f.weg.belegdrucker) << f.name;
        EXPECT_EQ(w.port, f.weg.port) << f.name;
        EXPECT_EQ(f.ziel.Steuerzeichen(f.lModus), f.steuerzeichen) << f.name;
    }
}

} // namespace
