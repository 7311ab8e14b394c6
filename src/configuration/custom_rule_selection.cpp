/*
 * Works out from plain rule lists whether a target brings custom rules and whether any is left
 * selected.
 */
#include "configuration/custom_rule_selection.hpp"

#include <algorithm>

namespace quorv::configuration {

bool has_custom_rule_sources(const Configuration& configuration) {
    return !configuration.rule_paths.empty() || !configuration.rule_modules.empty();
}

// The ignored entry must be a prefix of the selector, not the reverse: ignoring `X1` covers
// `X100`, but selector `X` stays uncovered.
bool selects_uncovered_custom_code(const std::vector<std::string>& selectors, const std::vector<std::string>& ignore) {
    const auto covered = [&](const std::string& code) {
        return std::any_of(ignore.begin(), ignore.end(),
                           [&](const std::string& skip) { return skip.starts_with("X") && code.starts_with(skip); });
    };
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const std::string& selector) { return selector.starts_with("X") && !covered(selector); });
}

}  // namespace quorv::configuration
