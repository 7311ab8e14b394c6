#pragma once

// The roles family: role module contents, then the project layout and role path rules.

#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_role_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::python_rules
