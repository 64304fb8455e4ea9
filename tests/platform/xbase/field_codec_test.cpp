/*
 * Tests the xbase field codec by driving its encoders and decoders through named case tables, so a
 * failure names the row that broke. OneField builds a record buffer with the deletion flag at
 * index 0 and one field from offset 1. Encoders are given the record start, while raw decoders
 * such as decodeNumber and inEncoderForm are given bytes.data() + 1. Reencoded reads a field
 * through fieldValue and writes the value into a fresh record with the matching encoder. The
 * inEncoderForm tests use it to check that accepted bytes come back unchanged, both for listed
 * cases and for every text built from a small alphabet.
 */
#include "xbase/error.h"
#include "xbase/field_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using xb::ErrorKind;
using xb::FieldDef;
using xb::XBaseError;

// A one-field record: deletion flag, then the field at offset 1.
struct OneField {
    // Named "F" by the constructor; the too-wide test expects this name in the error detail.
    FieldDef f;
    // Holds width + 1 bytes, all blanks at first, so the flag byte and the field both start empty.
    std::string bytes;
    OneField(char type, int width, int decimals = 0)
        : f(xb::field("F", type, width, decimals))
        , bytes(std::size_t(width) + 1, ' ')
    {
        // Encoders only land in text() because the field sits right after the flag byte.
        f.offset = 1;
    }
    // The field bytes alone, without the flag byte.
    std::string text() const { return bytes.substr(1); }
    xb::RecordView view() const
    {
        // A single empty list, never filled, that outlives every view handed out; the views here
        // only need a valid list pointer.
        static xb::FieldList none;
        // The view covers the flag byte plus the field, so fieldValue's bounds check sees exactly
        // width + 1 bytes.
        return xb::RecordView { &none, bytes.data(), int(bytes.size()) };
    }
};

// stored is the exact text the encoder must write, always width characters long.
struct NumberCase {
    const char* name;
    int width;
    int decimals;
    double value;
    const char* stored;
};

// Prints only the name, so gtest reports the case name instead of dumping the struct bytes.
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class EncodeNumber : public ::testing::TestWithParam<NumberCase> { };

// The rounding cases expect the value to round as its decimal text would: 2.675 is held as a
// binary value just below 2.675, yet "  2.68" is expected.
TEST_P(EncodeNumber, WritesRightAlignedAndRoundedHalfAwayFromZero)
{
    const auto& c = GetParam();
    OneField r('N', c.width, c.decimals);
    xb::encodeNumber(r.bytes.data(), r.f, c.value);
    EXPECT_EQ(r.text(), c.stored);
    // Reading the written text back must give the same double that std::stod gives for the
    // expected text.
    EXPECT_DOUBLE_EQ(xb::decodeNumber(r.bytes.data() + 1, c.width), std::stod(c.stored));
}

// ExactFit uses all four characters for "-9.9". CarryIntoNewDigit grows 9.995 to the five
// characters "10.00", which still fit in 6. LargeInteger cannot be held exactly: the nearest
// double is 123456789012345680, which is what gets written.
INSTANTIATE_TEST_SUITE_P(FieldCodec, EncodeNumber,
    ::testing::Values(NumberCase { "Integer", 5, 0, 42, "   42" },
        NumberCase { "Decimals", 8, 2, 3.5, "    3.50" },
        NumberCase { "Negative", 8, 2, -12.345, "  -12.35" },
        NumberCase { "HalfUpNotBinaryDown", 6, 2, 2.675, "  2.68" },
        NumberCase { "HalfUpFromOneOhOhFive", 6, 2, 1.005, "  1.01" },
        NumberCase { "NegativeHalfAwayFromZero", 6, 2, -2.675, " -2.68" },
        NumberCase { "HalfOfIntegerUp", 3, 0, 2.5, "  3" },
        NumberCase { "NegativeHalfOfIntegerDown", 3, 0, -2.5, " -3" },
        NumberCase { "AccumulatedSumRoundsAsItsText", 6, 2, 0.1 + 0.2 + 0.005, "  0.31" },
        NumberCase { "CarryIntoNewDigit", 6, 2, 9.995, " 10.00" },
        NumberCase { "TinyNegativeHasNoSign", 6, 2, -0.001, "  0.00" },
        NumberCase { "NegativeZero", 3, 0, -0.0, "  0" }, NumberCase { "ExactFit", 4, 1, -9.9, "-9.9" },
        NumberCase { "SmallFraction", 10, 6, 0.0000015, "  0.000002" },
        NumberCase { "LargeInteger", 18, 0, 123456789012345678.0, "123456789012345680" },
        NumberCase { "Zero", 4, 2, 0, "0.00" }),
    [](const auto& info) { return std::string(info.param.name); });

struct TooWideCase {
    const char* name;
    int width;
    int decimals;
    double value;
};

void PrintTo(const TooWideCase& c, std::ostream* os)
{
    *os << c.name;
}

class EncodeNumberTooWide : public ::testing::TestWithParam<TooWideCase> { };

// A value that does not fit must raise InvalidArgument and leave every byte of the field as it
// was.
TEST_P(EncodeNumberTooWide, ThrowsAndLeavesTheFieldAlone)
{
    const auto& c = GetParam();
    OneField r('N', c.width, c.decimals);
    // Filling with 'x' makes any partial write visible in the final check.
    r.bytes.assign(r.bytes.size(), 'x');
    try {
        xb::encodeNumber(r.bytes.data(), r.f, c.value);
        FAIL() << "no error";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
        // The error detail must name the field, here "F".
        EXPECT_TRUE(e.detail().contains(QLatin1String("F"))) << e.message().toStdString();
    }
    EXPECT_EQ(r.text(), std::string(std::size_t(c.width), 'x'));
}

// RoundingCarriesOver shows that the fit is judged after rounding: 9.996 becomes "10.00", five
// characters in a width of 4. Infinity and NaN are refused in the same way.
INSTANTIATE_TEST_SUITE_P(FieldCodec, EncodeNumberTooWide,
    ::testing::Values(TooWideCase { "OneDigitTooMany", 3, 0, 1000 },
        TooWideCase { "SignMakesItTooWide", 3, 0, -100 }, TooWideCase { "DecimalsMakeItTooWide", 5, 2, 100 },
        TooWideCase { "RoundingCarriesOver", 4, 2, 9.996 }, TooWideCase { "Infinity", 10, 0, 1.0 / 0.0 },
        TooWideCase { "NotANumber", 10, 0, std::nan("") }),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeNumberCase {
    const char* name;
    const char* stored;
    double value;
};

void PrintTo(const DecodeNumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeNumber : public ::testing::TestWithParam<DecodeNumberCase> { };

TEST_P(DecodeNumber, ReadsWithinTheField)
{
    const auto& c = GetParam();
    const std::string s = c.stored;
    // The byte after the field is a digit: reading past the width would change the value.
    const std::string withNeighbour = s + "9";
    EXPECT_DOUBLE_EQ(xb::decodeNumber(withNeighbour.data(), int(s.size())), c.value);
}

// Blanks, stars, letters and "nan" all read as 0. A number followed by text keeps its leading
// part, so " 12ab" gives 12.
INSTANTIATE_TEST_SUITE_P(FieldCodec, DecodeNumber,
    ::testing::Values(DecodeNumberCase { "Blanks", "     ", 0 }, DecodeNumberCase { "Integer", "   12", 12 },
        DecodeNumberCase { "Decimals", " 3.50", 3.5 }, DecodeNumberCase { "Negative", "-2.25", -2.25 },
        DecodeNumberCase { "LeftAligned", "7    ", 7 }, DecodeNumberCase { "Stars", "*****", 0 },
        DecodeNumberCase { "Garbage", "  abc", 0 }, DecodeNumberCase { "NanIsNoNumber", "  nan", 0 },
        DecodeNumberCase { "NumberThenText", " 12ab", 12 },
        DecodeNumberCase { "LeadingPoint", "  .25", 0.25 }, DecodeNumberCase { "AllDigits", "12345", 12345 }),
    [](const auto& info) { return std::string(info.param.name); });

// Plain fixed-point texts take a short way; it must give the very double a full decimal
// conversion gives (no nearby one), short or long, with many decimals or none.
TEST(DecodeNumberExactly, GivesTheCorrectlyRoundedDouble)
{
    // Some texts are not plain fixed-point, such as "1e3" and "1.2.3"; these still have to match
    // what strtod makes of them.
    for (const char* text : { "0.1", "0.3", "-0.30", "1234567.89", "99999999999.99", "0.000000000000001",
             "123456789012345", "1234567890123456", "12345678901234567890", "9007199254740993", "5.", "1e3",
             "1.2.3", "0.1000000000000000055511151231257827", "  42.125", "7.77777777777777" }) {
        SCOPED_TRACE(text);
        const std::string s = text;
        const double expected = std::strtod(s.c_str(), nullptr);
        const double got = xb::decodeNumber(s.data(), int(s.size()));
        // Comparing the bytes demands the same double bit for bit; EXPECT_DOUBLE_EQ would accept a
        // value a few units off.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " != " << expected;
    }
}

struct DateCase {
    const char* name;
    const char* stored;
    QDate date;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeDate : public ::testing::TestWithParam<DateCase> { };

TEST_P(DecodeDate, ReadsYyyymmdd)
{
    EXPECT_EQ(xb::decodeDate(GetParam().stored), GetParam().date);
}

// 2024-02-29 is a leap day and valid, while 2023-02-29 is not. Year zero, month zero, blanks and
// letters all give a null QDate.
INSTANTIATE_TEST_SUITE_P(FieldCodec, DecodeDate,
    ::testing::Values(DateCase { "Valid", "20240229", QDate(2024, 2, 29) },
        DateCase { "Blanks", "        ", QDate() }, DateCase { "ImpossibleDay", "20230229", QDate() },
        DateCase { "MonthZero", "20240001", QDate() }, DateCase { "YearZero", "00000101", QDate() },
        DateCase { "PartlyBlank", "2024 101", QDate() }, DateCase { "Letters", "2024ab01", QDate() }),
    [](const auto& info) { return std::string(info.param.name); });

// Encoding a null QDate writes eight blanks, which fieldIsEmpty counts as empty. Year 10000 needs
// five digits and must throw.
TEST(FieldCodec, DateRoundTripAndBlanks)
{
    OneField r('D', 8);
    xb::encodeDate(r.bytes.data(), r.f, QDate(1999, 12, 31));
    EXPECT_EQ(r.text(), "19991231");
    EXPECT_EQ(xb::fieldValue(r.view(), r.f).date, QDate(1999, 12, 31));
    xb::encodeDate(r.bytes.data(), r.f, QDate());
    EXPECT_EQ(r.text(), "        ");
    EXPECT_TRUE(xb::fieldIsEmpty(r.view(), r.f));
    EXPECT_THROW(xb::encodeDate(r.bytes.data(), r.f, QDate(10000, 1, 1)), XBaseError);
}

TEST(FieldCodec, LogicalReadsEveryTrueLetter)
{
    // T, Y and J in either case read as true.
    for (char c : std::string("TtYyJj"))
        EXPECT_TRUE(xb::decodeLogical(c)) << c;
    // Every other byte reads as false, including a blank, '?' and '0'.
    for (char c : std::string("FfNn ?0"))
        EXPECT_FALSE(xb::decodeLogical(c)) << c;
    OneField r('L', 1);
    // A fresh field is one blank byte, which counts as empty.
    EXPECT_TRUE(xb::fieldIsEmpty(r.view(), r.f));
    xb::encodeLogical(r.bytes.data(), r.f, true);
    EXPECT_EQ(r.text(), "T");
    xb::encodeLogical(r.bytes.data(), r.f, false);
    EXPECT_EQ(r.text(), "F");
    EXPECT_FALSE(xb::fieldIsEmpty(r.view(), r.f));
}

struct MemoCase {
    const char* name;
    const char* stored;
    std::uint32_t block;
};

void PrintTo(const MemoCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeMemoBlock : public ::testing::TestWithParam<MemoCase> { };

TEST_P(DecodeMemoBlock, ReadsTheBlockNumber)
{
    // Every case uses a field width of 10.
    EXPECT_EQ(xb::decodeMemoBlock(GetParam().stored, 10), GetParam().block);
}

// Largest is the highest value an unsigned 32-bit number can hold.
INSTANTIATE_TEST_SUITE_P(FieldCodec, DecodeMemoBlock,
    ::testing::Values(MemoCase { "Blanks", "          ", 0 }, MemoCase { "RightAligned", "        17", 17 },
        MemoCase { "LeftAligned", "17        ", 17 }, MemoCase { "ZeroPadded", "0000000017", 17 },
        MemoCase { "Largest", "4294967295", 4294967295u }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldCodec, MemoBlockGarbageIsCorrupt)
{
    // An embedded letter, one past the 32-bit maximum and a minus sign must each raise Corrupt,
    // not InvalidArgument.
    for (const char* bad : { "      12x4", "4294967296", "  -1      " }) {
        try {
            xb::decodeMemoBlock(bad, 10);
            ADD_FAILURE() << bad;
        } catch (const XBaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << bad;
        }
    }
}

TEST(FieldCodec, MemoBlockWritesTenDigitsRightAligned)
{
    OneField r('M', 10);
    xb::encodeMemoBlock(r.bytes.data(), r.f, 42);
    EXPECT_EQ(r.text(), "        42");
    EXPECT_FALSE(xb::fieldIsEmpty(r.view(), r.f));
    // Block 0 is written as blanks, so a memo field with no block counts as empty.
    xb::encodeMemoBlock(r.bytes.data(), r.f, 0);
    EXPECT_EQ(r.text(), "          ");
    EXPECT_TRUE(xb::fieldIsEmpty(r.view(), r.f));
    OneField narrow('M', 2);
    // 123 needs three digits and cannot fit a width of 2.
    EXPECT_THROW(xb::encodeMemoBlock(narrow.bytes.data(), narrow.f, 123), XBaseError);
}

TEST(FieldCodec, TextIsCutOrPadded)
{
    OneField r('C', 5);
    // Shorter text is padded with spaces up to the width.
    xb::encodeText(r.bytes.data(), r.f, QByteArray("ab"));
    EXPECT_EQ(r.text(), "ab   ");
    // Longer text is cut at the width, with no error.
    xb::encodeText(r.bytes.data(), r.f, QByteArray("abcdefg"));
    EXPECT_EQ(r.text(), "abcde");
    EXPECT_EQ(xb::fieldValue(r.view(), r.f).text, QByteArray("abcde"));
    EXPECT_EQ(xb::fieldValue(r.view(), r.f).type, xb::Value::Type::Char);
}

TEST(FieldCodec, FieldOutsideTheRecordIsRefused)
{
    OneField r('C', 5);
    FieldDef beyond = r.f;
    beyond.offset = 3; // 3 + 5 > 6 bytes
    try {
        xb::fieldValue(r.view(), beyond);
        FAIL() << "no error";
    } catch (const XBaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
    }
}

TEST(FieldCodec, BlankRecordAndDeletionFlag)
{
    // Every byte is blanked, including the deletion flag at index 0.
    std::string rec(12, 'x');
    xb::blankRecord(rec.data(), int(rec.size()));
    EXPECT_EQ(rec, std::string(12, ' '));
    xb::FieldList none;
    EXPECT_FALSE((xb::RecordView { &none, rec.data(), int(rec.size()) }.deleted()));
    // deleted() reads the flag byte as '*'.
    rec[0] = '*';
    EXPECT_TRUE((xb::RecordView { &none, rec.data(), int(rec.size()) }.deleted()));
}

struct TextCase {
    const char* name;
    double value;
    int decimals;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class NumberText : public ::testing::TestWithParam<TextCase> { };

TEST_P(NumberText, GermanDecimalComma)
{
    EXPECT_EQ(xb::numberText(GetParam().value, GetParam().decimals), QString::fromLatin1(GetParam().text));
}

// The decimal separator is a comma. Rounding is half up, so 2.5 with no decimals gives "3".
// Infinity gives an empty string.
INSTANTIATE_TEST_SUITE_P(FieldCodec, NumberText,
    ::testing::Values(TextCase { "TwoDecimals", 1234.5, 2, "1234,50" },
        TextCase { "Negative", -0.5, 2, "-0,50" }, TextCase { "RoundsHalfUp", 2.675, 2, "2,68" },
        TextCase { "NoDecimals", 2.5, 0, "3" }, TextCase { "Infinity", 1.0 / 0.0, 2, "" }),
    [](const auto& info) { return std::string(info.param.name); });

// inEncoderForm: bytes that a copy may take as they stand, because decoding and encoding
// them again gives them back.
struct FormCase {
    const char* name;
    char type;
    int width;
    int decimals;
    const char* bytes; // exactly width bytes
    // The result inEncoderForm must return for these bytes.
    bool form;
    const char* reencoded; // what decoding and encoding again give (not for memos)
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

// What the encoder writes for the value the decoder reads from the field.
std::string Reencoded(const OneField& r)
{
    // A fresh record keeps the original bytes from leaking into the result.
    OneField neu(r.f.type, r.f.width, r.f.decimals);
    const xb::Value v = xb::fieldValue(r.view(), r.f);
    switch (r.f.type) {
    case 'N':
    case 'F':
        xb::encodeNumber(neu.bytes.data(), neu.f, v.number);
        break;
    case 'D':
        xb::encodeDate(neu.bytes.data(), neu.f, v.date);
        break;
    case 'L':
        xb::encodeLogical(neu.bytes.data(), neu.f, v.logical);
        break;
    // Every type other than N, F, D and L, including C, is written back through encodeText.
    default:
        xb::encodeText(neu.bytes.data(), neu.f, v.text);
    }
    return neu.text();
}

class EncoderForm : public ::testing::TestWithParam<FormCase> { };

TEST_P(EncoderForm, IsTheFormTheEncoderGivesBack)
{
    const auto& c = GetParam();
    OneField r(c.type, c.width, c.decimals);
    // A case text of the wrong length would shift the field, so the test stops here.
    ASSERT_EQ(std::strlen(c.bytes), std::size_t(c.width));
    // Copies the case text over the field, leaving the flag byte at index 0.
    r.bytes.replace(1, std::size_t(c.width), c.bytes);
    EXPECT_EQ(xb::inEncoderForm(r.bytes.data() + 1, r.f), c.form);
    if (c.reencoded) {
        EXPECT_EQ(Reencoded(r), c.reencoded);
    }
    // Accepted bytes must come back from the round trip exactly as stored.
    if (c.form) {
        EXPECT_EQ(Reencoded(r), r.text());
    }
}

// Fifteen digits are accepted, but sixteen are refused even though they come back unchanged.
// Blanks, a plus sign, "-0.00", leading zeros and missing decimals are refused because the encoder
// writes them differently. A memo reference is always refused and has no re-encoding to check.
INSTANTIATE_TEST_SUITE_P(FieldCodec, EncoderForm,
    ::testing::Values(FormCase { "Amount", 'N', 9, 2, "     2.50", true, "     2.50" },
        FormCase { "NegativeAmount", 'N', 9, 2, "   -12.35", true, "   -12.35" },
        FormCase { "NegativeBelowOne", 'N', 9, 2, "    -0.50", true, "    -0.50" },
        FormCase { "Zero", 'N', 9, 2, "     0.00", true, "     0.00" },
        FormCase { "Integer", 'N', 10, 0, "      4711", true, "      4711" },
        FormCase { "FloatType", 'F', 6, 1, "  -9.9", true, "  -9.9" },
        FormCase { "FullWidth", 'N', 6, 2, "123.45", true, "123.45" },
        FormCase { "FifteenDigits", 'N', 16, 0, " 123456789012345", true, " 123456789012345" },
        FormCase {
            "SixteenDigitsAreLeftToTheCodec", 'N', 16, 0, "1234567890123456", false, "1234567890123456" },
        FormCase { "Blanks", 'N', 9, 2, "         ", false, "     0.00" },
        FormCase { "TooFewDecimals", 'N', 9, 2, "      2.5", false, "     2.50" },
        FormCase { "LeftAligned", 'N', 9, 2, "2.50     ", false, "     2.50" },
        FormCase { "LeadingZero", 'N', 9, 2, "  0002.50", false, "     2.50" },
        FormCase { "NegativeZero", 'N', 9, 2, "    -0.00", false, "     0.00" },
        FormCase { "PlusSign", 'N', 9, 2, "    +2.50", false, "     2.50" },
        FormCase { "Exponent", 'N', 5, 0, "  1e2", false, "  100" },
        FormCase { "PointWithoutDecimals", 'N', 5, 0, "   2.", false, "    2" },
        FormCase { "NoNumber", 'N', 5, 0, "  abc", false, "    0" },
        FormCase { "Date", 'D', 8, 0, "20240301", true, "20240301" },
        FormCase { "EmptyDate", 'D', 8, 0, "        ", true, "        " },
        FormCase { "ImpossibleDate", 'D', 8, 0, "20240230", false, "        " },
        FormCase { "YearZero", 'D', 8, 0, "00000301", false, "        " },
        FormCase { "DateWithALetter", 'D', 8, 0, "2024030x", false, "        " },
        FormCase { "True", 'L', 1, 0, "T", true, "T" }, FormCase { "False", 'L', 1, 0, "F", true, "F" },
        FormCase { "LowerCaseTrue", 'L', 1, 0, "t", false, "T" },
        FormCase { "BlankLogical", 'L', 1, 0, " ", false, "F" },
        FormCase { "Text", 'C', 6, 0,
            "Gr\xf6\xdf"
            "e ",
            true,
            "Gr\xf6\xdf"
            "e " },
        FormCase { "MemoReference", 'M', 10, 0, "         7", false, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// Every text of a small alphabet in two number fields: none that the encoder would write
// otherwise passes, and every value's encoded form does.
TEST(EncoderFormNumbers, NoTextPassesThatTheEncoderWritesOtherwise)
{
    // Six symbols make 6^5 = 7776 texts for width 5 and 6^4 = 1296 for width 4.
    const char alphabet[] = { ' ', '0', '1', '9', '.', '-' };
    for (const auto& [width, decimals] : { std::pair { 5, 2 }, std::pair { 4, 0 } }) {
        OneField r('N', width, decimals);
        const int n = int(sizeof alphabet);
        int total = 1;
        for (int i = 0; i < width; ++i)
            total *= n;
        for (int k = 0; k < total; ++k) {
            // Writes k in base 6, one symbol per position. For example, k = 7 gives "00" followed
            // by blanks, since 7 % 6 = 1, then 1 % 6 = 1, then zeros.
            for (int i = 0, x = k; i < width; ++i, x /= n)
                r.bytes[std::size_t(1 + i)] = alphabet[x % n];
            if (xb::inEncoderForm(r.bytes.data() + 1, r.f)) {
                // ASSERT stops at the first accepted text that would not survive a round trip.
                ASSERT_EQ(Reencoded(r), r.text())
                    << "'" << r.text() << "' N(" << width << "," << decimals << ")";
            }
        }
    }
    // Width 12 with 2 decimals is exactly wide enough for "-99999999.99".
    OneField r('N', 12, 2);
    for (double v : { 0.0, 0.01, -0.01, 2.5, -2.5, 19.99, 1234567.89, -99999999.99, 0.1 + 0.2 }) {
        xb::encodeNumber(r.bytes.data(), r.f, v);
        // Whatever the encoder writes must in turn be accepted by inEncoderForm.
        EXPECT_TRUE(xb::inEncoderForm(r.bytes.data() + 1, r.f)) << r.text();
    }
}

} // namespace
