// Index keys of the common simple forms built straight from the record bytes.
//
// Most tags are a field or a concatenation of a few fields, upper-cased, or a number or date
// made text: "upper(art)+upper(kennz)", "str(belegnr,10)", "dtos(dat)+zeit". For those the
// general expression engine (a tree of nodes, a text buffer per record) costs more than the
// key itself. A KeyBuilder holds such a key as a list of parts and writes the encoded key
// (collation weights, cut or padded to the tag's width, complemented for a descending tag)
// in one pass over the bytes, without an intermediate text.
//
// Contract: for every record of the compiled layout, build() appends exactly what
// encodeCharKey() appends for the text the general Expression gives (expression.h), so a tag
// built either way holds the same entries. Forms recognised, names without case, blanks
// between tokens allowed, parts joined by '+':
//   FIELD            a C field
//   UPPER(FIELD)     a C field
//   STR(FIELD[,w[,d]])  an N or F field, w and d plain digits
//   DTOS(FIELD)      a D field
// Anything else (other functions, literals, '-', aliases, other field types) is not compiled:
// the caller keeps the general expression.
//
// Private to the engine (the index tags of table_index.cpp). Immutable once compiled; several
// threads may build keys with one builder.
#pragma once

#include "xbase/field_codec.h"
#include "xbase/field_def.h"
#include "xbase/key_codec.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace xb {

class KeyBuilder {
public:
    // The builder for text, an expression of the table's fields; nullopt when text is not
    // one of the forms above (or names a field the table does not have).
    static std::optional<KeyBuilder> compile(const QString& text, const FieldList& fields);

    // Appends the record's encoded key (spec.type Char, spec.width bytes) to out. False,
    // with nothing appended, for a record too short for one of the fields (a record not of
    // the compiled layout): the caller then takes the general path.
    bool build(const RecordView& rec, const KeySpec& spec, std::string& out) const;

private:
    enum class Kind { Text, Upper, Str, Dtos };
    struct Part {
        Kind kind;
        FieldDef field;
        int width = 10; // STR
        int decimals = 0; // STR
        // STR of a field of the same width and decimals: a field in the encoder's form is
        // its own text.
        bool strIsField = false;
    };
    std::vector<Part> parts_;
};

} // namespace xb
