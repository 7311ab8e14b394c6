#pragma once

// What every unit of one target reads alike: built once before the units
// run and read by all of them, never changed afterwards.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/unit_thresholds.hpp"
#include "python_rules/engine/job_environment.hpp"
#include "python_rules/engine/native_options.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

struct TargetRuleShare {
    // `target_rule_context` of the environment: what each unit's context
    // starts from.
    NativeRuleContext target_context;
    analysis::CompiledThresholdOverrides threshold_overrides;
    // For every code some unit selects.
    OptionsByCode options;
    // What the families with a share hook built, in chain order.
    std::vector<std::shared_ptr<const FamilyShare>> family_shares;
};

// The share of type `Share` a family built for the context's target; none in
// a context made by hand or when the family built none.
template <class Share>
const Share* family_share(const NativeRuleContext& context) {
    if (!context.target_share) return nullptr;
    for (const std::shared_ptr<const FamilyShare>& share : context.target_share->family_shares)
        if (const auto* found = dynamic_cast<const Share*>(share.get())) return found;
    return nullptr;
}

// `codes` are the selected codes of every unit; each family's share hook
// decides from them whether it builds anything.
std::shared_ptr<const TargetRuleShare> build_target_rule_share(const NativeJobEnvironment& environment,
                                                               std::span<const std::vector<std::string>> codes);

}  // namespace quorv::python_rules
