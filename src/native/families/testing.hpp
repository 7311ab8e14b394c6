#pragma once

// The tests family: test modules, test functions and parametrization; test-directory layout for files of test roots.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_test_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
