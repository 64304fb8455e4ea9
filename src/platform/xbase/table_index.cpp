#include "xbase/table_index.h"

#include "xbase/collation.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/file_names.h"
#include "xbase/nsx_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace xb {

QString TableIndex::pathFor(const QString& tablePath)
{
    const QString ext = QLatin1Char('.') + QLatin1String(kFileExtension);
    const QFileInfo fi(tablePath);
    const bool upper = fi.suffix() == fi.suffix().toUpper();
    const QString name = fi.completeBaseName() + (upper ? ext.toUpper() : ext.toLower());
    // The name in the table's case is looked for first; the folder is listed only when it
    // is not there (a folder of many days holds hundreds of files).
    const QDir dir = fi.absoluteDir();
    const QString found = findFileNoCase(dir.path(), name);
    return dir.filePath(found.isEmpty() ? name : found);
}
namespace {

// FNV-1a over 64-bit little-endian words, then over the remaining bytes one by one.
std::uint64_t fnv(const char* p, std::size_t n, std::uint64_t h = 1469598103934665603ull)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        h ^= w;
        h *= 1099511628211ull;
    }
    for (; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i)));
}
void put64(std::string& s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s.push_back(char(v >> (8 * i)));
}
void set32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}
void set64(char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = char(v >> (8 * i));
}
std::uint32_t get32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint64_t get64(const char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void putText(std::string& s, const QString& t)
{
    const QByteArray b = t.toUtf8();
    s.push_back(char(b.size() & 0xFF));
    s.push_back(char(b.size() >> 8));
    s.append(b.constData(), std::size_t(b.size()));
}

// The little-endian fields of the index file, decoded from R::take() (null: the reader has
// failed and every further field reads as 0 or empty).
template <class R> struct Felder {
    std::uint32_t u32()
    {
        const char* q = self().take(4);
        return q ? get32(q) : 0;
    }
    std::uint16_t u16()
    {
        const char* q = self().take(2);
        return q ? std::uint16_t(static_cast<unsigned char>(q[0]) | (static_cast<unsigned char>(q[1]) << 8))
                 : 0;
    }
    std::uint8_t u8()
    {
        const char* q = self().take(1);
        return q ? static_cast<unsigned char>(q[0]) : 0;
    }
    QString text()
    {
        const std::uint16_t len = u16();
        const char* q = self().take(len);
        return q ? QString::fromUtf8(q, len) : QString();
    }

private:
    R& self() { return static_cast<R&>(*this); }
};

// A bounded reader over a byte span: every read past the end marks the reader failed.
struct Span : Felder<Span> {
    const char* p;
    std::size_t n;
    std::size_t pos = 0;
    bool ok = true;
    const char* take(std::size_t k)
    {
        if (!ok || n - pos < k) {
            ok = false;
            return nullptr;
        }
        const char* r = p + pos;
        pos += k;
        return r;
    }
};

// Checksum of the header bytes (the checksum field itself left out).
std::uint64_t headerSum(const char* h)
{
    return fnv(h + nsx::kOffTableSize, std::size_t(nsx::kHeaderSize - nsx::kOffTableSize),
        fnv(h, nsx::kOffChecksum));
}

bool sameDef(const TagDef& a, const TagDef& b)
{
    return a.name.compare(b.name, Qt::CaseInsensitive) == 0
        && a.expression.trimmed() == b.expression.trimmed()
        && a.forCondition.trimmed() == b.forCondition.trimmed() && a.descending == b.descending;
}

bool preadAll(int fd, char* buf, std::size_t n, off_t off)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, buf, n, off);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        buf += r;
        n -= std::size_t(r);
        off += r;
    }
    return true;
}

bool pwriteAll(int fd, const char* buf, std::size_t n, off_t off)
{
    while (n > 0) {
        const ssize_t r = ::pwrite(fd, buf, n, off);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        buf += r;
        n -= std::size_t(r);
        off += r;
    }
    return true;
}

// Reads the snapshot front to back in pieces and takes its checksum on the way (every read
// but the last is a multiple of 8 bytes, as the checksum runs over 8-byte words).
class BodyReader : public Felder<BodyReader> {
public:
    BodyReader(int fd, std::uint64_t begin, std::uint64_t end, std::uint64_t seed)
        : fd_(fd)
        , pos_(begin)
        , end_(end)
        , hash_(seed)
        // A snapshot smaller than a chunk is read whole in one read into a buffer of its
        // size, not zeroed first (an index of a day is a few hundred KB).
        , size_(std::size_t(std::min<std::uint64_t>(kChunk, ((end - begin + 7) & ~std::uint64_t(7)) + 8)))
        , buf_(std::make_unique_for_overwrite<char[]>(size_))
    {
    }
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    static constexpr std::size_t kMaxTake = kChunk / 2;

    // n bytes (n <= kMaxTake); null at the end of the snapshot or on a read error.
    const char* take(std::size_t n)
    {
        if (!ok_ || n > kMaxTake || !fill(n)) {
            ok_ = false;
            return nullptr;
        }
        const char* p = buf_.get() + lo_;
        lo_ += n;
        return p;
    }
    bool ok() const { return ok_; }
    // Every byte read and taken: the checksum is complete.
    bool finished() const { return ok_ && pos_ == end_ && lo_ == hi_; }
    std::uint64_t hash() const { return hash_; }

private:
    int fd_;
    std::uint64_t pos_, end_, hash_;
    std::size_t size_;
    std::unique_ptr<char[]> buf_;
    std::size_t lo_ = 0, hi_ = 0;
    bool ok_ = true;

    bool fill(std::size_t need)
    {
        if (hi_ - lo_ >= need)
            return true;
        std::memmove(buf_.get(), buf_.get() + lo_, hi_ - lo_);
        hi_ -= lo_;
        lo_ = 0;
        while (hi_ < need) {
            std::uint64_t want = std::min<std::uint64_t>((size_ - hi_) & ~std::size_t(7), end_ - pos_);
            if (want == 0)
                return false;
            if (!preadAll(fd_, buf_.get() + hi_, std::size_t(want), off_t(pos_)))
                return false;
            hash_ = fnv(buf_.get() + hi_, std::size_t(want), hash_);
            pos_ += want;
            hi_ += std::size_t(want);
        }
        return true;
    }
};

// Writes the snapshot front to back through a buffer and takes its checksum on the way.
class BodyWriter {
public:
    BodyWriter(int fd, std::uint64_t begin, std::uint64_t seed)
        : fd_(fd)
        , pos_(begin)
        , hash_(seed)
    {
        buf_.reserve(kChunk + 4096);
    }
    static constexpr std::size_t kChunk = std::size_t(1) << 20;

    void append(const char* p, std::size_t n)
    {
        while (n > 0) {
            const std::size_t k = std::min(n, kChunk - buf_.size() % kChunk);
            buf_.append(p, k);
            p += k;
            n -= k;
            if (buf_.size() >= kChunk)
                flush(false);
        }
    }
    void append(const std::string& s) { append(s.data(), s.size()); }
    // Writes what is buffered (all of it when last, else whole 8-byte words); false on error.
    bool flush(bool last)
    {
        const std::size_t n = last ? buf_.size() : buf_.size() & ~std::size_t(7);
        if (n > 0) {
            if (!pwriteAll(fd_, buf_.data(), n, off_t(pos_)))
                ok_ = false;
            hash_ = fnv(buf_.data(), n, hash_);
            pos_ += n;
            buf_.erase(0, n);
        }
        return ok_;
    }
    std::uint64_t hash() const { return hash_; }

private:
    int fd_;
    std::uint64_t pos_, hash_;
    std::string buf_;
    bool ok_ = true;
};

// The numbers of the n entries at base (each w bytes, no two alike: they end in their record
// number) in the order of their bytes; empty when they stand in that order already. Entries
// that come in ascending runs, as those of a table filled in key order or from several such
// tables one after another, are merged run by run; many short runs are sorted as a whole.
std::vector<std::uint32_t> sortedEntries(const char* base, std::size_t n, std::size_t w)
{
    const auto less = [base, w](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(base + std::size_t(a) * w, base + std::size_t(b) * w, w) < 0;
    };
    std::vector<std::size_t> runs { 0 };
    for (std::size_t i = 1; i < n; ++i)
        if (std::memcmp(base + i * w, base + (i - 1) * w, w) < 0)
            runs.push_back(i);
    if (runs.size() == 1)
        return {};
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (runs.size() > n / 32) {
        std::sort(order.begin(), order.end(), less);
        return order;
    }
    runs.push_back(n);
    std::vector<std::uint32_t> merged(n);
    while (runs.size() > 2) {
        std::vector<std::size_t> next { 0 };
        std::size_t k = 0;
        for (; k + 2 < runs.size(); k += 2) {
            std::merge(order.begin() + std::ptrdiff_t(runs[k]), order.begin() + std::ptrdiff_t(runs[k + 1]),
                order.begin() + std::ptrdiff_t(runs[k + 1]), order.begin() + std::ptrdiff_t(runs[k + 2]),
                merged.begin() + std::ptrdiff_t(runs[k]), less);
            next.push_back(runs[k + 2]);
        }
        if (k + 1 < runs.size()) { // an odd run left: taken as it is
            std::copy(order.begin() + std::ptrdiff_t(runs[k]), order.begin() + std::ptrdiff_t(runs[k + 1]),
                merged.begin() + std::ptrdiff_t(runs[k]));
            next.push_back(runs[k + 1]);
        }
        order.swap(merged);
        runs.swap(next);
    }
    return order;
}

} // namespace

bool CompiledTag::keyOf(const RecordView& rec, std::uint32_t recno, std::string& out) const
{
    if (!condition.isNull() && !condition.test(rec, recno))
        return false;
    if (spec.type == Value::Type::Char && key.type() == Value::Type::Char) {
        if (direct && direct->build(rec, spec, out))
            return true;
        // Other text keys: built in a buffer that keeps its capacity, without a Value.
        thread_local std::string text;
        text.clear();
        key.appendText(rec, recno, text);
        encodeCharKey(text.data(), text.size(), spec, out);
        return true;
    }
    encodeKey(key.evaluate(rec, recno), spec, out);
    return true;
}

TableIndex::TableIndex(QString nsxPath, QString tableName, const FieldList& fields)
    : path_(std::move(nsxPath))
    , table_(std::move(tableName))
    , fields_(fields)
{
}

TableIndex::~TableIndex()
{
    close();
}

void TableIndex::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    tags_.clear();
}

void TableIndex::ioError(const QString& what) const
{
    throw XBaseError(ErrorKind::Io, table_,
        QStringLiteral("%1 %2: %3").arg(what, path_, QString::fromLocal8Bit(std::strerror(errno))));
}

std::unique_ptr<CompiledTag> TableIndex::compile(const TagDef& def) const
{
    auto t = std::make_unique<CompiledTag>();
    t->def = def;
    try {
        t->key = Expression::compile(def.expression, fields_);
        if (!def.forCondition.trimmed().isEmpty()) {
            t->condition = Expression::compile(def.forCondition, fields_);
            if (t->condition.type() != Value::Type::Logical)
                throw XBaseError(ErrorKind::UnsupportedExpression, table_,
                    QStringLiteral("FOR condition is not logical: %1").arg(def.forCondition));
        }
    } catch (const XBaseError& e) {
        throw XBaseError(e.kind(), table_, QStringLiteral("tag %1: %2").arg(def.name, e.detail()));
    }
    // The width of a char key is the width of its value on a blank record.
    int charWidth = 0;
    if (t->key.type() == Value::Type::Char) {
        int recLen = 1;
        for (const auto& f : fields_)
            recLen = std::max(recLen, f.offset + f.width);
        std::string blank(std::size_t(recLen), ' ');
        blankRecord(blank.data(), recLen);
        RecordView v { &fields_, blank.data(), recLen };
        charWidth = int(t->key.evaluate(v, 0).text.size());
        if (charWidth <= 0)
            charWidth = 100;
        if (charWidth > 240)
            charWidth = 240;
    }
    if (t->key.type() == Value::Type::Char)
        t->direct = KeyBuilder::compile(def.expression, fields_);
    t->spec.type = t->key.type();
    t->spec.width = encodedWidth(t->spec.type, charWidth);
    t->spec.descending = def.descending;
    t->store = KeyStore(t->spec.width);
    return t;
}

int TableIndex::findTag(const QString& name) const
{
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i]->def.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TableIndex::openFd(bool create)
{
    if (fd_ >= 0)
        return;
    const QByteArray p = QFile::encodeName(path_);
    fd_ = ::open(p.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd_ < 0 && errno == EACCES)
        fd_ = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && (create || errno != ENOENT))
        ioError(QStringLiteral("cannot open index file"));
}

void TableIndex::open(DbfFile& dbf, const std::vector<TagDef>& declared)
{
    tags_.clear();
    openFd(false);
    if (fd_ < 0 && declared.empty())
        return; // a table without index
    if (fd_ >= 0 && loadFile(declared, declared.empty()) && applyLog() && current(dbf)) {
        // A long log makes every open slow: fold it into the snapshot now (an open applies
        // the log entry by entry, but reads the snapshot as one block).
        if (logEnd_ - logStart_ > std::max<std::uint64_t>(64u << 10, logStart_ / 64))
            writeFile(dbf);
        return;
    }
    // Rebuild: declared tags first, then the readable file's other tags.
    std::vector<TagDef> defs = declared;
    for (const auto& t : tags_) {
        bool known = false;
        for (const auto& d : defs)
            known = known || d.name.compare(t->def.name, Qt::CaseInsensitive) == 0;
        if (!known)
            defs.push_back(t->def);
    }
    tags_.clear();
    for (const auto& d : defs)
        tags_.push_back(compile(d));
    if (tags_.empty())
        return;
    rebuild(dbf);
}

bool TableIndex::loadFile(const std::vector<TagDef>& declared, bool takeFileTags)
{
    struct stat st { };
    if (::fstat(fd_, &st) != 0 || st.st_size < nsx::kHeaderSize)
        return false;
    char h[nsx::kHeaderSize];
    if (!preadAll(fd_, h, sizeof h, 0))
        return false;
    if (std::memcmp(h, nsx::kMagic, 8) != 0 || get32(h + nsx::kOffVersion) != nsx::kVersion
        || !(get32(h + nsx::kOffFlags) & nsx::kFlagValid)
        || get64(h + nsx::kOffCollation) != Collation::current().fingerprint())
        return false;
    const std::uint64_t logStart = get64(h + nsx::kOffLogStart);
    if (logStart < std::uint64_t(nsx::kHeaderSize) || logStart > std::uint64_t(st.st_size))
        return false;
    // The checksum is taken with the flags cleared, as they are while the file is written.
    char hz[nsx::kHeaderSize];
    std::memcpy(hz, h, sizeof hz);
    set32(hz + nsx::kOffFlags, 0);
    BodyReader s(fd_, nsx::kHeaderSize, logStart, headerSum(hz));

    const std::uint32_t tagCount = get32(h + nsx::kOffTagCount);
    if (tagCount > 1000)
        return false;
    std::vector<std::unique_ptr<CompiledTag>> tags;
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        TagDef d;
        d.name = s.text();
        d.expression = s.text();
        d.forCondition = s.text();
        d.descending = s.u8() != 0;
        const auto type = s.u8();
        const auto width = s.u16();
        if (!s.ok())
            return false;
        std::unique_ptr<CompiledTag> t;
        try {
            t = compile(d);
        } catch (const XBaseError&) {
            return false; // a tag that no longer fits the table: rebuild
        }
        if (int(t->spec.type) != type || t->spec.width != width)
            return false;
        std::uint64_t left = s.u32();
        const std::size_t ew = std::size_t(t->store.entryWidth());
        if (left * ew <= logStart)
            t->store.reserve(std::size_t(left));
        const std::size_t per = BodyReader::kMaxTake / ew;
        while (left > 0) {
            const std::size_t k = std::size_t(std::min<std::uint64_t>(left, per));
            const char* entries = s.take(k * ew);
            if (!entries)
                return false;
            t->store.appendSorted(entries, k);
            left -= k;
        }
        tags.push_back(std::move(t));
    }
    if (!s.finished() || s.hash() != get64(h + nsx::kOffChecksum))
        return false;
    // Keep what was read (its extra tags survive a rebuild), then check the declared tags.
    tags_ = std::move(tags);
    for (const auto& d : declared) {
        const int i = findTag(d.name);
        if (i < 0 || !sameDef(tags_[std::size_t(i)]->def, d))
            return false;
    }
    (void)takeFileTags;
    knownCounter_ = get32(h + nsx::kOffCounter);
    knownStamp_ = io::FileStamp { std::int64_t(get64(h + nsx::kOffTableSize)),
        std::int64_t(get64(h + nsx::kOffTableMtime)) };
    generation_ = get32(h + nsx::kOffGeneration);
    logStart_ = logStart;
    logEnd_ = logStart;
    return true;
}

bool TableIndex::applyLog()
{
    struct stat st { };
    if (::fstat(fd_, &st) != 0)
        return false;
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (logEnd_ >= size)
        return true;
    std::string buf(std::size_t(size - logEnd_), '\0');
    if (!preadAll(fd_, buf.data(), buf.size(), off_t(logEnd_)))
        return false;
    std::size_t pos = 0;
    std::string oldKey;
    while (buf.size() - pos >= std::size_t(nsx::kLogHeaderSize)) {
        const std::uint32_t len = get32(buf.data() + pos);
        const std::uint64_t sum = get64(buf.data() + pos + 4);
        if (len < 24 || buf.size() - pos - nsx::kLogHeaderSize < len)
            break; // torn tail
        const char* payload = buf.data() + pos + nsx::kLogHeaderSize;
        if (fnv(payload, len) != sum)
            break;
        Span s { {}, payload, len };
        const std::uint32_t counter = s.u32();
        const std::uint32_t recno = s.u32();
        const char* stamp = s.take(16);
        if (!s.ok)
            return false;
        for (auto& t : tags_) {
            const std::uint8_t flags = s.u8();
            const int w = t->spec.width;
            const char* o = (flags & nsx::kHasOld) ? s.take(std::size_t(w)) : nullptr;
            const char* nk = (flags & nsx::kHasNew) ? s.take(std::size_t(w)) : nullptr;
            if (!s.ok)
                return false;
            std::string e;
            if (o) {
                e.assign(o, std::size_t(w));
                e.resize(std::size_t(w) + 4);
                KeyStore::putRecno(e.data() + w, recno);
                t->store.erase(e.data());
            }
            if (nk) {
                e.assign(nk, std::size_t(w));
                e.resize(std::size_t(w) + 4);
                KeyStore::putRecno(e.data() + w, recno);
                t->store.insert(e.data());
            }
        }
        if (s.pos != s.n)
            return false;
        knownCounter_ = counter;
        knownStamp_ = io::FileStamp { std::int64_t(get64(stamp)), std::int64_t(get64(stamp + 8)) };
        pos += nsx::kLogHeaderSize + len;
    }
    logEnd_ += pos;
    return true;
}

bool TableIndex::current(DbfFile& dbf)
{
    if (knownCounter_ != dbf.changeCounter())
        return false;
    // Exclusive: nobody else writes while we hold the table, and our own writes are known.
    if (dbf.mode() == OpenMode::Exclusive && stampStale_)
        return true;
    return knownStamp_ == dbf.fileStamp();
}

bool TableIndex::sync(DbfFile& dbf)
{
    if (tags_.empty() || current(dbf))
        return false;
    char h[nsx::kHeaderSize];
    bool reload = fd_ < 0 || !preadAll(fd_, h, sizeof h, 0) || !(get32(h + nsx::kOffFlags) & nsx::kFlagValid)
        || get32(h + nsx::kOffGeneration) != generation_;
    if (!reload && applyLog() && current(dbf))
        return true;
    std::vector<TagDef> defs;
    for (const auto& t : tags_)
        defs.push_back(t->def);
    if (reload && fd_ >= 0 && loadFile(defs, false) && applyLog() && current(dbf))
        return true;
    // A write that no log record explains (another program, or a crash between table and
    // log): the tags are built again from the table.
    tags_.clear();
    for (const auto& d : defs)
        tags_.push_back(compile(d));
    rebuild(dbf);
    return true;
}

void TableIndex::buildFromTable(DbfFile& dbf)
{
    // One pass over the records gathers every tag's entries; then each tag in turn is sorted
    // into its store and its gathered entries are let go. At the peak the memory holds every
    // tag's entries once and one tag's twice, as when the tags were built one after another.
    const std::uint32_t count = dbf.recordCount();
    const int recLen = dbf.recordLength();
    constexpr std::uint32_t kChunk = 1024;
    std::string buf(std::size_t(recLen) * kChunk, '\0');
    std::vector<std::string> entries(tags_.size());
    for (std::size_t t = 0; t < tags_.size(); ++t) {
        tags_[t]->store.clear(); // the old entries go before the new ones are gathered
        entries[t].reserve(std::size_t(count) * std::size_t(tags_[t]->store.entryWidth()));
    }
    for (std::uint32_t first = 1; first <= count; first += kChunk) {
        const std::uint32_t n = std::min(kChunk, count - first + 1);
        dbf.readRecords(first, n, buf.data());
        for (std::size_t t = 0; t < tags_.size(); ++t) {
            const CompiledTag& tag = *tags_[t];
            std::string& e = entries[t];
            const std::size_t w = std::size_t(tag.store.entryWidth());
            for (std::uint32_t i = 0; i < n; ++i) {
                const RecordView v { &fields_, buf.data() + std::size_t(i) * std::size_t(recLen), recLen };
                const std::size_t at = e.size();
                if (!tag.keyOf(v, first + i, e))
                    continue;
                e.resize(at + w); // the key took the width of the tag's keys
                KeyStore::putRecno(e.data() + at + w - 4, first + i);
            }
        }
    }
    for (std::size_t t = 0; t < tags_.size(); ++t) {
        KeyStore& store = tags_[t]->store;
        const std::size_t w = std::size_t(store.entryWidth());
        const std::size_t n = entries[t].size() / w;
        const char* base = entries[t].data();
        const std::vector<std::uint32_t> order = sortedEntries(base, n, w);
        store.reserve(n);
        std::string batch;
        for (std::size_t i = 0; i < n; i += 4096) {
            const std::size_t k = std::min<std::size_t>(4096, n - i);
            if (order.empty()) { // in order as gathered
                store.appendSorted(base + i * w, k);
                continue;
            }
            batch.clear();
            for (std::size_t j = i; j < i + k; ++j)
                batch.append(base + std::size_t(order[j]) * w, w);
            store.appendSorted(batch.data(), k);
        }
        std::string().swap(entries[t]);
    }
    knownCounter_ = dbf.changeCounter();
    knownStamp_ = dbf.fileStamp();
    stampStale_ = false;
}

void TableIndex::rebuild(DbfFile& dbf)
{
    buildFromTable(dbf);
    writeFile(dbf);
}

void TableIndex::writeFile(const DbfFile& dbf)
{
    if (tags_.empty()) {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(QFile::encodeName(path_).constData());
        }
        return;
    }
    openFd(true);
    pendingLog_.clear(); // the snapshot holds what it logged
    std::vector<std::string> heads; // each tag's definition, before its entries
    std::uint64_t bodySize = 0;
    for (const auto& t : tags_) {
        std::string d;
        putText(d, t->def.name);
        putText(d, t->def.expression);
        putText(d, t->def.forCondition);
        d.push_back(char(t->def.descending ? 1 : 0));
        d.push_back(char(int(t->spec.type)));
        d.push_back(char(t->spec.width & 0xFF));
        d.push_back(char(t->spec.width >> 8));
        put32(d, std::uint32_t(t->store.size()));
        bodySize += d.size() + std::uint64_t(t->store.size()) * std::uint64_t(t->store.entryWidth());
        heads.push_back(std::move(d));
    }
    std::string h(nsx::kHeaderSize, '\0');
    std::memcpy(h.data(), nsx::kMagic, 8);
    set32(h.data() + nsx::kOffVersion, nsx::kVersion);
    set32(h.data() + nsx::kOffFlags, 0);
    set32(h.data() + nsx::kOffCounter, knownCounter_);
    set32(h.data() + nsx::kOffRecords, dbf.recordCount());
    set64(h.data() + nsx::kOffCollation, Collation::current().fingerprint());
    set32(h.data() + nsx::kOffGeneration, generation_ + 1);
    set32(h.data() + nsx::kOffTagCount, std::uint32_t(tags_.size()));
    set64(h.data() + nsx::kOffLogStart, std::uint64_t(nsx::kHeaderSize) + bodySize);
    set64(h.data() + nsx::kOffTableSize, std::uint64_t(knownStamp_.size));
    set64(h.data() + nsx::kOffTableMtime, std::uint64_t(knownStamp_.mtimeNs));
    // Invalid while it is written: a crash in between leaves a file that is rebuilt.
    if (!pwriteAll(fd_, h.data(), h.size(), 0))
        ioError(QStringLiteral("cannot write index file"));
    BodyWriter body(fd_, nsx::kHeaderSize, headerSum(h.data()));
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        body.append(heads[i]);
        const auto& store = tags_[i]->store;
        store.forEachBlock([&](const char* p, std::size_t n) { body.append(p, n); });
    }
    if (!body.flush(true) || ::ftruncate(fd_, off_t(nsx::kHeaderSize + bodySize)) != 0)
        ioError(QStringLiteral("cannot write index file"));
    set64(h.data() + nsx::kOffChecksum, body.hash());
    set32(h.data() + nsx::kOffFlags, nsx::kFlagValid);
    if (!pwriteAll(fd_, h.data(), h.size(), 0))
        ioError(QStringLiteral("cannot write index file"));
    ++generation_;
    logStart_ = logEnd_ = std::uint64_t(nsx::kHeaderSize) + bodySize;
}

void TableIndex::recordChanged(DbfFile& dbf, std::uint32_t recno, const char* oldRec, const char* newRec)
{
    if (tags_.empty())
        return;
    const int recLen = dbf.recordLength();
    std::string payload;
    const bool exclusive = dbf.mode() == OpenMode::Exclusive;
    if (exclusive)
        stampStale_ = true; // taken once at the end of the session
    else
        knownStamp_ = dbf.fileStamp(); // after the table's write
    put32(payload, dbf.changeCounter());
    put32(payload, recno);
    put64(payload, std::uint64_t(knownStamp_.size));
    put64(payload, std::uint64_t(knownStamp_.mtimeNs));
    std::string oldKey, newKey, e;
    bool changed = false;
    const RecordView oldView { &fields_, oldRec, recLen };
    const RecordView newView { &fields_, newRec, recLen };
    for (auto& t : tags_) {
        // A tag that reads none of the bytes that changed keeps its entry: neither key is built.
        if (oldRec && newRec && t->key.sameInputs(oldView, newView)
            && t->condition.sameInputs(oldView, newView)) {
            payload.push_back(0);
            continue;
        }
        oldKey.clear();
        newKey.clear();
        bool hasOld = false, hasNew = false;
        if (oldRec)
            hasOld = t->keyOf(oldView, recno, oldKey);
        if (newRec)
            hasNew = t->keyOf(newView, recno, newKey);
        if (hasOld && hasNew && oldKey == newKey)
            hasOld = hasNew = false; // key unchanged
        payload.push_back(char((hasOld ? nsx::kHasOld : 0) | (hasNew ? nsx::kHasNew : 0)));
        const int w = t->spec.width;
        if (hasOld) {
            payload += oldKey;
            e = oldKey;
            e.resize(std::size_t(w) + 4);
            KeyStore::putRecno(e.data() + w, recno);
            t->store.erase(e.data());
        }
        if (hasNew) {
            payload += newKey;
            e = newKey;
            e.resize(std::size_t(w) + 4);
            KeyStore::putRecno(e.data() + w, recno);
            t->store.insert(e.data());
        }
        changed = changed || hasOld || hasNew;
    }
    knownCounter_ = dbf.changeCounter();
    (void)changed; // the counter moved, so even an unchanged key is logged
    openFd(true);
    // A log that grew past a quarter of its snapshot is folded into a new snapshot.
    if (logEnd_ + pendingLog_.size() - logStart_ > foldLimit()) {
        if (exclusive) {
            knownStamp_ = dbf.fileStamp();
            stampStale_ = false;
        }
        writeFile(dbf);
        return;
    }
    appendLog(payload, exclusive);
}

void TableIndex::appendLog(const std::string& payload, bool buffered)
{
    std::string& rec = pendingLog_;
    put32(rec, std::uint32_t(payload.size()));
    put64(rec, fnv(payload.data(), payload.size()));
    rec += payload;
    if (!buffered || rec.size() >= (std::size_t(64) << 10))
        flushLog();
}

void TableIndex::flushLog()
{
    if (pendingLog_.empty() || fd_ < 0)
        return;
    if (!pwriteAll(fd_, pendingLog_.data(), pendingLog_.size(), off_t(logEnd_)))
        ioError(QStringLiteral("cannot write index file"));
    logEnd_ += pendingLog_.size();
    pendingLog_.clear();
}

void TableIndex::finish(DbfFile& dbf)
{
    if (tags_.empty() || fd_ < 0)
        return;
    if (stampStale_) {
        // A log record without keys that carries the table's stamp at the end.
        knownStamp_ = dbf.fileStamp();
        stampStale_ = false;
        std::string payload;
        put32(payload, knownCounter_);
        put32(payload, 0);
        put64(payload, std::uint64_t(knownStamp_.size));
        put64(payload, std::uint64_t(knownStamp_.mtimeNs));
        payload.append(tags_.size(), '\0');
        appendLog(payload, true);
    }
    flushLog();
}

std::uint64_t TableIndex::foldLimit() const
{
    return std::max<std::uint64_t>(256u << 10, logStart_ / 4);
}

void TableIndex::addTag(DbfFile& dbf, const TagDef& tag)
{
    addTags(dbf, { tag });
}

void TableIndex::addTags(DbfFile& dbf, const std::vector<TagDef>& tags)
{
    // Every definition is compiled before the first one replaces anything.
    std::vector<decltype(compile(tags.front()))> neu;
    for (const TagDef& tag : tags)
        neu.push_back(compile(tag));
    for (std::size_t k = 0; k < tags.size(); ++k) {
        const int i = findTag(tags[k].name);
        if (i >= 0)
            tags_[std::size_t(i)] = std::move(neu[k]);
        else
            tags_.push_back(std::move(neu[k]));
    }
    rebuild(dbf);
}

void TableIndex::deleteTag(DbfFile& dbf, const QString& name)
{
    const int i = findTag(name);
    if (i < 0)
        return;
    tags_.erase(tags_.begin() + i);
    buildFromTable(dbf);
    writeFile(dbf);
}

void TableIndex::commit()
{
    // The log goes into the file but is not flushed to the disk: an index that a power loss
    // took back to an earlier state, or tore, fails the check at open (the checksums, the
    // table's change counter, size and time against the last record applied) and is rebuilt
    // from the table, whose own flush is what a commit promises.
    flushLog();
}

} // namespace xb
