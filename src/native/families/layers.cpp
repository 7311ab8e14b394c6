/*
 * Refuses every code with NotMine, whatever the input holds.
 */
#include "native/families/layers.hpp"

namespace quorv::native {

FamilyAnswer run_layer_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
