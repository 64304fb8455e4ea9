// The memo file (.smt) beside a table: variable-length texts and binaries of M and B fields.
// Format: doc/smt_format.md. Blocks are only ever appended, so a crash while writing a memo
// leaves the old contents referenced and whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace xb {

class MemoFile {
public:
    virtual ~MemoFile() = default;
    // Contents of the memo starting at block (0 = empty memo). Corrupt when the block
    // reference or the stored length points outside the file.
    virtual QByteArray read(std::uint32_t block) = 0;
    // Stores data and returns its first block (0 for empty data). Requires the table's
    // header lock or exclusive mode.
    virtual std::uint32_t write(const QByteArray& data) = 0;
    virtual void commit() = 0;
};

} // namespace xb
