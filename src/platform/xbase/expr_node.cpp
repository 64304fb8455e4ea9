/*
 * Expression tree nodes and their factories. Every node has a result type and four evaluators
 * (text appended to out, number, day, logical); each class overrides only the evaluators for its
 * own type, and the base versions assert. Leaves read a literal, a field's bytes in the record
 * held by the EvalContext, the record number, the deleted flag or today's date. Operator nodes
 * combine child nodes, and makeBinary and makeCompare choose the class from operand types that the
 * caller has already checked. Dates are Julian day numbers with kNoDay for the empty date, and
 * temporary texts come from a per-thread pool of strings leased through EvalContext.
 */
#include "xbase/expr_node.h"

#include "xbase/collation.h"
#include "xbase/decimal_text.h"

#include <QDate>
#include <atomic>
#include <cmath>
#include <cstring>

namespace xb::expr {

// The words used in type error messages, such as those of makeCall.
const char* typeName(Type t)
{
    switch (t) {
    case Type::Char:
        return "text";
    case Type::Number:
        return "number";
    case Type::Date:
        return "date";
    case Type::Logical:
        return "logical";
    }
    return "?";
}

namespace {

// Julian days of 0001-01-01 and 9999-12-31: the dates a D field can hold.
constexpr Day kFirstDay = 1721426;
constexpr Day kLastDay = 5373484;

// Non-finite results and days outside the range a D field can hold become the empty date, so one
// day before kFirstDay gives kNoDay.
Day clampDay(double d)
{
    if (!std::isfinite(d) || d < double(kFirstDay) || d > double(kLastDay))
        return kNoDay;
    return Day(d);
}

// Returns -1 on any non-digit byte, so a blank date field fails here.
int digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// ---- leaves

class Literal final : public Node {
public:
    // All four representations are stored, and the evaluator matching the node's type reads the
    // right one; the text is copied once into text_.
    explicit Literal(const Value& v)
        : Node(v.type)
        , text_(v.text.constData(), std::size_t(v.text.size()))
    {
        constant_ = true;
        number_ = v.number;
        // toDay turns an invalid date, or one outside the years 1..9999, into kNoDay.
        day_ = toDay(v.date);
        logical_ = v.logical;
    }
    bool isLiteral() const override { return true; }
    void appendText(EvalContext&, std::string& out) const override { out += text_; }
    double number(EvalContext&) const override { return number_; }
    Day day(EvalContext&) const override { return day_; }
    bool logical(EvalContext&) const override { return logical_; }

private:
    std::string text_;
    double number_ = 0;
    Day day_ = kNoDay;
    bool logical_ = false;
};

// A field's bytes; a record too short for the field (not of the compiled layout) reads as
// blanks rather than past its end.
class FieldNode : public Node {
public:
    FieldNode(Type t, const FieldDef& f)
        : Node(t)
        , offset_(f.offset)
        , width_(f.width)
    {
    }

protected:
    // Null when there is no record, when the offset is 0, or when the field would end past r.size;
    // the subclasses read null as blanks, 0, the empty date or .F..
    const char* bytes(EvalContext& ctx) const
    {
        const RecordView& r = ctx.rec;
        return r.data != nullptr && offset_ >= 1 && offset_ + width_ <= r.size ? r.data + offset_ : nullptr;
    }
    int offset_;
    int width_;
};

class FieldText final : public FieldNode {
public:
    using FieldNode::FieldNode;
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        if (const char* p = bytes(ctx))
            out.append(p, std::size_t(width_));
        else
            out.append(std::size_t(width_), ' ');
    }
};

class FieldNumber final : public FieldNode {
public:
    using FieldNode::FieldNode;
    double number(EvalContext& ctx) const override
    {
        const char* p = bytes(ctx);
        return p ? decodeNumber(p, width_) : 0.0;
    }
};

class FieldDate final : public FieldNode {
public:
    using FieldNode::FieldNode;
    Day day(EvalContext& ctx) const override
    {
        const char* p = bytes(ctx);
        // A width under 8 cannot hold YYYYMMDD.
        if (!p || width_ < 8)
            return kNoDay;
        const int y = digits(p, 4), m = digits(p + 4, 2), d = digits(p + 6, 2);
        // y <= 0 rejects year 0 and the -1 from digits(), and QDate::isValid rejects month 13 or a
        // day past the month's end: "00000000" gives kNoDay.
        if (y <= 0 || m < 0 || d < 0 || !QDate::isValid(y, m, d))
            return kNoDay;
        return QDate(y, m, d).toJulianDay();
    }
};

class FieldLogical final : public FieldNode {
public:
    using FieldNode::FieldNode;
    bool logical(EvalContext& ctx) const override
    {
        const char* p = bytes(ctx);
        return p && width_ >= 1 && decodeLogical(p[0]);
    }
};

class Recno final : public Node {
public:
    Recno()
        : Node(Type::Number)
    {
    }
    // Under evaluateConstant the record number is 0.
    double number(EvalContext& ctx) const override { return double(ctx.recno); }
};

class Deleted final : public Node {
public:
    Deleted()
        : Node(Type::Logical)
    {
    }
    // Without record bytes the record counts as not deleted.
    bool logical(EvalContext& ctx) const override { return ctx.rec.data != nullptr && ctx.rec.deleted(); }
};

// Null means the system date. Only this pointer is shared between threads, so relaxed loads and
// stores are enough to publish it.
std::atomic<QDate (*)()> g_today { nullptr };

class Today final : public Node {
public:
    Today()
        : Node(Type::Date)
    {
    }
    Day day(EvalContext&) const override
    {
        const auto f = g_today.load(std::memory_order_relaxed);
        return toDay(f ? f() : QDate::currentDate());
    }
};

// ---- operators

class Binary : public Node {
public:
    Binary(Type t, NodePtr a, NodePtr b)
        : Node(t)
        , a_(std::move(a))
        , b_(std::move(b))
    {
        // Constant only when both children are constant.
        constant_ = a_->constant() && b_->constant();
    }

protected:
    NodePtr a_, b_;
};

class Concat final : public Binary {
public:
    Concat(NodePtr a, NodePtr b)
        : Binary(Type::Char, std::move(a), std::move(b))
    {
    }
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        a_->appendText(ctx, out);
        b_->appendText(ctx, out);
    }
};

// "ab  " - "cd" gives "abcd  ": the trailing blanks of the left move to the end.
class ConcatTrimmed final : public Binary {
public:
    ConcatTrimmed(NodePtr a, NodePtr b)
        : Binary(Type::Char, std::move(a), std::move(b))
    {
    }
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        const auto start = out.size();
        a_->appendText(ctx, out);
        auto end = out.size();
        // Only the left side's own trailing blanks, from start onward, move to the end; text that
        // was already in out is never trimmed.
        while (end > start && out[end - 1] == ' ')
            --end;
        const auto blanks = out.size() - end;
        out.resize(end);
        b_->appendText(ctx, out);
        out.append(blanks, ' ');
    }
};

class Arithmetic final : public Binary {
public:
    Arithmetic(BinaryOp op, NodePtr a, NodePtr b)
        : Binary(Type::Number, std::move(a), std::move(b))
        , op_(op)
    {
    }
    double number(EvalContext& ctx) const override
    {
        const double x = a_->number(ctx), y = b_->number(ctx);
        switch (op_) {
        case BinaryOp::Add:
            return x + y;
        case BinaryOp::Subtract:
            return x - y;
        case BinaryOp::Multiply:
            return x * y;
        case BinaryOp::Divide:
            return y == 0 ? 0.0 : x / y; // no error at evaluation: 0
        }
        // Reached only for an operator outside the enum.
        return 0;
    }

private:
    BinaryOp op_;
};

// Date ± days (the days truncated toward zero); an empty date stays empty, a result outside
// the years 1..9999 is empty.
class DateShift final : public Binary {
public:
    DateShift(NodePtr date, NodePtr days, double sign)
        : Binary(Type::Date, std::move(date), std::move(days))
        , sign_(sign)
    {
    }
    Day day(EvalContext& ctx) const override
    {
        const Day d = a_->day(ctx);
        if (d == kNoDay)
            return kNoDay;
        // The day count is truncated before the sign is applied: adding 2.9 days adds 2, and
        // subtracting 2.9 days subtracts 2.
        return clampDay(double(d) + sign_ * std::trunc(b_->number(ctx)));
    }

private:
    double sign_;
};

// Days between two dates; 0 when either is empty.
class DateDiff final : public Binary {
public:
    DateDiff(NodePtr a, NodePtr b)
        : Binary(Type::Number, std::move(a), std::move(b))
    {
    }
    double number(EvalContext& ctx) const override
    {
        const Day x = a_->day(ctx), y = b_->day(ctx);
        // Later minus earlier is positive, and the result is a whole number of days.
        return x == kNoDay || y == kNoDay ? 0.0 : double(x - y);
    }
};

class Negate final : public Node {
public:
    explicit Negate(NodePtr a)
        : Node(Type::Number)
        , a_(std::move(a))
    {
        constant_ = a_->constant();
    }
    double number(EvalContext& ctx) const override { return -a_->number(ctx); }

private:
    NodePtr a_;
};

bool decide(CompareOp op, int c)
{
    switch (op) {
    case CompareOp::Equal:
    case CompareOp::ExactEqual:
        return c == 0;
    case CompareOp::NotEqual:
        return c != 0;
    case CompareOp::Less:
        return c < 0;
    case CompareOp::LessEqual:
        return c <= 0;
    case CompareOp::Greater:
        return c > 0;
    case CompareOp::GreaterEqual:
        return c >= 0;
    }
    return false;
}

class CompareBase : public Binary {
public:
    CompareBase(CompareOp op, NodePtr a, NodePtr b)
        : Binary(Type::Logical, std::move(a), std::move(b))
        , op_(op)
    {
    }

protected:
    CompareOp op_;
};

// Texts compare by collation weight over the length of the right side: an empty right side
// equals anything, a left side that is a shorter prefix of the right orders first. ==
// alone compares the whole texts byte for byte.
class CompareText final : public CompareBase {
public:
    using CompareBase::CompareBase;
    bool logical(EvalContext& ctx) const override
    {
        // Two leases live at once, so each side gets its own scratch string.
        EvalContext::Lease la(ctx), lb(ctx);
        std::string& x = la.str();
        std::string& y = lb.str();
        a_->appendText(ctx, x);
        b_->appendText(ctx, y);
        if (op_ == CompareOp::ExactEqual)
            return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
        // An empty right side makes every comparison behave as equal: "abc" = "" is true and "abc"
        // < "" is false.
        if (y.empty())
            return decide(op_, 0);
        // Only the left side is cut to the right side's length: "ABCD" = "AB" compares "AB" with
        // "AB" and is true, while "AB" = "ABCD" compares "AB" with the whole "ABCD".
        const auto nx = x.size() < y.size() ? x.size() : y.size();
        const int c = Collation::current().compare(x.data(), int(nx), y.data(), int(y.size()));
        return decide(op_, c);
    }
};

class CompareNumber final : public CompareBase {
public:
    using CompareBase::CompareBase;
    bool logical(EvalContext& ctx) const override
    {
        const double x = a_->number(ctx), y = b_->number(ctx);
        // A NaN is neither less nor greater, so it compares as equal to any number.
        return decide(op_, x < y ? -1 : (x > y ? 1 : 0));
    }
};

class CompareDate final : public CompareBase {
public:
    using CompareBase::CompareBase;
    bool logical(EvalContext& ctx) const override
    {
        const Day x = a_->day(ctx), y = b_->day(ctx);
        return decide(op_, x < y ? -1 : (x > y ? 1 : 0));
    }
};

class CompareLogical final : public CompareBase {
public:
    using CompareBase::CompareBase;
    bool logical(EvalContext& ctx) const override
    {
        // .F. is 0 and .T. is 1, so .F. < .T..
        return decide(op_, int(a_->logical(ctx)) - int(b_->logical(ctx)));
    }
};

// needle $ haystack; the empty text is contained in every text.
class Contains final : public Binary {
public:
    Contains(NodePtr a, NodePtr b)
        : Binary(Type::Logical, std::move(a), std::move(b))
    {
    }
    bool logical(EvalContext& ctx) const override
    {
        EvalContext::Lease la(ctx), lb(ctx);
        a_->appendText(ctx, la.str());
        b_->appendText(ctx, lb.str());
        // find() of the empty text returns 0, so an empty needle is always found.
        return lb.str().find(la.str()) != std::string::npos;
    }
};

class Not final : public Node {
public:
    explicit Not(NodePtr a)
        : Node(Type::Logical)
        , a_(std::move(a))
    {
        constant_ = a_->constant();
    }
    bool logical(EvalContext& ctx) const override { return !a_->logical(ctx); }

private:
    NodePtr a_;
};

class And final : public Binary {
public:
    And(NodePtr a, NodePtr b)
        : Binary(Type::Logical, std::move(a), std::move(b))
    {
    }
    // The right side is evaluated only when the left side does not decide the result already.
    bool logical(EvalContext& ctx) const override { return a_->logical(ctx) && b_->logical(ctx); }
};

class Or final : public Binary {
public:
    Or(NodePtr a, NodePtr b)
        : Binary(Type::Logical, std::move(a), std::move(b))
    {
    }
    bool logical(EvalContext& ctx) const override { return a_->logical(ctx) || b_->logical(ctx); }
};

// One pool per thread, so contexts on different threads never share scratch strings.
std::vector<std::unique_ptr<std::string>>& threadPool()
{
    thread_local std::vector<std::unique_ptr<std::string>> pool;
    return pool;
}

} // namespace

void setTodayFunction(QDate (*today)())
{
    g_today.store(today, std::memory_order_relaxed);
}

Day toDay(const QDate& d)
{
    // The same years 1..9999 that kFirstDay and kLastDay bound.
    return d.isValid() && d.year() >= 1 && d.year() <= 9999 ? d.toJulianDay() : kNoDay;
}

QDate fromDay(Day d)
{
    // kNoDay becomes the null QDate, which toDay maps back to kNoDay.
    return d == kNoDay ? QDate() : QDate::fromJulianDay(d);
}

EvalContext::EvalContext(const RecordView& r, std::uint32_t n)
    : rec(r)
    , recno(n)
    , pool_(threadPool())
{
}

EvalContext::Lease::Lease(EvalContext& c)
    : ctx_(c)
{
    // The pool grows by one string only when every string is already leased. Strings sit behind
    // unique_ptr, so a string already leased keeps its address when the vector reallocates.
    if (c.used_ == c.pool_.size())
        c.pool_.push_back(std::make_unique<std::string>());
    s_ = c.pool_[c.used_++].get();
    s_->clear();
}

void Node::appendText(EvalContext&, std::string&) const
{
    // Reached only when a caller asks a node for a type it does not produce.
    Q_ASSERT(false);
}
double Node::number(EvalContext&) const
{
    Q_ASSERT(false);
    return 0;
}
Day Node::day(EvalContext&) const
{
    Q_ASSERT(false);
    return kNoDay;
}
bool Node::logical(EvalContext&) const
{
    Q_ASSERT(false);
    return false;
}

// Converts by the node's own type; the text is copied into a QByteArray because the leased string
// goes back to the pool.
Value evaluateNode(const Node& node, EvalContext& ctx)
{
    switch (node.type()) {
    case Type::Char: {
        EvalContext::Lease l(ctx);
        node.appendText(ctx, l.str());
        return Value::fromText(QByteArray(l.str().data(), qsizetype(l.str().size())));
    }
    case Type::Number:
        return Value::fromNumber(node.number(ctx));
    case Type::Date:
        return Value::fromDate(fromDay(node.day(ctx)));
    case Type::Logical:
        return Value::fromLogical(node.logical(ctx));
    }
    return Value();
}

Value evaluateConstant(const Node& node)
{
    // No fields and no record bytes: field nodes read as blank, Deleted as .F. and RECNO() as 0,
    // so only constant nodes give meaningful values here.
    static const FieldList none;
    const RecordView empty { &none, nullptr, 0 };
    EvalContext ctx(empty, 0);
    return evaluateNode(node, ctx);
}

NodePtr makeLiteral(const Value& v)
{
    return std::make_unique<Literal>(v);
}

NodePtr makeField(const FieldDef& f)
{
    // N and F are numbers, D is a date and L is logical; every other field type letter is read as
    // the raw text of its width.
    switch (f.type) {
    case 'N':
    case 'F':
        return std::make_unique<FieldNumber>(Type::Number, f);
    case 'D':
        return std::make_unique<FieldDate>(Type::Date, f);
    case 'L':
        return std::make_unique<FieldLogical>(Type::Logical, f);
    default:
        return std::make_unique<FieldText>(Type::Char, f);
    }
}

NodePtr makeRecno()
{
    return std::make_unique<Recno>();
}
NodePtr makeDeleted()
{
    return std::make_unique<Deleted>();
}
NodePtr makeToday()
{
    return std::make_unique<Today>();
}

NodePtr makeBinary(BinaryOp op, NodePtr a, NodePtr b)
{
    const Type ta = a->type(), tb = b->type();
    // The operand types were checked before this call; Q_ASSERT checks these rules only in debug
    // builds.
    if (ta == Type::Char) {
        Q_ASSERT(tb == Type::Char && (op == BinaryOp::Add || op == BinaryOp::Subtract));
        if (op == BinaryOp::Add)
            return std::make_unique<Concat>(std::move(a), std::move(b));
        return std::make_unique<ConcatTrimmed>(std::move(a), std::move(b));
    }
    if (ta == Type::Date && tb == Type::Date) {
        Q_ASSERT(op == BinaryOp::Subtract);
        return std::make_unique<DateDiff>(std::move(a), std::move(b));
    }
    // Date plus or minus a number; the sign decides the direction of the shift.
    if (ta == Type::Date)
        return std::make_unique<DateShift>(std::move(a), std::move(b), op == BinaryOp::Subtract ? -1.0 : 1.0);
    if (tb == Type::Date) {
        Q_ASSERT(op == BinaryOp::Add);
        // number + date is reordered so that the date comes first: 5 + d builds DateShift(d, 5,
        // +1).
        return std::make_unique<DateShift>(std::move(b), std::move(a), 1.0);
    }
    return std::make_unique<Arithmetic>(op, std::move(a), std::move(b));
}

NodePtr makeNegate(NodePtr a)
{
    return std::make_unique<Negate>(std::move(a));
}

NodePtr makeCompare(CompareOp op, NodePtr a, NodePtr b)
{
    Q_ASSERT(a->type() == b->type());
    switch (a->type()) {
    case Type::Char:
        return std::make_unique<CompareText>(op, std::move(a), std::move(b));
    case Type::Number:
        return std::make_unique<CompareNumber>(op, std::move(a), std::move(b));
    case Type::Date:
        return std::make_unique<CompareDate>(op, std::move(a), std::move(b));
    case Type::Logical:
        // Logical breaks out of the switch to the shared return below, so every path returns a
        // node.
        break;
    }
    return std::make_unique<CompareLogical>(op, std::move(a), std::move(b));
}

NodePtr makeContains(NodePtr needle, NodePtr haystack)
{
    return std::make_unique<Contains>(std::move(needle), std::move(haystack));
}

NodePtr makeNot(NodePtr a)
{
    return std::make_unique<Not>(std::move(a));
}
NodePtr makeAnd(NodePtr a, NodePtr b)
{
    return std::make_unique<And>(std::move(a), std::move(b));
}
NodePtr makeOr(NodePtr a, NodePtr b)
{
    return std::make_unique<Or>(std::move(a), std::move(b));
}

// Trims outer blanks, then reads day.month.year with a 1- or 2-digit day and month and a 2- or
// 4-digit year: "1.2.03" is day 1, month 2 of 2003. *blank is set when nothing but blanks and
// separators is left.
Day dayFromGermanText(const char* p, std::size_t n, bool* blank)
{
    std::size_t i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    while (n > i && p[n - 1] == ' ')
        --n;
    if (blank)
        *blank = i == n;
    // A text of blanks and separators only ("  .  .    ", what DTOC gives) is the empty date.
    bool onlySeparators = true;
    for (std::size_t k = i; k < n; ++k)
        if (p[k] != ' ' && p[k] != '.')
            onlySeparators = false;
    if (onlySeparators) {
        if (blank)
            *blank = true;
        return kNoDay;
    }
    int parts[3] = { 0, 0, 0 };
    int lengths[3] = { 0, 0, 0 };
    int part = 0;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '.') {
            if (++part > 2)
                return kNoDay;
        } else if (c >= '0' && c <= '9') {
            // A part longer than four digits fails at once, which also keeps parts[] far from int
            // overflow.
            if (++lengths[part] > 4)
                return kNoDay;
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return kNoDay;
        }
    }
    // Exactly two dots with every part of an allowed length; "1.2" and "1.2.3" both give kNoDay.
    if (part != 2 || lengths[0] < 1 || lengths[0] > 2 || lengths[1] < 1 || lengths[1] > 2
        || (lengths[2] != 2 && lengths[2] != 4))
        return kNoDay;
    int year = parts[2];
    // Two-digit years pivot at 80: 00..79 become 2000..2079 and 80..99 become 1980..1999.
    if (lengths[2] == 2)
        year += year < 80 ? 2000 : 1900;
    // A day past the month's end, such as 31.02.2001, is rejected by QDate::isValid.
    if (year < 1 || !QDate::isValid(year, parts[1], parts[0]))
        return kNoDay;
    return QDate(year, parts[1], parts[0]).toJulianDay();
}

} // namespace xb::expr
