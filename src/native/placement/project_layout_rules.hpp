#pragma once

// Project layout rules, asked by the roles family.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_project_layout_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
