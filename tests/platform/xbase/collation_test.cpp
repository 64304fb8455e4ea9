/*
 * Checks the code page 1252 helpers and the packed collation table. The packed table holds 256
 * little-endian 16-bit code points. decodePacked maps each code point back to its code page byte,
 * and that byte becomes the weight. It rejects a wrong size and any code point that has no byte.
 * The codepage tests round-trip all bytes, check the bytes 128..159 in every chunk position, and
 * check xBase-style upper-casing.
 */
#include "xbase/codepage.h"
#include "xbase/collation.h"
#include "xbase/error.h"

#include <gtest/gtest.h>

namespace {

TEST(Collation, PackedFormReadsCp1252CodePointsBackAsWeights)
{
    QByteArray packed(512, '\0');
    for (int i = 0; i < 256; ++i) {
        // Entry i stores byte 255 - i, so i = 0 holds 0xFF 0x00 and reads back weight 255. Bytes
        // 128..159 are stored as their code page code points instead.
        int v = 255 - i;
        if (v >= 128 && v < 160)
            v = xb::cp1252ToUnicode(std::uint8_t(v));
        packed[2 * i] = char(v & 0xFF);
        packed[2 * i + 1] = char(v >> 8);
    }
    const auto w = xb::Collation::decodePacked(packed);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(w[i], 255 - i) << i;
}

TEST(Collation, PackedFormRefusesWrongSizeAndUnknownCodePoints)
{
    EXPECT_THROW(xb::Collation::decodePacked(QByteArray(511, '\0')), xb::XBaseError);
    QByteArray packed(512, '\0');
    packed[0] = char(0x00);
    packed[1] = char(0x30); // 0x3000 names no byte of code page 1252
    EXPECT_THROW(xb::Collation::decodePacked(packed), xb::XBaseError);
}

TEST(Codepage, RoundTripsEveryByte)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(xb::toCp1252(xb::fromCp1252(all)), all);
    EXPECT_EQ(xb::fromCp1252(QByteArray("\x80\xC4\xDF", 3)), QString::fromUtf8("€Äß"));
    EXPECT_EQ(xb::toCp1252(QString::fromUtf8("Ω")), QByteArray("?"));
}

// Field texts are converted sixteen bytes at a time and the rest one by one: the bytes where
// code page 1252 is not Latin-1 are right in either part, and so are the bytes around them.
TEST(Codepage, ConvertsTheSpecialBytesWhereverTheyStand)
{
    const QByteArray base = QByteArray("K\xe4"
                                       "se Stra\xdf"
                                       "e 12 Gro\xdf"
                                       " und Wei\xdf"
                                       " am Markt");
    ASSERT_GT(base.size(), 32);
    // Base has 37 bytes, so 0, 7 and 15 fall in the first sixteen-byte chunk, 16 and 31 in the
    // second, and 36 in the one-by-one tail.
    for (int at : { 0, 7, 15, 16, 31, int(base.size()) - 1 }) {
        for (const char special : { '\x80', '\x8a', '\x9f' }) {
            SCOPED_TRACE(
                QStringLiteral("byte %1 at %2").arg(int(std::uint8_t(special)), 0, 16).arg(at).toStdString());
            QByteArray bytes = base;
            bytes[at] = special;
            QString expected = QString::fromLatin1(base);
            expected[at] = QChar(xb::cp1252ToUnicode(std::uint8_t(special)));
            EXPECT_EQ(xb::fromCp1252(bytes), expected);
        }
    }
    EXPECT_EQ(xb::fromCp1252(base), QString::fromLatin1(base));
}

TEST(Codepage, UpperCaseLikeXBase)
{
    EXPECT_EQ(xb::upperCp1252(xb::toCp1252(QString::fromUtf8("straße äöü éž"))),
        xb::toCp1252(QString::fromUtf8("STRAßE ÄÖÜ ÉŽ")));
}

} // namespace
