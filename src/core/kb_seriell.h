// Reading lines from a serial line: the port as the reader needs it, and the reader with its
// one line buffer.
//
// The port interface holds no dependency on the rest of the program, so the serial-port layer
// (src/platform/devices) implements it as it stands; tests implement it with a few lines.
// User-interface thread only.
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

// Reads everything the port has received and returns the last line completed by a carriage
// return in it: line feeds are dropped, an empty line gives nothing, and a line still without
// its carriage return waits in the one buffer shared by all callers for the next call.
// Bytes are read as code page 1252.
QString LiesSerielleZeile(SerielleSchnittstelle& port);
// Empties the shared line buffer (for tests; the program keeps it to its end).
void LeereSerielleZeile();

} // namespace core
