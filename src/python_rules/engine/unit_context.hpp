#pragma once

// Builds the rule context of one unit from its source file and the target's
// shared environment.

#include "python_rules/engine/job_environment.hpp"
#include "python_rules/engine/rule_context.hpp"
#include "python_rules/engine/unit_source.hpp"

namespace quorv::python_rules {

// Thresholds, options and repository answers are left for the job to fill.
NativeRuleContext build_native_rule_context(const NativeJobEnvironment& environment, const NativeUnitSource& unit);
// The same from `target_rule_context` of the environment, built once for
// all its units.
NativeRuleContext build_native_rule_context(const NativeRuleContext& target, const NativeJobEnvironment& environment,
                                            const NativeUnitSource& unit);

// Only the fields every unit of the target has alike.
NativeRuleContext target_rule_context(const NativeJobEnvironment& environment);

}  // namespace quorv::python_rules
