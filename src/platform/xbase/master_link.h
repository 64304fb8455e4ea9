// The link of a detail table to its master: which table follows which, and the key range
// the detail's active tag is limited to.
//
// Each Table owns one MasterLink. A detail's link names its master (and the master's link);
// the master's link lists its details, so either side can leave without the other pointing
// at it. The key is the master's current values of the link fields (';'-separated),
// concatenated as key parts: text as stored, numbers right-aligned in their field's width
// with its decimals, dates as yyyymmdd, logicals as T/F; a numeric tag linked by one field
// takes that field's number. The detail shows the records whose key begins with it.
//
// The link holds no table's data: the caller hands in the master's current record.
// Thread safety: as the tables, one thread.
#pragma once

#include "xbase/field_codec.h"
#include "xbase/key_codec.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace xb {

class Table;

class MasterLink {
public:
    MasterLink() = default;
    ~MasterLink(); // leaves its master and lets its details go
    MasterLink(const MasterLink&) = delete;
    MasterLink& operator=(const MasterLink&) = delete;

    // ---- who follows whom
    // Makes self (the owner of this link) a detail of master, whose link is masterSide,
    // by fields. Empty fields or a null master: no master (fields are kept all the same).
    void follow(Table* self, Table* master, MasterLink* masterSide, const QString& fields);
    // The owner leaves its master; the fields stay.
    void leave();
    // Every detail of this link's owner leaves it.
    void releaseDetails();
    Table* master() const { return master_; }
    const QString& fields() const { return fields_; }
    const std::vector<Table*>& details() const { return details_; }

    // ---- the key range
    // No range: every record (no master).
    void clearRange();
    // The master has no current record: the detail shows nothing.
    void setNothing();
    // The range of the master's current record (fields of masterFields, bytes in master) on
    // a tag of spec. MissingField (named after masterName) when a link field is not in the
    // master; field codec errors pass through.
    void setRange(const RecordView& master, const QString& masterName, const KeySpec& spec);
    bool hasKey() const { return hasKey_; }
    bool showsNothing() const { return master_ && nothing_; }
    // The encoded key prefix (valid while hasKey()).
    const std::string& key() const { return key_; }

    // The key of the master's record (as setRange takes it), before encoding for a tag.
    static Value keyValue(
        const RecordView& master, const QStringList& names, const QString& masterName, Value::Type tagType);

private:
    Table* master_ = nullptr;
    MasterLink* masterSide_ = nullptr;
    QString fields_;
    QStringList names_;
    struct Detail {
        Table* table;
        MasterLink* link;
    };
    std::vector<Detail> detailLinks_;
    std::vector<Table*> details_;
    bool hasKey_ = false;
    bool nothing_ = false;
    std::string key_;

    void removeDetail(const MasterLink* link);
};

} // namespace xb
