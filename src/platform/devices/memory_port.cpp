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
