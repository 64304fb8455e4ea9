#include "devices/memory_port.h"

namespace dev {

void MemoryPort::setFreeSpace(int bytes)
{
    free_ = bytes < 0 ? 0 : bytes;
}

bool MemoryPort::open()
{
    ++openCount_;
    if (open_)
        return true;
    if (!openResult_) {
        error_ = QStringLiteral("Die Schnittstelle kann nicht geöffnet werden");
        return false;
    }
    error_.clear();
    open_ = true;
    dtr_ = rts_ = false;
    events_ << QStringLiteral("open");
    return true;
}

void MemoryPort::close()
{
    if (!open_)
        return;
    open_ = false;
    events_ << QStringLiteral("close");
}

void MemoryPort::feed(const QByteArray& bytes)
{
    incoming_ += bytes;
    if (open_ && !bytes.isEmpty())
        received();
}

void MemoryPort::dropLink()
{
    if (!open_)
        return;
    close();
    linkLost();
}

bool MemoryPort::setDataTerminalReady(bool on)
{
    if (!open_)
        return false;
    dtr_ = on;
    events_ << QStringLiteral("dtr %1").arg(on ? 1 : 0);
    return true;
}

bool MemoryPort::setRequestToSend(bool on)
{
    if (!open_)
        return false;
    rts_ = on;
    events_ << QStringLiteral("rts %1").arg(on ? 1 : 0);
    return true;
}

qint64 MemoryPort::write(const QByteArray& bytes)
{
    if (!open_)
        return -1;
    if (writeFails_) {
        error_ = QStringLiteral("Schreibfehler");
        return -1;
    }
    written_ += bytes;
    events_ << QStringLiteral("write ") + QString::fromLatin1(bytes.toHex(' '));
    if (observer_)
        observer_(bytes);
    return bytes.size();
}

int MemoryPort::freeTransmitSpace() const
{
    ++queries_;
    if (!open_)
        return 0;
    const int f = provider_ ? provider_() : free_;
    return f < 0 ? 0 : f;
}

bool MemoryPort::waitForBytesWritten(int)
{
    return open_;
}

QByteArray MemoryPort::readAvailable()
{
    if (!open_)
        return QByteArray();
    QByteArray b;
    b.swap(incoming_);
    return b;
}

} // namespace dev
