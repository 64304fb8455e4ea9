// Shared pieces of the routine library's tests.
#pragma once

#include "xbase/field_def.h"
#include "xbase/table.h"

#include <QString>
#include <ostream>
#include <vector>

namespace routinentest {

// The one QApplication of the test program (offscreen), created on first use.
void ensureApp();
// As the first member of a fixture: the application exists before any widget member.
struct AppDa {
    AppDa() { ensureApp(); }
};

// Creates a table file at path with fields and tags and returns nothing; the caller opens it
// through a Table whose folder and file name it sets with binde().
void erzeuge(const QString& path, const xb::FieldList& fields, const std::vector<xb::TagDef>& tags = {});
// Points t at folder/file with the given tags (closed).
void binde(
    xb::Table& t, const QString& folder, const QString& file, const std::vector<xb::TagDef>& tags = {});

// Appends one record with the given text fields (name, text) and posts it.
void satz(xb::Table& t, const std::vector<std::pair<QString, QString>>& felder);

} // namespace routinentest

// A case struct with a `name` member prints as that name in test output.
#define NAMED_CASE(T)                                                                                        \
    [[maybe_unused]] void PrintTo(const T& c, std::ostream* os)                                              \
    {                                                                                                        \
        *os << c.name;                                                                                       \
    }

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
