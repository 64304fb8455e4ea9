// Byte layout of a dBASE table file as this engine writes and reads it, shared by the header
// decoder, the writer and the locks. Our use of the header bytes and the engine block of an
// enciphered table: doc/dbf_format.md. The lock map: doc/dbf_locks.md.
#pragma once

#include <cstdint>

namespace xb::dbf {

// ---- fixed header, bytes 0..31
constexpr int kFixedHeaderSize = 32;
constexpr int kOffVersion = 0; // 0x03 plain, 0x83 with memo fields
constexpr int kOffDate = 1; // YY (year - 1900), MM, DD of the last update
constexpr int kOffRecordCount = 4; // uint32 LE
constexpr int kOffHeaderLength = 8; // uint16 LE: fixed header + descriptors + terminator (+ engine block)
constexpr int kOffRecordLength = 10; // uint16 LE: deletion flag + all field widths
constexpr int kOffEncrypted = 15; // 0 plain, 1 enciphered by this engine
constexpr int kOffChangeCounter = 16; // uint32 LE, reserved in dBASE; our change counter
constexpr int kOffLanguage = 29; // language driver

constexpr std::uint8_t kVersionPlain = 0x03;
constexpr std::uint8_t kVersionWithMemo = 0x83;
constexpr std::uint8_t kLanguageCp1252 = 0x03; // Windows ANSI
constexpr std::uint8_t kEncryptedFlag = 1;

// ---- field descriptors, 32 bytes each from byte 32, ended by the terminator
constexpr int kDescriptorSize = 32;
constexpr int kDescName = 0; // 11 bytes, NUL padded
constexpr int kDescNameSize = 11;
constexpr int kDescType = 11;
constexpr int kDescOffset = 12; // uint32 LE, offset of the field in the record (informative)
constexpr int kDescWidth = 16;
constexpr int kDescDecimals = 17;

constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndMark = 0x1A;
constexpr char kActive = ' ';
constexpr char kDeleted = '*';

constexpr int kMaxFields = 501;
constexpr int kMaxRecordLength = 65535;
constexpr int kMaxHeaderLength = 65535;

// ---- engine block of an enciphered table, right after the terminator
constexpr int kEngineBlockSize = 64;
constexpr char kEngineMagic[8] = { 'V', 'D', 'R', 'C', 'I', 'P', 'H', '1' };
constexpr int kEbMagic = 0; // 8 bytes
constexpr int kEbKdf = 8; // 1 = PBKDF2-HMAC-SHA256
constexpr int kEbCipher = 9; // 1 = AES-256-CTR
constexpr int kEbIterations = 12; // uint32 LE
constexpr int kEbSalt = 16; // 16 bytes
constexpr int kEbCheck = 32; // 32 bytes: HMAC-SHA256(key, check label)
constexpr std::uint8_t kKdfPbkdf2Sha256 = 1;
constexpr std::uint8_t kCipherAes256Ctr = 1;

// ---- lock bytes, far beyond any real file size (doc/dbf_locks.md)
constexpr std::int64_t kLockBase = std::int64_t(1) << 62;
constexpr std::int64_t kLockUsage = kLockBase; // read lock: shared open, write lock: exclusive
constexpr std::int64_t kLockHeader = kLockBase + 1; // write lock while appending or writing
constexpr std::int64_t kLockRecordBase = kLockBase + 0x10000; // + record number

// Little-endian helpers; callers check bounds before.
inline std::uint16_t getU16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t getU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}
inline void putU16(unsigned char* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

} // namespace xb::dbf
