#pragma once

// What every unit of one target reads alike: built once before the units
// run and read by all of them, never changed afterwards.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "native/engine/job_environment.hpp"
#include "native/engine/native_options.hpp"
#include "native/engine/repository_facts.hpp"
#include "native/engine/unit_thresholds.hpp"
#include "native/families/layers_modules.hpp"
#include "native/families/naming_glob.hpp"
#include "native/placement/project_layout_rules.hpp"

namespace quorv::native {

struct TargetRuleShare {
    // `target_rule_context` of the environment: what each unit's context
    // starts from.
    NativeRuleContext target_context;
    // The ownership frame's module-name prefixes.
    std::vector<OwnershipFrame::RuntimeRoot> root_prefixes;
    // One per naming contract, in configuration order.
    std::vector<NameGlob> contract_globs;
    CompiledThresholdOverrides threshold_overrides;
    // For every code some unit selects.
    OptionsByCode options;
    ProjectLayoutShare layout;
};

// `codes` are the selected codes of every unit; the layout scans are made
// only for the layout codes among them.
std::shared_ptr<const TargetRuleShare> build_target_rule_share(const NativeJobEnvironment& environment,
                                                               std::span<const std::vector<std::string>> codes);

}  // namespace quorv::native
