/*
 * Turns values into index key bytes that sort with memcmp: numbers through appendNumber, dates and
 * char text as the current collation's weights, logicals as one weight. encodeKey and
 * encodeCharKey give fixed-width stored keys; encodeSeekKey gives an unpadded search key. A
 * descending tag complements the bytes afterwards.
 */
#include "xbase/key_codec.h"

#include "xbase/collation.h"

#include <cstring>

namespace xb {
namespace {

// A positive number's IEEE bits get the sign bit set, a negative one's are all flipped, and the
// word is written high byte first, so memcmp order is numeric order: -1.0 gives 40 0F FF.., 0
// gives 80 00.., 1.0 gives BF F0...
void appendNumber(double d, std::string& out)
{
    if (d == 0)
        d = 0; // -0 and 0 are one key
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    for (int i = 7; i >= 0; --i)
        out.push_back(char(bits >> (8 * i)));
}

QByteArray dtos(const QDate& d)
{
    if (!d.isValid())
        return QByteArray(8, ' ');
    return d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

void complement(std::string& s, std::size_t from)
{
    for (std::size_t i = from; i < s.size(); ++i)
        s[i] = char(~static_cast<unsigned char>(s[i]));
}

// Cut to width or padded with the blank's weight, so exactly width bytes are appended.
void appendCharWeights(const char* text, std::size_t size, int width, std::string& out)
{
    const auto& c = Collation::current();
    const int n = size < std::size_t(width) ? int(size) : width;
    c.appendWeights(text, n, out);
    if (n < width)
        out.append(std::size_t(width - n), char(c.weight(' ')));
}

void appendCharWeights(const QByteArray& text, int width, std::string& out)
{
    appendCharWeights(text.constData(), std::size_t(text.size()), width, out);
}

} // namespace

int encodedWidth(Value::Type type, int charWidth)
{
    switch (type) {
    case Value::Type::Number:
        return 8;
    case Value::Type::Date:
        return 8;
    case Value::Type::Logical:
        return 1;
    case Value::Type::Char:
        return charWidth;
    }
    return charWidth;
}

void encodeKey(const Value& v, const KeySpec& spec, std::string& out)
{
    const std::size_t start = out.size();
    switch (spec.type) {
    case Value::Type::Number:
        // A value of another type keys as 0 on a Number tag; on a Date tag its text is taken as
        // DTOS text.
        appendNumber(v.type == Value::Type::Number ? v.number : 0, out);
        break;
    case Value::Type::Date:
        appendCharWeights(v.type == Value::Type::Date ? dtos(v.date) : v.text, 8, out);
        break;
    case Value::Type::Logical:
        out.push_back(char(Collation::current().weight(v.logical ? 'T' : 'F')));
        break;
    case Value::Type::Char:
        // Returns at once because encodeCharKey already complements a descending key; falling
        // through would complement it twice.
        encodeCharKey(v.text.constData(), std::size_t(v.text.size()), spec, out);
        return;
    }
    if (spec.descending)
        complement(out, start);
}

void encodeCharKey(const char* text, std::size_t n, const KeySpec& spec, std::string& out)
{
    const std::size_t start = out.size();
    appendCharWeights(text, n, spec.width, out);
    if (spec.descending)
        complement(out, start);
}

std::string encodeSeekKey(const Value& v, const KeySpec& spec)
{
    std::string out;
    switch (spec.type) {
    case Value::Type::Number: {
        double d = v.number;
        if (v.type == Value::Type::Char)
            d = QString::fromLatin1(v.text).trimmed().toDouble();
        appendNumber(d, out);
        break;
    }
    case Value::Type::Date:
    case Value::Type::Char: {
        QByteArray text = v.text;
        if (v.type == Value::Type::Date)
            text = dtos(v.date);
        const int width = spec.type == Value::Type::Date ? 8 : spec.width;
        // Cut but not padded, so the sought key is a prefix of every stored key that begins with
        // these bytes.
        const int n = int(text.size()) < width ? int(text.size()) : width;
        Collation::current().appendWeights(text.constData(), n, out);
        break;
    }
    case Value::Type::Logical:
        out.push_back(char(Collation::current().weight(v.logical ? 'T' : 'F')));
        break;
    }
    if (spec.descending)
        complement(out, 0);
    return out;
}

} // namespace xb
