#pragma once

// Shape checks of rule selectors and rule codes; no catalogue is consulted.

#include <string_view>

namespace quorv::policy {

// "X", "QF", "QP" alone; "QF" + one letter + up to three digits; "QP" or "X"
// followed by upper-case letters then digits.
bool rule_selector_is_valid(std::string_view selector);

// "QF" + letter + three digits, "QP" + letters + digits, "X" + letters? + digits.
bool is_exact_rule_code(std::string_view code);

}  // namespace quorv::policy
