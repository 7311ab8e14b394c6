/*
 * Claims no code: the answer is NotMine each time.
 */
#include "native/families/shape.hpp"

namespace quorv::native {

FamilyAnswer run_shape_rules(const NativeRuleInput&, std::string_view) { return NotMine{}; }

}  // namespace quorv::native
