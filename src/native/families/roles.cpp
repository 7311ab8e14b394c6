/*
 * Asks the project layout rules first and turns to the role path rules only when the answer is
 * NotMine.
 */
#include "native/families/roles.hpp"

#include "native/placement/project_layout_rules.hpp"
#include "native/placement/role_path_rules.hpp"

namespace quorv::native {

FamilyAnswer run_role_rules(const NativeRuleInput& input, std::string_view code) {
    FamilyAnswer layout = run_project_layout_rules(input, code);
    if (!is_not_mine(layout)) return layout;
    return run_role_path_rules(input, code);
}

}  // namespace quorv::native
