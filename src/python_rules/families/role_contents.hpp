#pragma once

// The first step of the roles family: what a role module may hold and where
// each kind of declaration may stand.

#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

// QFR001-QFR004, QFR101-QFR104, QFR205, QFR404, QFR503 and QFR704; a
// refusal for every other code.
FamilyAnswer check_role_module_contents(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::python_rules
