/*
 * Takes the cursor's tag, record and filter state at construction and puts them back once, from
 * restore() or the destructor.
 */
#include "xbase/cursor_guard.h"

namespace xb {

// record_ stays 0 when Record is not asked for or the view is empty, so restore skips goTo.
CursorGuard::CursorGuard(Table& table, unsigned restore)
    : table_(table)
    , restore_(restore)
    , tag_(table.tag())
    , record_((restore & Record) && !table.isEmpty() ? table.recNo() : 0)
    , filtered_(table.filtered())
{
}

CursorGuard::~CursorGuard()
{
    try {
        restore();
    } catch (...) {
    }
}

void CursorGuard::restore()
{
    if (done_)
        return;
    // Set before any step, so the destructor does not try a restore again after one that threw.
    done_ = true;
    if (!table_.active() || table_.state() != Table::State::Browse)
        return;
    table_.setTag(tag_);
    if (restore_ & Filtered)
        table_.setFiltered(filtered_);
    if ((restore_ & Record) && record_ != 0)
        table_.goTo(record_);
}

} // namespace xb
