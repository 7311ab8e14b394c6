#include "configuration/selector_validation.hpp"

#include <fmt/format.h>

#include "policy/policy_error.hpp"
#include "policy/rule_codes.hpp"

namespace quorv::configuration {

namespace {

using policy::RuleSelectionError;

bool selector_matches(std::string_view selector, const model::RuleMetadata& rule) {
    return policy::is_exact_rule_code(rule.code) && policy::rule_selector_is_valid(selector) &&
           std::string_view(rule.code).starts_with(selector);
}

bool matches_any(std::string_view selector, const RuleRefs& rules) {
    for (const auto* rule : rules) {
        if (selector_matches(selector, *rule)) return true;
    }
    return false;
}

std::string selector_message(std::string_view key_name, const RuleSelectionError& error,
                             model::Analyzer analyzer) {
    if (const auto* invalid = error.get_if<RuleSelectionError::InvalidSelector>()) {
        return fmt::format("Config key {} contains invalid selector {}.", key_name, invalid->selector);
    }
    if (const auto* none = error.get_if<RuleSelectionError::SelectorMatchesNoConfiguredRule>()) {
        return fmt::format(
            "Config key {} contains selector {}, but it matches no rules in the configured catalogue. Activate the "
            "required rule pack, or correct or remove the selector.",
            key_name, none->selector);
    }
    if (const auto* other = error.get_if<RuleSelectionError::SelectorMatchesOnlyInapplicableRules>()) {
        const std::string phrase = other->exact ? fmt::format("selects rule {}", other->selector)
                                                : fmt::format("contains selector {}", other->selector);
        return fmt::format("Config key {} {}, but matching rules are not applicable to analyzer {}.", key_name, phrase,
                           model::analyzer_name(analyzer));
    }
    return fmt::format("Unexpected selector validation failure: {}", error.debug());
}

// The selector-group check of rule selection, worded for the configuration.
std::optional<RuleSelectionError> check_selector_group(std::string_view group, const std::vector<std::string>& selectors,
                                                       const RuleRefs& candidates, const RuleRefs& applicable) {
    for (const auto& selector : selectors) {
        if (!policy::rule_selector_is_valid(selector)) {
            return RuleSelectionError::InvalidSelector{std::string(group), selector};
        }
        if (matches_any(selector, applicable)) continue;
        if (matches_any(selector, candidates)) {
            return RuleSelectionError::SelectorMatchesOnlyInapplicableRules{std::string(group), selector,
                                                                            policy::is_exact_rule_code(selector)};
        }
        return RuleSelectionError::SelectorMatchesNoConfiguredRule{std::string(group), selector};
    }
    return std::nullopt;
}

}  // namespace

support::Status validate_rule_selectors(std::string_view key_name, const std::vector<std::string>& selectors,
                                        const RuleRefs& applicable, const RuleRefs& candidates,
                                        model::Analyzer analyzer) {
    if (selectors.empty()) return {};
    if (auto error = check_selector_group(key_name, selectors, candidates, applicable)) {
        return support::fail(selector_message(key_name, *error, analyzer));
    }
    return {};
}

support::Status validate_selector_keys(const Configuration& configuration, const RuleRefs& applicable,
                                       const RuleRefs& candidates) {
    const model::Analyzer analyzer = configuration.analyzer;
    for (const auto& [name, selectors] : {std::pair{"select", &configuration.select},
                                          std::pair{"warn", &configuration.warn},
                                          std::pair{"ignore", &configuration.ignore}}) {
        if (auto ok = validate_rule_selectors(name, *selectors, applicable, candidates, analyzer); !ok) return ok;
    }
    for (const auto& ignore : configuration.rule_ignores) {
        if (auto ok = validate_rule_selectors("rule_ignores.rules", ignore.rules, applicable, candidates, analyzer); !ok) {
            return ok;
        }
    }
    return {};
}

}  // namespace quorv::configuration
