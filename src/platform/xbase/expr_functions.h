// The functions of the expression language: names, argument types and their nodes.
//
// Private to the engine. Names are matched without case; as in xBase, a name may be cut to
// its first four letters or more when that leaves only one function (SUBS, ALLT, REPL).
#pragma once

#include "xbase/expr_node.h"

#include <QString>
#include <string>
#include <vector>

namespace xb::expr {

// The node of a call of the function `name` on args. Returns null and sets *error (without
// the expression text; the caller adds it) for an unknown function, a wrong number of
// arguments, an argument of the wrong type or a literal argument out of range.
NodePtr makeCall(const QString& name, std::vector<NodePtr> args, QString* error);
// The text of STR(n, w, d): n with d decimals (bounded to 0..w), rounded half away from zero,
// right-aligned in w characters (bounded to 1..255); w asterisks when it does not fit.
void appendStr(double n, long long w, long long d, std::string& out);
// The full name of the function that `name` calls ("DELETED" for DELE), null when none.
const char* functionName(const QString& name);

} // namespace xb::expr
