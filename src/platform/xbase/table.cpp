/*
 * Implements the Table cursor and the process-wide alias map of Databases. Table keeps all its
 * state in Impl (d), whose helpers do the positioning, caching and locking. The methods here check
 * that the table is open and in the right mode, keep tagDefs, activeTag and tagName in step with
 * the index, and wrap moves in beforeMove and afterMove. open() builds the field map, checks
 * required fields and opens the index under the header lock before it stores dbf and index in d.
 * close() takes these down again and swallows the errors of ending a bulk append and finishing the
 * index.
 */
#include "xbase/table.h"
#include "xbase/table_impl.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace xb {

// ---------------------------------------------------------------- Databases

namespace {
// A function-local static, built on first use and shared by every Table in the process; nothing
// here locks it.
QHash<QString, QString>& aliasMap()
{
    static QHash<QString, QString> m;
    return m;
}
} // namespace

void Databases::setFolder(const QString& alias, const QString& folder)
{
    aliasMap().insert(alias, folder);
}
QString Databases::folder(const QString& alias)
{
    return aliasMap().value(alias);
}
bool Databases::isAlias(const QString& alias)
{
    return aliasMap().contains(alias);
}
void Databases::clear()
{
    aliasMap().clear();
}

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
    // close() runs first, while d and its file are still whole; the link calls come after it.
    close();
    d->link.releaseDetails();
    d->link.leave();
}

const QString& Table::componentName() const
{
    return d->component;
}
void Table::setDatabaseName(const QString& n)
{
    d->dbName = n;
}
const QString& Table::databaseName() const
{
    return d->dbName;
}
void Table::setTableName(const QString& n)
{
    d->tableName = n;
}
const QString& Table::tableName() const
{
    return d->tableName;
}

QString Table::filePath() const
{
    // Example: with "Lokal" mapped to "data" and table name "KVARDAT.DBF" the path is
    // "data/KVARDAT.DBF". A name that is no alias, such as "x/", is taken as the folder as it
    // stands, and an empty folder leaves the bare table name.
    QString folder = Databases::isAlias(d->dbName) ? Databases::folder(d->dbName) : d->dbName;
    if (folder.isEmpty())
        return d->tableName;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + d->tableName;
}

void Table::setTagDefs(std::vector<TagDef> tags)
{
    d->tagDefs = std::move(tags);
}
const std::vector<TagDef>& Table::tagDefs() const
{
    return d->tagDefs;
}
void Table::setIndexName(const QString& tag)
{
    d->indexName = tag;
}
const QString& Table::indexName() const
{
    return d->indexName;
}
void Table::setPassword(const QString& p)
{
    d->password = p;
}
const QString& Table::password() const
{
    return d->password;
}
void Table::setExclusive(bool e)
{
    d->exclusive = e;
}
bool Table::exclusive() const
{
    return d->exclusive;
}
void Table::setShowDeleted(bool s)
{
    d->showDeleted = s;
}
void Table::setRequiredFields(const QStringList& fields)
{
    d->required = fields;
}
const QStringList& Table::requiredFields() const
{
    return d->required;
}
bool Table::showDeleted() const
{
    return d->showDeleted;
}

void Table::open()
{
    // Opening an open table does nothing, so settings changed since then take effect only after
    // close() and open().
    if (d->dbf)
        return;
    // The file stays in a local until the index is open, so a throw from here on leaves d->dbf
    // null and active() false.
    auto dbf = DbfFile::open(filePath(), d->exclusive ? OpenMode::Exclusive : OpenMode::Shared, d->password);
    d->fields = dbf->fields();
    d->cache.reset(dbf->recordLength());
    // Field names are stored upper-cased; fieldIndex and the required-field check look them up
    // through Impl::fieldKey.
    d->fieldByName.clear();
    d->nameHits = {};
    for (std::size_t i = 0; i < d->fields.size(); ++i)
        d->fieldByName.insert(d->fields[i].name.toUpper(), int(i));
    for (const QString& f : d->required)
        if (!d->fieldByName.contains(Impl::fieldKey(f)))
            throw XBaseError(ErrorKind::MissingField, dbf->tableName(),
                QStringLiteral("the table has no field %1").arg(f));
    auto index = std::make_unique<TableIndex>(TableIndex::pathFor(dbf->path()), dbf->tableName(), d->fields);
    {
        // Under the header lock the header is re-read, the index is opened against that state, and
        // seenStamp records the file stamp that goes with it.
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
            // The tag name is copied and close() runs before the throw, so a missing tag leaves
            // the table closed rather than half open.
            const QString tag = d->indexName;
            close();
            throw XBaseError(ErrorKind::NotFound, d->name(), QStringLiteral("no tag %1").arg(tag));
        }
        d->activeTag = t;
        // tagName takes the index's spelling of the tag, not necessarily the one the program gave.
        d->tagName = d->index->tag(t).def.name;
    }
    d->computeMasterKey();
    d->doFirst();
}

void Table::close()
{
    if (!d->dbf)
        return;
    // A pending edit is not posted: its memo is dropped here and the state is set to Inactive
    // below.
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
    // eof and bof are both true and recno is 0, as for an empty view.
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

bool Table::active() const
{
    return d->dbf != nullptr;
}
Table::State Table::state() const
{
    return d->state;
}
bool Table::isEncrypted() const
{
    return d->dbf && d->dbf->isEncrypted();
}

void Table::createTable(const FieldList& fields)
{
    if (d->dbf)
        throw XBaseError(ErrorKind::InvalidArgument, d->name(), QStringLiteral("table is open"));
    createTable(filePath(), fields, d->tagDefs, d->password);
}

void Table::createTable(
    const QString& path, const FieldList& fields, const std::vector<TagDef>& tags, const QString& password)
{
    // An existing table is dropped together with its memo and index files. With no table, a stray
    // index file of that name is still removed so the new table never meets an old one.
    if (QFileInfo::exists(path))
        dropTable(path);
    else {
        const QString nsx = TableIndex::pathFor(path);
        if (QFileInfo::exists(nsx))
            QFile::remove(nsx);
    }
    DbfFile::create(path, fields, password, { QLatin1String(TableIndex::kFileExtension) });
    // With tags, the new file is opened exclusive and TableIndex::open builds them; both objects
    // are destroyed when the function returns.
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
int Table::fieldCount() const
{
    // Unlike fields(), there is no open check: close() leaves d->fields as it was, so after close
    // this reports the fields of the last open.
    return int(d->fields.size());
}
int Table::fieldIndex(const QString& name) const
{
    return d->fieldByName.value(Impl::fieldKey(name), -1);
}
bool Table::hasField(const QString& name) const
{
    return fieldIndex(name) >= 0;
}

void Table::addTag(const TagDef& tag)
{
    addTags({ tag });
}

void Table::addTags(const std::vector<TagDef>& tags)
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument,
            QStringLiteral("adding tag %1 needs exclusive use")
                .arg(tags.empty() ? QString() : tags.front().name));
    // An empty list returns only after the mode check, so it still fails on a shared table.
    if (tags.empty())
        return;
    d->index->addTags(*d->dbf, tags);
    // Each tag replaces every known definition of the same name, compared without case, or is
    // appended when there is none.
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
    // activeTag is a position in the index, so it is looked up again by name once the index has
    // changed.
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
    // When the deleted tag was the active one, findTag gives -1 and the table falls back to record
    // order with tagName cleared.
    d->activeTag = d->tagName.isEmpty() ? -1 : d->index->findTag(d->tagName);
    if (d->activeTag < 0)
        d->tagName.clear();
}

bool Table::hasTag(const QString& name) const
{
    return d->index && d->index->findTag(name) >= 0;
}

void Table::reindex()
{
    d->requireOpen();
    // The header is re-read under the header lock, so the rebuild covers every record other users
    // have appended.
    Impl::HeaderLock l(*d->dbf);
    d->dbf->refresh();
    d->index->rebuild(*d->dbf);
}

void Table::pack()
{
    d->requireOpen();
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("pack needs exclusive use"));
    // pack keeps a pending edit by posting it, whereas zap cancels it because every record goes.
    // Both drop the record cache before the file is rewritten, rebuild the index afterwards and
    // return to the first record.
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
    // first, last and seek call syncShared to take in other users' changes; next, prior and skip
    // do not, and go on through what the table already knew.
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
    // Example: skip(-3) with two visible records before the cursor succeeds twice with
    // step(false), stops at the third try and returns -2. skip(0) moves nothing but still runs
    // beforeMove and afterMove.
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
    // A jump is a lookup, not a step of a walk, so walking is switched off.
    d->cache.setWalking(false);
    // An out-of-range number returns false after beforeMove but without afterMove or any move.
    if (recno == 0 || recno > d->dbf->recordCount())
        return false;
    // Scope, filter and the deleted mark are not checked, so the record may be one that navigation
    // would hide.
    d->setCurrent(recno);
    d->eof = d->bof = false;
    d->afterMove();
    return true;
}

std::uint32_t Table::recNo() const
{
    // An appended record has no number until it is posted, so Insert state reports 0.
    return d->state == State::Insert ? 0 : d->recno;
}
std::uint32_t Table::recordCount() const
{
    d->requireOpen();
    return d->dbf->recordCount();
}
bool Table::eof() const
{
    return d->eof;
}
bool Table::bof() const
{
    return d->bof;
}

bool Table::isEmpty() const
{
    if (!d->dbf)
        return true;
    // A look at the first record is no step of a walk: the run of records the walk has read
    // stays, and the first record is read as a lookup reads it (alone, and kept).
    struct Lookup {
        RecordCache& c;
        // walking is initialised from c, which is declared first, before the constructor switches
        // walking off. The destructor restores it, even when firstVisible throws.
        const bool walking = c.walking();
        explicit Lookup(RecordCache& cache)
            : c(cache)
        {
            c.setWalking(false);
        }
        ~Lookup() { c.setWalking(walking); }
    } lookup { d->cache };
    // firstVisible gives 0 when no record is visible.
    return d->firstVisible() == 0;
}

bool Table::isDeleted() const
{
    // The first byte of a record is its deletion mark; an empty buffer counts as not deleted.
    return !d->buffer().empty() && d->buffer()[0] == '*';
}

void Table::setTag(const QString& name)
{
    d->requireOpen();
    // A pending edit is posted before the order changes.
    if (d->state != State::Browse)
        post();
    int t = -1;
    // A name of only blanks selects record order.
    if (!name.trimmed().isEmpty()) {
        t = d->index->findTag(name.trimmed());
        if (t < 0)
            d->fail(ErrorKind::NotFound, QStringLiteral("no tag %1").arg(name));
    }
    d->activeTag = t;
    d->tagName = t < 0 ? QString() : d->index->tag(t).def.name;
    // Changing the tag clears the scope and the cached entry position; the current record is kept.
    d->curEntryRecno = 0;
    d->hasLo = d->hasHi = false;
    d->scopeBeginText.clear();
    d->scopeEndText.clear();
    if (d->link.master())
        d->computeMasterKey();
}

const QString& Table::tag() const
{
    return d->tagName;
}

bool Table::seek(const QString& key, bool softSeek)
{
    // The text is converted to CP1252 bytes, the form the keys are stored in.
    return seek(Value::fromText(toCp1252(key)), softSeek);
}

bool Table::seek(double key, bool softSeek)
{
    d->requireOpen();
    // Only a numeric key on a character tag is refused here; with no active tag the Value overload
    // fails.
    if (d->tagMode() && d->index->tag(d->activeTag).spec.type == Value::Type::Char)
        d->fail(ErrorKind::InvalidArgument,
            QStringLiteral("numeric key sought on a character tag %1").arg(d->tagName));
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
    // lowerBound gives the first stored key not less than k, moved up to the scope start when it
    // lies before it.
    KeyStore::Pos p = s.lowerBound(k.data(), int(k.size()));
    if (Impl::posLess(p, start))
        p = start;
    // forwardFrom gives the first visible record from p up to end, or 0 when there is none; an
    // empty master range gives 0 without a search.
    const std::uint32_t n = d->viewEmptyByMaster() ? 0 : d->forwardFrom(p, end);
    bool found = false;
    if (n != 0) {
        // forwardFrom may have skipped hidden entries: look at the entry where n stands.
        const std::string& e = d->foundEntry;
        // The last 4 bytes of an entry are not key bytes, so a stored key that begins with k
        // matches. Example: k "MUE" matches the entry key "MUELLER" on 3 bytes.
        found = std::memcmp(e.data(), k.data(), std::min(k.size(), e.size() - 4)) == 0;
        d->setCurrent(n);
    }
    // A soft seek that lands past the key stays there; any other miss goes to the last record with
    // eof set.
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
    // An empty begin or end sets no bound on that side. Bounds become keys through the same
    // seekKey that seek uses.
    d->hasLo = !begin.isEmpty();
    d->hasHi = !end.isEmpty();
    if (d->hasLo)
        d->lo = d->seekKey(d->textValue(begin));
    if (d->hasHi)
        d->hi = d->seekKey(d->textValue(end));
    // first() moves the cursor into the new scope.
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

QString Table::scopeBegin() const
{
    return d->scopeBeginText;
}
QString Table::scopeEnd() const
{
    return d->scopeEndText;
}

void Table::setFilter(const QString& expression, const Bindings& bindings)
{
    // A blank expression clears the filter even on a closed table and leaves the filtered flag as
    // it was.
    if (expression.trimmed().isEmpty()) {
        d->filterText.clear();
        d->filterExpr = Expression();
        return;
    }
    if (!d->dbf)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("filter set on a closed table"));
    Expression e;
    try {
        // Compile errors are thrown again under the table's name. filterExpr is replaced only
        // after the type check, so a failing expression leaves the old filter in place.
        e = Expression::compile(expression, d->fields, bindings);
    } catch (const XBaseError& err) {
        throw XBaseError(err.kind(), d->name(), err.detail());
    }
    if (e.type() != Value::Type::Logical)
        d->fail(ErrorKind::UnsupportedExpression,
            QStringLiteral("filter is not a condition: %1").arg(expression));
    d->filterExpr = std::move(e);
    d->filterText = expression;
}

const QString& Table::filter() const
{
    return d->filterText;
}

void Table::setFiltered(bool on)
{
    d->filtered = on;
    // The cursor is placed again, because the set of visible records has changed.
    if (d->dbf)
        first();
}

bool Table::filtered() const
{
    return d->filtered;
}

void Table::setMaster(Table* master, const QString& masterFields)
{
    // A null master passes a null link as well.
    d->link.follow(this, master, master ? &master->d->link : nullptr, masterFields);
    // When open, the master key is computed at once and the cursor goes to the first record in the
    // new range. When closed, the range is cleared and open() computes it.
    if (d->dbf) {
        d->computeMasterKey();
        d->doFirst();
    } else {
        d->link.clearRange();
    }
}

Table* Table::master() const
{
    return d->link.master();
}
const QString& Table::masterFields() const
{
    return d->link.fields();
}

} // namespace xb
