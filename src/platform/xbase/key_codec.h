// Index keys as bytes that compare with memcmp in tag order.
//
// Char keys are stored as collation weights, cut or padded with blanks to the tag's width;
// numbers as eight order-preserving bytes; dates as the weights of DTOS; logicals as the
// weight of 'T' or 'F'. A descending tag stores the complement of every byte.
#pragma once

#include "xbase/value.h"

#include <string>

namespace xb {

struct KeySpec {
    Value::Type type = Value::Type::Char;
    int width = 0; // encoded bytes
    bool descending = false;
};

// The width of a key of this type whose char form has charWidth bytes.
int encodedWidth(Value::Type type, int charWidth);

// Full key of a record (exactly spec.width bytes appended to out).
void encodeKey(const Value& v, const KeySpec& spec, std::string& out);
// The same for a Char key (spec.type Char) of the text's n bytes.
void encodeCharKey(const char* text, std::size_t n, const KeySpec& spec, std::string& out);

// A sought key: for Char, the weights of the given bytes (not padded, so that a stored key
// beginning with it matches; cut to the width); Number/Date/Logical are encoded whole.
// A Char value sought on a Number tag is read as a number (VAL), on a Date tag as DTOS text.
std::string encodeSeekKey(const Value& v, const KeySpec& spec);

} // namespace xb
