/*
 * Resolves configured selectors into blocking and warning rules, and validates them without
 * keeping a result. Selectors go to the catalogue's policy resolver, whose errors are formatted
 * into failures. Where custom rule sources exist, selectors starting with "X" are removed first.
 * The tiers are resolved separately, then checked together for duplicate implementations.
 */
#include "analysis/rule_tiers.hpp"

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/rule_candidates.hpp"
#include "configuration/custom_rule_selection.hpp"
#include "configuration/selector_validation.hpp"

namespace quorv::analysis {
namespace {

// Passes one tier's selectors in the select position and leaves the warn position empty, so the
// rules come back in the blocking list even when the caller is resolving warnings.
support::Result<catalogue::RuleRefs> resolve_tier(const catalogue::RuleRefs& candidates, model::Analyzer analyzer,
                                                  const std::vector<std::string>& selectors,
                                                  const std::vector<std::string>& ignore) {
    auto selection = catalogue::resolve_rule_policy(candidates, analyzer, {selectors, {}, ignore});
    if (!selection) return support::fail(catalogue::format_rule_selection_error(selection.error()));
    return std::move(selection->blocking);
}

std::vector<std::string> without_custom_selectors(const std::vector<std::string>& selectors) {
    std::vector<std::string> kept;
    for (const std::string& selector : selectors)
        if (!selector.starts_with("X")) kept.push_back(selector);
    return kept;
}

}  // namespace

support::Status select_target_rules(const configuration::Configuration& configuration) {
    const catalogue::RuleRefs available = catalogue::catalogue_rules_of_packs(configuration.rule_packs);
    const catalogue::RuleRefs applicable = catalogue::rules_for_analyzer(available, configuration.analyzer);
    // Custom codes are the hosts' to select; the built-in policy never sees them.
    const bool custom_sources = configuration::has_custom_rule_sources(configuration);
    // Keys are validated only without custom sources, and before any filtering, so an "X" selector
    // is then checked like the others.
    if (!custom_sources) {
        if (auto keys = configuration::validate_selector_keys(configuration, applicable, available); !keys) return keys;
    }
    auto without_custom = [&](const std::vector<std::string>& selectors) {
        return custom_sources ? without_custom_selectors(selectors) : selectors;
    };
    catalogue::RuleSelectors selectors{without_custom(configuration.select), without_custom(configuration.warn),
                                       without_custom(configuration.ignore)};
    // Resolved for its errors alone; the policy itself is discarded.
    auto policy = catalogue::resolve_rule_policy(applicable, configuration.analyzer, selectors);
    if (!policy) return support::fail(catalogue::format_rule_selection_error(policy.error()));
    return {};
}

// Blocking rules come first, and a rule in both tiers appears twice.
catalogue::RuleRefs RuleTierLists::selected() const {
    catalogue::RuleRefs rules = blocking;
    rules.insert(rules.end(), warning.begin(), warning.end());
    return rules;
}

support::Result<RuleTierLists> resolve_rule_tiers(const configuration::Configuration& configuration,
                                                  bool show_warnings) {
    const catalogue::RuleRefs candidates = catalogue::catalogue_rules_of_packs(configuration.rule_packs);
    const bool custom_sources = configuration::has_custom_rule_sources(configuration);
    auto without_custom = [&](const std::vector<std::string>& selectors) {
        return custom_sources ? without_custom_selectors(selectors) : selectors;
    };
    const std::vector<std::string> ignore = without_custom(configuration.ignore);
    RuleTierLists tiers;
    auto blocking = resolve_tier(candidates, configuration.analyzer, without_custom(configuration.select), ignore);
    if (!blocking) return std::unexpected(std::move(blocking.error()));
    tiers.blocking = std::move(*blocking);
    // Without warnings the warning tier stays empty, and errors in the warn selectors do not
    // surface here.
    if (show_warnings) {
        auto warning = resolve_tier(candidates, configuration.analyzer, without_custom(configuration.warn), ignore);
        if (!warning) return std::unexpected(std::move(warning.error()));
        tiers.warning = std::move(*warning);
    }
    // Runs on the joined list, so a clash between a blocking and a warning rule is found too, but
    // only when warnings were resolved.
    if (auto duplicate = catalogue::check_duplicate_implementations(tiers.selected()))
        return support::fail(catalogue::format_rule_selection_error(*duplicate));
    return tiers;
}

support::Result<RuleTierLists> resolve_native_rule_tiers(const configuration::Configuration& configuration,
                                                         bool show_warnings) {
    // Works on a copy, leaving the caller's configuration unchanged. Custom selectors are removed
    // here whether or not custom sources exist, whereas resolve_rule_tiers does so only when they
    // do.
    configuration::Configuration native = configuration;
    native.select = without_custom_selectors(native.select);
    native.warn = without_custom_selectors(native.warn);
    native.ignore = without_custom_selectors(native.ignore);
    return resolve_rule_tiers(native, show_warnings);
}

}  // namespace quorv::analysis
