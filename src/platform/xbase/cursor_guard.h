// Puts a table's cursor back as it was when the guard was made, at the end of its scope and
// on a throw alike: the active tag (which, as setTag does, clears a scope), then, when asked,
// whether the filter is on (setFiltered moves to the first record), then, when asked, the
// record (none when the view was empty).
//
//     xb::CursorGuard zurueck(t, xb::CursorGuard::Record);
//     t.setTag(QStringLiteral("beleg"));
//     for (t.first(); !t.eof(); t.next()) ...
//
// Nothing is put back while the table is in Edit or Insert state (setTag would post that
// edit from a destructor) or closed. The destructor never throws: the tag it puts back was
// there when it was made, and a record that is gone since is simply not gone to.
// Thread safety: as the table's (one thread per Table).
#pragma once

#include "xbase/table.h"

#include <QString>
#include <cstdint>

namespace xb {

class CursorGuard {
public:
    // What goes back besides the tag.
    enum Restore : unsigned {
        TagOnly = 0,
        Record = 1, // the current record
        Filtered = 2, // filtered() on or off
    };

    // The table must be open.
    explicit CursorGuard(Table& table, unsigned restore = TagOnly);
    ~CursorGuard();
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

    // Puts the cursor back now rather than at the end of the scope (then not again). Unlike
    // the destructor, it throws what the engine throws.
    void restore();

    const QString& tag() const { return tag_; }
    // The record that goes back; 0 when none does.
    std::uint32_t record() const { return record_; }

private:
    Table& table_;
    unsigned restore_;
    QString tag_;
    std::uint32_t record_;
    bool filtered_;
    bool done_ = false;
};

} // namespace xb
