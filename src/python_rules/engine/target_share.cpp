/*
 * Gathers, before the units of a target run, what their jobs would otherwise compute again: the
 * target's context fields, compiled threshold overrides, options per code and the families' own
 * shares. The selected codes of all units are merged first; options are collected for these, while
 * the family hooks receive the implementation codes behind them. The context has to be in place
 * before the hooks run, because they read it.
 */
#include "python_rules/engine/target_share.hpp"

#include <algorithm>
#include <set>

#include "python_rules/engine/native_identities.hpp"
#include "python_rules/engine/unit_context.hpp"
#include "python_rules/families/family_chain.hpp"

namespace quorv::python_rules {
namespace {

// Aliases count by their implementation; a code that names no native rule
// fails in its own unit's job.
std::set<std::string> distinct_codes(std::span<const std::vector<std::string>> codes) {
    std::set<std::string> distinct;
    for (const std::vector<std::string>& unit_codes : codes) distinct.insert(unit_codes.begin(), unit_codes.end());
    return distinct;
}

std::set<std::string> implemented_codes(const std::set<std::string>& distinct) {
    std::set<std::string> implemented;
    for (const std::string& code : distinct) {
        // Resolved one at a time, so that an unknown code drops out alone and the others still
        // count.
        if (auto found = implementation_codes(std::span(&code, 1))) implemented.insert(found->front());
    }
    return implemented;
}

}  // namespace

std::shared_ptr<const TargetRuleShare> build_target_rule_share(const NativeJobEnvironment& environment,
                                                               std::span<const std::vector<std::string>> codes) {
    auto share = std::make_shared<TargetRuleShare>();
    share->target_context = target_rule_context(environment);
    const NativeRuleContext& context = share->target_context;
    share->threshold_overrides = analysis::compile_threshold_overrides(environment.configuration.threshold_overrides);
    const std::set<std::string> distinct = distinct_codes(codes);
    // Keyed by the code as selected, not by its implementation, because a unit's job looks its
    // options up with its selected codes.
    for (const std::string& code : distinct)
        share->options.emplace(code, collect_code_options(code, environment.configuration.rule_options));
    const std::set<std::string> implemented = implemented_codes(distinct);
    // Handed to each hook, so that a family can have its queries answered while its share is
    // built.
    const SharedQueryAnswerer answer =
        [&](std::span<const RepositoryQuery> queries) -> support::Result<RepositoryFacts> {
        // A wiring fault of the driver, not of the analysed code.
        if (!environment.answer_queries)
            return support::fail("Repository queries were planned but cannot be answered.");
        return environment.answer_queries(environment.target_root, queries, environment.facts_by_path,
                                          environment.facts_by_module);
    };
    for (const RuleFamilySlot& family : registered_rule_families()) {
        if (family.build_share == nullptr) continue;
        // A null result adds no entry; `family_share` then finds no match and returns null to the
        // rule.
        if (auto built = family.build_share(context, implemented, answer))
            share->family_shares.push_back(std::move(built));
    }
    return share;
}

}  // namespace quorv::python_rules
