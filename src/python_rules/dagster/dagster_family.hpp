#pragma once

// The Dagster rule pack, asked before every other family.

#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_dagster_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::python_rules
