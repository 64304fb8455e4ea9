/*
 * Reads and appends memos in a block file whose first block is a header holding a magic, the block
 * size and the next free block. create writes an empty header, and open checks the header before
 * building the object. write appends each memo at the next free block, then advances the header's
 * counter. read finds a memo by its block and treats one past the file's end as lost, not corrupt.
 * An optional cipher, given the memo's block, enciphers memo bodies; commit syncs the file.
 */
#include "xbase/smt_file.h"

#include "xbase/dbf_format.h"
#include "xbase/error.h"
#include "xbase/smt_format.h"
#include "xbase/sync_when_written.h"

#include <QDebug>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace xb {

using dbf::getU32;
using dbf::putU32;

namespace {

unsigned char* u(char* p)
{
    return reinterpret_cast<unsigned char*>(p);
}

QByteArray headerBytes(std::uint32_t blockSize, std::uint32_t nextFree)
{
    // The header fills a whole block, so memos start at block 1, which is why create sets next
    // free to 1.
    QByteArray h(int(blockSize), '\0');
    std::memcpy(h.data() + smt::kOffMagic, smt::kMagic, 8);
    putU32(u(h.data()) + smt::kOffBlockSize, blockSize);
    putU32(u(h.data()) + smt::kOffNextFree, nextFree);
    return h;
}

} // namespace

void SmtFile::create(const QString& path, const QString& label)
{
    auto f = io::fileSystem().open(path, label, true, true);
    const QByteArray h = headerBytes(smt::kBlockSize, 1);
    f->write(h.constData(), std::size_t(h.size()), 0);
    f->sync(); // the folder entry is flushed by the table that creates it
}

std::unique_ptr<SmtFile> SmtFile::open(const QString& path, const QString& label)
{
    auto f = io::syncWhenWritten(io::fileSystem().open(path, label, false, false));
    const QString file = QFileInfo(path).fileName();
    char h[smt::kHeaderSize];
    if (f->read(h, sizeof h, 0) != sizeof h)
        throw XBaseError(
            ErrorKind::Corrupt, label, QStringLiteral("memo file %1: truncated header").arg(file));
    if (std::memcmp(h + smt::kOffMagic, smt::kMagic, 8) != 0)
        throw XBaseError(ErrorKind::Corrupt, label,
            QStringLiteral(
                "memo file %1 is not one of this program (another program's memo files are not read)")
                .arg(file));
    const std::uint32_t bs = getU32(u(h) + smt::kOffBlockSize);
    // Only powers of two within the limits pass: 512 & 511 is 0, while 600 & 599 is not.
    if (bs < smt::kMinBlockSize || bs > smt::kMaxBlockSize || (bs & (bs - 1)) != 0)
        throw XBaseError(
            ErrorKind::Corrupt, label, QStringLiteral("memo file %1: bad block size %2").arg(file).arg(bs));
    std::unique_ptr<SmtFile> m(new SmtFile(std::move(f), label, bs));
    // The result is dropped: this only makes a bad next free block fail at open rather than at the
    // first write.
    m->readNextFree();
    return m;
}

SmtFile::SmtFile(std::unique_ptr<io::File> file, QString label, std::uint32_t blockSize)
    : file_(std::move(file))
    , label_(std::move(label))
    , blockSize_(blockSize)
{
}

void SmtFile::setCipher(std::shared_ptr<const TableCipher> cipher, bool keyMissing)
{
    cipher_ = std::move(cipher);
    keyMissing_ = keyMissing;
}

std::uint32_t SmtFile::readNextFree()
{
    unsigned char b[4];
    if (file_->read(b, 4, smt::kOffNextFree) != 4)
        throw XBaseError(ErrorKind::Corrupt, label_, QStringLiteral("memo file: truncated header"));
    const std::uint32_t next = getU32(b);
    // Zero would point at the header block itself.
    if (next < 1)
        throw XBaseError(ErrorKind::Corrupt, label_, QStringLiteral("memo file: bad next free block"));
    return next;
}

QByteArray SmtFile::read(std::uint32_t block)
{
    if (block == 0)
        return {};
    const std::int64_t size = file_->size();
    // With 512-byte blocks, block 3 starts at byte 1536.
    const std::int64_t off = std::int64_t(block) * blockSize_;
    if (off + smt::kEntryHeaderSize > size)
        return lost(block);
    char eh[smt::kEntryHeaderSize];
    if (file_->read(eh, sizeof eh, off) != sizeof eh)
        throw XBaseError(ErrorKind::Corrupt, label_, QStringLiteral("memo block %1: short read").arg(block));
    const std::uint32_t len = getU32(u(eh) + smt::kEntryOffLength);
    const std::uint32_t type = getU32(u(eh) + smt::kEntryOffType);
    if (type != smt::kTypePlain && type != smt::kTypeEnciphered)
        throw XBaseError(
            ErrorKind::Corrupt, label_, QStringLiteral("memo block %1 holds no memo").arg(block));
    // write refuses longer data, so a larger length marks a damaged entry header.
    if (len > 0x7FFFFFF0u)
        throw XBaseError(ErrorKind::Corrupt, label_,
            QStringLiteral("memo at block %1: length %2 is no length").arg(block).arg(len));
    // This check comes before the password checks, so a lost memo reads as empty even without the
    // key.
    if (std::int64_t(len) > size - off - smt::kEntryHeaderSize)
        return lost(block);
    if (type == smt::kTypeEnciphered && keyMissing_)
        throw XBaseError(
            ErrorKind::WrongPassword, label_, QStringLiteral("the table password is missing or wrong"));
    if (type == smt::kTypeEnciphered && !cipher_)
        throw XBaseError(ErrorKind::Corrupt, label_, QStringLiteral("enciphered memo in a plain table"));
    QByteArray data(qsizetype(len), Qt::Uninitialized);
    if (file_->read(data.data(), len, off + smt::kEntryHeaderSize) != len)
        throw XBaseError(ErrorKind::Corrupt, label_, QStringLiteral("memo block %1: short read").arg(block));
    if (type == smt::kTypeEnciphered)
        cipher_->applyMemo(block, u(data.data()), len);
    return data;
}

QByteArray SmtFile::lost(std::uint32_t block)
{
    // Each lost block is recorded and warned about once, however often it is read.
    if (std::find(lost_.begin(), lost_.end(), block) == lost_.end()) {
        lost_.push_back(block);
        qWarning().noquote() << QStringLiteral(
            "%1: memo block %2 lies past the end of the memo file; read as empty")
                                    .arg(label_)
                                    .arg(block);
    }
    return {};
}

std::uint32_t SmtFile::write(const QByteArray& data)
{
    if (data.isEmpty())
        return 0;
    if (keyMissing_)
        throw XBaseError(
            ErrorKind::WrongPassword, label_, QStringLiteral("the table password is missing or wrong"));
    // Next free is read from the file on every write, not kept in memory, so it reflects what the
    // last write left there.
    const std::uint32_t block = readNextFree();
    const std::uint64_t bytes = std::uint64_t(smt::kEntryHeaderSize) + std::uint64_t(data.size());
    // Header plus data round up to whole blocks: 1030 bytes in 512-byte blocks take 3.
    const std::uint64_t blocks = (bytes + blockSize_ - 1) / blockSize_;
    // The end block must still fit the u32 next free field.
    if (std::uint64_t(block) + blocks > 0xFFFFFFFFull || data.size() > 0x7FFFFFF0)
        throw XBaseError(ErrorKind::InvalidArgument, label_, QStringLiteral("memo file full"));
    // Zero padding to whole blocks makes the next memo start on a block boundary.
    QByteArray out(qsizetype(blocks * blockSize_), '\0');
    putU32(u(out.data()) + smt::kEntryOffLength, std::uint32_t(data.size()));
    putU32(u(out.data()) + smt::kEntryOffType, cipher_ ? smt::kTypeEnciphered : smt::kTypePlain);
    std::memcpy(out.data() + smt::kEntryHeaderSize, data.constData(), std::size_t(data.size()));
    if (cipher_)
        cipher_->applyMemo(block, u(out.data()) + smt::kEntryHeaderSize, std::size_t(data.size()));
    // The blocks go out before next free moves on; if writing stops in between, nothing refers to
    // them and the next write reuses them.
    file_->write(out.constData(), std::size_t(out.size()), std::int64_t(block) * blockSize_);
    unsigned char next[4];
    putU32(next, std::uint32_t(block + blocks));
    file_->write(next, 4, smt::kOffNextFree);
    return block;
}

void SmtFile::commit()
{
    // write has already put blocks and header into the file; commit only syncs them.
    file_->sync();
}

} // namespace xb
