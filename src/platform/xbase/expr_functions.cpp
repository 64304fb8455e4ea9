/*
 * Builds and evaluates the calls of the expression language. kFunctions gives each function a
 * name, an argument count range, one type letter per argument and a builder. makeCall looks the
 * name up (exact, then a unique prefix of four or more letters), checks the count, the types and
 * STR's literal ranges in that order, and only then builds the node. Each function node derives
 * from Call, which owns the argument nodes and is constant when pure and all arguments are
 * constant. Text functions append to the caller's out and then edit only the part they appended;
 * intermediate texts come from strings leased from the EvalContext.
 */
#include "xbase/expr_functions.h"

#include "xbase/codepage.h"
#include "xbase/decimal_text.h"

#include <QDate>
#include <array>
#include <cmath>

namespace xb::expr {
namespace {

// ---- helpers

using ByteMap = std::array<unsigned char, 256>;

// Built once on first use and shared afterwards: entry b is upperCp1252(b), so UPPER is one table
// lookup per byte.
const ByteMap& upperMap()
{
    static const ByteMap map = [] {
        ByteMap m {};
        for (int b = 0; b < 256; ++b)
            m[std::size_t(b)] = upperCp1252(static_cast<unsigned char>(b));
        return m;
    }();
    return map;
}

// The inverse of UPPER: each capital that UPPER produces goes back to its small letter.
const ByteMap& lowerMap()
{
    static const ByteMap map = [] {
        ByteMap m {};
        for (int b = 0; b < 256; ++b)
            m[std::size_t(b)] = static_cast<unsigned char>(b);
        // Second pass over every byte: when several small letters upper-case to the same capital,
        // the one with the highest byte value is kept for that capital.
        for (int b = 0; b < 256; ++b) {
            const unsigned char u = upperCp1252(static_cast<unsigned char>(b));
            if (u != b)
                m[u] = static_cast<unsigned char>(b);
        }
        return m;
    }();
    return map;
}

// A count or position from a number: truncated toward zero, NaN as 0, bounded so that
// arithmetic on it cannot overflow.
long long toCount(double v)
{
    if (std::isnan(v))
        return 0;
    // Bounded to plus or minus 1e9, so sums such as from + count or w - len stay far from
    // overflow; 3.9 gives 3 and -3.9 gives -3.
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return static_cast<long long>(std::trunc(v));
}

bool isBlank(char c)
{
    // EMPTY counts tab, CR and LF as blank as well as the space, unlike the trim functions, which
    // remove only spaces.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Call : public Node {
public:
    // constant_ is true only when the call is pure and every argument is constant; with pure false
    // the call is never constant.
    Call(Type t, std::vector<NodePtr>&& args, bool pure = true)
        : Node(t)
        , args_(std::move(args))
    {
        constant_ = pure;
        for (const auto& a : args_)
            constant_ = constant_ && a->constant();
    }

protected:
    // No bounds check: makeCall has already checked the argument count against the table, and
    // optional arguments are read only after argc() has been tested.
    const Node& arg(std::size_t i) const { return *args_[i]; }
    std::size_t argc() const { return args_.size(); }
    std::vector<NodePtr> args_;
};

// ---- texts

class MapBytes final : public Call {
public:
    // map_ refers to one of the function-local static tables, which outlive every node.
    MapBytes(std::vector<NodePtr> a, const ByteMap& map)
        : Call(Type::Char, std::move(a))
        , map_(map)
    {
    }
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        // Only bytes from start onward are mapped, so text that was already in out before this
        // call stays untouched.
        const auto start = out.size();
        arg(0).appendText(ctx, out);
        for (auto i = start; i < out.size(); ++i)
            out[i] = char(map_[static_cast<unsigned char>(out[i])]);
    }

private:
    const ByteMap& map_;
};

class Trim final : public Call {
public:
    Trim(std::vector<NodePtr> a, bool left, bool right)
        : Call(Type::Char, std::move(a))
        , left_(left)
        , right_(right)
    {
    }
    // Only ' ' is removed. Both sides work on the range from start, the right side first:
    // ALLTRIM("  ab  ") first becomes "  ab" and then "ab".
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        const auto start = out.size();
        arg(0).appendText(ctx, out);
        if (right_) {
            auto end = out.size();
            while (end > start && out[end - 1] == ' ')
                --end;
            out.resize(end);
        }
        if (left_) {
            auto first = start;
            while (first < out.size() && out[first] == ' ')
                ++first;
            // For a text of blanks only, the right trim has already emptied the range, so first
            // equals start and nothing is erased.
            out.erase(start, first - start);
        }
    }

private:
    bool left_, right_;
};

// STR(n[,w[,d]]): n right-aligned in w characters (10 when not given) with d decimals (0),
// rounded half away from zero; w asterisks when it does not fit.
class Str final : public Call {
public:
    using Call::Call;
    // Unset width and decimals default to 10 and 0; any other bounds are applied in appendStr, not
    // here.
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        const double n = arg(0).number(ctx);
        const long long w = argc() > 1 ? toCount(arg(1).number(ctx)) : 10;
        const long long d = argc() > 2 ? toCount(arg(2).number(ctx)) : 0;
        appendStr(n, w, d, out);
    }
};

class Substr final : public Call {
public:
    enum class Mode { Substr, Left, Right };
    Substr(std::vector<NodePtr> a, Mode m)
        : Call(Type::Char, std::move(a))
        , mode_(m)
    {
    }
    // The source text is appended to out and then cut in place to the window [from, from + count)
    // by erasing its head and resizing.
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        const auto start = out.size();
        arg(0).appendText(ctx, out);
        const long long size = static_cast<long long>(out.size() - start);
        long long from = 0, count = 0;
        switch (mode_) {
        case Mode::Substr: {
            // 1-based; 0 counts as 1; a negative start counts from the end.
            long long s = toCount(arg(1).number(ctx));
            // SUBSTR("ABCDE", 2, 3): s=2, so from=1 and count=3, giving "BCD". s=-2 gives
            // from=5-2=3, giving "DE". s=-9 gives -4, which is raised to 0.
            from = s > 0 ? s - 1 : (s == 0 ? 0 : size + s);
            if (from < 0)
                from = 0;
            count = argc() > 2 ? toCount(arg(2).number(ctx)) : size;
            break;
        }
        case Mode::Left:
            count = toCount(arg(1).number(ctx));
            break;
        case Mode::Right:
            count = toCount(arg(1).number(ctx));
            // RIGHT("ABCDE", 2): from=3, giving "DE". A count of 9 gives from=0 and is cut to 5
            // below. A negative count gives from=size and an empty result.
            from = count >= size ? 0 : size - (count < 0 ? 0 : count);
            break;
        }
        // These clamps apply in every mode: from ends up in 0..size and count in 0..size-from, so
        // the erase and resize stay inside the appended text.
        if (from > size)
            from = size;
        if (count < 0)
            count = 0;
        if (count > size - from)
            count = size - from;
        out.erase(start, std::size_t(from));
        out.resize(start + std::size_t(count));
    }

private:
    Mode mode_;
};

class Space final : public Call {
public:
    using Call::Call;
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        long long n = toCount(arg(0).number(ctx));
        // A negative count gives no blanks, and the count is capped at kMaxText.
        n = n < 0 ? 0 : (n > kMaxText ? kMaxText : n);
        out.append(std::size_t(n), ' ');
    }
};

class Replicate final : public Call {
public:
    using Call::Call;
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        // The piece is built in a leased scratch string rather than in out, because it is copied n
        // times.
        EvalContext::Lease l(ctx);
        arg(0).appendText(ctx, l.str());
        const auto piece = l.str().size();
        long long n = toCount(arg(1).number(ctx));
        if (piece == 0 || n <= 0)
            return;
        // Copies are capped so that the total length stays within kMaxText; an empty piece or n <=
        // 0 appends nothing.
        const long long most = kMaxText / static_cast<long long>(piece);
        if (n > most)
            n = most;
        for (long long i = 0; i < n; ++i)
            out += l.str();
    }
};

class Len final : public Call {
public:
    using Call::Call;
    double number(EvalContext& ctx) const override
    {
        // The byte length of the whole text, trailing blanks included.
        EvalContext::Lease l(ctx);
        arg(0).appendText(ctx, l.str());
        return double(l.str().size());
    }
};

class Val final : public Call {
public:
    using Call::Call;
    double number(EvalContext& ctx) const override
    {
        EvalContext::Lease l(ctx);
        arg(0).appendText(ctx, l.str());
        // Only the leading number counts: "12abc" gives 12 and "abc" gives 0.
        return decimal::parseLeading(l.str().data(), int(l.str().size()));
    }
};

// ---- dates

void appendDigits(std::string& out, int v, int n)
{
    // Writes the last n decimal digits of v with leading zeros, so v=7 with n=2 gives "07". buf
    // holds 4 characters, so n may be at most 4, and v is expected to be non-negative.
    char buf[4];
    for (int i = n - 1; i >= 0; --i) {
        buf[i] = char('0' + v % 10);
        v /= 10;
    }
    out.append(buf, std::size_t(n));
}

class Dtos final : public Call {
public:
    using Call::Call;
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        const Day d = arg(0).day(ctx);
        // An empty date gives 8 blanks, the same width as the YYYYMMDD text of any other date.
        if (d == kNoDay) {
            out.append(8, ' ');
            return;
        }
        int y, m, dd;
        QDate::fromJulianDay(d).getDate(&y, &m, &dd);
        appendDigits(out, y, 4);
        appendDigits(out, m, 2);
        appendDigits(out, dd, 2);
    }
};

class Dtoc final : public Call {
public:
    using Call::Call;
    void appendText(EvalContext& ctx, std::string& out) const override
    {
        const Day d = arg(0).day(ctx);
        if (d == kNoDay) {
            // Ten characters, the width of DD.MM.YYYY. dayFromGermanText reads this text of
            // separators only back as the empty date.
            out += "  .  .    ";
            return;
        }
        int y, m, dd;
        QDate::fromJulianDay(d).getDate(&y, &m, &dd);
        appendDigits(out, dd, 2);
        out.push_back('.');
        appendDigits(out, m, 2);
        out.push_back('.');
        appendDigits(out, y, 4);
    }
};

class Ctod final : public Call {
public:
    using Call::Call;
    Day day(EvalContext& ctx) const override
    {
        EvalContext::Lease l(ctx);
        arg(0).appendText(ctx, l.str());
        // The argument's text is read as day.month.year; text it cannot read gives kNoDay.
        return dayFromGermanText(l.str().data(), l.str().size());
    }
};

// ---- logic

class Empty final : public Call {
public:
    using Call::Call;
    bool logical(EvalContext& ctx) const override
    {
        // What counts as empty depends on the argument's type: a text with no non-blank byte (the
        // empty text included), the number 0, the empty date, or .F..
        const Node& a = arg(0);
        switch (a.type()) {
        case Type::Char: {
            EvalContext::Lease l(ctx);
            a.appendText(ctx, l.str());
            for (char c : l.str())
                if (!isBlank(c))
                    return false;
            return true;
        }
        case Type::Number:
            return a.number(ctx) == 0;
        case Type::Date:
            return a.day(ctx) == kNoDay;
        case Type::Logical:
            return !a.logical(ctx);
        }
        // Reached only for a type outside the enum.
        return true;
    }
};

class Iif final : public Call {
public:
    // The node takes the type of the then-branch. The "L*=" entry forces the else-branch to the
    // same type, so pick() may return either branch for any evaluator.
    Iif(std::vector<NodePtr> a)
        : Call(a[1]->type(), std::move(a))
    {
    }
    void appendText(EvalContext& ctx, std::string& out) const override { pick(ctx).appendText(ctx, out); }
    double number(EvalContext& ctx) const override { return pick(ctx).number(ctx); }
    Day day(EvalContext& ctx) const override { return pick(ctx).day(ctx); }
    bool logical(EvalContext& ctx) const override { return pick(ctx).logical(ctx); }

private:
    // Only the chosen branch is evaluated.
    const Node& pick(EvalContext& ctx) const { return arg(0).logical(ctx) ? arg(1) : arg(2); }
};

// ---- the table of functions

using Args = std::vector<NodePtr>;
using Builder = NodePtr (*)(Args&);

// argTypes is indexed for every argument given, so each entry's string has maxArgs letters.
struct Function {
    const char* name;
    int minArgs;
    int maxArgs;
    const char* argTypes; // per argument: C N D L, '*' any, '=' the type of the one before
    Builder build;
};

// build is for node classes whose constructor takes only the arguments (Iif); buildTyped passes an
// explicit result type to the constructor that the class inherits from Call.
template <class T> NodePtr build(Args& a)
{
    return std::make_unique<T>(std::move(a));
}

template <class T> NodePtr buildTyped(Type t, Args& a)
{
    return std::make_unique<T>(t, std::move(a));
}

// Exact names are unique, and no name here is a prefix of another, so a prefix of four or more
// letters can match several entries only when it is genuinely ambiguous, for example "LEFT"
// against "LEN" never arises since both are full names.
const Function kFunctions[] = {
    { "UPPER", 1, 1, "C",
        [](Args& a) -> NodePtr { return std::make_unique<MapBytes>(std::move(a), upperMap()); } },
    { "LOWER", 1, 1, "C",
        [](Args& a) -> NodePtr { return std::make_unique<MapBytes>(std::move(a), lowerMap()); } },
    { "TRIM", 1, 1, "C",
        [](Args& a) -> NodePtr { return std::make_unique<Trim>(std::move(a), false, true); } },
    { "RTRIM", 1, 1, "C",
        [](Args& a) -> NodePtr { return std::make_unique<Trim>(std::move(a), false, true); } },
    { "LTRIM", 1, 1, "C",
        [](Args& a) -> NodePtr { return std::make_unique<Trim>(std::move(a), true, false); } },
    { "ALLTRIM", 1, 1, "C",
        [](Args& a) -> NodePtr { return std::make_unique<Trim>(std::move(a), true, true); } },
    { "STR", 1, 3, "NNN", [](Args& a) { return buildTyped<Str>(Type::Char, a); } },
    { "VAL", 1, 1, "C", [](Args& a) { return buildTyped<Val>(Type::Number, a); } },
    { "LEN", 1, 1, "C", [](Args& a) { return buildTyped<Len>(Type::Number, a); } },
    { "SPACE", 1, 1, "N", [](Args& a) { return buildTyped<Space>(Type::Char, a); } },
    { "REPLICATE", 2, 2, "CN", [](Args& a) { return buildTyped<Replicate>(Type::Char, a); } },
    { "SUBSTR", 2, 3, "CNN",
        [](Args& a) -> NodePtr { return std::make_unique<Substr>(std::move(a), Substr::Mode::Substr); } },
    { "LEFT", 2, 2, "CN",
        [](Args& a) -> NodePtr { return std::make_unique<Substr>(std::move(a), Substr::Mode::Left); } },
    { "RIGHT", 2, 2, "CN",
        [](Args& a) -> NodePtr { return std::make_unique<Substr>(std::move(a), Substr::Mode::Right); } },
    { "DTOS", 1, 1, "D", [](Args& a) { return buildTyped<Dtos>(Type::Char, a); } },
    { "DTOC", 1, 1, "D", [](Args& a) { return buildTyped<Dtoc>(Type::Char, a); } },
    { "CTOD", 1, 1, "C", [](Args& a) { return buildTyped<Ctod>(Type::Date, a); } },
    { "EMPTY", 1, 1, "*", [](Args& a) { return buildTyped<Empty>(Type::Logical, a); } },
    { "IIF", 3, 3, "L*=", [](Args& a) { return build<Iif>(a); } },
    { "DELETED", 0, 0, "", [](Args&) { return makeDeleted(); } },
    { "RECNO", 0, 0, "", [](Args&) { return makeRecno(); } },
    { "DATE", 0, 0, "", [](Args&) { return makeToday(); } },
};

// 'C' and any other letter mean text; '*' and '=' are handled by the caller before this is
// reached.
Type typeOfLetter(char c)
{
    switch (c) {
    case 'N':
        return Type::Number;
    case 'D':
        return Type::Date;
    case 'L':
        return Type::Logical;
    default:
        return Type::Char;
    }
}

const Function* findFunction(const QString& name)
{
    // An exact name wins before any prefix is considered.
    for (const auto& f : kFunctions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    // Names shorter than four letters must match exactly: "SUB" finds nothing, even though only
    // SUBSTR starts with it.
    if (name.size() < 4)
        return nullptr;
    const Function* match = nullptr;
    for (const auto& f : kFunctions) {
        // name must be a prefix of the table name: "REPL" finds REPLICATE, and a second match
        // makes the name ambiguous.
        if (QLatin1String(f.name).startsWith(name, Qt::CaseInsensitive)) {
            if (match)
                return nullptr; // ambiguous
            match = &f;
        }
    }
    return match;
}

// Literal widths and decimals of STR outside what a text can hold are mistakes in the
// expression, refused at compile time (a computed one is bounded at evaluation).
bool checkStrArguments(const Args& a, QString* error)
{
    // Only constant arguments can be checked here; evaluateConstant computes them without a
    // record.
    if (a.size() > 1 && a[1]->constant()) {
        const double w = evaluateConstant(*a[1]).number;
        // The negated test also refuses NaN. STR(x, 0) and STR(x, 300) are refused, while a
        // computed width is clamped in appendStr instead.
        if (!(w >= 1 && w <= 255)) {
            *error = QStringLiteral("STR width %1 is not between 1 and 255").arg(w);
            return false;
        }
    }
    if (a.size() > 2 && a[2]->constant()) {
        const double d = evaluateConstant(*a[2]).number;
        if (!(d >= 0 && d <= 255)) {
            *error = QStringLiteral("STR decimals %1 are not between 0 and 255").arg(d);
            return false;
        }
    }
    return true;
}

} // namespace

void appendStr(double n, long long w, long long d, std::string& out)
{
    // w is bounded to 1..255 and d to 0..w. STR(3.14159, 6, 2): appendFixed gives "3.14", len=4,
    // and 2 blanks go in front, giving "  3.14". STR(123456, 4): len=6 > 4, giving "****".
    w = w < 1 ? 1 : (w > 255 ? 255 : w);
    d = d < 0 ? 0 : (d > w ? w : d);
    const auto start = out.size();
    decimal::appendFixed(n, int(d), out);
    const auto len = out.size() - start;
    // len is 0 when appendFixed refused infinity or NaN, so those also print as w asterisks.
    if (len > std::size_t(w) || len == 0) {
        out.resize(start);
        out.append(std::size_t(w), '*');
        return;
    }
    out.insert(start, std::size_t(w) - len, ' ');
}

const char* functionName(const QString& name)
{
    // Uses the same lookup as makeCall, so any name that makeCall accepts resolves to the same
    // entry here.
    const Function* f = findFunction(name);
    return f ? f->name : nullptr;
}

NodePtr makeCall(const QString& name, std::vector<NodePtr> args, QString* error)
{
    const Function* f = findFunction(name);
    // The first failed check sets *error and returns null; the argument nodes are then destroyed
    // with args.
    if (!f) {
        *error = QStringLiteral("unknown function %1()").arg(name.toUpper());
        return nullptr;
    }
    // The table's full name is used in messages and in the STR check, so SUBS(...) is reported as
    // SUBSTR().
    const QString fname = QLatin1String(f->name);
    const int n = int(args.size());
    if (n < f->minArgs || n > f->maxArgs) {
        *error = f->minArgs == f->maxArgs
            ? QStringLiteral("%1() takes %2 argument(s), not %3").arg(fname).arg(f->minArgs).arg(n)
            : QStringLiteral("%1() takes %2 to %3 arguments, not %4")
                  .arg(fname)
                  .arg(f->minArgs)
                  .arg(f->maxArgs)
                  .arg(n);
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        const char want = f->argTypes[i];
        if (want == '*')
            continue;
        // '=' takes the type of the argument before it: IIF(c, 1, 'x') fails at argument 3, with
        // text instead of number. Every '=' in the table comes after another letter, so i - 1 is
        // never negative.
        const Type t = want == '=' ? args[std::size_t(i) - 1]->type() : typeOfLetter(want);
        if (args[std::size_t(i)]->type() != t) {
            *error = QStringLiteral("argument %1 of %2() must be %3, not %4")
                         .arg(i + 1)
                         .arg(fname, QLatin1String(typeName(t)),
                             QLatin1String(typeName(args[std::size_t(i)]->type())));
            return nullptr;
        }
    }
    // Runs after the type checks, so evaluateConstant reads real numbers from the width and
    // decimals.
    if (fname == QLatin1String("STR") && !checkStrArguments(args, error))
        return nullptr;
    // The builder moves the arguments into the new node.
    return f->build(args);
}

} // namespace xb::expr
