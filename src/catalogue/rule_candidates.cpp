/*
 * Filters rule records by pack or by analyzer, passing on pointers into the caller's records,
 * which must stay alive and unmoved while a result is used.
 */
#include "catalogue/rule_candidates.hpp"

#include <algorithm>

namespace quorv::catalogue {

RuleRefs collect_rules_by_code(std::span<const model::RuleMetadata> rules, std::span<const std::string> packs) {
    RuleRefs candidates;
    for (const model::RuleMetadata& rule : rules) {
        // The pack test comes first because a rule without a pack has no name to dereference.
        if (!rule.pack || std::ranges::find(packs, *rule.pack) != packs.end()) candidates.push_back(&rule);
    }
    return candidates;
}

RuleRefs rules_for_analyzer(const RuleRefs& rules, model::Analyzer analyzer) {
    RuleRefs applicable;
    for (const model::RuleMetadata* rule : rules) {
        if (std::ranges::find(rule->analyzers, analyzer) != rule->analyzers.end()) applicable.push_back(rule);
    }
    return applicable;
}

}  // namespace quorv::catalogue
