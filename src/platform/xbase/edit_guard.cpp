/*
 * Starts an edit or append on construction, posts it in fertig(), and cancels it whenever the
 * guard is left without a completed post.
 */
#include "xbase/edit_guard.h"

namespace xb {

namespace {

void abbrechen(Table& t) noexcept
{
    try {
        t.cancel();
    } catch (...) {
    }
}

} // namespace

EditGuard::EditGuard(Table& table, Mode mode)
    : table_(table)
{
    try {
        if (mode == Mode::Edit)
            table_.edit();
        else
            table_.append();
    } catch (...) {
        abbrechen(table_);
        throw;
    }
}

EditGuard::~EditGuard()
{
    if (!fertig_)
        abbrechen(table_);
}

void EditGuard::fertig()
{
    table_.post();
    // Set only after post() returns, so a post that throws still leaves the destructor to cancel.
    fertig_ = true;
}

} // namespace xb
