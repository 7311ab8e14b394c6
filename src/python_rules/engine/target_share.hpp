#pragma once

// What every unit of one target reads alike: built once before the units
// run and read by all of them, never changed afterwards.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "python_rules/engine/job_environment.hpp"
#include "python_rules/engine/native_options.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/unit_thresholds.hpp"
#include "python_rules/families/layers_modules.hpp"
#include "python_rules/families/naming_glob.hpp"
#include "python_rules/placement/project_layout_rules.hpp"

namespace quorv::python_rules {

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

}  // namespace quorv::python_rules
