/*
 * Sorts the rules that apply to one analyzer into blocking, warning and ignored lists from three
 * groups of selectors. Resolving first filters the candidates by analyzer, then validates each
 * selector group, then builds the tiers and looks for rules claimed by two of them. The policy
 * entry point adds a check that no two active rules share an implementation. The lists hold
 * pointers to the candidates' records, so those records must outlive the result. The first problem
 * found ends the work and is returned as an error, which the formatter turns into a message.
 */
#include "catalogue/rule_selection.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "catalogue/rule_candidates.hpp"
#include "policy/rule_codes.hpp"

namespace quorv::catalogue {

namespace {

using policy::RuleSelectionError;
using policy::RuleTier;
using CodeSet = std::unordered_set<std::string_view>;

bool matches_any(std::string_view selector, const RuleRefs& rules) {
    return std::ranges::any_of(
        rules, [selector](const model::RuleMetadata* rule) { return selector_matches(selector, *rule); });
}

// The set holds views of the codes and not copies, so it is valid just as long as the rule records
// are; the callers here use it and drop it within one call.
CodeSet codes_of(const RuleRefs& rules) {
    CodeSet codes;
    for (const model::RuleMetadata* rule : rules) codes.insert(rule->code);
    return codes;
}

// The first rule of `rules` whose code is also in `others`.
const model::RuleMetadata* first_shared_code(const RuleRefs& rules, const RuleRefs& others) {
    // With either list empty nothing can be shared, and the set need not be built.
    if (rules.empty() || others.empty()) return nullptr;
    const CodeSet codes = codes_of(others);
    for (const model::RuleMetadata* rule : rules) {
        if (codes.contains(rule->code)) return rule;
    }
    return nullptr;
}

// Looks at the whole selector list before deciding, since an exact code may follow a prefix that
// matched first. Taking AB101 as a valid code that is off by default, the selector AB alone sets
// matched but not exact, so a tiered group leaves the rule out. Adding AB101 sets exact and brings
// it in.
bool selected_by(const model::RuleMetadata& rule, const std::vector<std::string>& selectors, bool tiered) {
    bool matched = false;
    bool exact = false;
    for (const std::string& selector : selectors) {
        if (selector_matches(selector, rule)) matched = true;
        if (selector == rule.code) exact = true;
    }
    // Exact doesn't replace matched: a selector equal to the code still has to pass the validity
    // tests in selector_matches.
    return matched && (!tiered || exact || rule.enabled_by_default);
}

}  // namespace

bool selector_matches(std::string_view selector, const model::RuleMetadata& rule) {
    return policy::is_exact_rule_code(rule.code) && policy::rule_selector_is_valid(selector) &&
           std::string_view(rule.code).starts_with(selector);
}

std::optional<RuleSelectionError> check_selector_group(std::string_view group,
                                                       const std::vector<std::string>& selectors,
                                                       const RuleRefs& candidates, const RuleRefs& applicable) {
    for (const std::string& selector : selectors) {
        // Validity is tested first because an invalid selector matches nothing, and would
        // otherwise be reported as one that finds no rule.
        if (!policy::rule_selector_is_valid(selector)) {
            return RuleSelectionError::InvalidSelector{std::string(group), selector};
        }
        if (matches_any(selector, applicable)) continue;
        // The wider candidate list is searched after the applicable one has failed, to tell a
        // selector for another analyzer's rules from one that matches nothing. The flag in the
        // error records whether the selector was a full code or a prefix.
        if (matches_any(selector, candidates)) {
            return RuleSelectionError::SelectorMatchesOnlyInapplicableRules{std::string(group), selector,
                                                                            policy::is_exact_rule_code(selector)};
        }
        return RuleSelectionError::SelectorMatchesNoConfiguredRule{std::string(group), selector};
    }
    return std::nullopt;
}

// Loops over rules and not over selectors, so a rule hit by several selectors is added once and
// the order of the selectors has no effect.
RuleRefs collect_selector_matches(const RuleRefs& rules, const std::vector<std::string>& selectors, bool tiered) {
    RuleRefs matched;
    for (const model::RuleMetadata* rule : rules) {
        if (selected_by(*rule, selectors, tiered)) matched.push_back(rule);
    }
    return matched;
}

// Compares codes and not pointers, so a separate record with the same code is removed too.
void drop_ignored_rules(RuleRefs& blocking, const RuleRefs& ignored) {
    if (ignored.empty()) return;
    const CodeSet codes = codes_of(ignored);
    std::erase_if(blocking, [&codes](const model::RuleMetadata* rule) { return codes.contains(rule->code); });
}

SelectionResult<RuleTiers> check_tier_conflicts(const RuleRefs& applicable, const RuleSelectors& selectors) {
    RuleTiers tiers;
    // The ignore group isn't tiered: a prefix there also covers rules that are off by default.
    tiers.ignored = collect_selector_matches(applicable, selectors.ignore, false);
    tiers.blocking = collect_selector_matches(applicable, selectors.select, true);
    // Must come before the conflict tests. A rule both selected and ignored is quietly ignored,
    // which lets a broad select be narrowed by an ignore. Warnings get no such treatment, so a
    // rule both warned and ignored is an error.
    drop_ignored_rules(tiers.blocking, tiers.ignored);
    tiers.warning = collect_selector_matches(applicable, selectors.warn, true);
    // Blocking has already lost its ignored rules here. A rule named in all three groups therefore
    // passes this test and is reported by the next one, as warning and ignored.
    if (const auto* rule = first_shared_code(tiers.blocking, tiers.warning)) {
        return std::unexpected(policy::tier_conflict_error(rule->code, RuleTier::Blocking, RuleTier::Warning));
    }
    if (const auto* rule = first_shared_code(tiers.warning, tiers.ignored)) {
        return std::unexpected(policy::tier_conflict_error(rule->code, RuleTier::Warning, RuleTier::Ignored));
    }
    return tiers;
}

std::optional<RuleSelectionError> check_duplicate_implementations(const RuleRefs& rules) {
    // Sorted by identity, then by place: the earliest rule whose identity an
    // earlier rule has is the one reported, beside the first of its identity.
    // One sort of a flat list; every check of every target does this.
    std::vector<std::pair<std::string_view, std::size_t>> places;
    places.reserve(rules.size());
    for (std::size_t place = 0; place < rules.size(); ++place)
        places.emplace_back(model::implementation_identity(*rules[place]), place);
    // Pairs compare by identity and then by place, so equal identities become neighbours with the
    // earliest place first.
    std::ranges::sort(places);
    std::optional<std::pair<std::size_t, std::size_t>> found;  // first and second of an identity
    for (std::size_t i = 1; i < places.size(); ++i) {
        // Lets through just the second entry of a run of equal identities. The first entry differs
        // from its neighbour, and a third or later one has two equal entries before it.
        if (places[i].first != places[i - 1].first || (i > 1 && places[i - 1].first == places[i - 2].first)) continue;
        // Runs come in identity order, so the smallest second place has to be searched for. With
        // identities X, Y, Y, X at places 0 to 3, the runs give the pairs 0, 3 and 1, 2; the
        // second pair wins because 2 is before 3.
        if (!found || places[i].second < found->second) found = std::pair{places[i - 1].second, places[i].second};
    }
    if (!found) return std::nullopt;
    const model::RuleMetadata& first = *rules[found->first];
    const model::RuleMetadata& second = *rules[found->second];
    return RuleSelectionError::DuplicateImplementation{first.code, second.code, model::implementation_identity(second)};
}

SelectionResult<RuleSelection> resolve_rule_selection(const RuleRefs& candidates, model::Analyzer analyzer,
                                                      const RuleSelectors& selectors) {
    RuleSelection selection;
    selection.applicable = rules_for_analyzer(candidates, analyzer);
    // Groups are checked in the order select, warn, ignore, which decides the error reported when
    // several are wrong. The pairs carry pointers so that the selector lists aren't copied.
    for (const auto& [group, list] : {std::pair{"select", &selectors.select}, std::pair{"warn", &selectors.warn},
                                      std::pair{"ignore", &selectors.ignore}}) {
        if (auto error = check_selector_group(group, *list, candidates, selection.applicable)) {
            return std::unexpected(std::move(*error));
        }
    }
    // Comes after the group checks, so each selector used to build the tiers is known to be valid
    // and to match an applicable rule.
    auto tiers = check_tier_conflicts(selection.applicable, selectors);
    if (!tiers) return std::unexpected(std::move(tiers.error()));
    selection.blocking = std::move(tiers->blocking);
    selection.warning = std::move(tiers->warning);
    selection.ignored = std::move(tiers->ignored);
    return selection;
}

SelectionResult<RuleSelection> resolve_rule_policy(const RuleRefs& candidates, model::Analyzer analyzer,
                                                   const RuleSelectors& selectors) {
    auto selection = resolve_rule_selection(candidates, analyzer, selectors);
    if (!selection) return selection;
    // Joins the lists in a copy, so the returned selection keeps its tiers apart. Blocking rules
    // come first, so in a duplicate across the tiers the blocking rule is named first. Ignored
    // rules are left out and may share an implementation with an active one.
    RuleRefs selected = selection->blocking;
    selected.insert(selected.end(), selection->warning.begin(), selection->warning.end());
    if (auto error = check_duplicate_implementations(selected)) return std::unexpected(std::move(*error));
    return selection;
}

// The two tier pairs with their own wording are the ones check_tier_conflicts produces. Another
// pair would fall past the inner tests to the general message at the end, as do the selector
// errors.
std::string format_rule_selection_error(const RuleSelectionError& error) {
    if (const auto* conflict = error.get_if<RuleSelectionError::TierConflict>()) {
        if (conflict->first == RuleTier::Blocking && conflict->second == RuleTier::Warning) {
            return fmt::format("Rule {} cannot be configured as both blocking and warning.", conflict->code);
        }
        if (conflict->first == RuleTier::Warning && conflict->second == RuleTier::Ignored) {
            return fmt::format("Rule {} cannot be configured as both warning and ignored.", conflict->code);
        }
    }
    if (const auto* duplicate = error.get_if<RuleSelectionError::DuplicateImplementation>()) {
        return fmt::format("Rules {} and {} select the same native implementation {}; select only one identity.",
                           duplicate->first_code, duplicate->second_code, duplicate->implementation_code);
    }
    return fmt::format("Invalid rule policy: {}", error.debug());
}

}  // namespace quorv::catalogue
