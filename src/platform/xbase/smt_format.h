// Byte layout of the memo file (.smt). Described byte by byte in doc/smt_format.md.
#pragma once

#include <cstdint>

namespace xb::smt {

constexpr int kHeaderSize = 32; // inside block 0
constexpr char kMagic[8] = { 'V', 'D', 'R', 'S', 'M', 'T', '0', '1' };
constexpr int kOffMagic = 0; // 8 bytes
constexpr int kOffBlockSize = 8; // uint32 LE
constexpr int kOffNextFree = 12; // uint32 LE, first block not yet used
constexpr std::uint32_t kBlockSize = 64; // of files we create
constexpr std::uint32_t kMinBlockSize = 32;
constexpr std::uint32_t kMaxBlockSize = 65536;

constexpr int kEntryHeaderSize = 8; // at the start of a memo's first block
constexpr int kEntryOffLength = 0; // uint32 LE, bytes of data
constexpr int kEntryOffType = 4; // uint32 LE
constexpr std::uint32_t kTypePlain = 1;
constexpr std::uint32_t kTypeEnciphered = 2;

} // namespace xb::smt
