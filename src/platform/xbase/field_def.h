// Field descriptors of a dBASE table.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace xb {

// One column of a table. Types the engine reads and writes: 'C' character, 'N' numeric
// (width, decimals), 'F' float (as N), 'D' date (8 bytes yyyymmdd), 'L' logical (1 byte),
// 'M' memo and 'B' binary (10-byte block reference into the .smt memo file). Any other type
// is carried byte for byte and read as raw text.
struct FieldDef {
    QString name; // at most 10 characters, stored upper-case
    char type = 'C';
    int width = 0; // bytes in the record
    int decimals = 0; // N and F only
    int offset = 0; // byte offset inside the record, the deletion flag being byte 0 (set by the engine)

    bool isMemo() const { return type == 'M' || type == 'B'; }
    bool isNumeric() const { return type == 'N' || type == 'F'; }
};

using FieldList = std::vector<FieldDef>;

// Convenience for field lists in code: {"ARNR", 'C', 20}, {"VK", 'N', 12, 2}.
inline FieldDef field(const char* name, char type, int width, int decimals = 0)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.width = width;
    f.decimals = decimals;
    return f;
}

} // namespace xb
