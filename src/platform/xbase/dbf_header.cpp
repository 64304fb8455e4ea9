/*
 * Decodes the header bytes of a table file into a DbfHeader and builds the header of a new table.
 * decode checks the fixed 32 bytes, walks the 32-byte descriptors up to the terminator while
 * summing widths into offsets, compares that sum with the stored record length, reads the engine
 * block when the cipher flag is set, and rejects unexplained bytes before the records. build
 * validates the fields with layoutFields, writes descriptors, terminator and fixed fields into a
 * zeroed buffer, and adds an engine block through withCipher when cipher parameters are given. The
 * accessors read and write the fixed bytes of raw in place.
 */
#include "xbase/dbf_header.h"

#include "xbase/dbf_format.h"
#include "xbase/error.h"

#include <QSet>
#include <cstring>

namespace xb {

using namespace dbf;

namespace {

// Views bytes as unsigned, so a byte of 0x80 or more reads as 128..255 in the shifts of
// getU16/getU32 rather than as a negative value.
const unsigned char* u(const char* p)
{
    return reinterpret_cast<const unsigned char*>(p);
}
unsigned char* u(char* p)
{
    return reinterpret_cast<unsigned char*>(p);
}

// Never returns, so callers use it as a one-line guard without an else branch.
[[noreturn]] void corrupt(const QString& label, const QString& what)
{
    throw XBaseError(ErrorKind::Corrupt, label, what);
}

[[noreturn]] void invalid(const QString& label, const QString& what)
{
    throw XBaseError(ErrorKind::InvalidArgument, label, what);
}

// Takes 1..10 characters, ten being what an 11-byte NUL-padded descriptor name holds; lower case
// fails, which is why layoutFields upper-cases first. "A_1" passes, "_A" and "1A" fail.
bool validName(const QString& name)
{
    if (name.isEmpty() || name.size() > 10)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        // At i == 0 only a letter is accepted; digits and '_' only after it.
        if (!(letter || (i > 0 && (digit || c == QLatin1Char('_')))))
            return false;
    }
    return true;
}

// Version bytes of the dBASE family whose header and records have the layout read here.
bool knownVersion(std::uint8_t v)
{
    switch (v) {
    case 0x03:
    case 0x04:
    case 0x05: // dBASE III, IV, 5 without memo
    case 0x30:
    case 0x31:
    case 0x32: // Visual FoxPro
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xCB: // dBASE with memo / SQL
    case 0xE5:
    case 0xF5:
    case 0xFB: // other engines' memo variants, FoxPro, FoxBASE
        return true;
    default:
        return false;
    }
}

// Only these version bytes permit the 263-byte filler that decode accepts after the terminator.
bool visualFoxPro(std::uint8_t v)
{
    return v >= 0x30 && v <= 0x32;
}

} // namespace

// Changes the list in place: names upper-cased, offsets assigned. Offsets start at 1 because byte
// 0 of a record is the deletion flag; fields C10 and N5 get offsets 1 and 11 and the result is 16.
int layoutFields(FieldList& fields, const QString& label)
{
    if (fields.empty())
        invalid(label, QStringLiteral("a table needs at least one field"));
    // The count limit is checked before any single field.
    if (fields.size() > std::size_t(kMaxFields))
        invalid(label, QStringLiteral("%1 fields, at most %2 allowed").arg(fields.size()).arg(kMaxFields));
    // Names are compared after upper-casing, so "name" and "NAME" count as the same field.
    QSet<QString> names;
    int offset = 1;
    for (FieldDef& f : fields) {
        f.name = f.name.toUpper();
        if (!validName(f.name))
            invalid(label, QStringLiteral("bad field name \"%1\"").arg(f.name));
        if (names.contains(f.name))
            invalid(label, QStringLiteral("field \"%1\" twice").arg(f.name));
        names.insert(f.name);
        bool ok = true;
        switch (f.type) {
        case 'C':
            ok = f.width >= 1 && f.width <= 254 && f.decimals == 0;
            break;
        case 'N':
        case 'F':
            // With decimals the width must leave room for the point and one integer digit: width 5
            // allows at most 3 decimals, width 5 with 4 decimals fails.
            ok = f.width >= 1 && f.width <= 20 && f.decimals >= 0
                && (f.decimals == 0 || f.decimals < f.width - 1);
            break;
        case 'D':
            ok = f.width == 8 && f.decimals == 0;
            break;
        case 'L':
            ok = f.width == 1 && f.decimals == 0;
            break;
        case 'M':
        case 'B':
            ok = f.width == 10 && f.decimals == 0;
            break;
        default:
            // Any other type letter is accepted when it is printable ASCII above the space and
            // width and decimals each fit one descriptor byte.
            ok = f.type > ' ' && static_cast<unsigned char>(f.type) < 0x7F && f.width >= 1 && f.width <= 255
                && f.decimals >= 0 && f.decimals <= 255;
        }
        if (!ok)
            invalid(label,
                QStringLiteral("field \"%1\": type %2 cannot have width %3 and %4 decimals")
                    .arg(f.name, QString(QLatin1Char(f.type)))
                    .arg(f.width)
                    .arg(f.decimals));
        f.offset = offset;
        offset += f.width;
        // Checked after each field, so the first field that carries the record (flag byte
        // included) past 65535 bytes throws.
        if (offset > kMaxRecordLength)
            invalid(label, QStringLiteral("record longer than %1 bytes").arg(kMaxRecordLength));
    }
    return offset;
}

// Reads the uint16 at byte 8 unchecked; it tells how many bytes to read before calling decode.
int DbfHeader::headerLengthOf(const char* fixed)
{
    return getU16(u(fixed) + kOffHeaderLength);
}

DbfHeader DbfHeader::decode(const char* data, std::int64_t size, const QString& label)
{
    if (size < kFixedHeaderSize)
        corrupt(label, QStringLiteral("truncated header (%1 bytes)").arg(size));
    DbfHeader h;
    h.headerLength = getU16(u(data) + kOffHeaderLength);
    h.recordLength = getU16(u(data) + kOffRecordLength);
    // The smallest possible header is the fixed part, one descriptor and the terminator: 65 bytes.
    if (h.headerLength < kFixedHeaderSize + kDescriptorSize + 1)
        corrupt(label, QStringLiteral("header length %1 is too small").arg(h.headerLength));
    // Once size covers headerLength, every bound below checks against headerLength alone.
    if (size < h.headerLength)
        corrupt(label, QStringLiteral("truncated header: %1 of %2 bytes").arg(size).arg(h.headerLength));
    // At least the deletion flag plus one byte of field data.
    if (h.recordLength < 2)
        corrupt(label, QStringLiteral("record length %1 is too small").arg(h.recordLength));
    const std::uint8_t version = u(data)[kOffVersion];
    if (!knownVersion(version))
        corrupt(
            label, QStringLiteral("unknown dBASE version byte 0x%1").arg(version, 2, 16, QLatin1Char('0')));

    int pos = kFixedHeaderSize;
    int offset = 1;
    // Each pass either stops at the terminator or consumes one whole descriptor; a header that
    // ends first is Corrupt either way.
    while (true) {
        if (pos >= h.headerLength)
            corrupt(label, QStringLiteral("field descriptors without terminator"));
        if (u(data)[pos] == kTerminator)
            break;
        if (pos + kDescriptorSize > h.headerLength)
            corrupt(label, QStringLiteral("field descriptors without terminator"));
        const char* d = data + pos;
        int nameLen = 0;
        // The name ends at the first NUL or after all 11 bytes; at most 10 of them are kept.
        while (nameLen < kDescNameSize && d[kDescName + nameLen] != '\0')
            ++nameLen;
        FieldDef f;
        f.name = QString::fromLatin1(d + kDescName, nameLen > 10 ? 10 : nameLen).trimmed().toUpper();
        f.type = d[kDescType];
        f.width = u(d)[kDescWidth];
        f.decimals = u(d)[kDescDecimals];
        if (f.name.isEmpty())
            corrupt(label, QStringLiteral("field %1 has no name").arg(h.fields.size() + 1));
        // A looser rule than layoutFields (decimals below width, not below width-1), applied to
        // the raw width before any widening below.
        if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals >= f.width)
            corrupt(label,
                QStringLiteral("field \"%1\": %2 decimals do not fit width %3")
                    .arg(printableBytes(d + kDescName, nameLen > 10 ? 10 : nameLen))
                    .arg(f.decimals)
                    .arg(f.width));
        // Width 44 with decimals 1 becomes 44 + 256 = 300.
        if (f.type == 'C' && f.decimals > 0) {
            // Character fields wider than 255 keep the high byte of the width in the decimals.
            f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        if (f.width == 0)
            corrupt(label, QStringLiteral("field \"%1\" has width 0").arg(f.name));
        f.offset = offset;
        offset += f.width;
        h.fields.push_back(f);
        pos += kDescriptorSize;
    }
    if (h.fields.empty())
        corrupt(label, QStringLiteral("table without fields"));
    // Offsets come from the summed widths; the descriptors' own offset bytes are never read. Two
    // fields C10 and N5 need record length 16.
    if (offset != h.recordLength)
        corrupt(label,
            QStringLiteral("record length %1 does not match the fields (%2)")
                .arg(h.recordLength)
                .arg(offset));
    // descriptorEnd is the position of the terminator byte itself.
    h.descriptorEnd = pos;

    const std::uint8_t flag = u(data)[kOffEncrypted];
    if (flag == kEncryptedFlag) {
        // The engine block starts at the byte after the terminator.
        const int eb = pos + 1;
        if (eb + kEngineBlockSize > h.headerLength || std::memcmp(data + eb + kEbMagic, kEngineMagic, 8) != 0)
            corrupt(label, QStringLiteral("enciphered table without a cipher block of this engine"));
        const unsigned char* b = u(data) + eb;
        if (b[kEbKdf] != kKdfPbkdf2Sha256 || b[kEbCipher] != kCipherAes256Ctr)
            corrupt(label, QStringLiteral("unknown cipher %1/%2").arg(b[kEbKdf]).arg(b[kEbCipher]));
        h.cipher.iterations = getU32(b + kEbIterations);
        // A zero or oversized iteration count is rejected before any key derivation could use it.
        if (h.cipher.iterations < 1 || h.cipher.iterations > TableCipher::kMaxIterations)
            corrupt(label, QStringLiteral("bad key derivation count %1").arg(h.cipher.iterations));
        std::memcpy(h.cipher.salt.data(), b + kEbSalt, h.cipher.salt.size());
        std::memcpy(h.cipher.check.data(), b + kEbCheck, h.cipher.check.size());
        h.encrypted = true;
    } else if (flag != 0) {
        corrupt(label, QStringLiteral("unknown cipher flag %1").arg(flag));
    }
    // After the terminator (and our cipher block) dBASE writes at most one NUL byte, Visual
    // FoxPro its 263-byte link to a database. More is a damaged header length: the records
    // would be read shifted.
    const int filler = h.headerLength - (pos + 1) - (h.encrypted ? kEngineBlockSize : 0);
    // With two fields the terminator sits at 96, so a plain header of 97 bytes has filler 0 and
    // one of 98 ending in NUL has filler 1; enciphered, 161 bytes give filler 0.
    const bool fillerOk = filler == 0 || (filler == 1 && data[h.headerLength - 1] == '\0')
        || (visualFoxPro(version) && filler == 263);
    if (!fillerOk)
        corrupt(label,
            QStringLiteral("header length %1 does not fit the %2 field descriptors")
                .arg(h.headerLength)
                .arg(h.fields.size()));
    // raw keeps all headerLength bytes, engine block and filler included; the accessors below read
    // count, counter and date from it.
    h.raw = QByteArray(data, h.headerLength);
    return h;
}

DbfHeader DbfHeader::build(const FieldList& fieldsIn, const CipherParams* cipher, const QString& label)
{
    DbfHeader h;
    h.fields = fieldsIn;
    h.recordLength = layoutFields(h.fields, label);
    const int n = int(h.fields.size());
    // Three fields put the terminator at 32 + 3*32 = 128 and give a header of 129 bytes, with no
    // filler byte.
    h.descriptorEnd = kFixedHeaderSize + n * kDescriptorSize;
    h.headerLength = h.descriptorEnd + 1;
    // Starting from zeros leaves names NUL-padded and record count, change counter and cipher flag
    // at 0.
    h.raw = QByteArray(h.headerLength, '\0');
    char* r = h.raw.data();
    bool memo = false;
    for (int i = 0; i < n; ++i) {
        const FieldDef& f = h.fields[std::size_t(i)];
        memo = memo || f.isMemo();
        char* d = r + kFixedHeaderSize + i * kDescriptorSize;
        const QByteArray name = f.name.toLatin1();
        // validName limits names to 10 bytes, so the NUL pad of the 11-byte slot remains.
        std::memcpy(d + kDescName, name.constData(), std::size_t(name.size()));
        d[kDescType] = f.type;
        putU32(u(d) + kDescOffset, std::uint32_t(f.offset));
        // One byte suffices: layoutFields caps C at 254 and every other type at 255, so the
        // high-byte form decode accepts is never written.
        u(d)[kDescWidth] = std::uint8_t(f.width);
        u(d)[kDescDecimals] = std::uint8_t(f.decimals);
    }
    u(r)[h.descriptorEnd] = kTerminator;
    u(r)[kOffVersion] = memo ? kVersionWithMemo : kVersionPlain;
    putU16(u(r) + kOffHeaderLength, std::uint16_t(h.headerLength));
    putU16(u(r) + kOffRecordLength, std::uint16_t(h.recordLength));
    u(r)[kOffLanguage] = kLanguageCp1252;
    // Set before withCipher, which copies this header, so the enciphered header carries the date
    // too.
    h.setLastUpdate(QDate::currentDate());
    if (cipher)
        return h.withCipher(*cipher);
    return h;
}

DbfHeader DbfHeader::withCipher(const CipherParams& params) const
{
    DbfHeader h = *this;
    // Any filler after the terminator is dropped and the 64-byte block takes its place; the stored
    // header length is rewritten to match below.
    h.headerLength = descriptorEnd + 1 + kEngineBlockSize;
    h.raw = raw.left(descriptorEnd + 1);
    h.raw.append(QByteArray(kEngineBlockSize, '\0'));
    unsigned char* b = u(h.raw.data()) + descriptorEnd + 1;
    std::memcpy(b + kEbMagic, kEngineMagic, 8);
    b[kEbKdf] = kKdfPbkdf2Sha256;
    b[kEbCipher] = kCipherAes256Ctr;
    putU32(b + kEbIterations, params.iterations);
    std::memcpy(b + kEbSalt, params.salt.data(), params.salt.size());
    std::memcpy(b + kEbCheck, params.check.data(), params.check.size());
    putU16(u(h.raw.data()) + kOffHeaderLength, std::uint16_t(h.headerLength));
    u(h.raw.data())[kOffEncrypted] = kEncryptedFlag;
    h.encrypted = true;
    h.cipher = params;
    return h;
}

std::uint8_t DbfHeader::version() const
{
    return u(raw.constData())[kOffVersion];
}
std::uint32_t DbfHeader::recordCount() const
{
    return getU32(u(raw.constData()) + kOffRecordCount);
}
std::uint32_t DbfHeader::changeCounter() const
{
    return getU32(u(raw.constData()) + kOffChangeCounter);
}

QDate DbfHeader::lastUpdate() const
{
    const unsigned char* p = u(raw.constData()) + kOffDate;
    // Year bytes below 80 read as 2000 onwards: 5 gives 2005, 124 gives 1900 + 124 = 2024, which
    // is also what setLastUpdate writes for 2024.
    const int year = p[0] < 80 ? 2000 + p[0] : 1900 + p[0];
    // Impossible month or day bytes give an invalid QDate rather than an exception.
    return QDate(year, p[1], p[2]);
}

void DbfHeader::setRecordCount(std::uint32_t n)
{
    putU32(u(raw.data()) + kOffRecordCount, n);
}
void DbfHeader::setChangeCounter(std::uint32_t n)
{
    putU32(u(raw.data()) + kOffChangeCounter, n);
}

void DbfHeader::setLastUpdate(const QDate& date)
{
    unsigned char* p = u(raw.data()) + kOffDate;
    // Years before 1900 are stored as 0 and years after 2155 as 255.
    p[0] = std::uint8_t(std::clamp(date.year() - 1900, 0, 255));
    p[1] = std::uint8_t(date.month());
    p[2] = std::uint8_t(date.day());
}

void DbfHeader::setFixed(const char* fixed)
{
    // All 32 bytes are copied, header and record length included, so they must come from the same
    // table for fields and raw to stay in step.
    std::memcpy(raw.data(), fixed, kFixedHeaderSize);
}

} // namespace xb
