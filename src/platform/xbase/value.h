// A typed value of the expression language and of record fields.
#pragma once

#include <QByteArray>
#include <QDate>

namespace xb {

// Character values are kept as the table's CP1252 bytes, so keys and comparisons work
// on exactly what is stored. Dates are QDate; an empty date field is an invalid QDate.
struct Value {
    enum class Type { Char, Number, Date, Logical };

    Type type = Type::Char;
    QByteArray text; // Char
    double number = 0; // Number
    QDate date; // Date (invalid = empty)
    bool logical = false;

    static Value fromText(QByteArray bytes)
    {
        Value v;
        v.type = Type::Char;
        v.text = std::move(bytes);
        return v;
    }
    static Value fromNumber(double n)
    {
        Value v;
        v.type = Type::Number;
        v.number = n;
        return v;
    }
    static Value fromDate(QDate d)
    {
        Value v;
        v.type = Type::Date;
        v.date = d;
        return v;
    }
    static Value fromLogical(bool b)
    {
        Value v;
        v.type = Type::Logical;
        v.logical = b;
        return v;
    }
};

} // namespace xb
