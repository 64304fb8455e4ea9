#include "xbase/dbf_file.h"

#include "xbase/cipher.h"
#include "xbase/dbf_format.h"
#include "xbase/dbf_header.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"
#include "xbase/smt_file.h"
#include "xbase/sync_when_written.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_set>
#include <vector>

namespace xb {

using namespace dbf;

namespace {

// A bulk append writes its records in runs of about this size.
constexpr std::size_t kGatheredBytes = std::size_t(8) << 20;

unsigned char* u(char* p)
{
    return reinterpret_cast<unsigned char*>(p);
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

// The companion file with extension ext ("smt", ...) found regardless of case; empty
// when there is none.
QString findCompanion(const QString& tablePath, const QString& ext)
{
    return resolvePathNoCase(replaceExtension(tablePath, ext));
}

// The name of a new companion: the extension in the case of the table's extension.
QString newCompanion(const QString& tablePath, const QString& ext)
{
    const QString suffix = QFileInfo(tablePath).suffix();
    const bool upper = !suffix.isEmpty() && suffix == suffix.toUpper() && suffix != suffix.toLower();
    return replaceExtension(tablePath, upper ? ext.toUpper() : ext);
}

[[noreturn]] void wrongPassword(const QString& label, bool missing)
{
    throw XBaseError(ErrorKind::WrongPassword, label,
        missing ? QStringLiteral("the table is enciphered and needs its password")
                : QStringLiteral("wrong table password"));
}

} // namespace

class DbfFile::Impl {
public:
    QString path;
    QString name;
    OpenMode mode = OpenMode::Shared;
    QString password;
    std::unique_ptr<io::File> file;
    DbfHeader hdr;
    std::uint32_t count = 0; // whole records usable (header count, clamped on open)
    std::shared_ptr<TableCipher> cipher;
    bool keyMissing = false; // enciphered, but no (right) password
    std::unique_ptr<SmtFile> memo;
    int headerDepth = 0;
    std::unordered_set<std::uint32_t> recordLocks;
    io::FileStamp stamp;
    std::vector<char> scratch;
    std::time_t dateStamp = 0; // second at which today was taken
    QDate today;
    // Bulk append (exclusive mode): the plain bytes of the records appended and not yet
    // written, records firstGathered.. count.
    bool bulk = false;
    std::string gathered;
    std::uint32_t firstGathered = 0;

    bool exclusive() const { return mode == OpenMode::Exclusive; }
    std::int64_t recordOffset(std::uint32_t recno) const
    {
        return std::int64_t(hdr.headerLength) + std::int64_t(recno - 1) * hdr.recordLength;
    }

    [[noreturn]] void fail(ErrorKind kind, const QString& what) const { throw XBaseError(kind, name, what); }

    // Records first.. first+n-1 (counted, key present) through the file's mapping, without a
    // system call. Not for an enciphered table (its bytes may hold anything), and not when
    // the bytes hold a NUL: that is what lies past a file that another program shortened,
    // also inside its last page, and only a read of the file itself tells a short file from
    // a record's bytes. false: read them from the file.
    bool readMapped(std::uint32_t first, std::uint32_t n, char* buf)
    {
        if (cipher)
            return false;
        const std::size_t total = std::size_t(hdr.recordLength) * n;
        return file->readMapped(buf, total, recordOffset(first)) && std::memchr(buf, 0, total) == nullptr;
    }

    // Copies what of records first.. first+n-1 lies among the gathered ones into buf; returns
    // how many of the leading records (from first on) remain to be read from the file.
    std::uint32_t readGathered(std::uint32_t first, std::uint32_t n, char* buf) const
    {
        if (gathered.empty() || std::uint64_t(first) + n - 1 < firstGathered)
            return n;
        const std::uint32_t vomFile = first < firstGathered ? firstGathered - first : 0;
        const std::size_t len = std::size_t(hdr.recordLength);
        std::memcpy(buf + std::size_t(vomFile) * len,
            gathered.data() + std::size_t(first + vomFile - firstGathered) * len,
            std::size_t(n - vomFile) * len);
        return vomFile;
    }
    void writeGathered();

    void loadHeader(bool clamp);
    void setUpCipher();
    bool reread();
    void writeFixedHeader(bool dataFollows = false);
    void encipherEmpty();
    void requireWriteAccess(const char* what) const;
    void requireKey() const
    {
        if (keyMissing)
            wrongPassword(name, password.isEmpty());
    }
    void encipherCopy(std::uint32_t recno, const char* buf, char* out) const;
};

void DbfFile::Impl::loadHeader(bool clamp)
{
    char fixed[kFixedHeaderSize];
    const std::int64_t size = file->size();
    const std::size_t got = file->read(fixed, sizeof fixed, 0);
    if (got < sizeof fixed)
        fail(ErrorKind::Corrupt, QStringLiteral("truncated header (%1 bytes)").arg(got));
    const int hl = DbfHeader::headerLengthOf(fixed);
    QByteArray all(std::max(hl, kFixedHeaderSize), '\0');
    const std::size_t read = file->read(all.data(), std::size_t(all.size()), 0);
    hdr = DbfHeader::decode(all.constData(), std::int64_t(read), name);
    count = hdr.recordCount();
    if (clamp) {
        // The data are whole records and the end mark. A torn append may leave part of a
        // record after the counted ones, or a count that a whole record never followed:
        // only whole records count. Any other tail means the header is wrong.
        const std::int64_t data = std::max<std::int64_t>(size - hdr.headerLength, 0);
        const std::int64_t whole = data / hdr.recordLength;
        const std::int64_t rest = data % hdr.recordLength;
        if (rest > 1 && whole > std::int64_t(count))
            fail(ErrorKind::Corrupt,
                QStringLiteral("the data (%1 bytes after the header) are not whole records of %2 bytes")
                    .arg(data)
                    .arg(hdr.recordLength));
        // Whether the counted records are in the file is asked of its size after the header
        // was read. Other users append a record before they count it, so every record the
        // count read here names is within that size; the size taken before the header can
        // miss an append that the count names. A count clamped for that would stay below the
        // header bytes we keep, which are the file's: the next look under the header lock
        // finds them unchanged, and our first append goes to the record number of theirs.
        // (The tail check above keeps the size before: a later size can hold appends after
        // the count read, one of them still being written.)
        const std::int64_t wholeNow
            = std::max<std::int64_t>(file->size() - hdr.headerLength, 0) / hdr.recordLength;
        if (wholeNow < std::int64_t(count))
            count = std::uint32_t(wholeNow);
    }
    scratch.assign(std::size_t(hdr.recordLength) + 1, '\0');
}

void DbfFile::Impl::setUpCipher()
{
    cipher.reset();
    keyMissing = false;
    if (hdr.encrypted) {
        if (!password.isEmpty())
            cipher = TableCipher::derive(password, hdr.cipher, name);
        keyMissing = !cipher;
    }
    if (memo)
        memo->setCipher(cipher, keyMissing);
}

// Re-reads the fixed header; reloads everything when the layout or the cipher changed.
// True when record count or change counter changed.
bool DbfFile::Impl::reread()
{
    // Nothing written since we last looked: the header bytes are the ones we know. The
    // mapped first page shows every process's write at once, under the header lock too.
    if (hdr.raw.size() >= kFixedHeaderSize && file->headIs(hdr.raw.constData(), kFixedHeaderSize))
        return false;
    char fixed[kFixedHeaderSize];
    if (const std::size_t got = file->read(fixed, sizeof fixed, 0); got != sizeof fixed)
        fail(ErrorKind::Corrupt,
            QStringLiteral("the table file was shortened to %1 bytes, less than its header").arg(got));
    if (hdr.raw.size() >= kFixedHeaderSize && std::memcmp(fixed, hdr.raw.constData(), kFixedHeaderSize) == 0)
        return false;
    const std::uint32_t oldCount = count;
    const std::uint32_t oldCounter = hdr.changeCounter();
    const bool layoutChanged
        = std::memcmp(fixed + kOffHeaderLength, hdr.raw.constData() + kOffHeaderLength, 4) != 0
        || fixed[kOffEncrypted] != hdr.raw.constData()[kOffEncrypted];
    if (layoutChanged) {
        const FieldList oldFields = hdr.fields;
        loadHeader(false);
        if (hdr.fields.size() != oldFields.size())
            fail(ErrorKind::Corrupt, QStringLiteral("the table was changed under us"));
        setUpCipher();
    } else {
        hdr.setFixed(fixed);
        count = hdr.recordCount();
    }
    return count != oldCount || hdr.changeCounter() != oldCounter;
}

// dataFollows: the caller writes data of the file right after it, in the same hold of the
// header lock, so the header goes through the file's mapping (no system call) and the data's
// write moves the file's modification time past both.
void DbfFile::Impl::writeFixedHeader(bool dataFollows)
{
    // The local date costs a time-zone look-up; once a second is enough.
    const std::time_t now = std::time(nullptr);
    if (now != dateStamp || !today.isValid()) {
        dateStamp = now;
        today = QDate::currentDate();
    }
    hdr.setLastUpdate(today);
    hdr.setRecordCount(count);
    if (dataFollows)
        file->writeHead(hdr.raw.constData(), kFixedHeaderSize);
    else
        file->write(hdr.raw.constData(), kFixedHeaderSize, 0);
}

void DbfFile::Impl::requireWriteAccess(const char* what) const
{
    if (!exclusive() && headerDepth == 0)
        fail(ErrorKind::InvalidArgument,
            QStringLiteral("%1 requires the header lock").arg(QLatin1String(what)));
}

void DbfFile::Impl::encipherCopy(std::uint32_t recno, const char* buf, char* out) const
{
    std::memcpy(out, buf, std::size_t(hdr.recordLength));
    if (cipher)
        cipher->applyRecord(recno, u(out) + 1, std::size_t(hdr.recordLength - 1));
}

// An empty plain table opened with a password becomes enciphered: the header is rewritten
// with the engine block in one write (the file holds no record, so nothing moves).
void DbfFile::Impl::encipherEmpty()
{
    if (!exclusive())
        file->lock(kLockHeader, io::LockType::Write);
    try {
        reread();
        if (!hdr.encrypted && count == 0) {
            CipherParams params;
            auto c = TableCipher::create(password, &params);
            DbfHeader next = hdr.withCipher(params);
            next.setChangeCounter(hdr.changeCounter() + 1);
            next.setRecordCount(0);
            next.setLastUpdate(QDate::currentDate());
            QByteArray bytes = next.raw;
            bytes.append(char(kEndMark));
            file->write(bytes.constData(), std::size_t(bytes.size()), 0);
            file->truncate(bytes.size());
            hdr = next;
            cipher = std::move(c);
            keyMissing = false;
            if (memo)
                memo->setCipher(cipher, false);
        } else if (hdr.encrypted) {
            setUpCipher();
        }
    } catch (...) {
        if (!exclusive())
            file->unlock(kLockHeader);
        throw;
    }
    if (!exclusive())
        file->unlock(kLockHeader);
}

// ---------------------------------------------------------------------------------------

void DbfFile::create(
    const QString& pathIn, const FieldList& fields, const QString& password, const QStringList& companions)
{
    const QString found = resolvePathNoCase(pathIn);
    const QString path = found.isEmpty() ? pathIn : found;
    const QString name = fileNameOf(path);

    CipherParams params;
    if (!password.isEmpty())
        TableCipher::create(password, &params);
    DbfHeader hdr = DbfHeader::build(fields, password.isEmpty() ? nullptr : &params, name);
    bool memo = false;
    for (const FieldDef& f : hdr.fields)
        memo = memo || f.isMemo();

    io::FileSystem& fs = io::fileSystem();
    // Replace in place while holding the exclusive usage lock, so nobody has the old table
    // open while it is rewritten.
    auto file = fs.open(path, name, true, false);
    if (!file->tryLock(kLockUsage, io::LockType::Write))
        throw XBaseError(ErrorKind::InUse, name, QStringLiteral("in use"));
    file->truncate(0);
    QByteArray bytes = hdr.raw;
    bytes.append(char(kEndMark));
    file->write(bytes.constData(), std::size_t(bytes.size()), 0);

    // Companions of the table that is replaced are meaningless now.
    const QString oldMemo = findCompanion(path, QStringLiteral("smt"));
    if (!oldMemo.isEmpty())
        fs.remove(oldMemo, name);
    for (const QString& ext : companions)
        if (const QString old = findCompanion(path, ext); !old.isEmpty())
            fs.remove(old, name);
    if (memo)
        SmtFile::create(oldMemo.isEmpty() ? newCompanion(path, QStringLiteral("smt")) : oldMemo, name);
    // A new table and its memo file survive a power loss from the moment they exist: the
    // records later written and synced into them would otherwise vanish with their names.
    file->sync();
    fs.syncFolder(folderOf(path), name);
}

std::unique_ptr<DbfFile> DbfFile::open(const QString& pathIn, OpenMode mode, const QString& password)
{
    auto d = std::make_unique<Impl>();
    d->path = resolvePathNoCase(pathIn);
    d->name = fileNameOf(d->path.isEmpty() ? pathIn : d->path);
    if (d->path.isEmpty())
        throw XBaseError(ErrorKind::NotFound, d->name, QStringLiteral("table not found: %1").arg(pathIn));
    d->mode = mode;
    d->password = password;
    // A commit after every post of a shared table, and again at the end of a posting: a flush
    // of a table this object wrote nothing into since its last one is skipped.
    d->file = io::syncWhenWritten(io::fileSystem().open(d->path, d->name, false, false));
    if (!d->file->tryLock(kLockUsage, mode == OpenMode::Exclusive ? io::LockType::Write : io::LockType::Read))
        throw XBaseError(ErrorKind::InUse, d->name, QStringLiteral("in use"));
    d->loadHeader(true);

    bool hasMemo = false;
    for (const FieldDef& f : d->hdr.fields)
        hasMemo = hasMemo || f.isMemo();
    if (hasMemo) {
        const QString memoPath = findCompanion(d->path, QStringLiteral("smt"));
        if (memoPath.isEmpty()) {
            const QString expected = fileNameOf(newCompanion(d->path, QStringLiteral("smt")));
            QString foreign;
            for (const QString& ext : { QStringLiteral("dbt"), QStringLiteral("fpt") })
                if (const QString c = findCompanion(d->path, ext); !c.isEmpty())
                    foreign = fileNameOf(c);
            throw XBaseError(ErrorKind::NotFound, d->name,
                foreign.isEmpty()
                    ? QStringLiteral("memo file %1 missing").arg(expected)
                    : QStringLiteral("memo file %1 missing; the memo file %2 beside the table is another "
                                     "program's and is not read")
                          .arg(expected, foreign));
        }
        d->memo = SmtFile::open(memoPath, d->name);
    }

    d->setUpCipher();
    if (d->hdr.encrypted && d->keyMissing)
        wrongPassword(d->name, password.isEmpty());
    if (!d->hdr.encrypted && !password.isEmpty() && d->count == 0)
        d->encipherEmpty();
    return std::unique_ptr<DbfFile>(new DbfFile(std::move(d)));
}

DbfFile::DbfFile(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
}
DbfFile::~DbfFile()
{
    // Records gathered by a bulk append that was not ended go to the disk as a commit would
    // write them; a failure here leaves them uncounted (endBulkAppend reports it).
    try {
        impl_->writeGathered();
    } catch (const XBaseError&) {
    }
}

const QString& DbfFile::path() const
{
    return impl_->path;
}
QString DbfFile::tableName() const
{
    return impl_->name;
}
OpenMode DbfFile::mode() const
{
    return impl_->mode;
}
const FieldList& DbfFile::fields() const
{
    return impl_->hdr.fields;
}
int DbfFile::recordLength() const
{
    return impl_->hdr.recordLength;
}
int DbfFile::headerLength() const
{
    return impl_->hdr.headerLength;
}
std::uint8_t DbfFile::version() const
{
    return impl_->hdr.version();
}
QDate DbfFile::lastUpdate() const
{
    return impl_->hdr.lastUpdate();
}
bool DbfFile::isEncrypted() const
{
    return impl_->hdr.encrypted;
}
MemoFile* DbfFile::memo()
{
    return impl_->memo.get();
}
std::uint32_t DbfFile::recordCount() const
{
    return impl_->count;
}
std::uint32_t DbfFile::changeCounter() const
{
    return impl_->hdr.changeCounter();
}

bool DbfFile::refresh()
{
    if (impl_->exclusive())
        return false;
    return impl_->reread();
}

io::FileStamp DbfFile::fileStamp()
{
    impl_->stamp = impl_->file->stamp();
    return impl_->stamp;
}

const io::FileStamp& DbfFile::lastFileStamp() const
{
    return impl_->stamp;
}

void DbfFile::requireRecordsWithin(std::int64_t size) const
{
    const Impl& d = *impl_;
    if (d.count == 0 || size >= d.recordOffset(d.count + 1))
        return;
    const std::int64_t whole = std::max<std::int64_t>(size - d.hdr.headerLength, 0) / d.hdr.recordLength;
    d.fail(ErrorKind::Corrupt,
        QStringLiteral("the file ends before records %1..%2 that its header counts")
            .arg(whole + 1)
            .arg(d.count));
}

void DbfFile::readRecord(std::uint32_t recno, char* buf)
{
    readRecords(recno, 1, buf);
}

void DbfFile::readRecords(std::uint32_t first, std::uint32_t n, char* buf)
{
    Impl& d = *impl_;
    if (n == 0)
        return;
    if (first < 1 || std::uint64_t(first) + n - 1 > d.count)
        d.fail(ErrorKind::InvalidArgument,
            QStringLiteral("record %1 not in 1..%2")
                .arg(first < 1 ? first : std::uint64_t(first) + n - 1)
                .arg(d.count));
    d.requireKey();
    n = d.readGathered(first, n, buf);
    if (n == 0)
        return;
    const std::size_t len = std::size_t(d.hdr.recordLength);
    const std::size_t total = len * n;
    if (d.readMapped(first, n, buf))
        return;
    if (d.file->read(buf, total, d.recordOffset(first)) != total)
        d.fail(ErrorKind::Corrupt,
            QStringLiteral("the file ends before records %1..%2 that its header counts")
                .arg(first)
                .arg(first + n - 1));
    if (d.cipher)
        for (std::uint32_t i = 0; i < n; ++i)
            d.cipher->applyRecord(first + i, u(buf) + i * len + 1, len - 1);
}

bool DbfFile::readRecordMapped(std::uint32_t recno, char* buf)
{
    Impl& d = *impl_;
    if (recno < 1 || recno > d.count)
        return false;
    if (d.readGathered(recno, 1, buf) == 0)
        return true;
    return d.readMapped(recno, 1, buf);
}

void DbfFile::lockHeader()
{
    Impl& d = *impl_;
    if (d.headerDepth++ > 0 || d.exclusive())
        return;
    try {
        d.file->lock(kLockHeader, io::LockType::Write);
    } catch (...) {
        --d.headerDepth;
        throw;
    }
    try {
        d.reread();
    } catch (...) {
        unlockHeader();
        throw;
    }
}

void DbfFile::unlockHeader()
{
    Impl& d = *impl_;
    if (d.headerDepth == 0)
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("header lock released more often than taken"));
    if (--d.headerDepth == 0 && !d.exclusive())
        d.file->unlock(kLockHeader);
}

bool DbfFile::headerLocked() const
{
    return impl_->headerDepth > 0;
}

bool DbfFile::tryLockRecord(std::uint32_t recno)
{
    Impl& d = *impl_;
    if (d.exclusive() || d.recordLocks.count(recno))
        return true;
    if (recno < 1)
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("record 0 cannot be locked"));
    if (!d.file->tryLock(kLockRecordBase + recno, io::LockType::Write))
        return false;
    d.recordLocks.insert(recno);
    return true;
}

void DbfFile::unlockRecord(std::uint32_t recno)
{
    Impl& d = *impl_;
    if (d.recordLocks.erase(recno))
        d.file->unlock(kLockRecordBase + recno);
}

void DbfFile::unlockHeaderAndRecord(std::uint32_t recno)
{
    Impl& d = *impl_;
    bool together = d.headerDepth == 1 && !d.exclusive() && d.recordLocks.count(recno) != 0;
    for (const std::uint32_t r : d.recordLocks)
        together = together && r >= recno;
    if (!together) {
        unlockHeader();
        unlockRecord(recno);
        return;
    }
    // The range from the header's lock byte to the record's holds no other lock of ours.
    d.headerDepth = 0;
    d.recordLocks.erase(recno);
    d.file->unlockPair(kLockHeader, kLockRecordBase + recno);
}

void DbfFile::writeRecord(std::uint32_t recno, const char* buf)
{
    Impl& d = *impl_;
    d.requireWriteAccess("writing a record");
    if (!d.exclusive() && !d.recordLocks.count(recno))
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("writing record %1 requires its lock").arg(recno));
    if (recno < 1 || recno > d.count)
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("record %1 not in 1..%2").arg(recno).arg(d.count));
    if (buf[0] != kActive && buf[0] != kDeleted)
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("bad deletion flag"));
    d.requireKey();
    if (!d.gathered.empty() && recno >= d.firstGathered) {
        // Not on the disk yet: it goes there with the others.
        std::memcpy(
            d.gathered.data() + std::size_t(recno - d.firstGathered) * std::size_t(d.hdr.recordLength), buf,
            std::size_t(d.hdr.recordLength));
        d.hdr.setChangeCounter(d.hdr.changeCounter() + 1);
        return;
    }
    d.encipherCopy(recno, buf, d.scratch.data());
    // The counter goes first: a crash between the two writes leaves an index that looks
    // stale (and is rebuilt), never one that looks current over a changed record.
    d.hdr.setChangeCounter(d.hdr.changeCounter() + 1);
    d.writeFixedHeader(true);
    d.file->write(d.scratch.data(), std::size_t(d.hdr.recordLength), d.recordOffset(recno));
}

std::uint32_t DbfFile::appendRecord(const char* buf)
{
    Impl& d = *impl_;
    d.requireWriteAccess("appending a record");
    if (buf[0] != kActive && buf[0] != kDeleted)
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("bad deletion flag"));
    if (d.count == 0xFFFFFFFFu)
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("table full"));
    d.requireKey();
    const std::uint32_t recno = d.count + 1;
    if (d.bulk) {
        if (d.gathered.empty())
            d.firstGathered = recno;
        d.gathered.append(buf, std::size_t(d.hdr.recordLength));
        d.count = recno;
        d.hdr.setChangeCounter(d.hdr.changeCounter() + 1);
        if (d.gathered.size() >= kGatheredBytes)
            d.writeGathered();
        return recno;
    }
    d.encipherCopy(recno, buf, d.scratch.data());
    d.scratch[std::size_t(d.hdr.recordLength)] = char(kEndMark);
    // Record and end mark first, the count afterwards: a crash leaves the record uncounted.
    d.file->write(d.scratch.data(), std::size_t(d.hdr.recordLength) + 1, d.recordOffset(recno));
    d.count = recno;
    d.hdr.setChangeCounter(d.hdr.changeCounter() + 1);
    d.writeFixedHeader();
    return recno;
}

void DbfFile::Impl::writeGathered()
{
    if (gathered.empty())
        return;
    // The memos the records point at reach the disk before the records do.
    if (memo)
        memo->commit();
    const std::size_t len = std::size_t(hdr.recordLength);
    const std::uint32_t n = std::uint32_t(gathered.size() / len);
    if (cipher)
        for (std::uint32_t i = 0; i < n; ++i)
            cipher->applyRecord(firstGathered + i, u(gathered.data()) + i * len + 1, len - 1);
    gathered.push_back(char(kEndMark));
    try {
        // The records and the end mark in one write, the count afterwards: a crash leaves the
        // records uncounted, or whole and counted.
        file->write(gathered.data(), gathered.size(), recordOffset(firstGathered));
        gathered.clear();
        writeFixedHeader();
    } catch (...) {
        // The records are lost; the caller is told by the error.
        gathered.clear();
        count = firstGathered - 1;
        throw;
    }
}

void DbfFile::beginBulkAppend()
{
    Impl& d = *impl_;
    if (!d.exclusive())
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("a bulk append requires exclusive mode"));
    d.bulk = true;
}

bool DbfFile::bulkAppending() const
{
    return impl_->bulk;
}

void DbfFile::endBulkAppend()
{
    Impl& d = *impl_;
    if (!d.bulk)
        return;
    d.writeGathered();
    d.bulk = false;
    commit();
}

void DbfFile::commit()
{
    impl_->writeGathered();
    // The memo first: a record on the disk must never point at memo blocks that are not.
    if (impl_->memo)
        impl_->memo->commit();
    impl_->file->sync();
}

void DbfFile::zap()
{
    Impl& d = *impl_;
    if (!d.exclusive())
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("zap requires exclusive mode"));
    d.gathered.clear();
    d.count = 0;
    d.hdr.setChangeCounter(d.hdr.changeCounter() + 1);
    d.writeFixedHeader();
    d.file->truncate(d.hdr.headerLength);
    const char end = char(kEndMark);
    d.file->write(&end, 1, d.hdr.headerLength);
}

void DbfFile::pack()
{
    Impl& d = *impl_;
    if (!d.exclusive())
        d.fail(ErrorKind::InvalidArgument, QStringLiteral("pack requires exclusive mode"));
    d.writeGathered();
    d.requireKey();
    io::FileSystem& fs = io::fileSystem();
    const QString tmpPath = d.path + QStringLiteral(".pack~");
    auto tmp = fs.open(tmpPath, d.name, true, true);
    try {
        // Locked before the rename, so the new table is exclusively ours from its first moment.
        if (!tmp->tryLock(kLockUsage, io::LockType::Write))
            d.fail(ErrorKind::InUse, QStringLiteral("in use"));
        const std::size_t len = std::size_t(d.hdr.recordLength);
        const std::uint32_t chunk = std::uint32_t(std::max<std::size_t>(1, (1u << 20) / len));
        std::vector<char> in(len * chunk), out(len * chunk + 1);
        std::uint32_t kept = 0;
        for (std::uint32_t first = 1; first <= d.count; first += chunk) {
            const std::uint32_t n = std::min<std::uint32_t>(chunk, d.count - first + 1);
            readRecords(first, n, in.data());
            std::size_t outN = 0;
            const std::uint32_t firstKept = kept + 1;
            for (std::uint32_t i = 0; i < n; ++i) {
                const char* rec = in.data() + i * len;
                if (rec[0] == kDeleted)
                    continue;
                ++kept;
                d.encipherCopy(kept, rec, out.data() + outN * len);
                ++outN;
            }
            if (outN)
                tmp->write(out.data(), outN * len, d.recordOffset(firstKept));
        }
        const char end = char(kEndMark);
        tmp->write(&end, 1, d.recordOffset(kept + 1));
        DbfHeader next = d.hdr;
        next.setRecordCount(kept);
        next.setChangeCounter(d.hdr.changeCounter() + 1);
        next.setLastUpdate(QDate::currentDate());
        tmp->write(next.raw.constData(), std::size_t(next.raw.size()), 0);
        if (d.memo)
            d.memo->commit(); // the memos the kept records point at, before they are durable
        tmp->sync();
        fs.rename(tmpPath, d.path, d.name);
        fs.syncFolder(folderOf(d.path), d.name);
        d.hdr = next;
        d.count = kept;
        d.file = std::move(tmp);
    } catch (...) {
        if (tmp) {
            tmp.reset();
            try {
                fs.remove(tmpPath, d.name);
            } catch (...) {
            }
        }
        throw;
    }
}

// ---------------------------------------------------------------------------------------

void DbfFile::drop(const QString& pathIn, const QStringList& companions)
{
    const QString path = resolvePathNoCase(pathIn);
    const QString name = fileNameOf(path.isEmpty() ? pathIn : path);
    io::FileSystem& fs = io::fileSystem();
    std::unique_ptr<io::File> guard;
    if (!path.isEmpty()) {
        guard = fs.open(path, name, false, false);
        if (!guard->tryLock(kLockUsage, io::LockType::Write))
            throw XBaseError(ErrorKind::InUse, name, QStringLiteral("in use"));
    }
    const QString base = path.isEmpty() ? pathIn : path;
    for (const QString& ext : companions + QStringList { QStringLiteral("smt") }) {
        const QString companion = findCompanion(base, ext);
        if (!companion.isEmpty())
            fs.remove(companion, name);
    }
    if (!path.isEmpty())
        fs.remove(path, name);
}

} // namespace xb
