// The direct key builder against the general expression engine: for every form it compiles,
// every record (odd bytes included) and every width, the same encoded key.
#include "xbase/collation.h"
#include "xbase/dbf_header.h"
#include "xbase/expression.h"
#include "xbase/key_builder.h"
#include "xbase/key_codec.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Covers every field type the forms touch (C, D, N with and without decimals, F, L, M), plus a
// 200-byte BEZ so that keys can run past the 240-byte width tried below.
xb::FieldList layout()
{
    xb::FieldList f = {
        xb::field("FILIALE", 'C', 10),
        xb::field("KASSNR", 'C', 10),
        xb::field("PERSNR", 'C', 3),
        xb::field("DAT", 'D', 8),
        xb::field("ZEIT", 'C', 8),
        xb::field("ART", 'C', 10),
        xb::field("BELEGNR", 'N', 10),
        xb::field("BETRAG", 'N', 12, 2),
        xb::field("MENGE", 'F', 9, 3),
        xb::field("BEZ", 'C', 200),
        xb::field("OK", 'L', 1),
        xb::field("NOTIZ", 'M', 10),
    };
    // The list goes through layoutFields before anything reads it, and recordLength and record()
    // take each field's offset from the result.
    xb::layoutFields(f, QStringLiteral("test"));
    return f;
}

const xb::FieldList& fields()
{
    // The list is built once per process, so every RecordView in every test points at the same
    // list and the returned reference never dangles.
    static const xb::FieldList f = layout();
    return f;
}

int recordLength()
{
    // The record's length is taken as the end of the last field, which holds only while NOTIZ lies
    // furthest in the record.
    return fields().back().offset + fields().back().width;
}

// A record of blanks with the given fields' bytes as they stand (not encoded: the point is
// bytes that another program may have written).
std::string record(const std::map<QString, std::string>& bytes)
{
    // All blanks to start, so any field not named reads as blanks; each value is left-aligned,
    // padded with blanks or cut to its field's width, and a name that matches no field exactly
    // (case included) is silently dropped.
    std::string rec(std::size_t(recordLength()), ' ');
    for (const auto& [name, b] : bytes)
        for (const auto& f : fields())
            if (f.name == name) {
                std::string v = b;
                v.resize(std::size_t(f.width), ' ');
                rec.replace(std::size_t(f.offset), std::size_t(f.width), v);
            }
    return rec;
}

std::string right(const std::string& s, int width)
{
    // Pads on the left to the given width: right("4711", 10) is six blanks then 4711. The string
    // must not be longer than width, or the size_t difference wraps and the constructor throws.
    return std::string(std::size_t(width) - s.size(), ' ') + s;
}

// Records: what the till writes, and what older or other programs may leave.
std::vector<std::pair<const char*, std::string>> records()
{
    // Besides clean records, these hold impossible dates, numbers aligned, signed or spelled
    // unusually, bytes above 127 and NUL bytes, so that the builder must copy exactly what the
    // general engine reads.
    return {
        { "blank", record({}) },
        { "as the till writes",
            record({ { "FILIALE", "F1" }, { "KASSNR", "1" }, { "PERSNR", "7" }, { "DAT", "20240301" },
                { "ZEIT", "10:30" }, { "ART", "Bon" }, { "BELEGNR", right("4711", 10) },
                { "BETRAG", right("12.50", 12) }, { "MENGE", right("1.000", 9) } }) },
        { "seconds and negatives",
            record({ { "DAT", "20241231" }, { "ZEIT", "23:59:59" }, { "ART", "Storno" },
                { "BELEGNR", right("-12", 10) }, { "BETRAG", right("-0.05", 12) },
                { "MENGE", right("-2.500", 9) } }) },
        { "small letters and umlauts",
            record(
                { { "FILIALE", "m\xfcnchen" }, { "ART", "\xe4\xf6\xfc\xdf\xe9x" }, { "KASSNR", "k\xf8" } }) },
        { "leap days", record({ { "DAT", "20240229" } }) },
        { "no leap day in 1900", record({ { "DAT", "19000229" } }) },
        { "leap day of 2000", record({ { "DAT", "20000229" } }) },
        { "30 February", record({ { "DAT", "20240230" } }) },
        { "month 13", record({ { "DAT", "20241301" } }) },
        { "year 0", record({ { "DAT", "00000101" } }) },
        { "day 0", record({ { "DAT", "20240100" } }) },
        { "blank inside the date", record({ { "DAT", "2024 301" } }) },
        { "letters as date", record({ { "DAT", "abcdefgh" } }) },
        { "leading zeros", record({ { "BELEGNR", "0000004711" }, { "BETRAG", "000000012.50" } }) },
        { "left-aligned numbers", record({ { "BELEGNR", "4711" }, { "BETRAG", "12.50" } }) },
        { "a plus sign", record({ { "BELEGNR", right("+7", 10) } }) },
        { "minus zero", record({ { "BELEGNR", right("-0", 10) }, { "BETRAG", right("-0.00", 12) } }) },
        { "decimals on an integer field", record({ { "BELEGNR", right("7.0", 10) } }) },
        { "too few decimals", record({ { "BETRAG", right("12.5", 12) }, { "MENGE", right("1.5", 9) } }) },
        { "comma as separator", record({ { "BETRAG", right("12,50", 12) } }) },
        { "exponent", record({ { "BELEGNR", right("1.5e3", 10) }, { "BETRAG", right("1e300", 12) } }) },
        { "asterisks", record({ { "BELEGNR", "**********" }, { "BETRAG", "************" } }) },
        { "widest numbers",
            record({ { "BELEGNR", "9999999999" }, { "BETRAG", "999999999.99" }, { "MENGE", "99999.999" } }) },
        { "NUL bytes", record({ { "ART", std::string("B\0n", 3) }, { "BELEGNR", std::string(10, '\0') } }) },
        { "a long text", record({ { "BEZ", std::string(200, 'z') } }) },
    };
}

// Forms the builder compiles (it must give what the general engine gives).
const char* const kForms[] = {
    "art",
    "ZEIT",
    "upper(art)",
    "UPPE(art)",
    "upper ( art ) + upper( persnr )",
    "upper(filiale)+upper(kassnr)+upper(persnr)",
    "upper(art)+upper(zeit)",
    "dtos(dat)+zeit",
    "DTOS(DAT)",
    "str(belegnr,10)",
    "STR(BELEGNR)",
    "str(belegnr,12)",
    "str(belegnr,5)",
    "str(belegnr,10,2)",
    "str(betrag,12,2)",
    "str(betrag,12)",
    "str(betrag,8,1)",
    "str(betrag,5,2)",
    "str(menge,9,3)",
    "str(belegnr,10)+dtos(dat)+zeit",
    "bez+bez",
    "str(belegnr,255)",
    "str(belegnr,3,200)",
};

QString form(const char* f)
{
    // Latin-1 gives one character per byte, so the form text reaches both compilers unchanged.
    return QString::fromLatin1(f);
}

// The general path: the expression's text, encoded as the tag's key.
std::string generalKey(const xb::Expression& e, const xb::RecordView& v, const xb::KeySpec& spec)
{
    // The expression's text is appended to an empty string first and only then encoded with the
    // same spec, so any difference from the builder shows up in padding, cutting, weighting or
    // descending order.
    std::string text, out;
    e.appendText(v, 1, text);
    xb::encodeCharKey(text.data(), text.size(), spec, out);
    return out;
}

// A collation that is not the identity, so that a byte left unweighted would show.
struct FremdeSortierung {
    // Member initialisers run before the constructor body, so the current table is saved before
    // set() replaces it, and the destructor puts it back for later tests.
    xb::WeightTable alt = xb::Collation::current().weights();
    FremdeSortierung()
    {
        xb::WeightTable w {};
        for (int b = 0; b < 256; ++b)
            w[std::size_t(b)] = std::uint8_t((b * 7 + 3) % 256);
        xb::Collation::set(w);
    }
    ~FremdeSortierung() { xb::Collation::set(alt); }
};

TEST(KeyBuilder, GivesTheKeyOfTheGeneralEngineForEveryFormRecordAndWidth)
{
    // Held for the whole test so that both key paths weigh with the same non-identity table.
    FremdeSortierung sortierung;
    const auto recs = records();
    for (const char* f : kForms) {
        const QString text = form(f);
        const auto builder = xb::KeyBuilder::compile(text, fields());
        ASSERT_TRUE(builder.has_value()) << f;
        const xb::Expression e = xb::Expression::compile(text, fields());
        // Each form in the list must compile in the builder and must also yield text in the
        // general engine; otherwise the comparison below would mean nothing.
        ASSERT_EQ(e.type(), xb::Value::Type::Char) << f;
        for (const auto& [name, rec] : recs) {
            const xb::RecordView v { &fields(), rec.data(), int(rec.size()) };
            std::string natural;
            // The unpadded text length sets two of the widths tried: exactly that length, and
            // seven more, which forces padding.
            e.appendText(v, 1, natural);
            // Widths 1 and 9 cut most keys, and 240 pads even bez+bez's 400 bytes down to a cut,
            // so cutting and padding are both checked in each order.
            for (const int width : { int(natural.size()), 1, 9, int(natural.size()) + 7, 240 })
                for (const bool descending : { false, true }) {
                    const xb::KeySpec spec { xb::Value::Type::Char, width, descending };
                    // Starting from a non-empty string checks that build appends to out rather
                    // than replacing it.
                    std::string direct = "prefix";
                    ASSERT_TRUE(builder->build(v, spec, direct)) << f << " / " << name;
                    EXPECT_EQ(direct, "prefix" + generalKey(e, v, spec))
                        << f << " / " << name << " / width " << width << (descending ? " desc" : "");
                }
        }
    }
}

// Each of these must be refused: non-text results, memo references, functions or operators the
// builder does not handle, constants, aliases, bad str() arguments, unbalanced or dangling syntax,
// nesting, an unknown field and an empty form.
TEST(KeyBuilder, LeavesEveryOtherFormToTheGeneralEngine)
{
    const char* const andere[] = {
        "belegnr", // a number: not a text key
        "dat",
        "ok",
        "notiz", // a memo's block reference
        "upper(notiz)",
        "trim(art)",
        "lower(art)",
        "art-zeit",
        "art+'x'",
        "'x'",
        "a->art",
        "str(belegnr,-1)",
        "str(belegnr,10.5)",
        "str(belegnr,w)",
        "str(belegnr,1000)",
        "str(belegnr,0)",
        "str(belegnr,10,256)",
        "str(art,10)",
        "dtos(zeit)",
        "upper(art",
        "upper(art))",
        "dtos(dat)+",
        "+art",
        "iif(ok,art,zeit)",
        "upper(upper(art))",
        "fehlt",
        "",
    };
    for (const char* f : andere)
        EXPECT_FALSE(xb::KeyBuilder::compile(QString::fromLatin1(f), fields()).has_value()) << f;
}

TEST(KeyBuilder, ARecordShorterThanTheLayoutIsLeftToTheGeneralEngine)
{
    const auto builder = xb::KeyBuilder::compile(QStringLiteral("dtos(dat)+upper(art)"), fields());
    ASSERT_TRUE(builder.has_value());
    const std::string rec = record({ { "DAT", "20240301" }, { "ART", "Bon" } });
    const xb::KeySpec spec { xb::Value::Type::Char, 18, false };
    // Index 5 is ART, the last field this form reads, so artEnd is the first byte after it.
    const int artEnd = fields()[5].offset + fields()[5].width;
    std::string out = "x";
    // One byte short of ART's end makes build return false and leave out as it was, and so does a
    // null record of length 0; a record ending exactly at ART's end succeeds, since no later field
    // is read.
    EXPECT_FALSE(builder->build({ &fields(), rec.data(), artEnd - 1 }, spec, out));
    EXPECT_EQ(out, "x");
    EXPECT_FALSE(builder->build({ &fields(), nullptr, 0 }, spec, out));
    EXPECT_EQ(out, "x");
    EXPECT_TRUE(builder->build({ &fields(), rec.data(), artEnd }, spec, out));
}

} // namespace
