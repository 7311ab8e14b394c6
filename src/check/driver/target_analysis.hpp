#pragma once

// One prepared target turned into its check result: its rules, its
// analyzer run, rule exceptions and path-scoped ignores.

#include <optional>
#include <vector>

#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/prepared_check.hpp"
#include "model/check_result.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::check {

struct TargetAnalysis {
    model::CheckResult result;
    // Only when asked for.
    std::optional<support::json::Value> facts;
};

// The target's sources must already hold their parsed form.
support::Result<TargetAnalysis> run_target_analysis(const analysis::PreparedTarget& target,
                                                    const TargetAnalysisOptions& options);

// One result per target, in target order. Each target's sources are
// prepared, stored back and analysed; its facts replace the old ones. The
// first error discards every result.
support::Result<std::vector<model::CheckResult>> run_target_checks(std::vector<analysis::PreparedTarget>& targets,
                                                                   const TargetAnalysisOptions& analysis_options);

}  // namespace quorv::check
