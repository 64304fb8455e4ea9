/*
 * Splits serial-port input into lines ended by a carriage return, keeping an unfinished line in
 * one file-level buffer between calls. LeereSerielleZeile empties that buffer.
 */
#include "core/kb_seriell.h"

#include "xbase/codepage.h"

namespace core {
namespace {

QString& zeilenPuffer()
{
    static QString puffer; // lives to the end of the program
    return puffer;
}

} // namespace

QString LiesSerielleZeile(SerielleSchnittstelle& port)
{
    QString& puffer = zeilenPuffer();
    QString ergebnis;
    const QString empfangen = xb::fromCp1252(port.readAvailable());
    for (const QChar c : empfangen) {
        if (c == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\r')) {
            // A carriage return with nothing buffered leaves any earlier line of this read as the
            // result.
            if (!puffer.isEmpty()) {
                ergebnis = puffer;
                puffer.clear();
            }
            continue;
        }
        puffer.append(c);
    }
    return ergebnis;
}

void LeereSerielleZeile()
{
    zeilenPuffer().clear();
}

} // namespace core
