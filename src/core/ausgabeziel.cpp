/*
 * Turns the target's three flags and the driver-printer mode into the way one line takes.
 */
#include "core/ausgabeziel.h"

namespace core {

Ausgabeziel::Weg Ausgabeziel::Zeile(bool lModus) const
{
    Weg w;
    w.vorschau = bildschirm;
    if (!normal) {
        w.tabelle = drucker;
        return w;
    }
    w.belegdrucker = drucker;
    w.port = drucker && !lModus;
    return w;
}

} // namespace core
