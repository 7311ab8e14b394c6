/*
 * Gives NotMine for every code without reading the input.
 */
#include "native/families/naming.hpp"

namespace quorv::native {

FamilyAnswer run_naming_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
