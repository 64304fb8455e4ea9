// The memo file (.smt) beside a table: variable-length texts and binaries of M and B fields.
// Format: doc/smt_format.md. Blocks are only ever appended, so a crash while writing a memo
// leaves the old contents referenced and whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace xb {

class MemoFile {
public:
    virtual ~MemoFile() = default;
    // Contents of the memo starting at block (0 = empty memo). A memo that lies past the end
    // of the file (its header, or its data, beyond the last byte: the record reached the disk
    // and the memo did not, as a power cut can leave it) is lost: it reads as empty and its
    // block is listed in lostBlocks(). Corrupt when the block holds no memo.
    virtual QByteArray read(std::uint32_t block) = 0;
    // The first blocks of the memos read as lost since the file was opened, in the order met,
    // each once.
    virtual std::vector<std::uint32_t> lostBlocks() const = 0;
    // Stores data and returns its first block (0 for empty data). Requires the table's
    // header lock or exclusive mode.
    virtual std::uint32_t write(const QByteArray& data) = 0;
    virtual void commit() = 0;
};

} // namespace xb
