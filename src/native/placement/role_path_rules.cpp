/*
 * Answers NotMine for every input and code, claiming none.
 */
#include "native/placement/role_path_rules.hpp"

namespace quorv::native {

FamilyAnswer run_role_path_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
