// A byte port in memory, for tests: it records every byte written and every switch of the
// modem lines, and answers the free transmit space it is told to.
//
// The event list is written out when it is read: a write costs its bytes appended to a log,
// not a hex text, so a port that takes a long report (a million lines) stays cheap.
//
// Not thread-safe; one test thread.
#pragma once

#include "devices/byte_port.h"

#include <QStringList>

#include <functional>
#include <vector>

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
    // Bytes the device "sends back", returned by the next readAvailable(); the receive event
    // runs at once when the port is open.
    void feed(const QByteArray& bytes);
    // The link goes down by itself: the port closes and the link-lost event runs.
    void dropLink();
    // Called after every write (the test's device answering, for one).
    void setWriteObserver(std::function<void(const QByteArray&)> f) { observer_ = std::move(f); }

    // ---- what the test reads
    const QByteArray& bytes() const { return written_; }
    void clear();
    int openCount() const { return openCount_; }
    // How often freeTransmitSpace() was asked.
    int freeSpaceQueries() const { return queries_; }
    // The modem lines as last set (both off after open()).
    bool dataTerminalReady() const { return dtr_; }
    bool requestToSend() const { return rts_; }
    // Every open, close, write and line switch in order: "open", "close", "write 41 42",
    // "dtr 1", "rts 0".
    const QStringList& events() const;

    bool open() override;
    bool isOpen() const override { return open_; }
    void close() override;
    qint64 write(const QByteArray& bytes) override;
    int freeTransmitSpace() const override;
    bool waitForBytesWritten(int msecs) override;
    QByteArray readAvailable() override;
    bool setDataTerminalReady(bool on) override;
    bool setRequestToSend(bool on) override;
    QString errorText() const override { return error_; }

private:
    bool open_ = false;
    bool openResult_ = true;
    bool writeFails_ = false;
    int free_ = kDefaultTransmitBuffer;
    int openCount_ = 0;
    mutable int queries_ = 0;
    std::function<int()> provider_;
    bool dtr_ = false;
    bool rts_ = false;
    // What happened, in order. A write names its bytes by their place in everything written:
    // writeLog_ holds what was written before the last clear(), written_ the rest.
    struct Event {
        enum class Kind : unsigned char { Open, Close, Write, Dtr, Rts };
        Kind kind;
        bool on;
        qsizetype from, size;
    };
    std::vector<Event> log_;
    QByteArray writeLog_;
    mutable QStringList events_; // the texts of log_'s first events_.size() events
    std::function<void(const QByteArray&)> observer_;
    QByteArray written_;
    QByteArray incoming_;
    QString error_;
};

} // namespace dev
