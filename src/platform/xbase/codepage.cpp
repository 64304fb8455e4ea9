/*
 * Converts between code page 1252 bytes and UTF-16 text, and upper-cases bytes the xBase way. Only
 * 0x80..0x9F differ from Latin-1, so both directions treat every other byte as its own code point.
 * The 32-entry table is used only for that range.
 */
#include "xbase/codepage.h"

#include <QList>

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xb {
namespace {

// 0x80..0x9F of code page 1252; unassigned positions keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

} // namespace

char16_t cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int unicodeToCp1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

QString fromCp1252(const char* data, int size)
{
    if (size <= 0)
        return QString();
    // Each byte gives exactly one UTF-16 unit, so the string is allocated at full size and every
    // position is written below.
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data);
    // Most bytes are their own code point; 0x80..0x9F are looked up afterwards.
    bool high = false;
    int i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: widened with zeros, and 0x80..0x9F (as signed bytes -128..-97,
    // the only ones below -96) noted on the way.
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi8(-96);
    __m128i seen = zero;
    for (; i + 16 <= size; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        seen = _mm_or_si128(seen, _mm_cmplt_epi8(b, limit));
        // Pairing each byte with a zero byte gives sixteen-bit little-endian units, eight per
        // store.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(b, zero));
    }
    high = _mm_movemask_epi8(seen) != 0;
#endif
    // Handles the bytes left over, e.g. 5 of 37 after two SSE rounds, or all of them without SSE.
    // (b & 0xE0) == 0x80 holds exactly for 0x80..0x9F.
    for (; i < size; ++i) {
        dst[i] = src[i];
        high |= (src[i] & 0xE0) == 0x80;
    }
    // The second pass runs only when such a byte was seen, so text without these bytes is copied
    // once.
    if (high)
        for (int j = 0; j < size; ++j)
            if ((src[j] & 0xE0) == 0x80)
                dst[j] = kHigh[src[j] - 0x80];
    return out;
}

QString fromCp1252(const QByteArray& bytes)
{
    return fromCp1252(bytes.constData(), int(bytes.size()));
}

QByteArray toCp1252(const QString& text)
{
    // Each UTF-16 unit yields at most one byte, so text.size() is always enough. A surrogate pair
    // yields one byte, and truncate cuts off the unused rest.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    qsizetype n = 0;
    const QChar* p = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dst[n++] = char(c);
            continue;
        }
        char32_t cp = c;
        // A valid pair is joined so it becomes a single '?'; a lone surrogate is looked up as
        // itself and also becomes '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < size && p[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(c, p[++i].unicode());
        const int b = unicodeToCp1252(cp);
        dst[n++] = b < 0 ? '?' : char(b);
    }
    out.truncate(n);
    return out;
}

unsigned char upperCp1252(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return b - 32;
    // 0xF7 is the division sign, and ß (0xDF) and ÿ (0xFF) lie outside this range; e.g. 0xE4
    // becomes 0xC4.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return b - 32;
    switch (b) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    default:
        return b;
    }
}

QByteArray upperCp1252(const QByteArray& bytes)
{
    QByteArray out(bytes);
    for (auto& c : out)
        c = char(upperCp1252(static_cast<unsigned char>(c)));
    return out;
}

} // namespace xb
