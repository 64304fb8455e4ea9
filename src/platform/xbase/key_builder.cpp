/*
 * Compiles a tag expression of the simple forms into a list of parts and writes each record's
 * encoded char key straight from its bytes. compile tokenises the text, reads parts joined by '+',
 * looks each field up and checks that its type suits the part's function. build checks that every
 * part lies inside the record, fills the key with the blank's weight, then overwrites it part by
 * part until the tag's width is used up, taking weights from Collation::current() on each call.
 */
#include "xbase/key_builder.h"

#include "xbase/codepage.h"
#include "xbase/collation.h"
#include "xbase/expr_functions.h"
#include "xbase/field_codec.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <cstring>

namespace xb {
namespace {

// The tokens of the recognised forms: names, digits, ( ) , +.
struct Token {
    enum Kind { Name, Digits, LParen, RParen, Comma, Plus, End, Other } kind;
    QString text;
};

// Blanks and tabs are skipped; a name starts with a letter or '_' and runs over letters, digits
// and '_'; a run of ASCII digits is one token; any other character is a token of its own. The End
// token closing the list lets compile look at t[i] without a bounds check, since it only moves
// past tokens it has checked.
std::vector<Token> tokens(const QString& s)
{
    std::vector<Token> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (c.isLetter() || c == u'_') {
            const qsizetype b = i;
            while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_'))
                ++i;
            out.push_back({ Token::Name, s.mid(b, i - b) });
            continue;
        }
        if (c >= u'0' && c <= u'9') {
            const qsizetype b = i;
            while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
                ++i;
            out.push_back({ Token::Digits, s.mid(b, i - b) });
            continue;
        }
        const Token::Kind k = c == u'(' ? Token::LParen
            : c == u')'                 ? Token::RParen
            : c == u','                 ? Token::Comma
            : c == u'+'                 ? Token::Plus
                                        : Token::Other;
        out.push_back({ k, QString(c) });
        ++i;
    }
    out.push_back({ Token::End, {} });
    return out;
}

const FieldDef* findField(const FieldList& fields, const QString& name)
{
    // The first field of that name, as the expression parser takes it.
    for (const FieldDef& f : fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Built once on first use; a function-local static is initialised only once even with several
// threads, so UPPER costs one lookup per byte.
const std::array<unsigned char, 256>& upperMap()
{
    static const std::array<unsigned char, 256> map = [] {
        std::array<unsigned char, 256> m {};
        for (int b = 0; b < 256; ++b)
            m[std::size_t(b)] = upperCp1252(static_cast<unsigned char>(b));
        return m;
    }();
    return map;
}

// Writes the weights of p[0..n) at q, at most `room` of them; returns how many it wrote.
int putWeights(const WeightTable& w, const char* p, int n, char* q, int room)
{
    n = std::min(n, room);
    for (int i = 0; i < n; ++i)
        q[i] = char(w[static_cast<unsigned char>(p[i])]);
    return n;
}

} // namespace

// Reads a name, optionally '(' name [',' digits [',' digits]] ')', then End or '+' and the next
// part; anything else gives nullopt. "upper(art)+str(nr,10)" yields an Upper part on art and a Str
// part on nr, width 10, decimals 0.
std::optional<KeyBuilder> KeyBuilder::compile(const QString& text, const FieldList& fields)
{
    const std::vector<Token> t = tokens(text);
    std::size_t i = 0;
    const auto is = [&](Token::Kind k) { return t[i].kind == k; };
    KeyBuilder b;
    for (;;) {
        if (!is(Token::Name))
            return std::nullopt;
        const QString name = t[i++].text;
        Part part { Kind::Text, {} };
        QString fieldName = name;
        if (is(Token::LParen)) {
            ++i;
            const char* fn = expr::functionName(name);
            if (!fn || !is(Token::Name))
                return std::nullopt;
            fieldName = t[i++].text;
            if (std::strcmp(fn, "UPPER") == 0) {
                part.kind = Kind::Upper;
            } else if (std::strcmp(fn, "DTOS") == 0) {
                part.kind = Kind::Dtos;
            } else if (std::strcmp(fn, "STR") == 0) {
                part.kind = Kind::Str;
                for (int* arg : { &part.width, &part.decimals }) {
                    if (!is(Token::Comma))
                        break;
                    ++i;
                    // Longer than three digits is refused before toInt, so the number stays small
                    // for the range check below. A comma after the argument of UPPER or DTOS is
                    // never read and fails the ')' test.
                    if (!is(Token::Digits) || t[i].text.size() > 3)
                        return std::nullopt;
                    *arg = t[i++].text.toInt();
                }
            } else {
                return std::nullopt;
            }
            if (!is(Token::RParen))
                return std::nullopt;
            ++i;
        }
        const FieldDef* f = findField(fields, fieldName);
        if (!f)
            return std::nullopt;
        // DTOS needs at least eight bytes because build reads eight; a part without a function is
        // Text and needs a C field.
        const bool fits = part.kind == Kind::Str ? f->isNumeric()
            : part.kind == Kind::Dtos            ? f->type == 'D' && f->width >= 8
                                                 : f->type == 'C';
        if (!fits)
            return std::nullopt;
        part.field = *f;
        if (part.kind == Kind::Str) {
            // The bounds the expression engine takes (a width of 1..255, decimals up to 255,
            // cut to the width).
            if (part.width < 1 || part.width > 255 || part.decimals > 255)
                return std::nullopt;
            part.decimals = std::min(part.decimals, part.width);
            // STR(x,5,9) keeps decimals 5. For an N field of width 10 and 2 decimals, STR(x,10,2)
            // sets strIsField, as does STR(x) on an N(10,0) field through the default width 10.
            part.strIsField = part.width == f->width && part.decimals == std::max(f->decimals, 0);
        }
        b.parts_.push_back(std::move(part));
        if (is(Token::End))
            break;
        if (!is(Token::Plus))
            return std::nullopt;
        ++i;
    }
    return b;
}

bool KeyBuilder::build(const RecordView& rec, const KeySpec& spec, std::string& out) const
{
    // All parts are checked before anything is appended, so a false return leaves out as it was.
    for (const Part& part : parts_)
        if (rec.data == nullptr || part.field.offset < 1 || part.field.offset + part.field.width > rec.size)
            return false;
    const WeightTable& w = Collation::current().weights();
    // The key is the text cut or padded to the tag's width, as encodeCharKey does with it.
    const int width = spec.width;
    const std::size_t start = out.size();
    // The blank's weight already pads a short part's tail and an unreadable date, which then need
    // no writes.
    out.resize(start + std::size_t(width), char(w[' ']));
    char* q = out.data() + start;
    int done = 0;
    // One reused buffer per thread keeps build const while several threads share one builder.
    thread_local std::string text;
    for (const Part& part : parts_) {
        if (done == width)
            break;
        const FieldDef& f = part.field;
        const char* p = rec.data + f.offset;
        const int room = width - done;
        switch (part.kind) {
        case Kind::Text:
            done += putWeights(w, p, f.width, q + done, room);
            break;
        case Kind::Upper: {
            const auto& up = upperMap();
            const int n = std::min(f.width, room);
            for (int i = 0; i < n; ++i)
                q[done + i] = char(w[up[static_cast<unsigned char>(p[i])]]);
            done += n;
            break;
        }
        case Kind::Dtos:
            // An unreadable date is DTOS of the empty date: eight blanks, already there.
            if (decodeDate(p).isValid())
                putWeights(w, p, 8, q + done, room);
            done += std::min(8, room);
            break;
        case Kind::Str:
            // Bytes that inEncoderForm accepts are their own text; otherwise the number is decoded
            // and formatted at the part's width and decimals.
            if (part.strIsField && inEncoderForm(p, f)) {
                done += putWeights(w, p, f.width, q + done, room);
            } else {
                text.clear();
                expr::appendStr(decodeNumber(p, f.width), part.width, part.decimals, text);
                done += putWeights(w, text.data(), int(text.size()), q + done, room);
            }
            break;
        }
    }
    if (spec.descending)
        for (int i = 0; i < width; ++i)
            q[i] = char(~static_cast<unsigned char>(q[i]));
    return true;
}

} // namespace xb
