// Writes a report template as the text of a .rtm file (doc/report_format.md), so that a
// template changed in the designer is stored in the format the parser reads.
//
// The text is canonical: every setting written with all its options, every value that may
// hold a blank, a quote or a reference quoted, numbers as plain decimals. Reading it back
// (parseTemplate) gives a template equal to the one written, except for the comments and
// the layout of the original file, which a Template does not keep.
#pragma once

#include "report/report_template.h"

#include <QString>

namespace rpt {

// The file text of t, ending with a line end. t is written as it is; whether the text reads
// back (a page too small for its margins, a size out of range) is for parseTemplate to say.
QString writeTemplate(const Template& t);

// A pattern as it is written in a text: literal braces doubled, references as {name}.
QString patternText(const TextPattern& p);

} // namespace rpt
