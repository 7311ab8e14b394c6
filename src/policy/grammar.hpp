#pragma once

// Byte-level pieces of the rule-code grammar: upper-case ASCII letters and
// ASCII digits only.

#include <string_view>

namespace quorv::policy {

// Any number of upper-case letters followed by any number of digits.
bool letters_then_digits(std::string_view text);

// `prefix`, then upper-case letters (at least one when `require_letters`),
// then one or more digits, and nothing else.
bool match_prefix_letters_digits(std::string_view text, std::string_view prefix, bool require_letters);

}  // namespace quorv::policy
