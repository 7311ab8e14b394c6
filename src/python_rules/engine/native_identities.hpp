#pragma once

// Selected codes run as their implementation codes (a pack alias as the core
// rule it aliases) and are mapped back when findings become faults.

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

// Implementation code → selected code.
using NativeIdentityMap = std::unordered_map<std::string, std::string>;

// The catalogue record of a selected code, or "Unknown native rule code: {}".
support::Result<const model::RuleMetadata*> find_native_rule(std::string_view code);

support::Result<std::vector<std::string>> implementation_codes(std::span<const std::string> selected_codes);

// Fails when two selected codes share an implementation.
support::Result<NativeIdentityMap> select_native_identities(std::span<const std::string> selected_codes);

}  // namespace quorv::python_rules
