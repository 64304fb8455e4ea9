// Expressions of the xBase dialect for index keys, FOR conditions and filters.
//
// Grammar (case-insensitive keywords and field names): fields, literals in '...', "..." or
// [...], numbers, .T./.F., parentheses; string + and - ; numeric + - * /; comparisons
// = == <> # != < > <= >= and $ (contained in); .NOT./NOT/!, .AND./AND, .OR./OR; functions
// UPPER LOWER TRIM RTRIM LTRIM ALLTRIM STR(n[,w[,d]]) VAL DTOS DTOC CTOD(dd.mm.yyyy) SUBSTR
// LEFT RIGHT SPACE REPLICATE LEN EMPTY IIF DELETED() RECNO() DATE().
// Semantics are xBase's: = on texts compares up to the length of the right side (an empty
// right side matches anything), == compares exactly; STR(n) is ten wide; DTOS of an empty
// date is eight blanks.
//
// Values from a user or a setting never become expression text: they are passed as named
// bindings (:name in the text) or made into a literal with quoteLiteral().
#pragma once

#include "xbase/field_codec.h"
#include "xbase/value.h"

#include <QHash>
#include <QString>
#include <memory>

namespace xb {

using Bindings = QHash<QString, Value>; // keys without the colon, compared without case

class Expression {
public:
    Expression();
    ~Expression();
    Expression(const Expression&);
    Expression& operator=(const Expression&);
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Parses text against the table's fields and checks its types. Throws XBaseError
    // (UnsupportedExpression, the expression text in the detail) for a syntax error, an
    // unknown function, a type mismatch or an unknown field (MissingField).
    static Expression compile(const QString& text, const FieldList& fields, const Bindings& bindings = {});

    bool isNull() const;
    const QString& text() const;
    Value::Type type() const;
    // Evaluates on a record. recno is what RECNO() gives. Never throws for a record of the
    // compiled table's layout.
    Value evaluate(const RecordView& rec, std::uint32_t recno = 0) const;
    // For conditions (type Logical): evaluate(...).logical.
    bool test(const RecordView& rec, std::uint32_t recno = 0) const;

private:
    struct Node;
    std::shared_ptr<const Node> root_;
    QString text_;
};

// The date DATE() gives: today() when set (tests, the program's clock), else the system date.
// Set it before expressions are evaluated; nullptr returns to the system date.
void setTodayFunction(QDate (*today)());

// An xBase literal that reads back as exactly s: '...' or "..." or [...], or, when s
// holds all three delimiters, a concatenation of such pieces.
QString quoteLiteral(const QString& s);

} // namespace xb
