#pragma once

// The wording of record reading problems, shared by the readers that work on
// JSON text and those that work on JSON values. Positions are added by the
// text reader.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace quorv::support::json {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
std::string unknown_field(std::string_view field, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);

// How a value is named in an invalid-type or invalid-value problem:
// "null", "boolean `true`", "integer `-1`", "floating point `3.0`",
// "string \"x\"", "sequence", "map".
std::string describe_value(const Value& value);
std::string describe_float(double value);
std::string describe_string(std::string_view text);

}  // namespace quorv::support::json
