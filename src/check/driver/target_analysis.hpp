#pragma once

// One prepared target turned into its check result: its rules, its
// analyzer run, rule exceptions and path-scoped ignores.

#include <optional>
#include <string>

#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/prepared_check.hpp"
#include "model/check_result.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::check {

struct TargetAnalysis {
    model::CheckResult result;
    // Set when the result may not be cached.
    std::optional<std::string> non_cacheable_cause;
    // Only when asked for.
    std::optional<support::json::Value> facts;
};

// The target's sources must already hold their parsed form.
support::Result<TargetAnalysis> run_target_analysis(const analysis::PreparedTarget& target,
                                                    const TargetAnalysisOptions& options);

}  // namespace quorv::check
