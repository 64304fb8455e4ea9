// The parser of the expression language: text to a typed node tree.
//
// Private to the engine (used by Expression::compile). Precedence, loosest first:
//   .OR. / OR
//   .AND. / AND
//   .NOT. / NOT / !            (unary)
//   = == <> # != < <= > >= $   (comparisons)
//   + -                        (texts: concatenation; numbers; dates with days)
//   * /
//   unary - +
//   primary: literal, number, .T./.F., :binding, field, alias->field, alias.field,
//            function(arguments), ( expression )
#pragma once

#include "xbase/expr_node.h"
#include "xbase/expression.h"

namespace xb::expr {

// The tree of text against fields. Throws XBaseError: MissingField for a name that is no
// field, UnsupportedExpression for anything else that is wrong; the detail holds the
// expression text. reads, when given, gets what the expression reads of a record.
NodePtr parse(const QString& text, const FieldList& fields, const Bindings& bindings, Reads* reads = nullptr);

} // namespace xb::expr
