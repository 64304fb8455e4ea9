/*
 * Wraps a parsed expression tree. compile() hands the text to expr::parse, which fills both the
 * typed tree and the list of what it reads, and keeps the two together in one const Node that
 * copies share. Each evaluation method builds an EvalContext from the record and its number on
 * every call, so calls keep no state between them. Each method gives its neutral result when root_
 * is null.
 */
#include "xbase/expression.h"

#include "xbase/expr_node.h"
#include "xbase/expr_parser.h"

#include <algorithm>
#include <cstring>

namespace xb {

// The tree and what it reads of a record, kept together so that sameInputs can answer without
// evaluating.
struct Expression::Node {
    expr::NodePtr tree;
    expr::Reads reads;
};

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression& Expression::operator=(const Expression&) = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::compile(const QString& text, const FieldList& fields, const Bindings& bindings)
{
    // The node exists before parse runs so that parse can fill node->reads; if parse throws, no
    // Expression is made.
    auto node = std::make_shared<Node>();
    node->tree = expr::parse(text, fields, bindings, &node->reads);
    Expression e;
    e.root_ = std::move(node);
    e.text_ = text;
    return e;
}

bool Expression::isNull() const
{
    return !root_;
}

const QString& Expression::text() const
{
    return text_;
}

Value::Type Expression::type() const
{
    return root_ ? root_->tree->type() : Value::Type::Char;
}

Value Expression::evaluate(const RecordView& rec, std::uint32_t recno) const
{
    if (!root_)
        return Value();
    expr::EvalContext ctx(rec, recno);
    return expr::evaluateNode(*root_->tree, ctx);
}

void Expression::appendText(const RecordView& rec, std::uint32_t recno, std::string& out) const
{
    if (!root_ || root_->tree->type() != Value::Type::Char)
        return;
    expr::EvalContext ctx(rec, recno);
    root_->tree->appendText(ctx, out);
}

bool Expression::sameInputs(const RecordView& a, const RecordView& b) const
{
    if (!root_)
        return true;
    // An expression that reads something besides record bytes (outside), or records of different
    // sizes, is never taken as having the same inputs.
    if (root_->reads.outside || a.size != b.size)
        return false;
    for (const auto& [offset, length] : root_->reads.ranges) {
        // Bytes past the record read as blanks in both.
        const int begin = std::min(std::max(offset, 0), a.size);
        const int end = std::min(std::max(offset + length, begin), a.size);
        if (std::memcmp(a.data + begin, b.data + begin, std::size_t(end - begin)) != 0)
            return false;
    }
    return true;
}

bool Expression::test(const RecordView& rec, std::uint32_t recno) const
{
    if (!root_ || root_->tree->type() != Value::Type::Logical)
        return false;
    expr::EvalContext ctx(rec, recno);
    return root_->tree->logical(ctx);
}

QString quoteLiteral(const QString& s)
{
    struct Quote {
        QChar open, close;
    };
    // The first delimiter whose closing character s lacks wraps it whole, so it's goes into double
    // quotes.
    static const Quote kQuotes[] = { { u'\'', u'\'' }, { u'"', u'"' }, { u'[', u']' } };
    for (const auto& q : kQuotes)
        if (!s.contains(q.close))
            return q.open + s + q.close;

    // Every delimiter occurs: pieces, each in the delimiter that lets it run longest.
    QString out = QStringLiteral("(");
    qsizetype i = 0;
    while (i < s.size()) {
        const Quote* best = nullptr;
        qsizetype bestEnd = i;
        // At each position the delimiter whose close lies furthest ahead wins, the first on ties.
        // For a'b"c]d: from 0 the closes lie at 1, 3 and 5, giving [a'b"c]; from 5 the quote runs
        // to the end, giving ']d'.
        for (const auto& q : kQuotes) {
            qsizetype end = s.indexOf(q.close, i);
            if (end < 0)
                end = s.size();
            if (end > bestEnd) {
                bestEnd = end;
                best = &q;
            }
        }
        Q_ASSERT(best); // s[i] is one delimiter only, so another quote takes it
        if (i > 0)
            out += u'+';
        out += best->open + s.mid(i, bestEnd - i) + best->close;
        i = bestEnd;
    }
    out += u')';
    return out;
}

void setTodayFunction(QDate (*today)())
{
    expr::setTodayFunction(today);
}

} // namespace xb
