#pragma once

// The Dagster rule pack, asked before every other family.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_dagster_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
