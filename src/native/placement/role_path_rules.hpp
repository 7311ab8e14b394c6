#pragma once

// Role path rules, asked by the roles family after the project layout rules.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_role_path_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
