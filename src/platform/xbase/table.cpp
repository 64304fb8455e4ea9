#include "xbase/table.h"

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/key_codec.h"
#include "xbase/master_link.h"
#include "xbase/memo_file.h"
#include "xbase/record_cache.h"
#include "xbase/table_index.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <ctime>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_map>

namespace xb {

// ---------------------------------------------------------------- Databases

namespace {
QHash<QString, QString>& aliasMap()
{
    static QHash<QString, QString> m;
    return m;
}
} // namespace

void Databases::setFolder(const QString& alias, const QString& folder) { aliasMap().insert(alias, folder); }
QString Databases::folder(const QString& alias) { return aliasMap().value(alias); }
bool Databases::isAlias(const QString& alias) { return aliasMap().contains(alias); }
void Databases::clear() { aliasMap().clear(); }

// ---------------------------------------------------------------- Impl

class Table::Impl {
public:
    explicit Impl(Table* q, QString name)
        : q(q), component(std::move(name))
    {
    }

    Table* q;
    QString component;
    QString dbName;
    QString tableName;
    QString indexName;
    QStringList required;
    QString password;
    bool exclusive = false;
    bool showDeleted = false;
    std::vector<TagDef> tagDefs;

    std::unique_ptr<DbfFile> dbf;
    std::unique_ptr<TableIndex> index;
    FieldList fields;
    QHash<QString, int> fieldByName;
    State state = State::Inactive;

    int activeTag = -1;
    QString tagName;
    std::uint32_t recno = 0;  // current physical record; 0: none
    std::string rec;          // its bytes
    std::string edit;         // edit buffer in Edit and Insert state
    std::map<int, QByteArray> pendingMemo;
    bool lockedRecord = false;
    bool eof = true;
    bool bof = true;

    QString scopeBeginText, scopeEndText;
    bool hasLo = false, hasHi = false;
    std::string lo, hi;

    QString filterText;
    Expression filterExpr;
    bool filtered = false;

    MasterLink link;

    std::string scratch;

    // ---- helpers
    QString name() const { return tableName.isEmpty() ? component : tableName; }
    [[noreturn]] void fail(ErrorKind k, const QString& detail) const { throw XBaseError(k, name(), detail); }
    // Errors of the field codec know no table: they are thrown again with its name.
    [[noreturn]] void rethrowNamed(const XBaseError& e) const
    {
        if (!e.table().isEmpty())
            throw e;
        throw XBaseError(e.kind(), name(), e.detail());
    }
    void requireOpen() const
    {
        if (!dbf)
            fail(ErrorKind::InvalidArgument, QStringLiteral("table is not open"));
    }
    int recLen() const { return dbf->recordLength(); }
    const std::string& buffer() const { return (state == State::Edit || state == State::Insert) ? edit : rec; }

    // Field names are at most ten characters in a dBASE file; a longer name given by a
    // caller is matched by its first ten, as dBASE does.
    static QString fieldKey(const QString& f) { return f.trimmed().toUpper().left(10); }
    // Callers name fields mostly by literals: the last names looked up, each kept by a
    // reference to its text (so that its storage cannot be taken by another text meanwhile),
    // are found by that storage's address.
    struct NameHit {
        QString name;
        int index = -1;
    };
    mutable std::array<NameHit, 8> nameHits;
    mutable std::size_t nextNameHit = 0;
    mutable std::size_t lastNameHit = 0;
    int fieldIdx(const QString& f) const
    {
        // Callers that read several fields of each record ask in the same order every time:
        // the search begins after the last name found.
        const std::size_t n = nameHits.size();
        for (std::size_t k = 1; k <= n; ++k) {
            const std::size_t at = (lastNameHit + k) % n;
            const NameHit& hit = nameHits[at];
            if (hit.name.constData() == f.constData() && hit.index >= 0 && hit.name.size() == f.size()) {
                lastNameHit = at;
                return hit.index;
            }
        }
        const int i = lookUpField(f);
        lastNameHit = nextNameHit++ % n;
        NameHit& hit = nameHits[lastNameHit];
        hit.name = f;
        hit.index = i;
        return i;
    }
    int lookUpField(const QString& f) const
    {
        // Callers mostly pass the stored name itself.
        const auto exact = fieldByName.constFind(f);
        if (exact != fieldByName.cend())
            return exact.value();
        const auto it = fieldByName.constFind(fieldKey(f));
        if (it == fieldByName.cend())
            fail(ErrorKind::MissingField, QStringLiteral("no field %1").arg(f));
        return it.value();
    }
    // The bytes of field f in the current buffer.
    const char* fieldPtr(const FieldDef& f) const
    {
        const std::string& b = buffer();
        if (f.offset < 1 || f.offset + f.width > int(b.size()))
            fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 lies outside the record").arg(f.name));
        return b.data() + f.offset;
    }
    const FieldDef& fieldAt(int i) const
    {
        if (i < 0 || i >= int(fields.size()))
            fail(ErrorKind::MissingField, QStringLiteral("no field number %1").arg(i));
        return fields[std::size_t(i)];
    }

    struct HeaderLock {
        DbfFile& f;
        bool held = true;
        explicit HeaderLock(DbfFile& f) : f(f) { f.lockHeader(); }
        ~HeaderLock()
        {
            if (held)
                f.unlockHeader();
        }
        // Lets the header lock go together with the lock of record recno.
        void releaseWithRecord(std::uint32_t recno)
        {
            held = false;
            f.unlockHeaderAndRecord(recno);
        }
    };

    // Brings header, cache and index up to what other users and other programs wrote.
    // Our writers move the header's change counter, seen through the mapped header without
    // a system call. Other programs leave the counter alone, so the file's stamp (size and
    // modification time) is looked at too: always when forced (open, refresh, edit), else
    // at most once per tick of the coarse clock (a few milliseconds).
    io::FileStamp seenStamp;
    std::int64_t stampTick = -1;
    bool stampDue()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        const std::int64_t tick = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        if (tick == stampTick)
            return false;
        stampTick = tick;
        return true;
    }
    void syncShared(bool force = false)
    {
        if (!dbf->refresh()) {
            if (dbf->mode() == OpenMode::Exclusive || (!force && !stampDue()))
                return;
            if (dbf->fileStamp() == seenStamp)
                return;
        }
        dropCache();
        scratchRecno = 0;
        HeaderLock l(*dbf); // re-reads the header
        index->sync(*dbf);
        seenStamp = dbf->fileStamp();
        // Records are read through the file's mapping, which does not fail on records the
        // file lost: a shortened file is told here.
        dbf->requireRecordsWithin(seenStamp.size);
    }

    // Records read from the file, kept until this cursor refreshes, writes or sees the
    // table's change counter move (every write of any user moves it), so a cached record is
    // what the file held at the last check.
    RecordCache cache;
    void dropCache() { cache.clear(); }
    const char* cachedRecord(std::uint32_t n) { return cache.record(*dbf, n); }

    // out = the n bytes at p, without the general assignment's checks where out has that size.
    static void copyInto(std::string& out, const char* p, std::size_t n)
    {
        if (out.size() != n)
            out.resize(n);
        std::memcpy(out.data(), p, n);
    }
    bool readRec(std::uint32_t n, std::string& out)
    {
        const char* p = cachedRecord(n);
        if (!p)
            return false;
        copyInto(out, p, std::size_t(recLen()));
        return true;
    }

    bool visibleBytes(std::uint32_t n, const std::string& bytes) const
    {
        if (!showDeleted && !bytes.empty() && bytes[0] == '*')
            return false;
        if (filtered && !filterExpr.isNull()) {
            RecordView v{&fields, bytes.data(), int(bytes.size())};
            if (!filterExpr.test(v, n))
                return false;
        }
        return true;
    }

    std::uint32_t scratchRecno = 0; // the record whose bytes scratch holds
    bool visible(std::uint32_t n)
    {
        scratchRecno = 0;
        if (!readRec(n, scratch))
            return false;
        scratchRecno = n;
        return visibleBytes(n, scratch);
    }

    // The tag entry the cursor stands on, when it came there through the tag. Moves go on
    // from it, so a key changed by another user (not yet refreshed) never turns the cursor
    // back.
    std::string curEntry, foundEntry;
    std::uint32_t curEntryRecno = 0, foundRecno = 0;
    // Where that entry stood, valid while the tag's store keeps its version.
    KeyStore::Pos curPos, foundPos;
    std::uint64_t curPosVersion = ~0ull, foundPosVersion = ~0ull;
    int curPosTag = -1, foundPosTag = -1;

    void setCurrent(std::uint32_t n)
    {
        if (n != 0 && n == foundRecno) {
            curEntry.swap(foundEntry);
            curEntryRecno = n;
            curPos = foundPos;
            curPosVersion = foundPosVersion;
            curPosTag = foundPosTag;
        } else {
            curEntryRecno = 0;
        }
        foundRecno = 0;
        recno = n;
        if (n != 0 && n == scratchRecno) {
            rec.swap(scratch); // just read by the visibility test
            scratchRecno = 0;
            return;
        }
        if (n == 0 || !readRec(n, rec)) {
            recno = 0;
            rec.assign(std::size_t(recLen()), ' ');
        }
    }
    // Re-reads the current record from the file itself.
    void rereadCurrent()
    {
        scratchRecno = 0;
        const std::uint32_t n = recno;
        if (n == 0 || n > dbf->recordCount()) {
            setCurrent(n);
            return;
        }
        rec.resize(std::size_t(recLen()));
        dbf->readRecord(n, rec.data());
        cache.patch(n, rec.data());
        curEntryRecno = 0;
        foundRecno = 0;
    }
    // Under the header lock, before a write: when others wrote since this cursor last looked
    // (change counter or file stamp moved), the cache goes and the index catches up.
    void syncForWrite(std::uint32_t counterBefore)
    {
        bool changed = dbf->changeCounter() != counterBefore;
        if (index->sync(*dbf))
            changed = true;
        if (!changed && dbf->mode() == OpenMode::Shared && index->tagCount() == 0)
            changed = dbf->fileStamp() != seenStamp;
        if (changed) {
            dropCache();
            scratchRecno = 0;
        }
    }
    // After our write of record n: the cache holds it, the stamp we saw is ours.
    void afterWrite(std::uint32_t n, const char* bytes)
    {
        cache.patch(n, bytes);
        if (dbf->mode() == OpenMode::Shared)
            seenStamp = index->tagCount() > 0 ? index->knownStamp() : dbf->fileStamp();
    }

    // ---- tag order
    KeyStore& store() { return index->tag(activeTag).store; }
    bool tagMode() const { return activeTag >= 0; }
    bool viewEmptyByMaster() const { return link.showsNothing(); }

    static bool posLess(const KeyStore::Pos& a, const KeyStore::Pos& b)
    {
        return a.block < b.block || (a.block == b.block && a.index < b.index);
    }
    KeyStore::Pos startPos()
    {
        auto& s = store();
        KeyStore::Pos p = s.begin();
        if (hasLo) {
            auto c = s.lowerBound(lo.data(), int(lo.size()));
            if (posLess(p, c))
                p = c;
        }
        if (link.hasKey()) {
            auto c = s.lowerBound(link.key().data(), int(link.key().size()));
            if (posLess(p, c))
                p = c;
        }
        return p;
    }
    KeyStore::Pos endPos()
    {
        auto& s = store();
        KeyStore::Pos p = s.end();
        if (hasHi) {
            auto c = s.upperBound(hi.data(), int(hi.size()));
            if (posLess(c, p))
                p = c;
        }
        if (link.hasKey()) {
            auto c = s.upperBound(link.key().data(), int(link.key().size()));
            if (posLess(c, p))
                p = c;
        }
        return p;
    }
    // Entry (key + record number) of the current record on the active tag; false when the
    // tag's condition excludes it.
    bool currentEntry(std::string& e)
    {
        e.clear();
        auto& t = index->tag(activeTag);
        RecordView v{&fields, rec.data(), int(rec.size())};
        if (!t.keyOf(v, recno, e))
            return false;
        e.resize(e.size() + 4);
        KeyStore::putRecno(e.data() + e.size() - 4, recno);
        return true;
    }
    // Position of the current record, or of the entry after where it would stand.
    KeyStore::Pos currentPos(bool& exact)
    {
        std::string e;
        exact = false;
        if (recno == 0)
            return store().end();
        if (curEntryRecno == recno && curPosTag == activeTag && curPosVersion == store().version()) {
            exact = true;
            return curPos;
        }
        if (curEntryRecno == recno && recno != 0 && int(curEntry.size()) == store().entryWidth()) {
            auto p = store().lowerBound(curEntry.data(), int(curEntry.size()));
            exact = !store().isEnd(p) && std::memcmp(store().at(p), curEntry.data(), curEntry.size()) == 0;
            return p;
        }
        if (!currentEntry(e)) {
            // Not in the tag: take the entry after it in key order all the same.
            std::string k;
            const auto& t = index->tag(activeTag);
            RecordView v{&fields, rec.data(), int(rec.size())};
            encodeKey(t.key.evaluate(v, recno), t.spec, k);
            k.resize(k.size() + 4);
            KeyStore::putRecno(k.data() + k.size() - 4, recno);
            return store().lowerBound(k.data(), int(k.size()));
        }
        auto p = store().lowerBound(e.data(), int(e.size()));
        exact = !store().isEnd(p) && std::memcmp(store().at(p), e.data(), e.size()) == 0;
        return p;
    }

    // First visible record at or after p (tag order) before end; 0 when none.
    std::uint32_t forwardFrom(KeyStore::Pos p, const KeyStore::Pos& end)
    {
        auto& s = store();
        while (!s.isEnd(p) && posLess(p, end)) {
            const std::uint32_t n = s.recnoAt(p);
            if (visible(n))
                return found(p, n);
            if (!s.next(p))
                break;
        }
        return 0;
    }
    std::uint32_t found(const KeyStore::Pos& p, std::uint32_t n)
    {
        copyInto(foundEntry, store().at(p), std::size_t(store().entryWidth()));
        foundRecno = n;
        foundPos = p;
        foundPosVersion = store().version();
        foundPosTag = activeTag;
        return n;
    }
    // Last visible record before p (tag order) at or after start; 0 when none.
    std::uint32_t backwardFrom(KeyStore::Pos p, const KeyStore::Pos& start)
    {
        auto& s = store();
        while (s.prev(p)) {
            if (posLess(p, start))
                break;
            const std::uint32_t n = s.recnoAt(p);
            if (visible(n))
                return found(p, n);
        }
        return 0;
    }

    // ---- natural order
    std::uint32_t naturalForward(std::uint32_t from)
    {
        for (std::uint32_t n = from; n >= 1 && n <= dbf->recordCount(); ++n)
            if (visible(n))
                return n;
        return 0;
    }
    std::uint32_t naturalBackward(std::uint32_t from)
    {
        for (std::uint32_t n = std::min(from, dbf->recordCount()); n >= 1; --n)
            if (visible(n))
                return n;
        return 0;
    }

    std::uint32_t firstVisible()
    {
        if (viewEmptyByMaster())
            return 0;
        if (tagMode())
            return forwardFrom(startPos(), endPos());
        return naturalForward(1);
    }
    std::uint32_t lastVisible()
    {
        if (viewEmptyByMaster())
            return 0;
        if (tagMode())
            return backwardFrom(endPos(), startPos());
        return naturalBackward(dbf->recordCount());
    }

    // ---- moves
    // Steps work on what this cursor knows; other users' changes show after refresh(),
    // which the shared tables' before-scroll handlers run, and before every seek, first
    // and last.
    void beforeMove()
    {
        requireOpen();
        if (state == State::Edit || state == State::Insert)
            q->post();
        if (q->beforeScroll)
            q->beforeScroll(*q);
    }
    void afterMove()
    {
        for (Table* d : link.details())
            d->d->followMaster();
    }

    void doFirst()
    {
        const std::uint32_t n = firstVisible();
        setCurrent(n);
        bof = true;
        eof = n == 0;
    }
    void doLast()
    {
        const std::uint32_t n = lastVisible();
        setCurrent(n);
        eof = true;
        bof = n == 0;
    }
    // One step; false when there is no further record (cursor stays, flag set).
    bool step(bool forward)
    {
        cache.setWalking(true);
        if (recno == 0) {
            (forward ? eof : bof) = true;
            return false;
        }
        std::uint32_t n = 0;
        if (tagMode() && !viewEmptyByMaster()) {
            bool exact = false;
            KeyStore::Pos p = currentPos(exact);
            const auto start = startPos();
            const auto end = endPos();
            if (forward) {
                if (exact && !store().next(p))
                    p = store().end();
                if (posLess(p, start))
                    p = start;
                n = forwardFrom(p, end);
                if (n != 0) {
                    // The walk goes on there: its record is fetched while this one is read.
                    KeyStore::Pos after = foundPos;
                    if (store().next(after))
                        cache.prefetch(store().recnoAt(after));
                }
            } else {
                if (posLess(end, p))
                    p = end;
                n = backwardFrom(p, start);
            }
        } else if (!viewEmptyByMaster()) {
            n = forward ? naturalForward(recno + 1) : (recno > 1 ? naturalBackward(recno - 1) : 0);
        }
        if (n == 0) {
            if (forward)
                eof = true;
            else
                bof = true;
            return false;
        }
        setCurrent(n);
        eof = bof = false;
        return true;
    }

    // ---- master / detail
    void computeMasterKey()
    {
        Table* master = link.master();
        link.clearRange();
        if (!master)
            return;
        if (!master->active() || master->isEmpty() || master->recNo() == 0) {
            link.setNothing();
            return;
        }
        if (!tagMode())
            fail(ErrorKind::InvalidArgument, QStringLiteral("a detail table needs an active tag"));
        const Impl& m = *master->d;
        const std::string& b = m.buffer();
        try {
            link.setRange(RecordView{&m.fields, b.data(), int(b.size())}, m.name(), index->tag(activeTag).spec);
        } catch (const XBaseError& e) {
            m.rethrowNamed(e);
        }
    }
    void followMaster()
    {
        if (!dbf)
            return;
        if (state == State::Edit || state == State::Insert)
            q->post();
        computeMasterKey();
        doFirst();
        afterMove();
    }
    // ---- scope keys
    std::string seekKey(const Value& v)
    {
        return encodeSeekKey(v, index->tag(activeTag).spec);
    }
    Value textValue(const QString& s) { return Value::fromText(toCp1252(s)); }

    // ---- writing
    void writeMemos()
    {
        for (const auto& [i, data] : pendingMemo) {
            const FieldDef& f = fields[std::size_t(i)];
            MemoFile* m = dbf->memo();
            if (!m)
                fail(ErrorKind::Corrupt, QStringLiteral("memo file missing"));
            const std::uint32_t block = data.isEmpty() ? 0 : m->write(data);
            encodeMemoBlock(edit.data(), f, block);
        }
        pendingMemo.clear();
    }
    void releaseLock()
    {
        if (lockedRecord && dbf) {
            dbf->unlockRecord(recno);
        }
        lockedRecord = false;
    }
    // Marks the current record deleted ('*') or live (' ') under its record lock.
    void setDeletionFlag(char flag, const char* what)
    {
        if (recno == 0)
            fail(ErrorKind::InvalidArgument, QStringLiteral("no record to %1").arg(QLatin1String(what)));
        if (!dbf->tryLockRecord(recno))
            fail(ErrorKind::RecordLocked, QStringLiteral("record %1 is being edited by another user").arg(recno));
        lockedRecord = true;
        try {
            rereadCurrent();
            std::string b = rec;
            b[0] = flag;
            rewrite(recno, b);
            rec = b;
        } catch (...) {
            releaseLock();
            throw;
        }
        releaseLock();
    }

    // Writes bytes over record n and keeps the tags right. Requires the record lock.
    void rewrite(std::uint32_t n, const std::string& bytes)
    {
        const std::uint32_t before = dbf->changeCounter();
        HeaderLock l(*dbf);
        syncForWrite(before);
        std::string old(std::size_t(recLen()), ' ');
        dbf->readRecord(n, old.data());
        dbf->writeRecord(n, bytes.data());
        index->recordChanged(*dbf, n, old.data(), bytes.data());
        afterWrite(n, bytes.data());
    }
};

// ---------------------------------------------------------------- Table

Table::Table()
    : d(std::make_unique<Impl>(this, QString()))
{
}

Table::Table(QString componentName)
    : d(std::make_unique<Impl>(this, std::move(componentName)))
{
}

Table::~Table()
{
    close();
    d->link.releaseDetails();
    d->link.leave();
}

const QString& Table::componentName() const { return d->component; }
void Table::setDatabaseName(const QString& n) { d->dbName = n; }
const QString& Table::databaseName() const { return d->dbName; }
void Table::setTableName(const QString& n) { d->tableName = n; }
const QString& Table::tableName() const { return d->tableName; }

QString Table::filePath() const
{
    QString folder = Databases::isAlias(d->dbName) ? Databases::folder(d->dbName) : d->dbName;
    if (folder.isEmpty())
        return d->tableName;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + d->tableName;
}

void Table::setTagDefs(std::vector<TagDef> tags) { d->tagDefs = std::move(tags); }
const std::vector<TagDef>& Table::tagDefs() const { return d->tagDefs; }
void Table::setIndexName(const QString& tag) { d->indexName = tag; }
const QString& Table::indexName() const { return d->indexName; }
void Table::setPassword(const QString& p) { d->password = p; }
const QString& Table::password() const { return d->password; }
void Table::setExclusive(bool e) { d->exclusive = e; }
bool Table::exclusive() const { return d->exclusive; }
void Table::setShowDeleted(bool s) { d->showDeleted = s; }
void Table::setRequiredFields(const QStringList& fields) { d->required = fields; }
const QStringList& Table::requiredFields() const { return d->required; }
bool Table::showDeleted() const { return d->showDeleted; }

void Table::open()
{
    if (d->dbf)
        return;
    auto dbf = DbfFile::open(filePath(), d->exclusive ? OpenMode::Exclusive : OpenMode::Shared, d->password);
    d->fields = dbf->fields();
    d->cache.reset(dbf->recordLength());
    d->fieldByName.clear();
    d->nameHits = {};
    for (std::size_t i = 0; i < d->fields.size(); ++i)
        d->fieldByName.insert(d->fields[i].name.toUpper(), int(i));
    for (const QString& f : d->required)
        if (!d->fieldByName.contains(Impl::fieldKey(f)))
            throw XBaseError(ErrorKind::MissingField, dbf->tableName(), QStringLiteral("the table has no field %1").arg(f));
    auto index = std::make_unique<TableIndex>(TableIndex::pathFor(dbf->path()), dbf->tableName(), d->fields);
    {
        Impl::HeaderLock l(*dbf);
        dbf->refresh();
        index->open(*dbf, d->tagDefs);
        d->seenStamp = dbf->fileStamp();
    }
    d->dbf = std::move(dbf);
    d->index = std::move(index);
    d->state = State::Browse;
    d->activeTag = -1;
    d->tagName.clear();
    if (!d->indexName.isEmpty()) {
        const int t = d->index->findTag(d->indexName);
        if (t < 0) {
            const QString tag = d->indexName;
            close();
            throw XBaseError(ErrorKind::NotFound, d->name(), QStringLiteral("no tag %1").arg(tag));
        }
        d->activeTag = t;
        d->tagName = d->index->tag(t).def.name;
    }
    d->computeMasterKey();
    d->doFirst();
}

void Table::close()
{
    if (!d->dbf)
        return;
    d->pendingMemo.clear();
    d->releaseLock();
    d->dropCache();
    d->scratchRecno = 0;
    try {
        d->dbf->endBulkAppend();
    } catch (const XBaseError&) {
        // Records of a bulk append not ended by its caller: the count on the disk holds the
        // records written whole.
    }
    try {
        d->index->finish(*d->dbf);
    } catch (const XBaseError&) {
        // The index is rebuilt at the next open.
    }
    d->index.reset();
    d->dbf.reset();
    d->state = State::Inactive;
    d->recno = 0;
    d->rec.clear();
    d->edit.clear();
    d->eof = d->bof = true;
    d->activeTag = -1;
    d->hasLo = d->hasHi = false;
}

void Table::setActive(bool a)
{
    if (a)
        open();
    else
        close();
}

bool Table::active() const { return d->dbf != nullptr; }
Table::State Table::state() const { return d->state; }
bool Table::isEncrypted() const { return d->dbf && d->dbf->isEncrypted(); }

void Table::createTable(const FieldList& fields)
{
    if (d->dbf)
        throw XBaseError(ErrorKind::InvalidArgument, d->name(), QStringLiteral("table is open"));
    createTable(filePath(), fields, d->tagDefs, d->password);
}

void Table::createTable(const QString& path, const FieldList& fields, const std::vector<TagDef>& tags,
                        const QString& password)
{
    if (QFileInfo::exists(path))
        dropTable(path);
    else {
        const QString nsx = TableIndex::pathFor(path);
        if (QFileInfo::exists(nsx))
            QFile::remove(nsx);
    }
    DbfFile::create(path, fields, password, {QLatin1String(TableIndex::kFileExtension)});
    if (tags.empty())
        return;
    auto dbf = DbfFile::open(path, OpenMode::Exclusive, password);
    TableIndex index(TableIndex::pathFor(dbf->path()), dbf->tableName(), dbf->fields());
    index.open(*dbf, tags);
}

const FieldList& Table::fields() const
{
    d->requireOpen();
    return d->fields;
}
int Table::fieldCount() const { return int(d->fields.size()); }
int Table::fieldIndex(const QString& name) const { return d->fieldByName.value(Impl::fieldKey(name), -1); }
bool Table::hasField(const QString& name) const { return fieldIndex(name) >= 0; }

void Table::addTag(const TagDef& tag)
{
    addTags({ tag });
}

void Table::addTags(const std::vector<TagDef>& tags)
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument,
            QStringLiteral("adding tag %1 needs exclusive use").arg(tags.empty() ? QString() : tags.front().name));
    if (tags.empty())
        return;
    d->index->addTags(*d->dbf, tags);
    for (const TagDef& tag : tags) {
        bool known = false;
        for (auto& t : d->tagDefs)
            if (t.name.compare(tag.name, Qt::CaseInsensitive) == 0) {
                t = tag;
                known = true;
            }
        if (!known)
            d->tagDefs.push_back(tag);
    }
    if (!d->tagName.isEmpty())
        d->activeTag = d->index->findTag(d->tagName);
}

void Table::deleteTag(const QString& name)
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("deleting tag %1 needs exclusive use").arg(name));
    d->index->deleteTag(*d->dbf, name);
    d->tagDefs.erase(std::remove_if(d->tagDefs.begin(), d->tagDefs.end(),
                                    [&](const TagDef& t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; }),
                     d->tagDefs.end());
    d->activeTag = d->tagName.isEmpty() ? -1 : d->index->findTag(d->tagName);
    if (d->activeTag < 0)
        d->tagName.clear();
}

bool Table::hasTag(const QString& name) const { return d->index && d->index->findTag(name) >= 0; }

void Table::reindex()
{
    d->requireOpen();
    Impl::HeaderLock l(*d->dbf);
    d->dbf->refresh();
    d->index->rebuild(*d->dbf);
}

void Table::pack()
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("pack needs exclusive use"));
    if (d->state != State::Browse)
        post();
    d->dropCache();
    d->dbf->pack();
    d->index->rebuild(*d->dbf);
    d->doFirst();
}

void Table::zap()
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("zap needs exclusive use"));
    if (d->state != State::Browse)
        cancel();
    d->dropCache();
    d->dbf->zap();
    d->index->rebuild(*d->dbf);
    d->doFirst();
}

// ---- navigation

void Table::first()
{
    d->beforeMove();
    d->syncShared();
    d->doFirst();
    d->afterMove();
}

void Table::last()
{
    d->beforeMove();
    d->syncShared();
    d->doLast();
    d->afterMove();
}

void Table::next()
{
    d->beforeMove();
    d->step(true);
    d->afterMove();
}

void Table::prior()
{
    d->beforeMove();
    d->step(false);
    d->afterMove();
}

int Table::skip(int n)
{
    d->beforeMove();
    int moved = 0;
    const bool fwd = n > 0;
    for (int i = 0; i < std::abs(n); ++i) {
        if (!d->step(fwd))
            break;
        ++moved;
    }
    d->afterMove();
    return fwd ? moved : -moved;
}

bool Table::goTo(std::uint32_t recno)
{
    d->beforeMove();
    d->cache.setWalking(false);
    if (recno == 0 || recno > d->dbf->recordCount())
        return false;
    d->setCurrent(recno);
    d->eof = d->bof = false;
    d->afterMove();
    return true;
}

std::uint32_t Table::recNo() const { return d->state == State::Insert ? 0 : d->recno; }
std::uint32_t Table::recordCount() const
{
    d->requireOpen();
    return d->dbf->recordCount();
}
bool Table::eof() const { return d->eof; }
bool Table::bof() const { return d->bof; }

bool Table::isEmpty() const
{
    if (!d->dbf)
        return true;
    // A look at the first record is no step of a walk: the run of records the walk has read
    // stays, and the first record is read as a lookup reads it (alone, and kept).
    struct Lookup {
        RecordCache& c;
        const bool walking = c.walking();
        explicit Lookup(RecordCache& cache)
            : c(cache)
        {
            c.setWalking(false);
        }
        ~Lookup() { c.setWalking(walking); }
    } lookup { d->cache };
    return d->firstVisible() == 0;
}

bool Table::isDeleted() const { return !d->buffer().empty() && d->buffer()[0] == '*'; }

void Table::setTag(const QString& name)
{
    d->requireOpen();
    if (d->state != State::Browse)
        post();
    int t = -1;
    if (!name.trimmed().isEmpty()) {
        t = d->index->findTag(name.trimmed());
        if (t < 0)
            d->fail(ErrorKind::NotFound, QStringLiteral("no tag %1").arg(name));
    }
    d->activeTag = t;
    d->tagName = t < 0 ? QString() : d->index->tag(t).def.name;
    d->curEntryRecno = 0;
    d->hasLo = d->hasHi = false;
    d->scopeBeginText.clear();
    d->scopeEndText.clear();
    if (d->link.master())
        d->computeMasterKey();
}

const QString& Table::tag() const { return d->tagName; }

bool Table::seek(const QString& key, bool softSeek) { return seek(Value::fromText(toCp1252(key)), softSeek); }

bool Table::seek(double key, bool softSeek)
{
    d->requireOpen();
    if (d->tagMode() && d->index->tag(d->activeTag).spec.type == Value::Type::Char)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("numeric key sought on a character tag %1").arg(d->tagName));
    return seek(Value::fromNumber(key), softSeek);
}

bool Table::seek(const Value& key, bool softSeek)
{
    d->beforeMove();
    d->syncShared();
    d->cache.setWalking(false);
    if (!d->tagMode())
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("seek needs an active tag"));
    auto& s = d->store();
    const std::string k = d->seekKey(key);
    const auto start = d->startPos();
    const auto end = d->endPos();
    KeyStore::Pos p = s.lowerBound(k.data(), int(k.size()));
    if (Impl::posLess(p, start))
        p = start;
    const std::uint32_t n = d->viewEmptyByMaster() ? 0 : d->forwardFrom(p, end);
    bool found = false;
    if (n != 0) {
        // forwardFrom may have skipped hidden entries: look at the entry where n stands.
        const std::string& e = d->foundEntry;
        found = std::memcmp(e.data(), k.data(), std::min(k.size(), e.size() - 4)) == 0;
        d->setCurrent(n);
    }
    if (found || (softSeek && n != 0)) {
        d->eof = d->bof = false;
    } else {
        d->doLast();
        d->eof = true;
    }
    d->afterMove();
    return found;
}

void Table::setScope(const QString& begin, const QString& end)
{
    d->requireOpen();
    if (!d->tagMode())
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("scope needs an active tag"));
    d->scopeBeginText = begin;
    d->scopeEndText = end;
    d->hasLo = !begin.isEmpty();
    d->hasHi = !end.isEmpty();
    if (d->hasLo)
        d->lo = d->seekKey(d->textValue(begin));
    if (d->hasHi)
        d->hi = d->seekKey(d->textValue(end));
    first();
}

void Table::clearScope()
{
    d->hasLo = d->hasHi = false;
    d->scopeBeginText.clear();
    d->scopeEndText.clear();
    if (d->dbf)
        first();
}

QString Table::scopeBegin() const { return d->scopeBeginText; }
QString Table::scopeEnd() const { return d->scopeEndText; }

void Table::setFilter(const QString& expression, const Bindings& bindings)
{
    if (expression.trimmed().isEmpty()) {
        d->filterText.clear();
        d->filterExpr = Expression();
        return;
    }
    if (!d->dbf)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("filter set on a closed table"));
    Expression e;
    try {
        e = Expression::compile(expression, d->fields, bindings);
    } catch (const XBaseError& err) {
        throw XBaseError(err.kind(), d->name(), err.detail());
    }
    if (e.type() != Value::Type::Logical)
        d->fail(ErrorKind::UnsupportedExpression, QStringLiteral("filter is not a condition: %1").arg(expression));
    d->filterExpr = std::move(e);
    d->filterText = expression;
}

const QString& Table::filter() const { return d->filterText; }

void Table::setFiltered(bool on)
{
    d->filtered = on;
    if (d->dbf)
        first();
}

bool Table::filtered() const { return d->filtered; }

void Table::setMaster(Table* master, const QString& masterFields)
{
    d->link.follow(this, master, master ? &master->d->link : nullptr, masterFields);
    if (d->dbf) {
        d->computeMasterKey();
        d->doFirst();
    } else {
        d->link.clearRange();
    }
}

Table* Table::master() const { return d->link.master(); }
const QString& Table::masterFields() const { return d->link.fields(); }

// ---- field access

Value Table::value(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    const std::string& b = d->buffer();
    RecordView v{&d->fields, b.data(), int(b.size())};
    try {
        return fieldValue(v, f);
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
}

Value Table::value(const QString& field) const { return value(d->fieldIdx(field)); }

QString Table::asString(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    if (f.type == 'M')
        return memoText(f.name);
    const char* p = d->fieldPtr(f);
    switch (f.type) {
    case 'C':
        return fromCp1252(p, f.width);
    case 'N':
    case 'F':
        return numberText(decodeNumber(p, f.width), f.decimals);
    case 'D': {
        const QDate date = f.width >= 8 ? decodeDate(p) : QDate();
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case 'L':
        return f.width >= 1 && decodeLogical(p[0]) ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return fromCp1252(p, f.width);
    }
}

QString Table::asTrimmedString(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    if (f.type != 'C')
        return asString(index).trimmed();
    // The bytes that decode to what QString::trimmed() takes away: tab to carriage return,
    // blank and the no-break space.
    const auto weiss = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x20 || (b >= 0x09 && b <= 0x0D) || b == 0xA0;
    };
    const char* p = d->fieldPtr(f);
    int von = 0, bis = f.width;
    while (bis > 0 && weiss(p[bis - 1]))
        --bis;
    while (von < bis && weiss(p[von]))
        ++von;
    return fromCp1252(p + von, bis - von);
}

QString Table::asString(const QString& field) const { return asString(d->fieldIdx(field)); }
double Table::asNumber(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    const char* p = d->fieldPtr(f);
    if (f.type == 'N' || f.type == 'F')
        return decodeNumber(p, f.width);
    const Value v = value(index);
    if (v.type == Value::Type::Number)
        return v.number;
    return fromCp1252(v.text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}
double Table::asNumber(const QString& field) const { return asNumber(d->fieldIdx(field)); }
QDate Table::asDate(const QString& field) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(d->fieldIdx(field));
    if (f.type != 'D')
        return QDate();
    return f.width >= 8 ? decodeDate(d->fieldPtr(f)) : QDate();
}
bool Table::asBool(const QString& field) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(d->fieldIdx(field));
    return f.type == 'L' && f.width >= 1 && decodeLogical(d->fieldPtr(f)[0]);
}

QString Table::memoText(const QString& field) const { return fromCp1252(blob(field)); }

QByteArray Table::blob(const QString& field) const
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    const FieldDef& f = d->fields[std::size_t(i)];
    if (!f.isMemo())
        return value(i).text;
    const auto it = d->pendingMemo.find(i);
    if (it != d->pendingMemo.end())
        return it->second;
    const std::string& b = d->buffer();
    try {
        const std::uint32_t block = decodeMemoBlock(b.data() + f.offset, f.width);
        if (block == 0)
            return {};
        MemoFile* m = d->dbf->memo();
        if (!m)
            d->fail(ErrorKind::Corrupt, QStringLiteral("memo file missing"));
        return m->read(block);
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
}

std::vector<std::uint32_t> Table::lostMemoBlocks() const
{
    if (!d->dbf || !d->dbf->memo())
        return {};
    return d->dbf->memo()->lostBlocks();
}

bool Table::isEmptyField(const QString& field) const
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    const auto it = d->pendingMemo.find(i);
    if (it != d->pendingMemo.end())
        return it->second.isEmpty();
    const std::string& b = d->buffer();
    return fieldIsEmpty(RecordView{&d->fields, b.data(), int(b.size())}, d->fields[std::size_t(i)]);
}

QVariant Table::asVariant(int index) const
{
    const FieldDef& f = d->fieldAt(index);
    if (f.type == 'M')
        return memoText(f.name);
    if (f.type == 'B')
        return QVariant();
    const Value v = value(index);
    switch (v.type) {
    case Value::Type::Char: {
        QString s = fromCp1252(v.text);
        int n = int(s.size());
        while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
            --n;
        s.truncate(n);
        return s;
    }
    case Value::Type::Number: return v.number;
    case Value::Type::Date: return v.date;
    case Value::Type::Logical: return v.logical;
    }
    return {};
}

void Table::setValue(const QString& field, const Value& v)
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 set outside edit").arg(field));
    setValue(i, v);
}

void Table::setValue(int i, const Value& v)
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(i);
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 set outside edit").arg(f.name));
    // The encoders check a value before they write it, so one that does not fit leaves the
    // field as it was.
    std::string& tmp = d->edit;
    try {
        switch (f.type) {
        case 'N':
        case 'F':
            if (v.type == Value::Type::Number)
                encodeNumber(tmp.data(), f, v.number);
            else
                encodeNumber(tmp.data(), f, fromCp1252(v.text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
            break;
        case 'D':
            if (v.type == Value::Type::Date)
                encodeDate(tmp.data(), f, v.date);
            else
                encodeDate(tmp.data(), f, QDate::fromString(fromCp1252(v.text).trimmed(), QStringLiteral("dd.MM.yyyy")));
            break;
        case 'L':
            if (v.type == Value::Type::Logical)
                encodeLogical(tmp.data(), f, v.logical);
            else
                encodeLogical(tmp.data(), f, !v.text.isEmpty() && decodeLogical(v.text.at(0)));
            break;
        case 'M':
        case 'B':
            d->pendingMemo[i] = v.text;
            return;
        default:
            encodeText(tmp.data(), f, v.text);
            break;
        }
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
}

void Table::setString(const QString& field, const QString& text)
{
    const int i = d->fieldIdx(field);
    const FieldDef& f = d->fields[std::size_t(i)];
    if (f.type == 'M') {
        setMemoText(field, text);
        return;
    }
    if (f.type == 'L') {
        const QString t = text.trimmed().toUpper();
        setValue(field, Value::fromLogical(t == QLatin1String("T") || t == QLatin1String("J") || t == QLatin1String("Y")
                                           || t == QLatin1String("TRUE") || t == QLatin1String("JA")));
        return;
    }
    setValue(field, Value::fromText(toCp1252(text)));
}
void Table::setString(int index, const QString& text)
{
    const FieldDef& f = d->fieldAt(index);
    if (f.type == 'M' || f.type == 'L') {
        setString(f.name, text);
        return;
    }
    setValue(index, Value::fromText(toCp1252(text)));
}
void Table::setNumber(const QString& field, double v) { setValue(field, Value::fromNumber(v)); }
void Table::setNumber(int index, double v) { setValue(index, Value::fromNumber(v)); }
void Table::setDate(const QString& field, const QDate& date) { setValue(field, Value::fromDate(date)); }
void Table::setBool(const QString& field, bool v) { setValue(field, Value::fromLogical(v)); }
void Table::setMemoText(const QString& field, const QString& text) { setValue(field, Value::fromText(toCp1252(text))); }
void Table::setBlob(const QString& field, const QByteArray& data) { setValue(field, Value::fromText(data)); }

void Table::clearField(const QString& field)
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 set outside edit").arg(field));
    const FieldDef& f = d->fields[std::size_t(i)];
    if (f.isMemo()) {
        d->pendingMemo[i] = QByteArray();
        return;
    }
    std::memset(d->edit.data() + f.offset, ' ', std::size_t(f.width));
}

// ---- editing

void Table::append()
{
    d->requireOpen();
    if (d->state == State::Edit || d->state == State::Insert)
        post();
    d->edit.assign(std::size_t(d->recLen()), ' ');
    blankRecord(d->edit.data(), d->recLen());
    d->pendingMemo.clear();
    d->state = State::Insert;
    if (onNewRecord)
        onNewRecord(*this);
}

void Table::edit()
{
    d->requireOpen();
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    if (d->recno == 0)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("no record to edit"));
    if (!d->dbf->tryLockRecord(d->recno))
        d->fail(ErrorKind::RecordLocked, QStringLiteral("record %1 is being edited by another user").arg(d->recno));
    d->lockedRecord = true;
    try {
        d->syncShared();
        d->rereadCurrent();
    } catch (...) {
        d->releaseLock();
        throw;
    }
    d->edit = d->rec;
    d->pendingMemo.clear();
    d->state = State::Edit;
}

void Table::post()
{
    d->requireOpen();
    if (d->state == State::Insert) {
        std::uint32_t n = 0;
        {
            const std::uint32_t before = d->dbf->changeCounter();
            Impl::HeaderLock l(*d->dbf); // re-reads the header
            d->syncForWrite(before);
            d->writeMemos();
            n = d->dbf->appendRecord(d->edit.data());
            d->index->recordChanged(*d->dbf, n, nullptr, d->edit.data());
            d->afterWrite(n, d->edit.data());
        }
        d->state = State::Browse;
        d->setCurrent(n);
        d->eof = d->bof = false;
    } else if (d->state == State::Edit) {
        {
            const std::uint32_t before = d->dbf->changeCounter();
            Impl::HeaderLock l(*d->dbf); // re-reads the header
            d->syncForWrite(before);
            d->writeMemos();
            // rec was read under the record lock in edit(), so it is what the file holds.
            d->dbf->writeRecord(d->recno, d->edit.data());
            d->index->recordChanged(*d->dbf, d->recno, d->rec.data(), d->edit.data());
            d->afterWrite(d->recno, d->edit.data());
            if (d->lockedRecord) {
                d->lockedRecord = false;
                l.releaseWithRecord(d->recno);
            }
        }
        d->releaseLock();
        d->state = State::Browse;
        d->rec = d->edit;
        d->curEntryRecno = 0; // the key may have changed
    } else {
        return;
    }
    d->edit.clear();
    if (afterPost)
        afterPost(*this);
    for (Table* t : d->link.details())
        t->d->followMaster();
}

void Table::cancel()
{
    if (!d->dbf)
        return;
    if (d->state == State::Edit)
        d->releaseLock();
    if (d->state == State::Edit || d->state == State::Insert)
        d->state = State::Browse;
    d->edit.clear();
    d->pendingMemo.clear();
}

void Table::deleteRecord()
{
    d->requireOpen();
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit)
        post();
    d->setDeletionFlag('*', "delete");
}

void Table::recall()
{
    d->requireOpen();
    if (d->state != State::Browse)
        post();
    d->setDeletionFlag(' ', "recall");
}

void Table::refresh()
{
    d->requireOpen();
    // The cache holds what the file holds unless the change counter moved, which
    // syncShared() checks; the current record is then read afresh.
    d->syncShared(true);
    if (d->state == State::Browse && d->recno != 0) {
        d->scratchRecno = 0;
        d->setCurrent(d->recno);
    }
}

void Table::commit()
{
    d->requireOpen();
    d->dbf->commit();
    d->index->commit();
}

void Table::beginBulkAppend()
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("a bulk append needs exclusive use"));
    d->dbf->beginBulkAppend();
}

void Table::endBulkAppend()
{
    d->requireOpen();
    if (d->state == State::Insert)
        post();
    d->dbf->endBulkAppend();
    d->index->commit();
}

void Table::lockAppends()
{
    d->requireOpen();
    d->dbf->lockHeader();
}

void Table::unlockAppends()
{
    d->requireOpen();
    d->dbf->unlockHeader();
}

bool Table::tryLockRecord(std::uint32_t recno)
{
    d->requireOpen();
    if (recno == 0 || recno > d->dbf->recordCount())
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("record %1 not in 1..%2").arg(recno).arg(d->dbf->recordCount()));
    return d->dbf->tryLockRecord(recno);
}

void Table::unlockRecord(std::uint32_t recno)
{
    d->requireOpen();
    if (d->lockedRecord && d->recno == recno)
        return; // the lock of the pending edit, let go by its post or cancel
    d->dbf->unlockRecord(recno);
}

std::vector<std::uint32_t> Table::scanFrom(std::uint32_t after, int max)
{
    std::vector<std::uint32_t> out;
    if (!d->dbf || max <= 0 || d->viewEmptyByMaster())
        return out;
    d->syncShared();
    d->cache.setWalking(true);
    if (!d->tagMode()) {
        for (std::uint32_t n = after + 1; n <= d->dbf->recordCount() && int(out.size()) < max; ++n)
            if (d->visible(n))
                out.push_back(n);
        return out;
    }
    auto& s = d->store();
    const auto start = d->startPos();
    const auto end = d->endPos();
    KeyStore::Pos p = start;
    std::string bytes;
    if (after != 0 && d->readRec(after, bytes)) {
        auto& t = d->index->tag(d->activeTag);
        RecordView v{&d->fields, bytes.data(), int(bytes.size())};
        std::string e;
        encodeKey(t.key.evaluate(v, after), t.spec, e);
        e.resize(e.size() + 4);
        KeyStore::putRecno(e.data() + e.size() - 4, after);
        p = s.lowerBound(e.data(), int(e.size()));
        if (!s.isEnd(p) && std::memcmp(s.at(p), e.data(), e.size()) == 0 && !s.next(p))
            p = s.end();
        if (Impl::posLess(p, start))
            p = start;
    }
    while (!s.isEnd(p) && Impl::posLess(p, end) && int(out.size()) < max) {
        const std::uint32_t n = s.recnoAt(p);
        if (d->visible(n))
            out.push_back(n);
        if (!s.next(p))
            break;
    }
    return out;
}

std::vector<std::uint32_t> Table::scanBefore(std::uint32_t before, int max)
{
    std::vector<std::uint32_t> out;
    if (!d->dbf || max <= 0 || before == 0 || d->viewEmptyByMaster())
        return out;
    d->syncShared();
    if (before > d->dbf->recordCount() || !d->visible(before))
        return out;
    if (!d->tagMode()) {
        for (std::uint32_t n = std::min(before, d->dbf->recordCount() + 1) - 1; n >= 1 && int(out.size()) < max; --n)
            if (d->visible(n))
                out.push_back(n);
        std::reverse(out.begin(), out.end());
        return out;
    }
    std::string bytes;
    if (!d->readRec(before, bytes))
        return out;
    auto& s = d->store();
    const auto start = d->startPos();
    auto& t = d->index->tag(d->activeTag);
    RecordView v{&d->fields, bytes.data(), int(bytes.size())};
    std::string e;
    encodeKey(t.key.evaluate(v, before), t.spec, e);
    e.resize(e.size() + 4);
    KeyStore::putRecno(e.data() + e.size() - 4, before);
    KeyStore::Pos p = s.lowerBound(e.data(), int(e.size()));
    if (s.isEnd(p) || std::memcmp(s.at(p), e.data(), e.size()) != 0)
        return out; // not in the index (a record the tag's condition leaves out)
    while (int(out.size()) < max && s.prev(p) && !Impl::posLess(p, start)) {
        const std::uint32_t n = s.recnoAt(p);
        if (d->visible(n))
            out.push_back(n);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

QVariant Table::variantAt(std::uint32_t recno, int index)
{
    if (!d->dbf || index < 0 || index >= int(d->fields.size()))
        return {};
    std::string bytes;
    if (!d->readRec(recno, bytes))
        return {};
    const FieldDef& f = d->fields[std::size_t(index)];
    RecordView v{&d->fields, bytes.data(), int(bytes.size())};
    Value val;
    try {
        if (f.type == 'M') {
            const std::uint32_t block = decodeMemoBlock(bytes.data() + f.offset, f.width);
            if (block == 0 || !d->dbf->memo())
                return QString();
            return fromCp1252(d->dbf->memo()->read(block));
        }
        if (f.type == 'B')
            return {};
        val = fieldValue(v, f);
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
    switch (val.type) {
    case Value::Type::Char: {
        QString s = fromCp1252(val.text);
        int n = int(s.size());
        while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
            --n;
        s.truncate(n);
        return s;
    }
    case Value::Type::Number: return val.number;
    case Value::Type::Date: return val.date;
    case Value::Type::Logical: return val.logical;
    }
    return {};
}

void dropTable(const QString& path) { DbfFile::drop(path, {QLatin1String(TableIndex::kFileExtension)}); }

QByteArray Table::recordBytes() const
{
    d->requireOpen();
    const std::string& b = d->buffer();
    return QByteArray(b.data(), qsizetype(b.size()));
}

} // namespace xb
