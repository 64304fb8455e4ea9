/*
 * Plays a device in memory: the test-side setters decide how open, write and the free space
 * answer, and every open, close, write and line switch is pushed onto log_ as a small record.
 * events() turns only the records not yet turned into texts, while clear() moves written_ onto
 * writeLog_ so that recorded writes still find their bytes.
 */
#include "devices/memory_port.h"

namespace dev {

void MemoryPort::setFreeSpace(int bytes)
{
    free_ = bytes < 0 ? 0 : bytes;
}

const QStringList& MemoryPort::events() const
{
    // Starts at the first record without a text; events_ and log_ only grow by appending, so their
    // positions line up.
    for (std::size_t i = std::size_t(events_.size()); i < log_.size(); ++i) {
        const Event& e = log_[i];
        switch (e.kind) {
        case Event::Kind::Open:
            events_ << QStringLiteral("open");
            break;
        case Event::Kind::Close:
            events_ << QStringLiteral("close");
            break;
        case Event::Kind::Write: {
            // from counts through writeLog_, then written_: after writing 'AB', then clear() and
            // 'C', the records hold from 0 and from 2, read as writeLog_ bytes 0 to 1 and written_
            // byte 0.
            const bool vorher = e.from < writeLog_.size();
            const char* b = vorher ? writeLog_.constData() + e.from
                                   : written_.constData() + (e.from - writeLog_.size());
            events_ << QStringLiteral("write ")
                    + QString::fromLatin1(QByteArray::fromRawData(b, e.size).toHex(' '));
            break;
        }
        case Event::Kind::Dtr:
            events_ << QStringLiteral("dtr %1").arg(e.on ? 1 : 0);
            break;
        case Event::Kind::Rts:
            events_ << QStringLiteral("rts %1").arg(e.on ? 1 : 0);
            break;
        }
    }
    return events_;
}

void MemoryPort::clear()
{
    // Copied, not shared: a buffer shared with the log would be given up by the resize, and
    // the next writes would grow a new one from nothing.
    writeLog_.append(written_.constData(), written_.size());
    written_.resize(0); // keeps the buffer for what comes next
}

bool MemoryPort::open()
{
    // Every call counts, also one on an open port or one that fails.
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
    log_.push_back({ Event::Kind::Open, false, 0, 0 });
    return true;
}

void MemoryPort::close()
{
    if (!open_)
        return;
    open_ = false;
    log_.push_back({ Event::Kind::Close, false, 0, 0 });
}

void MemoryPort::feed(const QByteArray& bytes)
{
    // Bytes fed while the port is closed wait in incoming_ and can be read once it is open again.
    incoming_ += bytes;
    if (open_ && !bytes.isEmpty())
        received();
}

void MemoryPort::dropLink()
{
    if (!open_)
        return;
    // Closed before the handler runs, so the link-lost handler finds the port closed.
    close();
    linkLost();
}

bool MemoryPort::setDataTerminalReady(bool on)
{
    if (!open_)
        return false;
    dtr_ = on;
    log_.push_back({ Event::Kind::Dtr, on, 0, 0 });
    return true;
}

bool MemoryPort::setRequestToSend(bool on)
{
    if (!open_)
        return false;
    rts_ = on;
    log_.push_back({ Event::Kind::Rts, on, 0, 0 });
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
    // Logged at the offset the bytes are about to take; the observer runs after the bytes are
    // recorded, so an answer it feeds comes after the write.
    log_.push_back({ Event::Kind::Write, false, writeLog_.size() + written_.size(), bytes.size() });
    written_ += bytes;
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
    // The swap empties the receive buffer, so each byte is returned once.
    b.swap(incoming_);
    return b;
}

} // namespace dev
