/*
 * Sends codes to the test layout rules for units of a "test" root and answers NotMine otherwise.
 */
#include "native/families/tests.hpp"

#include "native/placement/test_layout_rules.hpp"

namespace quorv::native {

FamilyAnswer run_test_rules(const NativeRuleInput& input, std::string_view code) {
    if (input.context.root_kind == "test") return run_test_layout_rules(input, code);
    return NotMine{};
}

}  // namespace quorv::native
