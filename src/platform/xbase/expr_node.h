// The compiled form of an expression: a tree of typed nodes, evaluated on record bytes.
//
// Private to the engine (expression.cpp, expr_parser.cpp, expr_functions.cpp). Every node has
// one result type fixed when it is built; the parser checks types, so a node only ever asks
// its children for the kind of result they produce. Fields are resolved to byte offsets at
// build time; evaluation does no name look-ups, no QString conversions and, for texts,
// appends into reused buffers instead of allocating.
#pragma once

#include "xbase/field_codec.h"
#include "xbase/value.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xb::expr {

using Type = Value::Type;

// The name of a value type in error texts ("text", "number", "date", "logical").
const char* typeName(Type t);

// A date as its Julian day; kNoDay is the empty date and orders before every other.
using Day = std::int64_t;
constexpr Day kNoDay = std::numeric_limits<Day>::min();
Day toDay(const QDate& d);
QDate fromDay(Day d);

// The longest text a function builds (SPACE, REPLICATE): far beyond any key or field.
constexpr int kMaxText = 65535;

// What evaluation needs besides the tree: the record and a stack of text buffers that keep
// their capacity from record to record. One context per thread and evaluation.
class EvalContext {
public:
    EvalContext(const RecordView& rec, std::uint32_t recno);
    const RecordView& rec;
    const std::uint32_t recno;

    // A cleared buffer for the lifetime of the lease; leases nest like the tree's calls.
    class Lease {
    public:
        explicit Lease(EvalContext& c);
        ~Lease() { --ctx_.used_; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::string& str() { return *s_; }

    private:
        EvalContext& ctx_;
        std::string* s_;
    };

private:
    std::vector<std::unique_ptr<std::string>>& pool_;
    std::size_t used_ = 0;
};

class Node {
public:
    explicit Node(Type type)
        : type_(type)
    {
    }
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Type type() const { return type_; }
    // True when the result depends on nothing but the node's literals (no field, record
    // number, deletion flag or today's date); the parser then folds it into a literal.
    bool constant() const { return constant_; }
    virtual bool isLiteral() const { return false; }

    // Exactly one of these is implemented, the one of type().
    virtual void appendText(EvalContext& ctx, std::string& out) const; // Char: appends
    virtual double number(EvalContext& ctx) const; // Number
    virtual Day day(EvalContext& ctx) const; // Date
    virtual bool logical(EvalContext& ctx) const; // Logical

protected:
    bool constant_ = false;

private:
    Type type_;
};

using NodePtr = std::unique_ptr<const Node>;

// What an expression reads besides the record number, gathered while it is parsed: the byte
// ranges of the record (its fields, the deletion flag of DELETED()) and whether it reads
// anything that may change between two evaluations on the same bytes (today's date).
struct Reads {
    std::vector<std::pair<int, int>> ranges; // offset and length in the record
    bool outside = false;
};

// The node's result as a Value.
Value evaluateNode(const Node& node, EvalContext& ctx);
// The value of a node that constant() says needs no record.
Value evaluateConstant(const Node& node);

enum class BinaryOp { Add, Subtract, Multiply, Divide };
enum class CompareOp { Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// Leaves. A field of a type without a meaning of its own reads as its raw bytes (Char).
NodePtr makeLiteral(const Value& v);
NodePtr makeField(const FieldDef& f);
NodePtr makeRecno();
NodePtr makeDeleted();
NodePtr makeToday();
// What makeToday() nodes give: today() when set, else the system date.
void setTodayFunction(QDate (*today)());

// Operators; the caller has checked the operand types:
// Char + Char, Char - Char (blanks of the left moved to the end), Number op Number,
// Date + Number, Number + Date, Date - Number, Date - Date.
NodePtr makeBinary(BinaryOp op, NodePtr a, NodePtr b);
NodePtr makeNegate(NodePtr a);
// Both operands of one type (Char, Number, Date; Logical only for Equal/ExactEqual/NotEqual).
NodePtr makeCompare(CompareOp op, NodePtr a, NodePtr b);
NodePtr makeContains(NodePtr needle, NodePtr haystack); // Char $ Char
NodePtr makeNot(NodePtr a);
NodePtr makeAnd(NodePtr a, NodePtr b);
NodePtr makeOr(NodePtr a, NodePtr b);

// The date a text gives by CTOD's rules: "dd.mm.yyyy" or "dd.mm.yy" (day and month of one
// or two digits, blanks around ignored); a two-digit year yy is 20yy below 80 and 19yy
// otherwise. Blank or impossible texts give kNoDay; *blank (when given) tells the two apart.
Day dayFromGermanText(const char* p, std::size_t n, bool* blank = nullptr);

} // namespace xb::expr
