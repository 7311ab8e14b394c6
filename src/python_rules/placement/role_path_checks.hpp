#pragma once

// The role path checks that read more than the unit's path: the public
// facade tests of root modules and imports, and the custom-rule coverage
// answers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

NativeFindings root_level_direct_modules(const NativeRuleInput& input, std::string_view code);
NativeFindings public_facade_imports(const NativeRuleInput& input, std::string_view code);

// "QF", an upper-case letter and three digits; or "X", upper-case letters
// and at least one digit.
bool is_rule_code(std::string_view text);

struct CustomRuleCoverage {
    std::uint32_t static_cases = 0;
    bool dynamic_cases = false;
};

// The first coverage answer of the rule: code, NUL, count, NUL, "true" for
// dynamically counted cases; an unreadable count is 0.
CustomRuleCoverage find_custom_rule_coverage(const std::vector<std::string>& answers, std::string_view rule_code);
std::string custom_rule_coverage_message(std::string_view rule_code, const CustomRuleCoverage& coverage,
                                         std::uint32_t minimum);

}  // namespace quorv::python_rules
