// Windows code page 1252, the code page of all table text.
#pragma once

#include <QByteArray>
#include <QString>

namespace xb {

// Bytes to text. The five bytes that code page 1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 control characters of the same value, so every byte survives a
// round trip.
QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, int size);

// Text to bytes. A character that has no byte in code page 1252 becomes '?'.
QByteArray toCp1252(const QString& text);

// The Unicode code point of a byte of code page 1252 (identity outside 0x80..0x9F).
char16_t cp1252ToUnicode(unsigned char byte);
// The byte for a code point, or -1 when code page 1252 has none.
int unicodeToCp1252(char32_t codePoint);

// Upper case of a CP1252 byte as xBase UPPER() does it: a-z and the accented letters
// of the Latin-1 range (but not ß and ÿ) map to their capitals; š, œ, ž to Š, Œ, Ž.
unsigned char upperCp1252(unsigned char byte);
QByteArray upperCp1252(const QByteArray& bytes);

} // namespace xb
