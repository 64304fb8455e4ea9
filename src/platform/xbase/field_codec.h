// Reading and writing single field values in record bytes.
#pragma once

#include "xbase/field_def.h"
#include "xbase/value.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace xb {

// A read-only view of one record: its bytes and the table's fields. Byte 0 is the deletion
// flag. The view does not own the bytes.
struct RecordView {
    const FieldList* fields = nullptr;
    const char* data = nullptr;
    int size = 0;
    bool deleted() const { return size > 0 && data[0] == '*'; }
};

// Decoders work within the field's bytes only.
// N/F: blanks = 0; text that is not a number reads as 0 (as xBase engines do); a number
// followed by other bytes reads as that number. Independent of the C locale.
double decodeNumber(const char* p, int width);
// D: "yyyymmdd"; blanks or an impossible date give an invalid QDate.
QDate decodeDate(const char* p);
// L: T t Y y J j are true, anything else false.
bool decodeLogical(char c);
// Number of the memo block of an M/B field (10 ASCII digits, blanks = 0). Anything but
// blanks around digits, or a number beyond 32 bits, throws Corrupt.
std::uint32_t decodeMemoBlock(const char* p, int width);

// The value of field f in the record, typed as the field is (M and B fields read as Char of
// their block reference; the Table reads their contents from the memo file). Throws
// InvalidArgument when the field lies outside rec (a record of another layout).
Value fieldValue(const RecordView& rec, const FieldDef& f);
// True when the field holds nothing: blanks for C, N, D; for L a blank; for M/B block 0.
bool fieldIsEmpty(const RecordView& rec, const FieldDef& f);

// Encoders write exactly f.width bytes at rec + f.offset.
// C: the bytes, cut or padded with blanks. InvalidArgument never; too long is cut.
void encodeText(char* rec, const FieldDef& f, const QByteArray& bytes);
// N/F: right-aligned with f.decimals decimals, rounded half away from zero. A value that
// does not fit the width throws InvalidArgument (never written as asterisks or cut).
// Every encoder checks the value before it writes: a value it refuses leaves the record as it was.
void encodeNumber(char* rec, const FieldDef& f, double value);
// invalid = blanks; a year outside 1..9999 throws InvalidArgument.
void encodeDate(char* rec, const FieldDef& f, const QDate& date);
void encodeLogical(char* rec, const FieldDef& f, bool value); // 'T' / 'F'
void encodeMemoBlock(char* rec, const FieldDef& f, std::uint32_t block); // 0 = blanks
// True when the field's bytes at p are exactly what its encoder writes for the value its
// decoder reads there, so that a copy of the bytes into a field of the same type, width and
// decimals gives the record that decoding and encoding again would give. Decided from the
// bytes alone, and only where that is certain:
// - C and the types carried as raw bytes: always.
// - N/F: the right-aligned text [-]digits[.decimals] with exactly f.decimals decimals, no
//   leading zero (but "0" before the point), no sign on a zero, at most 15 digits in all
//   (which a double carries exactly). Blanks, "2.5" of a field with 2 decimals, "-0.00",
//   "+1", "1e2": false.
// - D: eight blanks, or a possible date yyyymmdd; blanks after it in a wider field.
// - L: 'T' or 'F' followed by blanks.
// - M, B: false (the block reference names a block of the table's own memo file).
bool inEncoderForm(const char* p, const FieldDef& f);
// A blank record: deletion flag ' ', every field blanks.
void blankRecord(char* rec, int recordLength);

// The German text of a number as the engine shows it: decimal comma, `decimals` decimals,
// rounded as encodeNumber rounds, no thousands separators ("-1234,50"). Empty for infinity
// or NaN.
QString numberText(double value, int decimals);

} // namespace xb
