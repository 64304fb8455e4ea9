// A byte port: the one small interface through which the program writes to a device on a
// serial line (receipt printer, customer display, drawer) and reads what it sends back.
//
// Implementations: SerialPort (serial_port.h) over the machine's serial devices, MemoryPort
// (memory_port.h) in memory for tests. A port is used from one thread, the user-interface
// thread; none of the calls blocks except waitForBytesWritten.
#pragma once

#include <QByteArray>
#include <QString>

namespace dev {

// The transmit buffer a port offers unless told otherwise.
inline constexpr int kDefaultTransmitBuffer = 4096;

class BytePort {
public:
    virtual ~BytePort();

    // Opens the device. True when it is open afterwards (also when it was open already);
    // false with errorText() telling why. A port that failed stays closed.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // Closes the device; bytes still in the transmit buffer may be lost. Nothing when closed.
    virtual void close() = 0;

    // Hands the bytes to the device. Returns the number of bytes taken (all of them unless the
    // device failed), -1 when the port is closed or the write failed. A port takes more than
    // its free space when asked to; callers that must not overrun the device check
    // freeTransmitSpace() first.
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Bytes the transmit buffer can still take: its size less the bytes not yet sent, never
    // below 0. 0 when the port is closed.
    virtual int freeTransmitSpace() const = 0;
    // Waits until the bytes handed over have left the transmit buffer or msecs have passed.
    // True when nothing is left to send.
    virtual bool waitForBytesWritten(int msecs) = 0;

    // Every byte received and not read yet (removed from the receive buffer); empty when
    // nothing arrived or the port is closed. Never blocks.
    virtual QByteArray readAvailable() = 0;

    // A German text for the last failure (empty when none).
    virtual QString errorText() const = 0;
};

} // namespace dev
