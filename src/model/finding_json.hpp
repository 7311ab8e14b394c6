#pragma once

// Reading custom-rule findings from the JSON values of a host reply.

#include <cstddef>
#include <string_view>
#include <vector>

#include "model/finding.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::model {

// An object in the object form, an array in the array form; any other value fails.
support::Result<Finding> deserialize_finding_value(const support::json::Value& value);
// Keys in any order, each at most once; an unknown key fails.
support::Result<Finding> deserialize_finding_object(const support::json::Object& object);
// Exactly eight elements in declaration order.
support::Result<Finding> deserialize_finding_array(const support::json::Array& elements);

// The field a key names, or the unknown-field error.
support::Result<std::size_t> finding_field_index(std::string_view key);

// "blocking" or "warning".
support::Result<FindingSeverity> parse_finding_severity(std::string_view name);
// A variant name as a string, or an object whose one key names it with a null value.
support::Result<FindingSeverity> deserialize_finding_severity_value(const support::json::Value& value);

// The elements of a findings array; the first failing element fails the list.
support::Result<std::vector<Finding>> visit_finding_list(const support::json::Array& elements);

}  // namespace quorv::model
