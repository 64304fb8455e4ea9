// Byte layout of our index file (.nsx), shared by its reader and writer.
// Described byte by byte in doc/nsx_format.md.
#pragma once

#include <cstdint>

namespace xb::nsx {

constexpr char kMagic[8] = { 'V', 'D', 'N', 'S', 'X', '\0', '\1', '\0' };
constexpr std::uint32_t kVersion = 2;
constexpr int kHeaderSize = 80;

// Header fields (little-endian), offsets from the start of the file.
constexpr int kOffMagic = 0; // 8 bytes
constexpr int kOffVersion = 8; // u32
constexpr int kOffFlags = 12; // u32, bit 0: the file is complete and valid
constexpr int kOffCounter = 16; // u32, the table's change counter the snapshot reflects
constexpr int kOffRecords = 20; // u32, the table's record count at the snapshot
constexpr int kOffCollation = 24; // u64, collation fingerprint
constexpr int kOffGeneration = 32; // u32, advanced by every rewrite of the file
constexpr int kOffTagCount = 36; // u32
constexpr int kOffLogStart = 40; // u64, where the change log begins (end of snapshot)
constexpr int kOffChecksum = 48; // u64, FNV-1a of bytes 0..47, 56..79 and of the snapshot
constexpr int kOffTableSize = 56; // u64, size of the table file the snapshot reflects
constexpr int kOffTableMtime = 64; // u64, its modification time (ns since the epoch)
// bytes 72..79 reserved (zero)

constexpr std::uint32_t kFlagValid = 1;

// Log record: u32 payload length, u64 FNV-1a of the payload, payload.
// Payload: u32 change counter after the change, u32 record number, u64 size and u64
// modification time of the table file after the change, then for every tag in file order:
// u8 flags (1: old key follows, 2: new key follows), old key, new key.
constexpr int kLogHeaderSize = 12;
constexpr std::uint8_t kHasOld = 1;
constexpr std::uint8_t kHasNew = 2;

} // namespace xb::nsx
