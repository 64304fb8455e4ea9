// A byte port in memory, for tests: it records every byte written and answers the free
// transmit space it is told to.
//
// Not thread-safe; one test thread.
#pragma once

#include "devices/byte_port.h"

#include <functional>

namespace dev {

class MemoryPort : public BytePort {
public:
    MemoryPort() = default;

    // ---- what the test sets
    // The result of the next open() calls (true by default).
    void setOpenResult(bool ok) { openResult_ = ok; }
    // A fixed free transmit space (the buffer size, 4096, by default).
    void setFreeSpace(int bytes);
    // The free space asked at each call of freeTransmitSpace() (overrides setFreeSpace while
    // set; an empty function removes it).
    void setFreeSpaceProvider(std::function<int()> provider) { provider_ = std::move(provider); }
    // Makes the next writes fail (-1).
    void setWriteFails(bool fails) { writeFails_ = fails; }
    // Bytes the device "sends back", returned by the next readAvailable().
    void feed(const QByteArray& bytes) { incoming_ += bytes; }

    // ---- what the test reads
    const QByteArray& bytes() const { return written_; }
    void clear() { written_.clear(); }
    int openCount() const { return openCount_; }
    // How often freeTransmitSpace() was asked.
    int freeSpaceQueries() const { return queries_; }

    bool open() override;
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    qint64 write(const QByteArray& bytes) override;
    int freeTransmitSpace() const override;
    bool waitForBytesWritten(int msecs) override;
    QByteArray readAvailable() override;
    QString errorText() const override { return error_; }

private:
    bool open_ = false;
    bool openResult_ = true;
    bool writeFails_ = false;
    int free_ = kDefaultTransmitBuffer;
    int openCount_ = 0;
    mutable int queries_ = 0;
    std::function<int()> provider_;
    QByteArray written_;
    QByteArray incoming_;
    QString error_;
};

} // namespace dev
