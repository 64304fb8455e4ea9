#include "xbase/cursor_guard.h"

namespace xb {

CursorGuard::CursorGuard(Table& table, unsigned restore)
    : table_(table)
    , restore_(restore)
    , tag_(table.tag())
    , record_(table.recNo())
    , filtered_(table.filtered())
{
}

CursorGuard::~CursorGuard()
{
    if (!table_.active() || table_.state() != Table::State::Browse)
        return;
    try {
        table_.setTag(tag_);
        if (restore_ & Filtered)
            table_.setFiltered(filtered_);
        if ((restore_ & Record) && record_ != 0)
            table_.goTo(record_);
    } catch (...) {
    }
}

} // namespace xb
