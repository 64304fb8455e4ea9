// Expressions of the xBase dialect for index keys, FOR conditions and filters.
//
// Grammar (keywords, function and field names without case), loosest binding first:
//   or      := and { (.OR. | OR) and }
//   and     := not { (.AND. | AND) not }
//   not     := (.NOT. | NOT | !) not | compare
//   compare := sum { (= | == | <> | # | != | < | <= | > | >= | $) sum }
//   sum     := product { (+ | -) product }
//   product := unary { (* | /) unary }
//   unary   := (- | +) unary | primary
//   primary := 'text' | "text" | [text] | number (123, 1.5, .5) | .T. .F. .Y. .N.
//            | :name (a bound value) | FIELD | ALIAS->FIELD | ALIAS.FIELD (the alias is
//              ignored) | FUNCTION(arguments) | ( or )
// Functions: UPPER LOWER TRIM RTRIM LTRIM ALLTRIM (blanks only), STR(n[,w[,d]]), VAL, LEN,
// SPACE, REPLICATE, SUBSTR(s,start[,len]) (start 1-based, negative from the end), LEFT, RIGHT,
// DTOS, DTOC (dd.mm.yyyy), CTOD, EMPTY, IIF(cond,a,b), DELETED(), RECNO(), DATE(). A name may
// be cut to four letters or more when only one function begins so (SUBS, ALLT, REPL).
//
// Types are static: every field, literal and function has its type at compile(). Allowed:
// text + text, text - text (the left's trailing blanks move to the end), number + - * /
// number, date + number, number + date, date - number, date - date (days); comparisons of
// two values of one type (logicals only = == <> # !=), text $ text.
//
// Semantics are xBase's:
// - Texts compare by the engine's collation weights (Collation::current()) up to the length
//   of the right side: an empty right side matches anything, a left side that is a shorter
//   prefix of the right orders first. <> # != are the negation of =. == compares the whole
//   texts byte for byte (trailing blanks count).
// - A date compared with a text reads the text by CTOD's rules. A literal or bound text there
//   must be blank (the empty date) or such a date; anything else is refused at compile().
// - CTOD reads dd.mm.yyyy and dd.mm.yy (day and month of one or two digits); a two-digit year
//   yy is 20yy below 80, 19yy from 80. A blank or impossible text is the empty date.
// - The empty date orders before every date; date arithmetic on it gives the empty date, and
//   a difference with it is 0. DTOS of it is eight blanks, DTOC "  .  .    ".
// - STR(n) is ten wide with no decimals; rounding is half away from zero; a number too wide
//   for w gives w asterisks. Division by zero gives 0. SPACE and REPLICATE stop at 65535
//   bytes.
// - M and B fields read as the text of their block reference; text values are the table's
//   CP1252 bytes; literals in the expression text become CP1252 (toCp1252).
//
// Values from a user or a setting never become expression text: they are passed as named
// bindings (:name in the text) or made into a literal with quoteLiteral().
//
// Thread safety: a compiled Expression is immutable; copies share the tree, and several
// threads may evaluate one at the same time.
#pragma once

#include "xbase/field_codec.h"
#include "xbase/value.h"

#include <QHash>
#include <QString>
#include <memory>
#include <string>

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
    // unknown function, a wrong number of arguments, a type mismatch, a :name without a
    // binding or nesting deeper than some 200 parentheses; an unknown field throws MissingField (detail with
    // the field's name and the expression). Bound values are copied into the tree.
    static Expression compile(const QString& text, const FieldList& fields, const Bindings& bindings = {});

    bool isNull() const;
    const QString& text() const;
    Value::Type type() const;
    // Evaluates on a record. recno is what RECNO() gives. Never throws for a record of the
    // compiled table's layout (a shorter record reads blanks where fields lie outside it).
    // A null Expression gives an empty text.
    Value evaluate(const RecordView& rec, std::uint32_t recno = 0) const;
    // For an expression of type Char: appends to out the text evaluate() gives, without a
    // Value (for keys of many records). Other types and a null Expression append nothing.
    void appendText(const RecordView& rec, std::uint32_t recno, std::string& out) const;
    // For conditions (type Logical): evaluate(...).logical; false for a null Expression or
    // one of another type.
    bool test(const RecordView& rec, std::uint32_t recno = 0) const;
    // True when the records a and b give this expression one value for one record number,
    // seen without evaluating it: every byte it reads is the same in both and it reads
    // nothing else (DATE()). A null Expression: true.
    bool sameInputs(const RecordView& a, const RecordView& b) const;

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
