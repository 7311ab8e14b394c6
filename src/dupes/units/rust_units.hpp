#pragma once

// Duplicate-code units of a Rust file: functions with bodies at item level,
// methods of impl blocks and default methods of traits, and the path
// prefixes of out-of-line test modules.

#include <string_view>

#include "dupes/units/raw_unit.hpp"

namespace quorv::dupes {

ExtractedUnits extract_rust_units(std::string_view path, std::string_view text, bool include_tests);

}  // namespace quorv::dupes
