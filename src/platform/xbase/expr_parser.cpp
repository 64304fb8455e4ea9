/*
 * Turns an expression text into a typed node tree by recursive descent. The text is tokenized once
 * in the constructor, then parsed from orExpr down through andExpr, notExpr, comparison, additive,
 * multiplicative and unary to primary, each level checking its operand types before it builds a
 * node. Every operator node and function call passes through fold, so parts that need no record
 * become literals at parse time. While parsing, the public reads field collects the record bytes
 * the expression touches and whether it reads today's date, and parse hands these back. Errors
 * throw XBaseError with a 1-based position and the whole text.
 */
#include "xbase/expr_parser.h"

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/expr_functions.h"
#include "xbase/expr_lexer.h"

#include <cstring>

namespace xb::expr {
namespace {

using Kind = Token::Kind;

// Deeper nesting than any real expression has (some 200 levels of parentheses, each passing
// three guarded rules); it bounds the parser's recursion.
constexpr int kMaxDepth = 600;

// One Parser serves one parseAll call: it holds the token vector, a cursor into it, the nesting
// depth and the collected reads.
class Parser {
public:
    // Lexical errors throw from the constructor before any parsing starts; tokenize's 0-based
    // position is turned 1-based by fail.
    Parser(const QString& text, const FieldList& fields, const Bindings& bindings)
        : text_(text)
        , fields_(fields)
        , bindings_(bindings)
    {
        QString error;
        int position = 0;
        if (!tokenize(text, &tokens_, &error, &position))
            fail(error, position);
    }

    // Requiring End after the top-level parse makes trailing input an error: "A B" fails at B with
    // "unexpected 'B'" instead of ignoring B.
    NodePtr parseAll()
    {
        if (peek().kind == Kind::End)
            fail(QStringLiteral("empty expression"), 0);
        NodePtr n = orExpr();
        if (peek().kind != Kind::End)
            fail(QStringLiteral("unexpected '%1'").arg(snippet(peek().position)), peek().position);
        return n;
    }

private:
    const QString& text_;
    const FieldList& fields_;
    const Bindings& bindings_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    // Only orExpr, notExpr and unary take a DepthGuard; every recursion, including parentheses and
    // function arguments, passes through them, so the other levels need none.
    int depth_ = 0;

public:
    Reads reads;

private:
    // Counts up on entry and down on scope exit; going past kMaxDepth throws, which ends the whole
    // parse.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser)
            : p(parser)
        {
            if (++p.depth_ > kMaxDepth)
                p.fail(QStringLiteral("expression nested too deeply"), p.peek().position);
        }
        ~DepthGuard() { --p.depth_; }
    };

    [[noreturn]] void fail(const QString& why, int position) const
    {
        throw XBaseError(ErrorKind::UnsupportedExpression, QString(),
            QStringLiteral("%1 at position %2 in expression \"%3\"").arg(why).arg(position + 1).arg(text_));
    }

    // Up to 12 characters from the position, e.g. for "A + ) B" at position 4 it gives ") B".
    QString snippet(int position) const { return text_.mid(position, 12); }

    // Lookahead past the end clamps to the final token rather than reading outside the vector, so
    // peek(1) is usable anywhere.
    const Token& peek(std::size_t ahead = 0) const
    {
        const auto i = at_ + ahead;
        return tokens_[i < tokens_.size() ? i : tokens_.size() - 1];
    }
    // Returns the current token and advances, but never past the final token, so calling it
    // repeatedly at the end keeps returning that token.
    const Token& next() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    // Lets OR, AND and NOT be written as bare words as well as dotted operators; the match is
    // against the token text exactly as stored.
    bool isWord(const Token& t, const char* word) const
    {
        return t.kind == Kind::Name && t.text == QLatin1String(word);
    }
    // The message says "at the end" when input ran out, otherwise quotes what was found instead.
    void expect(Kind k, const char* what)
    {
        if (peek().kind != k)
            fail(peek().kind == Kind::End ? QStringLiteral("%1 expected at the end").arg(QLatin1String(what))
                                          : QStringLiteral("%1 expected before '%2'")
                                                .arg(QLatin1String(what), snippet(peek().position)),
                peek().position);
        next();
    }

    // Replaces a constant subtree by its value computed once now, e.g. 2 * 3 becomes the literal
    // 6; literals are returned as they are.
    static NodePtr fold(NodePtr n)
    {
        if (n->constant() && !n->isLiteral())
            return makeLiteral(evaluateConstant(*n));
        return n;
    }

    void requireType(const NodePtr& n, Type t, const QString& what, int position) const
    {
        if (n->type() != t)
            fail(QStringLiteral("%1 needs a %2, not a %3")
                     .arg(what, QLatin1String(typeName(t)), QLatin1String(typeName(n->type()))),
                position);
    }

    // Left-associative lowest level; types are checked only after both sides are parsed, so the
    // error points at the operator.
    NodePtr orExpr()
    {
        DepthGuard guard(*this);
        NodePtr a = andExpr();
        while (peek().kind == Kind::Or || isWord(peek(), "OR")) {
            const int pos = next().position;
            NodePtr b = andExpr();
            requireType(a, Type::Logical, QStringLiteral(".OR."), pos);
            requireType(b, Type::Logical, QStringLiteral(".OR."), pos);
            a = fold(makeOr(std::move(a), std::move(b)));
        }
        return a;
    }

    NodePtr andExpr()
    {
        NodePtr a = notExpr();
        while (peek().kind == Kind::And || isWord(peek(), "AND")) {
            const int pos = next().position;
            NodePtr b = notExpr();
            requireType(a, Type::Logical, QStringLiteral(".AND."), pos);
            requireType(b, Type::Logical, QStringLiteral(".AND."), pos);
            a = fold(makeAnd(std::move(a), std::move(b)));
        }
        return a;
    }

    NodePtr notExpr()
    {
        DepthGuard guard(*this);
        // NOT followed by -> is an alias named NOT (as in NOT->NAME), so it falls through and is
        // parsed as a field.
        if (peek().kind == Kind::Not || (isWord(peek(), "NOT") && peek(1).kind != Kind::Arrow)) {
            const int pos = next().position;
            NodePtr a = notExpr();
            requireType(a, Type::Logical, QStringLiteral(".NOT."), pos);
            return fold(makeNot(std::move(a)));
        }
        return comparison();
    }

    // Fills *op and returns true for the seven comparison tokens; any other token ends the
    // comparison loop.
    static bool compareOp(Kind k, CompareOp* op)
    {
        switch (k) {
        case Kind::Equal:
            *op = CompareOp::Equal;
            return true;
        case Kind::ExactEqual:
            *op = CompareOp::ExactEqual;
            return true;
        case Kind::NotEqual:
            *op = CompareOp::NotEqual;
            return true;
        case Kind::Less:
            *op = CompareOp::Less;
            return true;
        case Kind::LessEqual:
            *op = CompareOp::LessEqual;
            return true;
        case Kind::Greater:
            *op = CompareOp::Greater;
            return true;
        case Kind::GreaterEqual:
            *op = CompareOp::GreaterEqual;
            return true;
        default:
            return false;
        }
    }

    // A text compared with a date is read by CTOD's rules; a literal text that is neither
    // blank nor such a date is refused here rather than matching nothing at run time.
    NodePtr asDate(NodePtr n, int position) const
    {
        // A constant text is converted now: "01.02.24" becomes the literal for 1 February 2024,
        // and a blank text becomes the empty date.
        if (n->constant()) {
            const QByteArray t = evaluateConstant(*n).text;
            bool blank = false;
            const Day d = dayFromGermanText(t.constData(), std::size_t(t.size()), &blank);
            if (d == kNoDay && !blank)
                fail(QStringLiteral("'%1' is no date of the form dd.mm.yyyy").arg(fromCp1252(t)), position);
            return makeLiteral(Value::fromDate(fromDay(d)));
        }
        // A text known only per record is wrapped in a CTOD call, which is expected to accept one
        // Char argument.
        std::vector<NodePtr> args;
        args.push_back(std::move(n));
        QString error;
        NodePtr c = makeCall(QStringLiteral("CTOD"), std::move(args), &error);
        Q_ASSERT(c);
        return c;
    }

    // $ and the comparisons share one left-associative level, so "A $ B = .T." parses as (A $ B) =
    // .T.
    NodePtr comparison()
    {
        NodePtr a = additive();
        for (;;) {
            CompareOp op;
            const Token& t = peek();
            const int pos = t.position;
            if (t.kind == Kind::Dollar) {
                next();
                NodePtr b = additive();
                requireType(a, Type::Char, QStringLiteral("$"), pos);
                requireType(b, Type::Char, QStringLiteral("$"), pos);
                a = fold(makeContains(std::move(a), std::move(b)));
                continue;
            }
            if (!compareOp(t.kind, &op))
                return a;
            next();
            NodePtr b = additive();
            // Only the Char side is converted, so "DATEFIELD = '01.02.2024'" compares two dates.
            if (a->type() == Type::Date && b->type() == Type::Char)
                b = asDate(std::move(b), pos);
            else if (a->type() == Type::Char && b->type() == Type::Date)
                a = asDate(std::move(a), pos);
            if (a->type() != b->type())
                fail(QStringLiteral("cannot compare a %1 with a %2")
                         .arg(QLatin1String(typeName(a->type())), QLatin1String(typeName(b->type()))),
                    pos);
            // Logical operands allow only the three equality operators.
            if (a->type() == Type::Logical && op != CompareOp::Equal && op != CompareOp::ExactEqual
                && op != CompareOp::NotEqual)
                fail(QStringLiteral("logical values have no order"), pos);
            a = fold(makeCompare(op, std::move(a), std::move(b)));
        }
    }

    NodePtr additive()
    {
        NodePtr a = multiplicative();
        while (peek().kind == Kind::Plus || peek().kind == Kind::Minus) {
            const bool plus = next().kind == Kind::Plus;
            // The operator was just consumed by next(), so its position is that of the previous
            // token.
            const int pos = tokens_[at_ - 1].position;
            NodePtr b = multiplicative();
            const Type ta = a->type(), tb = b->type();
            // Accepts Char±Char, Number±Number, Date±Number, Number+Date and Date-Date;
            // Number-Date and Date+Date are refused here.
            const bool ok = (ta == Type::Char && tb == Type::Char)
                || (ta == Type::Number && tb == Type::Number) || (ta == Type::Date && tb == Type::Number)
                || (plus && ta == Type::Number && tb == Type::Date)
                || (!plus && ta == Type::Date && tb == Type::Date);
            if (!ok)
                fail(QStringLiteral("cannot %1 a %2 and a %3")
                         .arg(plus ? QStringLiteral("add") : QStringLiteral("subtract"),
                             QLatin1String(typeName(ta)), QLatin1String(typeName(tb))),
                    pos);
            a = fold(makeBinary(plus ? BinaryOp::Add : BinaryOp::Subtract, std::move(a), std::move(b)));
        }
        return a;
    }

    // Multiplication and division take numbers only and bind tighter than + and -.
    NodePtr multiplicative()
    {
        NodePtr a = unary();
        while (peek().kind == Kind::Star || peek().kind == Kind::Slash) {
            const bool times = next().kind == Kind::Star;
            const int pos = tokens_[at_ - 1].position;
            NodePtr b = unary();
            const QString what = times ? QStringLiteral("*") : QStringLiteral("/");
            requireType(a, Type::Number, what, pos);
            requireType(b, Type::Number, what, pos);
            a = fold(makeBinary(times ? BinaryOp::Multiply : BinaryOp::Divide, std::move(a), std::move(b)));
        }
        return a;
    }

    NodePtr unary()
    {
        DepthGuard guard(*this);
        if (peek().kind == Kind::Minus || peek().kind == Kind::Plus) {
            const bool minus = peek().kind == Kind::Minus;
            const int pos = next().position;
            NodePtr a = unary();
            requireType(a, Type::Number, minus ? QStringLiteral("unary -") : QStringLiteral("unary +"), pos);
            // Unary plus only checks the type and returns its operand unchanged; minus builds a
            // negation node and folds it.
            return minus ? fold(makeNegate(std::move(a))) : std::move(a);
        }
        return primary();
    }

    // Literal tokens become literal nodes directly; texts are turned into Cp1252 bytes, the form
    // evaluation compares against record bytes.
    NodePtr primary()
    {
        const Token& t = peek();
        switch (t.kind) {
        case Kind::Number:
            next();
            return makeLiteral(Value::fromNumber(t.number));
        case Kind::Text:
            next();
            return makeLiteral(Value::fromText(toCp1252(t.text)));
        case Kind::True:
            next();
            return makeLiteral(Value::fromLogical(true));
        case Kind::False:
            next();
            return makeLiteral(Value::fromLogical(false));
        case Kind::Binding:
            next();
            return binding(t);
        case Kind::LParen: {
            next();
            NodePtr n = orExpr();
            expect(Kind::RParen, "')'");
            return n;
        }
        case Kind::Name:
            return name();
        case Kind::End:
            fail(QStringLiteral("operand expected at the end"), t.position);
        default:
            fail(QStringLiteral("operand expected before '%1'").arg(snippet(t.position)), t.position);
        }
    }

    // A binding's name is matched case-insensitively and its value is inlined as a literal, so a
    // changed value takes effect only after a new parse.
    NodePtr binding(const Token& t) const
    {
        for (auto it = bindings_.cbegin(); it != bindings_.cend(); ++it)
            if (it.key().compare(t.text, Qt::CaseInsensitive) == 0)
                return makeLiteral(it.value());
        fail(QStringLiteral("no value bound to :%1").arg(t.text), t.position);
    }

    // A name followed by "(" is a function call whose arguments are full expressions; empty
    // parentheses give no arguments.
    NodePtr name()
    {
        const Token& t = next();
        if (peek().kind == Kind::LParen) {
            next();
            std::vector<NodePtr> args;
            if (peek().kind != Kind::RParen) {
                args.push_back(orExpr());
                while (peek().kind == Kind::Comma) {
                    next();
                    args.push_back(orExpr());
                }
            }
            expect(Kind::RParen, "')'");
            // DELETED() reads the record's first byte, the deletion flag; DATE() reads today's
            // date, which may change between two evaluations on the same bytes.
            if (const char* fn = functionName(t.text)) {
                if (std::strcmp(fn, "DELETED") == 0)
                    reads.ranges.emplace_back(0, 1);
                else if (std::strcmp(fn, "DATE") == 0)
                    reads.outside = true;
            }
            QString error;
            NodePtr n = makeCall(t.text, std::move(args), &error);
            // Unknown functions and wrong argument counts or types come back from makeCall as an
            // error text reported at the function name.
            if (!n)
                fail(error, t.position);
            return fold(std::move(n));
        }
        const Token* fieldName = &t;
        // Only the name after -> is looked up; the alias itself is skipped.
        if (peek().kind == Kind::Arrow) { // the alias names the table the fields belong to
            next();
            if (peek().kind != Kind::Name)
                fail(QStringLiteral("field name expected after '->'"), peek().position);
            fieldName = &next();
        }
        // The first field whose name matches case-insensitively wins, and its offset and width are
        // added to reads.
        for (const auto& f : fields_)
            if (f.name.compare(fieldName->text, Qt::CaseInsensitive) == 0) {
                reads.ranges.emplace_back(f.offset, f.width);
                return makeField(f);
            }
        // A missing field is reported as MissingField rather than as an expression syntax error.
        throw XBaseError(ErrorKind::MissingField, QString(),
            QStringLiteral("field %1 not found, in expression \"%2\"").arg(fieldName->text, text_));
    }
};

} // namespace

// reads is filled only when the pointer is given and only after a successful parse; on an error it
// is left untouched.
NodePtr parse(const QString& text, const FieldList& fields, const Bindings& bindings, Reads* reads)
{
    Parser p(text, fields, bindings);
    NodePtr n = p.parseAll();
    if (reads)
        *reads = std::move(p.reads);
    return n;
}

} // namespace xb::expr
