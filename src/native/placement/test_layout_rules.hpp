#pragma once

// Test-directory layout rules, asked by the tests family for files of test roots.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_test_layout_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
