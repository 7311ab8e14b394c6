#pragma once

// The choice of a target's active rules: the candidate rules and the
// `select`, `warn` and `ignore` selector groups become four rule lists, or
// the first selection error. Every list refers to the candidates' records
// and keeps candidate order.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/analyzer.hpp"
#include "model/rule_metadata.hpp"
#include "policy/policy_error.hpp"

namespace quorv::catalogue {

using RuleRefs = std::vector<const model::RuleMetadata*>;

struct RuleSelectors {
    std::vector<std::string> select;
    std::vector<std::string> warn;
    std::vector<std::string> ignore;
};

struct RuleSelection {
    RuleRefs applicable;
    RuleRefs blocking;
    RuleRefs warning;
    RuleRefs ignored;
};

// The three tier lists before they join the applicable rules.
struct RuleTiers {
    RuleRefs blocking;
    RuleRefs warning;
    RuleRefs ignored;
};

template <class T>
using SelectionResult = std::expected<T, policy::RuleSelectionError>;

// The selector is valid, the code complete, and the code starts with it.
bool selector_matches(std::string_view selector, const model::RuleMetadata& rule);

// Nothing when every selector of the group is valid and matches an
// applicable rule; else the error of the first selector that does not.
std::optional<policy::RuleSelectionError> check_selector_group(std::string_view group,
                                                               const std::vector<std::string>& selectors,
                                                               const RuleRefs& candidates, const RuleRefs& applicable);

// With `tiered`, a prefix brings in only rules enabled by default; a
// selector equal to the code brings in its rule whatever its default.
RuleRefs collect_selector_matches(const RuleRefs& rules, const std::vector<std::string>& selectors, bool tiered);

// Removes, keeping order, every blocking rule whose code is ignored.
void drop_ignored_rules(RuleRefs& blocking, const RuleRefs& ignored);

SelectionResult<RuleTiers> check_tier_conflicts(const RuleRefs& applicable, const RuleSelectors& selectors);

// Two rules of the list that run one native implementation (`alias_of`,
// else the code) are refused.
std::optional<policy::RuleSelectionError> check_duplicate_implementations(const RuleRefs& rules);

SelectionResult<RuleSelection> resolve_rule_selection(const RuleRefs& candidates, model::Analyzer analyzer,
                                                      const RuleSelectors& selectors);

// The selection, then the duplicate-implementation check over the blocking
// rules followed by the warning rules.
SelectionResult<RuleSelection> resolve_rule_policy(const RuleRefs& candidates, model::Analyzer analyzer,
                                                   const RuleSelectors& selectors);

std::string format_rule_selection_error(const policy::RuleSelectionError& error);

}  // namespace quorv::catalogue
