#pragma once

// One native job: the rules planned for one unit, evaluated over its facts
// and reported as faults.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/check_result.hpp"
#include "python_rules/engine/job_environment.hpp"
#include "python_rules/engine/target_share.hpp"
#include "python_rules/engine/unit_source.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

struct NativeUnitResult {
    std::vector<model::Fault> faults;
    std::vector<model::ThresholdUse> threshold_uses;

    friend bool operator==(const NativeUnitResult&, const NativeUnitResult&) = default;
};

// Any error ends the job and nothing of the unit is reported. `share` is
// `build_target_rule_share` of the environment, for codes that include the
// unit's; without it one is built for the unit alone.
support::Result<NativeUnitResult> run_native_checks_for_unit(const NativeJobEnvironment& environment,
                                                             const std::shared_ptr<const TargetRuleShare>& share,
                                                             const NativeUnitSource& unit,
                                                             std::span<const std::string> selected_codes);
support::Result<NativeUnitResult> run_native_checks_for_unit(const NativeJobEnvironment& environment,
                                                             const NativeUnitSource& unit,
                                                             std::span<const std::string> selected_codes);

}  // namespace quorv::python_rules
