/*
 * Recognises rule codes by their shape and reads the test coverage recorded for a custom rule,
 * then words the finding about it.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "python_rules/engine/unit_path_parts.hpp"
#include "python_rules/placement/role_path_checks.hpp"

namespace quorv::python_rules {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// std::from_chars accepts no plus sign, so one is stripped first: "+12" gives 12. Empty text,
// trailing characters as in "12a", and values beyond 32 bits all give 0.
std::uint32_t parse_case_count(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return count;
}

}  // namespace

// "QFR301", "X12" and "XAB1" pass; "XAB" and "X1B" do not.
bool is_rule_code(std::string_view text) {
    if (text.size() == 6 && text.starts_with("QF") && is_upper(text[2])) {
        return std::all_of(text.begin() + 3, text.end(), is_digit);
    }
    if (!text.starts_with('X')) return false;
    std::size_t index = 1;
    while (index < text.size() && is_upper(text[index])) ++index;
    // The index test is what demands a digit, since all_of is true for an empty range.
    return index < text.size() && std::all_of(text.begin() + index, text.end(), is_digit);
}

CustomRuleCoverage find_custom_rule_coverage(const std::vector<std::string>& answers, std::string_view rule_code) {
    for (const std::string& answer : answers) {
        std::vector<std::string> parts = split_text(answer, '\0');
        if (parts.front() != rule_code) continue;
        CustomRuleCoverage coverage;
        coverage.static_cases = parts.size() > 1 ? parse_case_count(parts[1]) : 0;
        coverage.dynamic_cases = parts.size() > 2 && parts[2] == "true";
        return coverage;
    }
    // A rule without an answer looks the same as one with zero static cases.
    return {};
}

std::string custom_rule_coverage_message(std::string_view rule_code, const CustomRuleCoverage& coverage,
                                         std::uint32_t minimum) {
    // Dynamic cases take precedence, and the static count is then left out of the message.
    if (coverage.dynamic_cases) {
        return fmt::format(
            "custom rule {} has associated tests with dynamically determined case counts; the configured minimum of "
            "{} cannot be statically proven",
            rule_code, minimum);
    }
    return fmt::format("custom rule {} has {} statically declared test cases; at least {} is required", rule_code,
                       coverage.static_cases, minimum);
}

}  // namespace quorv::python_rules
