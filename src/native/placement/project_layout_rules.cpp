/*
 * Answers NotMine for every input and code, claiming none.
 */
#include "native/placement/project_layout_rules.hpp"

namespace quorv::native {

FamilyAnswer run_project_layout_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
