/*
 * Wraps a QSerialPort behind the BytePort interface. The constructor names the device and wires
 * readyRead to the receive event. It also wires resource errors to a check that closes the port
 * and runs the link-lost event only when the device path no longer exists. open() applies the
 * stored settings once before opening and sets the baud rate once more after. write(),
 * freeTransmitSpace(), waitForBytesWritten(), readAvailable() and the line setters return -1, 0,
 * false or empty bytes on a closed port. Both write() and freeTransmitSpace() flush without
 * blocking, so the count against settings_.transmitBuffer falls as the device takes bytes, and
 * error_ keeps the last failure text for errorText().
 */
#include "devices/serial_port.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>

namespace dev {
namespace {

// None, and any value outside the three cases, falls through to NoParity.
QSerialPort::Parity qtParity(Parity p)
{
    switch (p) {
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

// Any count other than 5, 6 or 7 gives eight data bits, so a setting such as 9 or 0 opens as 8
// bits.
QSerialPort::DataBits qtDataBits(int bits)
{
    switch (bits) {
    case 5:
        return QSerialPort::Data5;
    case 6:
        return QSerialPort::Data6;
    case 7:
        return QSerialPort::Data7;
    default:
        return QSerialPort::Data8;
    }
}

} // namespace

// The folder overload with no folder, so the result is always a /dev/ttyS name: 3 gives
// /dev/ttyS2.
QString comPortDeviceName(int number)
{
    return comPortDeviceName(number, QString());
}

QString comPortDeviceName(int number, const QString& folder)
{
    // An empty name here makes open() fail with its no-port text.
    if (number < 1 || number > kMaxComPort)
        return QString();
    // A folder of blanks only counts as no folder.
    if (folder.trimmed().isEmpty())
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    QString f = folder.trimmed();
    // The separator is added once: folder " /tmp/ports " and "/tmp/ports/" both give
    // "/tmp/ports/COM3" for 3.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + QStringLiteral("COM%1").arg(number);
}

SerialPort::SerialPort(QString deviceName, SerialSettings settings)
    : name_(std::move(deviceName))
    , settings_(settings)
    , port_(std::make_unique<QSerialPort>())
{
    port_->setPortName(name_);
    // Every readyRead of the device runs the receive event; nothing is read here.
    QObject::connect(port_.get(), &QSerialPort::readyRead, [this] { received(); });
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
        // Only a resource error on a port still open is looked at; any other error stays on the
        // port for the calls that read error().
        if (e != QSerialPort::ResourceError || !port_->isOpen())
            return;
        // A full transmit buffer (EAGAIN) is reported the same way; the device is gone only
        // when its name is.
        if (QFileInfo::exists(name_)) {
            // The error is cleared so it is not left on the port for the error() checks in
            // freeTransmitSpace and waitForBytesWritten.
            port_->clearError();
            return;
        }
        error_ = QStringLiteral("Die Schnittstelle %1 ist nicht mehr erreichbar: %2")
                     .arg(name_, port_->errorString());
        // Closed before linkLost() runs, so a handler of that event already sees isOpen() false
        // and can read errorText().
        port_->close();
        linkLost();
    });
}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open()
{
    // An open port is left as it is; its settings are not applied again.
    if (port_->isOpen())
        return true;
    // Each attempt on a closed port starts without an error text, so errorText() after a failure
    // describes this attempt.
    error_.clear();
    if (name_.isEmpty()) {
        error_ = QStringLiteral("Keine Schnittstelle angegeben");
        return false;
    }
    port_->setBaudRate(settings_.baudRate);
    port_->setDataBits(qtDataBits(settings_.dataBits));
    port_->setParity(qtParity(settings_.parity));
    // Any stopBits value other than 2 gives one stop bit.
    port_->setStopBits(settings_.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        error_ = QStringLiteral("Die Schnittstelle %1 kann nicht geöffnet werden: %2")
                     .arg(name_, port_->errorString());
        return false;
    }
    // Settings that a device (a pseudo-terminal, for one) refuses after opening leave it
    // usable; the lines are switched off where the device has them.
    port_->setBaudRate(settings_.baudRate);
    // The results are ignored: a device without modem lines refuses these and still opens.
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    // Errors left by the refused calls above are dropped so the open counts as a success with a
    // clean error state.
    port_->clearError();
    return true;
}

bool SerialPort::isOpen() const
{
    return port_->isOpen();
}

void SerialPort::close()
{
    if (port_->isOpen())
        port_->close();
}

// A closed port gives -1 without touching error_; only a failed write sets the text.
qint64 SerialPort::write(const QByteArray& bytes)
{
    if (!port_->isOpen())
        return -1;
    const qint64 n = port_->write(bytes);
    if (n < 0) {
        error_ = QStringLiteral("Schreibfehler an %1: %2").arg(name_, port_->errorString());
        return -1;
    }
    // Passes on what the device takes now, without blocking.
    port_->flush();
    // n is what Qt took into its own buffer, which may be more than the device has taken yet.
    return n;
}

int SerialPort::freeTransmitSpace() const
{
    if (!port_->isOpen())
        return 0;
    // Passes on what the device takes by now (never blocks), so that the count moves also
    // while no window messages are processed.
    if (port_->bytesToWrite() > 0) {
        port_->flush();
        // The flush may report a full device buffer as a resource error; it is cleared so it does
        // not remain the port's error.
        if (port_->error() == QSerialPort::ResourceError)
            port_->clearError();
    }
    // Example: a buffer of 4096 with 1000 bytes still queued gives 3096; a queue larger than the
    // buffer gives 0, never a negative count.
    const qint64 frei = qint64(settings_.transmitBuffer) - port_->bytesToWrite();
    return frei > 0 ? int(frei) : 0;
}

bool SerialPort::waitForBytesWritten(int msecs)
{
    if (!port_->isOpen())
        return false;
    // A negative time-out counts as 0: with bytes still queued the first check returns false, with
    // none queued the result is true.
    QDeadlineTimer frist(msecs < 0 ? 0 : msecs);
    while (port_->bytesToWrite() > 0) {
        if (frist.hasExpired())
            return false;
        const qint64 rest = frist.remainingTime();
        // Each wait gets the time left, at least 1 ms.
        if (!port_->waitForBytesWritten(int(rest > 0 ? rest : 1))) {
            const QSerialPort::SerialPortError e = port_->error();
            // A port closed meanwhile, for instance by the resource-error handler when the device
            // vanished, ends the wait with false.
            if (!port_->isOpen())
                return false;
            // Time-outs, no error and resource errors (a full device buffer) end only this one
            // wait and the loop tries again until the deadline; any other error returns false.
            if (e != QSerialPort::TimeoutError && e != QSerialPort::NoError
                && e != QSerialPort::ResourceError)
                return false;
            port_->clearError();
        }
    }
    return true;
}

bool SerialPort::setDataTerminalReady(bool on)
{
    if (!port_->isOpen())
        return false;
    // The result says whether the device took the change; the error a refusing device leaves is
    // cleared either way.
    const bool ok = port_->setDataTerminalReady(on);
    port_->clearError();
    return ok;
}

bool SerialPort::setRequestToSend(bool on)
{
    if (!port_->isOpen())
        return false;
    const bool ok = port_->setRequestToSend(on);
    port_->clearError();
    return ok;
}

QByteArray SerialPort::readAvailable()
{
    if (!port_->isOpen())
        return QByteArray();
    // A zero wait polls the device once, so bytes that arrived while no events were processed are
    // included in readAll().
    port_->waitForReadyRead(0);
    return port_->readAll();
}

} // namespace dev
