// The index tags of one open table and their file (.nsx).
//
// The file holds a snapshot of every tag's sorted entries, stamped with the table's change
// counter, followed by a log of changes that every writer appends under the table's header
// lock. A reader brings its tags up to date by applying the log records it has not seen;
// when the file is missing, damaged, built under another collation, lacks a declared tag,
// or does not end at the table's change counter and file stamp (size and modification time,
// which also move when another program writes the table), the tags are rebuilt from the
// table and the file is written anew. Format: doc/nsx_format.md.
//
// Requires the header lock of the table (or exclusive mode) for every call that reads or
// writes the file: open, sync, recordChanged, rebuild, addTag, deleteTag.
#pragma once

#include "xbase/dbf_file.h"
#include "xbase/expression.h"
#include "xbase/key_builder.h"
#include "xbase/key_codec.h"
#include "xbase/key_store.h"
#include "xbase/tag_def.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xb {

struct CompiledTag {
    TagDef def;
    Expression key;
    Expression condition; // null: every record
    KeySpec spec;
    KeyStore store;
    // The key built straight from the record bytes, for the simple forms (key_builder.h).
    std::optional<KeyBuilder> direct;

    // Appends the record's key to out; false (nothing appended) when the FOR condition
    // excludes the record.
    bool keyOf(const RecordView& rec, std::uint32_t recno, std::string& out) const;
};

class TableIndex {
public:
    // Extension of the index file, without the dot.
    static constexpr const char* kFileExtension = "nsx";
    // The index file of the table at tablePath: the one on disk whatever its case, else the
    // name in the case of the table's extension.
    static QString pathFor(const QString& tablePath);

    TableIndex(QString nsxPath, QString tableName, const FieldList& fields);
    ~TableIndex();

    // Loads the file when it is current and holds every declared tag, otherwise rebuilds.
    // With no declared tag, the tags of a readable file are taken; no file, no tags.
    void open(DbfFile& dbf, const std::vector<TagDef>& declared);
    // Brings the tags to the table's current change counter and file stamp (call after
    // dbf.refresh()): applies the log of our writers, rebuilds after a write it does not
    // explain. One fstat of the table when nothing changed. True when the tags had to catch
    // up (someone else wrote).
    bool sync(DbfFile& dbf);
    // Records a change of record recno written through dbf (old or new bytes may be null
    // for an append or a removal); dbf's change counter already includes it.
    void recordChanged(DbfFile& dbf, std::uint32_t recno, const char* oldRec, const char* newRec);
    void rebuild(DbfFile& dbf);
    void addTag(DbfFile& dbf, const TagDef& tag);
    // Adds or replaces several tags with one rebuild.
    void addTags(DbfFile& dbf, const std::vector<TagDef>& tags);
    void deleteTag(DbfFile& dbf, const QString& name);
    // Writes what is buffered into the file, without flushing it to the disk (an index a power
    // loss took back is rebuilt at open).
    void commit();
    // Ends a session: in exclusive mode, writes the buffered log and the table's stamp (a
    // session that ends without it, by a crash, leaves an index that is rebuilt).
    void finish(DbfFile& dbf);
    void close();

    int tagCount() const { return int(tags_.size()); }
    int findTag(const QString& name) const; // -1 when absent
    CompiledTag& tag(int i) { return *tags_[std::size_t(i)]; }
    const CompiledTag& tag(int i) const { return *tags_[std::size_t(i)]; }
    bool hasFile() const { return fd_ >= 0; }
    // The table file's stamp the tags reflect.
    const io::FileStamp& knownStamp() const { return knownStamp_; }

private:
    QString path_;
    QString table_;
    const FieldList& fields_;
    std::vector<std::unique_ptr<CompiledTag>> tags_;
    int fd_ = -1;
    std::uint32_t knownCounter_ = 0;
    io::FileStamp knownStamp_;
    std::uint32_t generation_ = 0;
    std::uint64_t logStart_ = 0;
    std::uint64_t logEnd_ = 0;
    // Exclusive mode: log records not yet written (nobody else reads the log meanwhile), and
    // whether the table was written since its stamp was last taken.
    std::string pendingLog_;
    bool stampStale_ = false;

    std::unique_ptr<CompiledTag> compile(const TagDef& def) const;
    std::uint64_t foldLimit() const; // log bytes past which the log is folded into the snapshot
    void appendLog(const std::string& payload, bool buffered);
    void flushLog();
    void openFd(bool create);
    bool loadFile(const std::vector<TagDef>& declared, bool takeFileTags);
    bool applyLog();
    void writeFile(const DbfFile& dbf);
    void buildFromTable(DbfFile& dbf);
    bool current(DbfFile& dbf);
    [[noreturn]] void ioError(const QString& what) const;
};

} // namespace xb
