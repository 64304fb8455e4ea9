// A byte port over a TCP connection (Qt Network), for a device on the network such as a card
// terminal.
//
// open() connects to the one address given at construction, over IPv4, and waits at most the
// connect time-out for the connection; it never tries another address. The transmit buffer is
// counted as for a serial port: the bytes handed over and not yet taken by the connection count
// against its size. The receive event runs on every readyRead; the peer closing the connection
// or a network error closes the port and runs the link-lost event.
//
// User-interface thread only.
#pragma once

#include "devices/byte_port.h"

#include <memory>

class QTcpSocket;

namespace dev {

// Host and port of "host:port" (the text before the first ':' is the host, the text after it the
// port). The host must be a name of letters, digits, '-' and '.', or an IPv4 address; the port a
// number 1 to 65535 written in digits only. nullopt-like: ok false for anything else.
struct TcpAddress {
    bool ok = false;
    QString host;
    quint16 port = 0;
};
TcpAddress parseTcpAddress(const QString& text);

class TcpPort : public BytePort {
public:
    explicit TcpPort(
        QString host, quint16 port, int connectTimeoutMs = 2000, int transmitBuffer = kDefaultTransmitBuffer);
    ~TcpPort() override;
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    const QString& host() const { return host_; }
    quint16 port() const { return port_; }

    bool open() override;
    bool isOpen() const override;
    void close() override;
    qint64 write(const QByteArray& bytes) override;
    int freeTransmitSpace() const override;
    bool waitForBytesWritten(int msecs) override;
    QByteArray readAvailable() override;
    QString errorText() const override { return error_; }

private:
    QString host_;
    quint16 port_;
    int timeoutMs_;
    int transmitBuffer_;
    std::unique_ptr<QTcpSocket> socket_;
    bool closing_ = false;
    QString error_;
};

} // namespace dev
