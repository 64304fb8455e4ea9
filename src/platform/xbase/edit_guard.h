// One record edit of a table that ends posted or cancelled, never left pending: the guard
// puts the table into Edit or Insert state when it is made, posts on fertig(), and cancels
// in its destructor when fertig() has not returned (a throw on the way, an early return).
//
//     xb::EditGuard g(t, xb::EditGuard::Mode::Edit);
//     t.setNumber(QStringLiteral("MENGE"), menge);
//     g.fertig();
//
// Thread safety: as the table's (one thread per Table).
#pragma once

#include "xbase/table.h"

namespace xb {

class EditGuard {
public:
    enum class Mode {
        // Table::edit(): takes the record lock at once (RecordLocked otherwise). A table
        // that is already in Edit or Insert state (a record locked by the caller with its
        // own retries, say) is taken as it is, as edit() does.
        Edit,
        // Table::append(): a blank record in Insert state; OnNewRecord runs and may post it,
        // in which case fertig() has nothing left to write.
        Append,
    };

    // Throws what edit() or append() throws; the table is then left in Browse state (an
    // append whose OnNewRecord threw is cancelled).
    EditGuard(Table& table, Mode mode);
    // Cancels a pending edit or append when fertig() did not return. Never throws.
    ~EditGuard();
    EditGuard(const EditGuard&) = delete;
    EditGuard& operator=(const EditGuard&) = delete;

    // Table::post() (nothing when the table is in Browse state already). Throws what post()
    // throws; the destructor then cancels the edit.
    void fertig();

    Table& table() const { return table_; }

private:
    Table& table_;
    bool fertig_ = false;
};

} // namespace xb
