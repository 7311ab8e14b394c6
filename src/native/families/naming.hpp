#pragma once

// The naming family: contracts that function names promise.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_naming_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
