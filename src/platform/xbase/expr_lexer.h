// Tokens of the expression language.
//
// Private to the engine. Keywords and names are case-insensitive; the lexer upper-cases
// names. Literal texts keep their characters and become CP1252 bytes in the parser.
#pragma once

#include <QString>
#include <vector>

namespace xb::expr {

struct Token {
    enum class Kind {
        End,
        Name, // field, alias or function name (upper-cased in text)
        Number, // number
        Text, // '...', "..." or [...]; text holds the characters between the delimiters
        Binding, // :name; text holds the name
        True, // .T. .Y.
        False, // .F. .N.
        And, // .AND.  (the word AND is a Name the parser reads as the operator)
        Or, // .OR.
        Not, // .NOT. and !
        Plus,
        Minus,
        Star,
        Slash,
        LParen,
        RParen,
        Comma,
        Equal, // =
        ExactEqual, // ==
        NotEqual, // <> # !=
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Dollar, // $
        Arrow, // -> between alias and field (also the '.' of alias.field)
    };
    Kind kind = Kind::End;
    QString text;
    double number = 0;
    int position = 0; // index of the first character in the expression text
};

// The tokens of text, ending with one End token. On a character that starts no token or a
// literal without its closing delimiter, returns false with *error and *position set.
bool tokenize(const QString& text, std::vector<Token>* tokens, QString* error, int* position);

} // namespace xb::expr
