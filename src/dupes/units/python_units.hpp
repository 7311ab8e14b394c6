#pragma once

// Duplicate-code units of a Python file: every function and method reached
// through class bodies, if/elif/else branches and try/else bodies, with
// docstrings and annotations removed and names abstracted unless called.

#include <string_view>

#include "dupes/units/raw_unit.hpp"

namespace quorv::dupes {

// The text is parsed for Python 3.14; a text that does not parse gives no
// units and `parsed` false.
ExtractedUnits extract_python_units(std::string_view text);

}  // namespace quorv::dupes
