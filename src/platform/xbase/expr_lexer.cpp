/*
 * Splits the expression text into tokens, choosing the branch by the current character: blanks are
 * skipped, then come dotted keywords, numbers, names (upper-cased), quoted texts, :bindings, and
 * one- or two-character operators. Each token records the index where it starts, and the list
 * always ends with an End token at the text's length. The first character that fits no branch
 * stops the scan with a message and its position; tokens already pushed remain in the list.
 */
#include "xbase/expr_lexer.h"

#include <charconv>

namespace xb::expr {
namespace {

using Kind = Token::Kind;

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

struct Dotted {
    const char* word;
    Kind kind;
};
// Matched case-insensitively as the whole word with both dots, so ".t." and ".and." are keywords
// too.
constexpr Dotted kDotted[] = {
    { ".T.", Kind::True },
    { ".F.", Kind::False },
    { ".Y.", Kind::True },
    { ".N.", Kind::False },
    { ".AND.", Kind::And },
    { ".OR.", Kind::Or },
    { ".NOT.", Kind::Not },
};

// The dotted keyword at text[i], or null.
const Dotted* dottedAt(const QString& text, int i)
{
    for (const auto& d : kDotted) {
        const QLatin1String w(d.word);
        // mid() clips at the end of the text, so a text that ends before the word is finished does
        // not match.
        if (QStringView(text).mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

} // namespace

bool tokenize(const QString& text, std::vector<Token>* tokens, QString* error, int* position)
{
    tokens->clear();
    const int n = int(text.size());
    int i = 0;
    // Moves i past the token. Only the kind and position are set; text and number keep their
    // defaults.
    auto push = [&](Kind k, int start, int length) {
        Token t;
        t.kind = k;
        t.position = start;
        tokens->push_back(t);
        i = start + length;
    };
    auto fail = [&](const QString& why, int at) {
        *error = why;
        *position = at;
        return false;
    };

    while (i < n) {
        const QChar c = text[i];
        const int start = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'.') {
            if (const Dotted* d = dottedAt(text, i)) {
                push(d->kind, i, int(qstrlen(d->word)));
                continue;
            }
            // A '.' directly after a name character and before a name start separates alias and
            // field: "CUST.NAME" gives Name, Arrow, Name. "CUST .NAME" fails, because the
            // character before the dot is a blank.
            const bool afterName
                = !tokens->empty() && tokens->back().kind == Kind::Name && i > 0 && isNameChar(text[i - 1]);
            if (afterName && i + 1 < n && isNameStart(text[i + 1])) {
                push(Kind::Arrow, i, 1); // alias.field
                continue;
            }
            // A '.' that is neither a keyword nor an alias separator must begin a number such as
            // ".5".
            if (!(i + 1 < n && isDigit(text[i + 1])))
                return fail(QStringLiteral("unexpected '.'"), i);
        }
        if (isDigit(c) || c == u'.') {
            while (i < n && isDigit(text[i]))
                ++i;
            // A dot that starts a dotted keyword ends the number: "1.AND.X" gives the number 1
            // followed by And.
            if (i < n && text[i] == u'.' && !dottedAt(text, i)) {
                ++i;
                while (i < n && isDigit(text[i]))
                    ++i;
            }
            const QByteArray digits = QStringView(text).mid(start, i - start).toLatin1();
            Token t;
            t.kind = Kind::Number;
            t.position = start;
            // std::from_chars reads the digit run independently of the C locale; the optional sign
            // is not part of this token.
            std::from_chars(digits.constData(), digits.constData() + digits.size(), t.number);
            tokens->push_back(t);
            continue;
        }
        if (isNameStart(c)) {
            while (i < n && isNameChar(text[i]))
                ++i;
            Token t;
            t.kind = Kind::Name;
            t.position = start;
            // Names are stored upper-cased, so later lookups of fields and functions see one
            // spelling.
            t.text = text.mid(start, i - start).toUpper();
            tokens->push_back(t);
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            // No escapes: the literal ends at the first closing character, so a text that contains
            // ' can be written in "..." or [...].
            const auto end = text.indexOf(close, i + 1);
            if (end < 0)
                return fail(QStringLiteral("text literal without its closing %1").arg(close), i);
            Token t;
            t.kind = Kind::Text;
            t.position = start;
            t.text = text.mid(i + 1, end - i - 1);
            tokens->push_back(t);
            i = int(end) + 1;
            continue;
        }
        if (c == u':') {
            ++i;
            while (i < n && isNameChar(text[i]))
                ++i;
            // A ':' that no name character follows is an error at the colon.
            if (i == start + 1)
                return fail(QStringLiteral("':' without a name"), start);
            Token t;
            t.kind = Kind::Binding;
            t.position = start;
            t.text = text.mid(start + 1, i - start - 1);
            tokens->push_back(t);
            continue;
        }
        // At the end of the text next is the null QChar, so every two-character test fails and the
        // one-character token is pushed.
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        switch (c.unicode()) {
        case u'+':
            push(Kind::Plus, i, 1);
            break;
        case u'-':
            // "->" is the same Arrow that the '.' of alias.field produces.
            next == u'>' ? push(Kind::Arrow, i, 2) : push(Kind::Minus, i, 1);
            break;
        case u'*':
            push(Kind::Star, i, 1);
            break;
        case u'/':
            push(Kind::Slash, i, 1);
            break;
        case u'(':
            push(Kind::LParen, i, 1);
            break;
        case u')':
            push(Kind::RParen, i, 1);
            break;
        case u',':
            push(Kind::Comma, i, 1);
            break;
        case u'$':
            push(Kind::Dollar, i, 1);
            break;
        case u'#':
            push(Kind::NotEqual, i, 1);
            break;
        case u'=':
            next == u'=' ? push(Kind::ExactEqual, i, 2) : push(Kind::Equal, i, 1);
            break;
        case u'!':
            next == u'=' ? push(Kind::NotEqual, i, 2) : push(Kind::Not, i, 1);
            break;
        case u'<':
            if (next == u'>')
                push(Kind::NotEqual, i, 2);
            else if (next == u'=')
                push(Kind::LessEqual, i, 2);
            else
                push(Kind::Less, i, 1);
            break;
        case u'>':
            next == u'=' ? push(Kind::GreaterEqual, i, 2) : push(Kind::Greater, i, 1);
            break;
        default:
            return fail(QStringLiteral("unexpected character '%1'").arg(c), i);
        }
    }
    // The End token sits at the text's length, so errors reported there point just past the last
    // character.
    Token end;
    end.kind = Kind::End;
    end.position = n;
    tokens->push_back(end);
    return true;
}

} // namespace xb::expr
