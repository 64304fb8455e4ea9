// A dBASE table file: header, field descriptors, fixed-length records, locks and cipher.
//
// This is the byte level of the engine. It knows nothing of indexes or cursors; the Table
// class (table.h) builds on it. Record buffers are recordLength() bytes, byte 0 being the
// deletion flag (' ' or '*'); an enciphered table's bytes are deciphered here, so callers
// always see plain record bytes.
//
// Thread safety: one DbfFile is used by one thread. Process safety: several processes (and
// several DbfFile objects in one process) may open the same file shared; they coordinate with
// POSIX open-file-description locks (F_OFD_SETLK), see doc/dbf_locks.md.
#pragma once

#include "xbase/field_def.h"
#include "xbase/file_io.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace xb {

class MemoFile;

enum class OpenMode { Shared, Exclusive };

class DbfFile {
public:
    // Creates a new, empty table file at path (an existing file is replaced) and, when a
    // field is of type M or B, its memo file (same stem, ".smt"). Field names are stored
    // upper-case; widths are checked (C 1..254, N/F 1..20 with decimals < width-1 when
    // decimals > 0, D 8, L 1, M/B 10). At most 501 fields. With a non-empty password the
    // table is created enciphered. The memo file of a replaced table goes with it, and so do
    // the files beside it with the same stem and an extension of companions (without the dot,
    // any case: the index of the layer above). Throws InUse while anybody has the old table
    // open, InvalidArgument for a bad field list, Io when the file cannot be written.
    static void create(const QString& path, const FieldList& fields, const QString& password = {},
        const QStringList& companions = {});

    // Deletes a table with its memo file and the companions named as for create, found
    // regardless of case. InUse while anybody has the table open.
    static void drop(const QString& path, const QStringList& companions = {});

    // Opens an existing table. Shared: fails with InUse while another user holds it
    // exclusive; Exclusive: fails with InUse while anybody else has it open. An enciphered
    // table needs its password (WrongPassword when missing or wrong). A plain table opened
    // with a password stays plain, unless it holds no record: then it becomes enciphered
    // (the first record written is enciphered). NotFound when the file is missing, Corrupt
    // when the header or the field descriptors do not make sense.
    static std::unique_ptr<DbfFile> open(const QString& path, OpenMode mode, const QString& password = {});

    ~DbfFile(); // closes the files; every lock of this object is released

    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const QString& path() const;
    QString tableName() const; // file name with extension, as on disk
    OpenMode mode() const;
    const FieldList& fields() const; // offsets filled in
    int recordLength() const;
    int headerLength() const;
    std::uint8_t version() const;
    QDate lastUpdate() const;
    bool isEncrypted() const;
    MemoFile* memo(); // null when the table has no memo field

    // As of the last refresh() (or of the last write through this object).
    std::uint32_t recordCount() const;
    // A counter in the header that every append, record write, zap and pack advances; index
    // files store it to tell whether they are current.
    std::uint32_t changeCounter() const;

    // Re-reads the header from disk; true when record count or change counter changed.
    bool refresh();

    // Size and modification time of the table file now (one system call). Every write, by
    // this engine or another program, changes it; the index keeps the stamp it was built
    // against to tell writes of other programs, which leave the change counter alone.
    io::FileStamp fileStamp();
    // The stamp of the last fileStamp() call.
    const io::FileStamp& lastFileStamp() const;
    // Corrupt when a file of size bytes ends before the records the header counts (another
    // program shortened it).
    void requireRecordsWithin(std::int64_t size) const;

    // Reads record recno (1-based) into buf. InvalidArgument when recno is outside
    // 1..recordCount(), Corrupt on a short read.
    void readRecord(std::uint32_t recno, char* buf);
    // Reads count consecutive records starting at first (for scans).
    void readRecords(std::uint32_t first, std::uint32_t count, char* buf);
    // Reads record recno as readRecord does, but only where the file's mapping gives it
    // without a system call; false when it does not (buf undefined): the caller reads it
    // with readRecord or readRecords, which also report a short file.
    bool readRecordMapped(std::uint32_t recno, char* buf);

    // Header lock: serialises appends, record writes and index-log writes of all users.
    // Blocking; exclusive users need not take it. Nesting on one object is counted.
    void lockHeader();
    void unlockHeader();
    bool headerLocked() const;

    // Record locks for editing. tryLockRecord returns false at once when another user holds
    // that record (the caller reports RecordLocked). Exclusive mode: always true.
    bool tryLockRecord(std::uint32_t recno);
    void unlockRecord(std::uint32_t recno);
    // unlockHeader() and unlockRecord(recno) at once, after a write of that record: one
    // system call where no other record lock of this object lies below recno.
    void unlockHeaderAndRecord(std::uint32_t recno);

    // Overwrites record recno with buf in one write and advances the change counter.
    // Requires the header lock (or exclusive mode) and the record lock.
    void writeRecord(std::uint32_t recno, const char* buf);
    // Appends buf as a new record and returns its number: the record and the end mark are
    // written first, the header's record count afterwards, so a crash leaves the record
    // either whole and counted or absent. Requires the header lock (or exclusive mode).
    std::uint32_t appendRecord(const char* buf);

    // Writes buffers through to the disk (fdatasync of table and memo); records gathered by a
    // bulk append are written first.
    void commit();

    // Bulk append, exclusive mode only (InvalidArgument otherwise): from beginBulkAppend on,
    // appendRecord gathers the records in memory (every read and write of this object sees
    // them) and writes them in runs of some megabytes, each run as one write of the records
    // and the end mark followed by one write of the header, after a sync of the memo file,
    // so that no record reaches the disk before the memos it points at, and a crash leaves
    // a run uncounted or whole. endBulkAppend writes the rest and commits (one sync of memo
    // and table); commit and pack write the gathered records too, and so does the destructor
    // (errors there are lost: end a bulk append by endBulkAppend). A failed write loses the
    // records of its run (the count goes back) and throws.
    void beginBulkAppend();
    void endBulkAppend();
    bool bulkAppending() const;

    // Exclusive mode only. zap: no records remain. pack: records marked deleted are removed;
    // the new table is written beside the old one and renamed over it, so a crash leaves
    // the old or the new table whole. Both advance the change counter.
    void zap();
    void pack();

    class Impl;

private:
    explicit DbfFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace xb
