// The state behind a Table cursor (Table::Impl): positioning, the record cache, the index,
// the pending edit. Internal to the engine: table.cpp (lifecycle, structure, navigation),
// table_fields.cpp (field access, reading without moving) and table_edit.cpp (editing,
// locks, bulk append) share it; nothing outside src/platform/xbase includes it.
#pragma once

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
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

namespace xb {

// ---------------------------------------------------------------- Impl

class Table::Impl {
public:
    explicit Impl(Table* q, QString name)
        : q(q)
        , component(std::move(name))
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
    std::uint32_t recno = 0; // current physical record; 0: none
    std::string rec; // its bytes
    std::string edit; // edit buffer in Edit and Insert state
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
    // The contents of memo field i of the current record, a pending one included.
    QByteArray memo(int i) const;
    const std::string& buffer() const
    {
        return (state == State::Edit || state == State::Insert) ? edit : rec;
    }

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
        explicit HeaderLock(DbfFile& f)
            : f(f)
        {
            f.lockHeader();
        }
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
        timespec ts {};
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
            RecordView v { &fields, bytes.data(), int(bytes.size()) };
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
        RecordView v { &fields, rec.data(), int(rec.size()) };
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
            RecordView v { &fields, rec.data(), int(rec.size()) };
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
            link.setRange(
                RecordView { &m.fields, b.data(), int(b.size()) }, m.name(), index->tag(activeTag).spec);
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
    std::string seekKey(const Value& v) { return encodeSeekKey(v, index->tag(activeTag).spec); }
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
            fail(ErrorKind::RecordLocked,
                QStringLiteral("record %1 is being edited by another user").arg(recno));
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

} // namespace xb
