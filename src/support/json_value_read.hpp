#pragma once

// Field conversions for records read from JSON values, worded as the text
// reader words them (without positions).

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::support::json {

Result<std::string> string_of(const Value& value);
// A non-negative integer not above `max`; `expected` names the type, e.g. "u32".
Result<std::uint64_t> unsigned_of(const Value& value, std::uint64_t max, std::string_view expected);

}  // namespace quorv::support::json
