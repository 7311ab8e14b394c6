/*
 * Tells by shape alone whether text is a full rule code or a selector, which may also be a bare
 * prefix; both checks share the QF test and differ in how many digits it demands.
 */
#include "policy/rule_codes.hpp"

#include "policy/grammar.hpp"

namespace quorv::policy {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "QF", one letter, then `min_digits` to three digits.
bool is_core_shape(std::string_view text, std::size_t min_digits) {
    // With min_digits 3 the length must be exactly 6, so "QFA012" passes and "QFA01" fails; with
    // 0, "QFA" passes too. The length test also makes text[2] valid.
    if (text.size() < 3 + min_digits || text.size() > 6 || !text.starts_with("QF")) return false;
    if (!is_upper(text[2])) return false;
    for (char c : text.substr(3)) {
        if (!is_digit(c)) return false;
    }
    return true;
}

}  // namespace

bool is_exact_rule_code(std::string_view code) {
    return is_core_shape(code, 3) || match_prefix_letters_digits(code, "QP", true) ||
           match_prefix_letters_digits(code, "X", false);
}

bool rule_selector_is_valid(std::string_view selector) {
    if (selector.size() == 1) return selector == "X";
    if (selector == "QF" || selector == "QP") return true;
    if (selector.empty()) return false;
    if (selector.starts_with("QF")) return is_core_shape(selector, 0);
    if (selector.starts_with("QP")) return letters_then_digits(selector.substr(2));
    if (selector.starts_with("X")) return letters_then_digits(selector.substr(1));
    return false;
}

}  // namespace quorv::policy
