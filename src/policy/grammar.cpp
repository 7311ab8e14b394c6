/*
 * Checks rule codes by cutting the text at its first digit and testing the two sides separately; a
 * letter after a digit falls in the digit side and fails there.
 */
#include "policy/grammar.hpp"

#include <algorithm>

namespace quorv::policy {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letter part before the first digit, digit part from it on.
std::pair<std::string_view, std::string_view> split_at_first_digit(std::string_view text) {
    std::size_t first_digit = std::find_if(text.begin(), text.end(), is_digit) - text.begin();
    return {text.substr(0, first_digit), text.substr(first_digit)};
}

bool all_upper(std::string_view text) { return std::all_of(text.begin(), text.end(), is_upper); }
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

}  // namespace

bool letters_then_digits(std::string_view text) {
    // An empty side passes `all_of`, so "", "QFA" and "001" match, while "QF1A" splits into "QF"
    // and "1A" and fails.
    auto [letters, digits] = split_at_first_digit(text);
    return all_upper(letters) && all_digits(digits);
}

bool match_prefix_letters_digits(std::string_view text, std::string_view prefix, bool require_letters) {
    if (!text.starts_with(prefix)) return false;
    std::string_view rest = text.substr(prefix.size());
    auto [letters, digits] = split_at_first_digit(rest);
    // `all_digits` accepts an empty part, so a missing number has to be refused here.
    if (digits.empty()) return false;
    if (require_letters && letters.empty()) return false;
    return all_upper(letters) && all_digits(digits);
}

}  // namespace quorv::policy
