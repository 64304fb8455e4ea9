// A byte port over one of the machine's serial devices (Qt SerialPort).
//
// Settings are fixed at construction; open() applies them. The receive event runs on every
// readyRead of the device; a device that vanishes (a resource error) closes the port and runs
// the link-lost event. The transmit buffer is counted by
// this object: the bytes handed over and not yet taken by the device count against its size
// (freeTransmitSpace()). Each write tries to pass the bytes on at once without blocking; what
// the device does not take yet goes out while window messages are processed or during
// waitForBytesWritten().
//
// User-interface thread only.
#pragma once

#include "devices/byte_port.h"

#include <memory>

class QSerialPort;

namespace dev {

enum class Parity { None, Odd, Even };

struct SerialSettings {
    qint32 baudRate = 9600;
    int dataBits = 8; // 5 to 8
    Parity parity = Parity::None;
    int stopBits = 1; // 1 or 2
    int transmitBuffer = kDefaultTransmitBuffer;
    // No flow control; DTR and RTS are switched off after opening.
};

// The port numbers the settings offer: 1 ("COM1") to 20.
inline constexpr int kMaxComPort = 20;

// The device of a port number as the settings count them ("COM1" is 1): /dev/ttyS0 for 1,
// /dev/ttyS1 for 2, ... An empty name for a number below 1 or above kMaxComPort. With a folder, the entry
// "COMn" in it (a link to the device, a pseudo-terminal's name ...).
QString comPortDeviceName(int number);
QString comPortDeviceName(int number, const QString& folder);

class SerialPort : public BytePort {
public:
    // deviceName: a device path ("/dev/ttyUSB0", a pseudo-terminal's name) or a name Qt
    // knows ("ttyS0").
    explicit SerialPort(QString deviceName, SerialSettings settings = {});
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const QString& deviceName() const { return name_; }
    const SerialSettings& settings() const { return settings_; }

    bool open() override;
    bool isOpen() const override;
    void close() override;
    qint64 write(const QByteArray& bytes) override;
    int freeTransmitSpace() const override;
    bool waitForBytesWritten(int msecs) override;
    QByteArray readAvailable() override;
    // Devices without modem lines (a pseudo-terminal) refuse them: false, nothing changed.
    bool setDataTerminalReady(bool on) override;
    bool setRequestToSend(bool on) override;
    QString errorText() const override { return error_; }

private:
    QString name_;
    SerialSettings settings_;
    std::unique_ptr<QSerialPort> port_;
    QString error_;
};

} // namespace dev
