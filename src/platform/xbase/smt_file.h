// The memo file (.smt) of a table: see memo_file.h for the contract, doc/smt_format.md for
// the bytes. Memos are appended in whole blocks after the last used block; the header's next
// free block is written after the memo, so a crash leaves at most unreferenced blocks.
//
// Writers hold the table's header lock (or exclusive mode); the next free block is re-read
// from the file before each write, so several processes append without overwriting.
#pragma once

#include "xbase/cipher.h"
#include "xbase/file_io.h"
#include "xbase/memo_file.h"

#include <memory>

namespace xb {

class SmtFile : public MemoFile {
public:
    // Writes a new, empty memo file at path (replacing one). Io on failure.
    static void create(const QString& path, const QString& label);
    // Opens path; NotFound when missing, Corrupt when the header makes no sense.
    static std::unique_ptr<SmtFile> open(const QString& path, const QString& label);

    // The cipher of an enciphered table (null: plain). keyMissing: the table is enciphered
    // but the key is unknown, so reading or writing contents throws WrongPassword.
    void setCipher(std::shared_ptr<const TableCipher> cipher, bool keyMissing);

    QByteArray read(std::uint32_t block) override;
    std::vector<std::uint32_t> lostBlocks() const override { return lost_; }
    std::uint32_t write(const QByteArray& data) override;
    void commit() override;

    std::uint32_t blockSize() const { return blockSize_; }

private:
    SmtFile(std::unique_ptr<io::File> file, QString label, std::uint32_t blockSize);
    std::uint32_t readNextFree();
    // Notes block as lost (once) and gives the empty memo.
    QByteArray lost(std::uint32_t block);

    std::unique_ptr<io::File> file_;
    QString label_;
    std::uint32_t blockSize_;
    std::shared_ptr<const TableCipher> cipher_;
    bool keyMissing_ = false;
    std::vector<std::uint32_t> lost_;
};

} // namespace xb
