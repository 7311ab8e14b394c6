#pragma once

// The Python analyzer of the per-target analysis: parse every source in
// one parallel batch, plan which source runs which selected rule, build the
// tables every job shares, run one native job per source on the worker pool
// and collect in source order.

#include <filesystem>
#include <span>
#include <vector>

#include "catalogue/rule_selection.hpp"
#include "check/driver/analyzer_driver.hpp"
#include "check/driver/rule_tiers.hpp"
#include "check/preparation/prepared_check.hpp"
#include "python_rules/engine/job_environment.hpp"
#include "python_rules/engine/unit_job.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Faults and threshold uses of every job, concatenated in source order.
support::Result<python_rules::NativeUnitResult> run_python_analysis(
    const PreparedTarget& target, const RuleTierLists& tiers,
    const python_rules::RepositoryQueryAnswerer& answer_queries);

// Sources parse as one batch; the first in list order that does not parse
// fails the target. The run's faults come sorted, ready for the exceptions.
const AnalyzerDriver& python_analyzer_driver();

}  // namespace quorv::check
