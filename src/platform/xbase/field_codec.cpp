/*
 * Turns the bytes of one field in a dBASE record into a typed Value and back, and tells whether
 * stored bytes are already what an encoder would write. Readers get the bytes through fieldBytes,
 * which throws when the field lies outside the record. Writers go through fieldTarget, which only
 * asserts, so their buffer must fit the table's layout. Numbers go through decimal::parseLeading
 * and decimal::appendFixed, while dates, logicals and memo block numbers are parsed and written
 * here. Each writer fills exactly f.width bytes and pads with blanks.
 */
#include "xbase/field_codec.h"

#include "xbase/decimal_text.h"
#include "xbase/error.h"

#include <cstring>
#include <string>

namespace xb {
namespace {

// NUL counts as blank here as well as space; blanks() below accepts spaces only.
bool allBlank(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

// Gives -1 at the first non-digit, so a blank date part is told apart from a real 0.
int digitsValue(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The field's bytes inside the record; InvalidArgument when the record is too short for it
// (a record of another table's layout).
const char* fieldBytes(const RecordView& rec, const FieldDef& f)
{
    // Byte 0 is the deletion flag, so a field starts at 1 or later: offset 5 with width 8 needs a
    // record of at least 13 bytes.
    if (rec.data == nullptr || f.offset < 1 || f.width < 0 || f.offset + f.width > rec.size)
        throw XBaseError(ErrorKind::InvalidArgument, QString(),
            QStringLiteral("field %1 (offset %2, width %3) lies outside the record of %4 bytes")
                .arg(f.name)
                .arg(f.offset)
                .arg(f.width)
                .arg(rec.size));
    return rec.data + f.offset;
}

char* fieldTarget(char* rec, const FieldDef& f)
{
    Q_ASSERT(rec != nullptr && f.offset >= 1 && f.width >= 0);
    return rec + f.offset;
}

// Writes text right-aligned into the field, or throws when it does not fit.
void writeRightAligned(char* rec, const FieldDef& f, const std::string& text, const QString& what)
{
    if (int(text.size()) > f.width)
        throw XBaseError(ErrorKind::InvalidArgument, QString(),
            QStringLiteral("%1 does not fit field %2 (width %3)").arg(what, f.name).arg(f.width));
    char* p = fieldTarget(rec, f);
    // Width 6 and text "12.50" give one leading blank.
    const int pad = f.width - int(text.size());
    std::memset(p, ' ', std::size_t(pad));
    std::memcpy(p + pad, text.data(), text.size());
}

} // namespace

double decodeNumber(const char* p, int width)
{
    return decimal::parseLeading(p, width);
}

QDate decodeDate(const char* p)
{
    const int y = digitsValue(p, 4);
    const int m = digitsValue(p + 4, 2);
    const int d = digitsValue(p + 6, 2);
    // Only non-digits and year 0 fail here. Month 0, day 0 or a day past the month's end reach
    // QDate, which makes them invalid.
    if (y <= 0 || m < 0 || d < 0)
        return QDate();
    return QDate(y, m, d); // invalid for an impossible day
}

bool decodeLogical(char c)
{
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j';
}

std::uint32_t decodeMemoBlock(const char* p, int width)
{
    int i = 0;
    // Leading blanks and NULs are skipped, so an all-blank reference skips the digit loop and
    // gives 0.
    while (i < width && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    std::uint64_t v = 0;
    int digits = 0;
    for (; i < width && p[i] >= '0' && p[i] <= '9'; ++i, ++digits) {
        v = v * 10 + std::uint64_t(p[i] - '0');
        // Leaving the loop at once keeps v from growing further; the check below then throws
        // Corrupt.
        if (v > 0xFFFFFFFFull)
            break;
    }
    const bool restBlank = allBlank(p + i, width - i);
    if (!restBlank || v > 0xFFFFFFFFull)
        throw XBaseError(ErrorKind::Corrupt, QString(),
            QStringLiteral("memo block reference '%1' is no block number").arg(printableBytes(p, width)));
    return std::uint32_t(v);
}

Value fieldValue(const RecordView& rec, const FieldDef& f)
{
    const char* p = fieldBytes(rec, f);
    switch (f.type) {
    case 'N':
    case 'F':
        return Value::fromNumber(decodeNumber(p, f.width));
    case 'D':
        // A D field narrower than 8 bytes cannot hold yyyymmdd and reads as the empty date instead
        // of reading past its bytes.
        return Value::fromDate(f.width >= 8 ? decodeDate(p) : QDate());
    case 'L':
        return Value::fromLogical(f.width >= 1 && decodeLogical(p[0]));
    default: // C, the block reference of M and B, and fields carried as raw bytes
        return Value::fromText(QByteArray(p, f.width));
    }
}

bool fieldIsEmpty(const RecordView& rec, const FieldDef& f)
{
    const char* p = fieldBytes(rec, f);
    if (f.type == 'L')
        return f.width < 1 || p[0] == ' ' || p[0] == '?' || p[0] == '\0';
    // '0' counts as empty too, so "0000000000" is block 0, the same as blanks.
    if (f.isMemo()) {
        for (int i = 0; i < f.width; ++i)
            if (p[i] != ' ' && p[i] != '0' && p[i] != '\0')
                return false;
        return true;
    }
    return allBlank(p, f.width);
}

void encodeText(char* rec, const FieldDef& f, const QByteArray& bytes)
{
    char* p = fieldTarget(rec, f);
    const int n = bytes.size() < f.width ? int(bytes.size()) : f.width;
    std::memcpy(p, bytes.constData(), std::size_t(n));
    std::memset(p + n, ' ', std::size_t(f.width - n));
}

void encodeNumber(char* rec, const FieldDef& f, double value)
{
    std::string text;
    if (!decimal::appendFixed(value, f.decimals, text))
        throw XBaseError(ErrorKind::InvalidArgument, QString(),
            QStringLiteral("%1 is no number for field %2").arg(value).arg(f.name));
    // This call only throws, with the number's text in the message; nothing is written before it.
    if (int(text.size()) > f.width)
        writeRightAligned(rec, f, text, QString::fromLatin1(text.data(), int(text.size()))); // throws
    writeRightAligned(rec, f, text, QString());
}

void encodeDate(char* rec, const FieldDef& f, const QDate& date)
{
    char* p = fieldTarget(rec, f);
    if (!date.isValid()) {
        std::memset(p, ' ', std::size_t(f.width));
        return;
    }
    // Checked before any byte is written. An invalid date above is written as blanks at any width.
    if (date.year() < 1 || date.year() > 9999 || f.width < 8)
        throw XBaseError(ErrorKind::InvalidArgument, QString(),
            QStringLiteral("date %1 does not fit field %2").arg(date.toString(Qt::ISODate), f.name));
    // "yyyyMMdd", written digit by digit (a merge of many days writes a date per record).
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Year 987 gives the digits 0 9 8 7, so the year always takes four bytes.
    const int teile[] = { y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10 };
    for (int i = 0; i < 8; ++i)
        p[i] = char('0' + teile[i]);
    std::memset(p + 8, ' ', std::size_t(f.width - 8));
}

void encodeLogical(char* rec, const FieldDef& f, bool value)
{
    char* p = fieldTarget(rec, f);
    if (f.width < 1)
        return;
    p[0] = value ? 'T' : 'F';
    std::memset(p + 1, ' ', std::size_t(f.width - 1));
}

void encodeMemoBlock(char* rec, const FieldDef& f, std::uint32_t block)
{
    // Block 0 means no memo and is written as blanks, which decodeMemoBlock reads back as 0.
    if (block == 0) {
        std::memset(fieldTarget(rec, f), ' ', std::size_t(f.width));
        return;
    }
    const std::string text = std::to_string(block);
    writeRightAligned(rec, f, text, QStringLiteral("memo block %1").arg(block));
}

namespace {

// Blanks, then [-]digits[.decimals] as decimal::appendFixed writes a value it reads back
// exactly (at most 15 digits).
bool numberInEncoderForm(const char* p, const FieldDef& f)
{
    int i = 0;
    const int n = f.width;
    while (i < n && p[i] == ' ')
        ++i;
    // Blanks are refused because the encoder would write "0" for the value they read as.
    if (i == n)
        return false; // blanks read as 0, written as "0"
    bool negative = false;
    if (p[i] == '-') {
        negative = true;
        ++i;
    }
    const int intStart = i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    const int intDigits = i - intStart;
    // "012" or a bare ".5" differ from the encoder's text, but a single "0" before the point
    // passes.
    if (intDigits == 0 || (intDigits > 1 && p[intStart] == '0'))
        return false;
    bool nonZero = intDigits > 1 || p[intStart] != '0';
    const int decimals = f.decimals < 0 ? 0 : f.decimals;
    if (decimals > 0) {
        if (i >= n || p[i] != '.')
            return false;
        ++i;
        const int fracStart = i;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            nonZero |= p[i] != '0';
            ++i;
        }
        // With 2 decimals, "2.5" has only one fraction digit and is refused.
        if (i - fracStart != decimals)
            return false;
    }
    // Bytes after the number, or more than 15 digits in all, are refused.
    if (i != n || intDigits + decimals > 15)
        return false;
    // A minus before a value of only zeros, such as "-0.00", is refused.
    return nonZero || !negative;
}

bool blanks(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ')
            return false;
    return true;
}

} // namespace

bool inEncoderForm(const char* p, const FieldDef& f)
{
    switch (f.type) {
    case 'N':
    case 'F':
        return numberInEncoderForm(p, f);
    case 'D': {
        if (blanks(p, f.width))
            return true;
        if (f.width < 8 || !blanks(p + 8, f.width - 8))
            return false;
        const int y = digitsValue(p, 4), m = digitsValue(p + 4, 2), d = digitsValue(p + 6, 2);
        return y >= 1 && m >= 0 && d >= 0 && QDate::isValid(y, m, d);
    }
    case 'L':
        return f.width >= 1 && (p[0] == 'T' || p[0] == 'F') && blanks(p + 1, f.width - 1);
    case 'M':
    case 'B':
        // The reference names a block of this table's memo file, so its bytes are never taken as
        // portable.
        return false;
    default:
        // C and unknown types are carried byte for byte, so any bytes are their own encoding.
        return true;
    }
}

void blankRecord(char* rec, int recordLength)
{
    // Every byte becomes a space, so the deletion flag reads as not deleted.
    if (recordLength > 0)
        std::memset(rec, ' ', std::size_t(recordLength));
}

QString numberText(double value, int decimals)
{
    std::string text;
    if (!decimal::appendFixed(value, decimals, text))
        return QString();
    // Only the decimal point changes: -1234.5 with 2 decimals gives "-1234,50".
    for (char& c : text)
        if (c == '.')
            c = ',';
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace xb
