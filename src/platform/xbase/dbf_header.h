// The header of a dBASE table in memory: the fixed 32 bytes, the field descriptors and, for
// an enciphered table, the engine block with the cipher parameters. Byte layout:
// dbf_format.h and doc/dbf_format.md.
#pragma once

#include "xbase/cipher.h"
#include "xbase/field_def.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

namespace xb {

struct DbfHeader {
    QByteArray raw; // the whole header as on disk, headerLength bytes
    FieldList fields; // offsets filled in
    int headerLength = 0;
    int recordLength = 0;
    int descriptorEnd = 0; // offset of the 0x0D terminator
    bool encrypted = false;
    CipherParams cipher; // when encrypted

    // Header length from the fixed bytes (first 32 bytes of the file, size >= 32).
    static int headerLengthOf(const char* fixed);

    // Decodes a header from data (at least headerLength bytes of the file start; fewer is
    // Corrupt). Every read is bounded by size; every inconsistency throws Corrupt(label).
    static DbfHeader decode(const char* data, std::int64_t size, const QString& label);

    // A new header for fields (validated: InvalidArgument(label)) with or without cipher.
    static DbfHeader build(const FieldList& fields, const CipherParams* cipher, const QString& label);

    // The same header with an engine block added (for enciphering an empty plain table).
    DbfHeader withCipher(const CipherParams& params) const;

    std::uint8_t version() const;
    std::uint32_t recordCount() const;
    std::uint32_t changeCounter() const;
    QDate lastUpdate() const;
    void setRecordCount(std::uint32_t n);
    void setChangeCounter(std::uint32_t n);
    void setLastUpdate(const QDate& date);
    // Takes count, counter, date and flags from fresh fixed bytes of the same table.
    void setFixed(const char* fixed);
};

// Validates a field list for a new table (see DbfFile::create) and fills in the offsets;
// returns the record length. InvalidArgument(label) on the first fault.
int layoutFields(FieldList& fields, const QString& label);

} // namespace xb
