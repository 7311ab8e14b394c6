#pragma once
// The one conversion from byte offsets to (line, column) positions used by
// every fact extractor. The parser layer owns the implementation; fact code
// names it from here.

#include "python/syntax/python_parse.hpp"

namespace quorv::python {

using syntax::line_starts;
using syntax::LineIndex;

}  // namespace quorv::python
