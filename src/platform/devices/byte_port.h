// A byte port: the one small interface through which the program writes to a device on a
// serial line or a TCP connection (receipt printer, customer display, drawer, scanner, card
// terminal) and reads what it sends back.
//
// Implementations: SerialPort (serial_port.h) over the machine's serial devices, TcpPort
// (tcp_port.h) over a TCP connection, MemoryPort (memory_port.h) in memory for tests. A port
// is used from one thread, the user-interface thread; none of the calls blocks except open()
// of a TCP port (bounded by its connect time-out) and waitForBytesWritten.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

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
    // below 0. 0 when the port is closed. Asking passes on what the device takes by now, so a
    // writer that waits for space sees it grow without processing window messages.
    virtual int freeTransmitSpace() const = 0;
    // Waits until the bytes handed over have left the transmit buffer or msecs have passed.
    // True when nothing is left to send.
    virtual bool waitForBytesWritten(int msecs) = 0;

    // Every byte received and not read yet (removed from the receive buffer); empty when
    // nothing arrived or the port is closed. Never blocks.
    virtual QByteArray readAvailable() = 0;

    // The modem lines of a serial port. Setting them on a port that is closed or has no such
    // lines (a TCP port, a pseudo-terminal) does nothing and returns false.
    virtual bool setDataTerminalReady(bool on)
    {
        (void)on;
        return false;
    }
    virtual bool setRequestToSend(bool on)
    {
        (void)on;
        return false;
    }

    // The receive event: called on the user-interface thread, from the event loop, whenever
    // new bytes arrived (read them with readAvailable()). The handler may close or write to the
    // port; it must not destroy it. An empty function removes the handler.
    void setReceiveHandler(std::function<void()> handler) { onReceive_ = std::move(handler); }
    // Called from the event loop when the link went down by itself (the peer closed the TCP
    // connection, the device vanished); the port is closed by then.
    void setLinkLostHandler(std::function<void()> handler) { onLinkLost_ = std::move(handler); }

    // A German text for the last failure (empty when none).
    virtual QString errorText() const = 0;

protected:
    void received()
    {
        if (onReceive_)
            onReceive_();
    }
    void linkLost()
    {
        if (onLinkLost_)
            onLinkLost_();
    }

private:
    std::function<void()> onReceive_;
    std::function<void()> onLinkLost_;
};

} // namespace dev
