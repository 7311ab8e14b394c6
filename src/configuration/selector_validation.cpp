/*
 * Checks the selector lists of a configuration against two rule sets and turns the first failure
 * into a configuration error. validate_selector_keys feeds each list to validate_rule_selectors,
 * which leaves the matching to catalogue::check_selector_group and words its error through
 * selector_message. The first failing list ends the walk, so the order of the lists decides which
 * error the user sees.
 */
#include "configuration/selector_validation.hpp"

#include "catalogue/rule_selection.hpp"

#include <fmt/format.h>

#include "policy/policy_error.hpp"
#include "policy/rule_codes.hpp"

namespace quorv::configuration {

namespace {

using policy::RuleSelectionError;

std::string selector_message(std::string_view key_name, const RuleSelectionError& error, model::Analyzer analyzer) {
    if (const auto* invalid = error.get_if<RuleSelectionError::InvalidSelector>()) {
        return fmt::format("Config key {} contains invalid selector {}.", key_name, invalid->selector);
    }
    if (const auto* none = error.get_if<RuleSelectionError::SelectorMatchesNoConfiguredRule>()) {
        return fmt::format(
            "Config key {} contains selector {}, but it matches no rules in the configured catalogue. Activate the "
            "required rule pack, or correct or remove the selector.",
            key_name, none->selector);
    }
    // An exact selector is reported as the one rule it names, a wider one as a selector that the
    // key contains.
    if (const auto* other = error.get_if<RuleSelectionError::SelectorMatchesOnlyInapplicableRules>()) {
        const std::string phrase = other->exact ? fmt::format("selects rule {}", other->selector)
                                                : fmt::format("contains selector {}", other->selector);
        return fmt::format("Config key {} {}, but matching rules are not applicable to analyzer {}.", key_name, phrase,
                           model::analyzer_name(analyzer));
    }
    // Reached by an error of a kind not handled above; its debug text keeps the message useful.
    return fmt::format("Unexpected selector validation failure: {}", error.debug());
}

}  // namespace

support::Status validate_rule_selectors(std::string_view key_name, const std::vector<std::string>& selectors,
                                        const RuleRefs& applicable, const RuleRefs& candidates,
                                        model::Analyzer analyzer) {
    if (selectors.empty()) return {};
    // The group check takes the candidates before the applicable rules, the reverse of this
    // function's parameters. Both have the same type, so a swap would still compile.
    if (auto error = catalogue::check_selector_group(key_name, selectors, candidates, applicable)) {
        return support::fail(selector_message(key_name, *error, analyzer));
    }
    return {};
}

support::Status validate_selector_keys(const Configuration& configuration, const RuleRefs& applicable,
                                       const RuleRefs& candidates) {
    const model::Analyzer analyzer = configuration.analyzer;
    // The pairs hold pointers, so the selector vectors are not copied into the list.
    for (const auto& [name, selectors] :
         {std::pair{"select", &configuration.select}, std::pair{"warn", &configuration.warn},
          std::pair{"ignore", &configuration.ignore}}) {
        if (auto ok = validate_rule_selectors(name, *selectors, applicable, candidates, analyzer); !ok) return ok;
    }
    for (const auto& ignore : configuration.rule_ignores) {
        if (auto ok = validate_rule_selectors("rule_ignores.rules", ignore.rules, applicable, candidates, analyzer);
            !ok) {
            return ok;
        }
    }
    return {};
}

}  // namespace quorv::configuration
