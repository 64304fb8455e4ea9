// A port that writes into a MemoryPort its owner keeps, for code that owns and closes the
// port it is given (the report window, the printer port factory).
//
// Header only and free of the test framework (benchmarks use it too).
#pragma once

#include "devices/memory_port.h"

namespace vdtest {

class PortVerweis : public dev::BytePort {
public:
    // p must outlive this object.
    explicit PortVerweis(dev::MemoryPort& p)
        : p_(p)
    {
    }
    bool open() override { return p_.open(); }
    bool isOpen() const override { return p_.isOpen(); }
    void close() override { p_.close(); }
    qint64 write(const QByteArray& b) override { return p_.write(b); }
    int freeTransmitSpace() const override { return p_.freeTransmitSpace(); }
    bool waitForBytesWritten(int ms) override { return p_.waitForBytesWritten(ms); }
    QByteArray readAvailable() override { return p_.readAvailable(); }
    QString errorText() const override { return p_.errorText(); }

private:
    dev::MemoryPort& p_;
};

} // namespace vdtest
