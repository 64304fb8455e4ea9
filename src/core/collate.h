// The character order the table engine sorts keys by.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace core {

// Weight of every byte value: all codes in ascending order, except that the code page 1252
// letters Ä (196), Ö (214), Ü (220), ä (228), ö (246), ü (252) and ß (223) stand directly
// behind A, O, U, a, o, u and s (doc/sortierfolge.md). An index built under another order is
// rebuilt when its table opens.
std::array<std::uint8_t, 256> SortFolgeGewichte();

// The 512-byte form handed to the engine: 256 unsigned 16-bit little-endian values; weights
// 128 to 159 written as the Unicode code points code page 1252 gives those byte values
// (the five unassigned ones as themselves).
QByteArray SortFolgeTabelle();

// Hands the order to the engine. Each program calls it first thing, before any table opens.
void SetzSortFolge();

} // namespace core
