/*
 * Answers NotMine for every input and code, claiming none.
 */
#include "native/placement/test_layout_rules.hpp"

namespace quorv::native {

FamilyAnswer run_test_layout_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
