// A table component: a cursor over one dBASE table with its index tags, in the manner of
// the xBase table components the program is written against.
//
// A Table is configured while closed (database or folder, file name, tags, password,
// exclusive flag), then opened. Its tags are declared by the program (setTagDefs); the
// index file (.nsx) beside the table holds them and is rebuilt from the table whenever it is
// missing, out of date or not ours. Deleted records are hidden unless setShowDeleted(true).
//
// Thread safety: one thread per Table. Several Tables (in one process or several) may have
// the same file open shared; each sees the others' appends and edits after refresh() and
// at every seek, first() and last(); next, prior and skip go on through what it knew.
// Writes of other dBASE programs (which leave our change counter alone) are seen at open,
// refresh() and edit() and, at seek, first() and last(), within a few milliseconds; the
// index is then rebuilt before the seek answers (doc/nsx_format.md).
#pragma once

#include "xbase/dbf_file.h"
#include "xbase/expression.h"
#include "xbase/field_def.h"
#include "xbase/tag_def.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace xb {

// Maps the data-path aliases ("Lokal", "Netz", ...) to folders. A Table whose database name
// is no alias takes it as a folder.
class Databases {
public:
    static void setFolder(const QString& alias, const QString& folder);
    static QString folder(const QString& alias); // empty when unknown
    static bool isAlias(const QString& alias);
    static void clear();
};

class Table {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(Table&)>;

    Table();
    explicit Table(QString componentName);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // ---- configuration (while closed)
    const QString& componentName() const;
    void setDatabaseName(const QString& aliasOrFolder);
    const QString& databaseName() const;
    void setTableName(const QString& fileName); // "KVARDAT.DBF"
    const QString& tableName() const;
    // Folder of the database name (alias resolved) joined with the table name.
    QString filePath() const;
    void setTagDefs(std::vector<TagDef> tags);
    const std::vector<TagDef>& tagDefs() const;
    // The tag made active on open ("IndexName"); empty: record order.
    void setIndexName(const QString& tag);
    const QString& indexName() const;
    void setPassword(const QString& password);
    const QString& password() const;
    void setExclusive(bool exclusive);
    bool exclusive() const;
    void setShowDeleted(bool show);
    bool showDeleted() const;
    // Fields the table must hold; open() fails with MissingField when one is absent.
    void setRequiredFields(const QStringList& fields);
    const QStringList& requiredFields() const;

    // ---- lifecycle
    // Opens the file (errors: NotFound, InUse, WrongPassword, Corrupt, Io; all XBaseError
    // with the table's name). Rebuilds the index file when needed. Positions on the first
    // record of the active tag.
    void open();
    // Cancels a pending edit, releases locks, closes. Never throws.
    void close();
    void setActive(bool active);
    bool active() const;
    State state() const;
    bool isEncrypted() const;

    // Creates the table file (replacing one of the same name) with fields and, when given,
    // its tags (the component's own tag list is not changed). Table must be closed.
    void createTable(const FieldList& fields);
    static void createTable(const QString& path, const FieldList& fields,
        const std::vector<TagDef>& tags = {}, const QString& password = {});

    // ---- structure
    const FieldList& fields() const;
    int fieldCount() const;
    int fieldIndex(const QString& name) const; // -1 when absent, name without case
    bool hasField(const QString& name) const;
    // Adds a tag to the index file and the component (requires exclusive open). Throws
    // UnsupportedExpression for a key or condition the engine cannot evaluate.
    void addTag(const TagDef& tag);
    // Adds several tags as addTag does, with one pass over the records for all of them.
    void addTags(const std::vector<TagDef>& tags);
    void deleteTag(const QString& name);
    bool hasTag(const QString& name) const;
    void reindex();
    void pack(); // exclusive
    void zap(); // exclusive

    // ---- navigation (order of the active tag, within scope, filter and master range)
    void first();
    void last();
    void next();
    void prior();
    // Moves n records (negative: backwards); returns how many were moved.
    int skip(int n);
    // Goes to a physical record (also outside scope or filter). false when recno is out of range.
    bool goTo(std::uint32_t recno);
    std::uint32_t recNo() const; // 0 when the table is empty or at eof of an empty view
    std::uint32_t recordCount() const; // physical records in the file, deleted ones included
    bool eof() const; // a move went past the last record; the cursor stays on it
    bool bof() const;
    bool isEmpty() const; // no visible record
    bool isDeleted() const;

    // ---- tags, seek and scope
    void setTag(const QString& name); // empty: record order. Keeps the current record.
    const QString& tag() const;
    // Seeks the key on the active tag: a stored key that begins with the sought key is
    // found. Found: true, positioned there. Not found: false and at eof, unless softSeek,
    // which lands on the first key not less than the sought one (eof when none).
    bool seek(const QString& key, bool softSeek = false);
    bool seek(double key, bool softSeek = false);
    bool seek(const Value& key, bool softSeek = false);
    // Limits the active tag to keys from begin to end (partial keys, inclusive; an empty
    // end means no upper limit). Cleared by clearScope or when the tag changes.
    void setScope(const QString& begin, const QString& end);
    void clearScope();
    QString scopeBegin() const;
    QString scopeEnd() const;

    // ---- filter
    // Compiles and keeps the filter; filtered() switches it on and off. UnsupportedExpression
    // for an expression the engine cannot evaluate (the old filter stays).
    void setFilter(const QString& expression, const Bindings& bindings = {});
    const QString& filter() const;
    void setFiltered(bool on);
    bool filtered() const;

    // ---- master / detail
    // The detail shows only the records whose active-tag key begins with the master's
    // current values of masterFields (';'-separated, concatenated as key parts), and follows
    // each move of the master. Empty masterFields or null master: no link.
    void setMaster(Table* master, const QString& masterFields);
    Table* master() const;
    const QString& masterFields() const;

    // ---- fields of the current record
    // asString: the field as stored (not trimmed), CP1252 bytes as text; N as its text.
    QString asString(const QString& field) const;
    QString asString(int index) const;
    // asString(index).trimmed(), without the copy of the blanks: a character field's text is
    // decoded from its first to its last byte that is no white space (nothing for a blank one).
    QString asTrimmedString(int index) const;
    // The stored bytes of a field of the current record (the block number of a memo field), as
    // the record holds them: valid until the record changes or the cursor moves. Two records
    // whose field has the same bytes give the same value for it (a memo's text aside).
    QByteArrayView fieldBytes(int index) const;
    double asNumber(const QString& field) const;
    double asNumber(int index) const;
    QDate asDate(const QString& field) const;
    bool asBool(const QString& field) const;
    // A memo that did not reach the disk before its record did (a power cut) reads as empty;
    // lostMemoBlocks() lists the first blocks of the memos read so since the table was opened.
    QString memoText(const QString& field) const;
    QByteArray blob(const QString& field) const;
    std::vector<std::uint32_t> lostMemoBlocks() const;
    Value value(const QString& field) const;
    Value value(int index) const;
    bool isEmptyField(const QString& field) const;
    QVariant asVariant(int index) const; // for models: text trimmed right, number, date, bool

    // Setters require Edit or Insert state (InvalidArgument otherwise). A value that does
    // not fit a numeric field throws InvalidArgument and leaves the field as it was.
    void setString(const QString& field, const QString& text);
    void setString(int index, const QString& text);
    void setNumber(const QString& field, double value);
    void setNumber(int index, double value);
    void setDate(const QString& field, const QDate& date);
    void setBool(const QString& field, bool value);
    void setMemoText(const QString& field, const QString& text);
    void setBlob(const QString& field, const QByteArray& data);
    void setValue(const QString& field, const Value& value);
    void setValue(int index, const Value& value);
    void clearField(const QString& field);
    // Sets fields of the pending record to fields of source's current record (source may be
    // another table, open), for each pair in turn: numbers as numbers when both fields are
    // numeric, memo contents when both are memos, otherwise the value when both fields have
    // one type. The record that follows is the one setValue(target, source.value(source))
    // (for memos setBlob(field, source.blob(sourceField))) gives for each pair. Where both
    // fields have one layout (type, width, decimals) and the source holds its value in the
    // encoder's form (inEncoderForm, field_codec.h), the bytes are copied as they stand; a
    // blank number is written as the encoder writes 0. InvalidArgument for fields of other
    // kinds (a text into a number) and outside edit; the pairs before it are then set.
    struct FieldPair {
        int target;
        int source;
    };
    void copyFields(const Table& source, const std::vector<FieldPair>& pairs);
    // The pairs worked out once for many records of the same two tables: which fields copy
    // as one run of bytes (texts side by side in both records), and how each other pair
    // copies. copyFields(source, plan) gives what copyFields(source, pairs) gives, errors
    // included (raised when the plan is used, after the pairs before them). A plan holds for
    // the tables as they were open when it was made; InvalidArgument when either record
    // length has changed since.
    class CopyPlan {
    private:
        friend class Table;
        struct Step;
        std::vector<Step> steps_;
        int sourceLength_ = 0, targetLength_ = 0;

    public:
        CopyPlan();
        ~CopyPlan();
        CopyPlan(CopyPlan&&) noexcept;
        CopyPlan& operator=(CopyPlan&&) noexcept;
    };
    CopyPlan planCopy(const Table& source, const std::vector<FieldPair>& pairs) const;
    void copyFields(const Table& source, const CopyPlan& plan);

    // ---- editing
    // append: a blank record in Insert state; OnNewRecord runs (it may set fields and post).
    void append();
    // edit: takes the record lock (RecordLocked at once when another user holds it) and
    // re-reads the record.
    void edit();
    // post: writes the record (and keeps every tag right), releases the lock, runs AfterPost.
    void post();
    void cancel();
    void deleteRecord(); // marks the current record deleted (posts a pending edit first)
    void recall(); // removes the mark
    // Re-reads the header, other users' index changes and the current record.
    void refresh();
    // Writes through to the disk.
    void commit();
    // Bulk append, for a table opened exclusive (InvalidArgument otherwise), such as a table
    // a program fills for itself: from beginBulkAppend on, posted appends are gathered in
    // memory (the cursor, reads and edits see them as written) and reach the file in runs of
    // some megabytes, each as one write of its records after a sync of the memo file (no
    // record on the disk points at a memo that is not) and one write of the header (a crash
    // leaves a run whole and counted, or uncounted). Tags are kept as by single appends.
    // endBulkAppend posts a pending append, writes the rest and commits; commit writes what
    // is gathered too. close writes it as well, but cannot report a failure: end a bulk
    // append by endBulkAppend.
    void beginBulkAppend();
    void endBulkAppend();
    // Holds the header lock that every user's append and record write takes, so that until
    // unlockAppends no other user appends or writes a record of this table: a key sought
    // absent after lockAppends stays absent until this user's own append is posted. For a
    // record that must exist once (a number appended by whichever till comes first). Waits
    // while another user writes; hold it only for a seek and one append, never while waiting
    // for a record lock (a record's holder needs the header lock to post). Nesting is counted;
    // close releases it. Needs the table open.
    void lockAppends();
    void unlockAppends();
    // Holds the lock of record recno without editing it: a claim that other users' edit() and
    // tryLockRecord() meet. false at once when another user holds it. Let go by unlockRecord,
    // by the post or cancel of an edit of that record through this table, or by close (and
    // with the process). Needs the table open; InvalidArgument for a record that is not there.
    bool tryLockRecord(std::uint32_t recno);
    void unlockRecord(std::uint32_t recno);

    // ---- reading without moving (for models): no cursor move, no events.
    // Up to max visible records in the current order that follow record after (0: from
    // the start of the view).
    std::vector<std::uint32_t> scanFrom(std::uint32_t after, int max);
    // Up to max visible records in the current order that come before record before, in
    // that order (the nearest last); empty when before is 0 or not in the view.
    std::vector<std::uint32_t> scanBefore(std::uint32_t before, int max);
    // Field index of record recno, as asVariant gives it; an invalid QVariant when recno
    // is out of range.
    QVariant variantAt(std::uint32_t recno, int index);

    // The raw bytes of the current record (for copies between tables of one layout).
    QByteArray recordBytes() const;

    // ---- events (run synchronously inside the operation)
    Event afterPost;
    Event beforeScroll; // before every move of the cursor
    Event onNewRecord;

    class Impl;

private:
    std::unique_ptr<Impl> d;
};

// Rewrites a plain table enciphered under password, records and memo contents included
// (record numbers stay; the index is rebuilt on next open). Needs the table to itself
// (InUse otherwise). The new files are written beside the old ones and renamed over them.
void encipherTable(const QString& path, const QString& password);

// Deletes a table with its memo and index files, found regardless of case. InUse while
// anybody has the table open.
void dropTable(const QString& path);

// Quotes a key part for a filter from user input; same as quoteLiteral.
inline QString literal(const QString& s)
{
    return quoteLiteral(s);
}

} // namespace xb
