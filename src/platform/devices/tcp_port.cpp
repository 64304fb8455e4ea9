/*
 * Puts a QTcpSocket behind the BytePort interface and parses the "host:port" text that names its
 * peer. The constructor wires readyRead to the receive event and the socket's disconnected signal
 * to the link-lost event. closing_ is raised around every disconnect the object starts itself (in
 * open, close and the destructor), so only a drop it did not cause sets error_ and runs
 * linkLost(). open() blocks for up to the connect time-out. write() and freeTransmitSpace() flush
 * without blocking, and the free count is transmitBuffer_ less the bytes the socket still holds.
 */
#include "devices/tcp_port.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

namespace dev {

TcpAddress parseTcpAddress(const QString& text)
{
    TcpAddress a;
    const QString t = text.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    // No colon, or a colon first (empty host), rejects the text; only the first colon splits, so
    // "a:1:2" leaves "1:2" as the port, which portForm rejects.
    if (colon <= 0)
        return a;
    const QString host = t.left(colon);
    const QString port = t.mid(colon + 1);
    // A leading letter or digit, then up to 252 letters, digits, dots and hyphens, so at most 253
    // characters; a dotted IPv4 address matches the same pattern.
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$"));
    static const QRegularExpression portForm(QStringLiteral("^[0-9]{1,5}$"));
    if (!hostForm.match(host).hasMatch() || !portForm.match(port).hasMatch())
        return a;
    const int n = port.toInt();
    // The pattern still lets through "0" and five digits above the range such as "99999".
    if (n < 1 || n > 65535)
        return a;
    a.ok = true;
    a.host = host;
    a.port = quint16(n);
    return a;
}

TcpPort::TcpPort(QString host, quint16 port, int connectTimeoutMs, int transmitBuffer)
    : host_(std::move(host))
    , port_(port)
    , timeoutMs_(connectTimeoutMs)
    , transmitBuffer_(transmitBuffer)
    , socket_(std::make_unique<QTcpSocket>())
{
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { received(); });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] {
        // A disconnect the object started itself is not reported as a lost link.
        if (closing_)
            return;
        error_ = QStringLiteral("Die Verbindung zu %1:%2 wurde getrennt").arg(host_).arg(port_);
        linkLost();
    });
}

TcpPort::~TcpPort()
{
    // Raised before abort() so a disconnected signal during destruction does not run linkLost().
    closing_ = true;
    socket_->abort();
}

bool TcpPort::open()
{
    if (isOpen())
        return true;
    error_.clear();
    // Port 0 counts as no address.
    if (host_.isEmpty() || port_ == 0) {
        error_ = QStringLiteral("Keine Netzwerkadresse angegeben");
        return false;
    }
    // Any earlier socket state (connecting, closing) is dropped before the new attempt without a
    // link-lost event.
    closing_ = true;
    socket_->abort();
    closing_ = false;
    socket_->connectToHost(host_, port_, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!socket_->waitForConnected(timeoutMs_)) {
        error_ = QStringLiteral("Keine Verbindung zu %1:%2: %3")
                     .arg(host_)
                     .arg(port_)
                     .arg(socket_->errorString());
        // The unfinished connection is dropped silently; the caller learns of the failure from
        // false and errorText().
        closing_ = true;
        socket_->abort();
        closing_ = false;
        return false;
    }
    // Disables coalescing of small writes, so short messages go out at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool TcpPort::isOpen() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void TcpPort::close()
{
    // An unconnected socket needs nothing; closing_ is left unchanged.
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        return;
    closing_ = true;
    // Queued bytes are passed on first; a socket not yet unconnected after disconnectFromHost() is
    // aborted, so close() always returns with the socket unconnected.
    socket_->flush();
    socket_->disconnectFromHost();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    closing_ = false;
}

qint64 TcpPort::write(const QByteArray& bytes)
{
    if (!isOpen())
        return -1;
    const qint64 n = socket_->write(bytes);
    if (n < 0) {
        error_
            = QStringLiteral("Schreibfehler an %1:%2: %3").arg(host_).arg(port_).arg(socket_->errorString());
        return -1;
    }
    socket_->flush();
    return n;
}

int TcpPort::freeTransmitSpace() const
{
    if (!isOpen())
        return 0;
    if (socket_->bytesToWrite() > 0)
        socket_->flush();
    const qint64 frei = qint64(transmitBuffer_) - socket_->bytesToWrite();
    return frei > 0 ? int(frei) : 0;
}

bool TcpPort::waitForBytesWritten(int msecs)
{
    if (!isOpen())
        return false;
    QDeadlineTimer frist(msecs < 0 ? 0 : msecs);
    // Unlike SerialPort, the result of each wait is not examined; the loop ends on the deadline,
    // an emptied queue or a lost connection.
    while (socket_->bytesToWrite() > 0) {
        if (frist.hasExpired() || !isOpen())
            return false;
        const qint64 rest = frist.remainingTime();
        socket_->waitForBytesWritten(int(rest > 0 ? rest : 1));
    }
    return true;
}

QByteArray TcpPort::readAvailable()
{
    // Bytes already received stay readable after the connection has ended, so only an unconnected
    // socket with nothing buffered gives empty bytes.
    if (socket_->state() == QAbstractSocket::UnconnectedState && socket_->bytesAvailable() == 0)
        return QByteArray();
    return socket_->readAll();
}

} // namespace dev
