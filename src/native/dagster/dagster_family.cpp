/*
 * Answers NotMine to every code and reads neither of its arguments.
 */
#include "native/dagster/dagster_family.hpp"

namespace quorv::native {

FamilyAnswer run_dagster_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
