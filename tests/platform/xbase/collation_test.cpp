#include "xbase/codepage.h"
#include "xbase/collation.h"
#include "xbase/error.h"

#include <gtest/gtest.h>

namespace {

TEST(Collation, PackedFormReadsCp1252CodePointsBackAsWeights)
{
    QByteArray packed(512, '\0');
    for (int i = 0; i < 256; ++i) {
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

TEST(Codepage, UpperCaseLikeXBase)
{
    EXPECT_EQ(xb::upperCp1252(xb::toCp1252(QString::fromUtf8("straße äöü éž"))),
              xb::toCp1252(QString::fromUtf8("STRAßE ÄÖÜ ÉŽ")));
}

} // namespace
