// An index tag as the program declares it for a table.
#pragma once

#include <QString>

namespace xb {

struct TagDef {
    QString name; // compared without case
    QString expression; // key expression
    QString forCondition; // empty: every record
    bool descending = false;
};

} // namespace xb
