#pragma once

// The spine of the native check run: replay a stored report of an identical
// run, or analyse every target, render the report and publish it.

#include <optional>
#include <string>
#include <vector>

#include "check/driver/target_analysis.hpp"
#include "check/preparation/prepared_check.hpp"
#include "model/check_result.hpp"
#include "model/command_outcome.hpp"
#include "reporting/check_options.hpp"
#include "support/result.hpp"

namespace quorv::check::cache {

inline constexpr std::string_view cache_disabled_prefix = "Cache disabled for this run: ";
inline constexpr std::string_view non_cacheable_results_note =
    "Cache disabled for this run: analysis produced non-cacheable results";

struct TargetChecks {
    // One per target, in target order.
    std::vector<model::CheckResult> results;
    // Why results may not be cached: a note per cause, each once, in target
    // order; the general note for a result that names none.
    std::vector<std::string> non_cacheable_notes;
};

// The stored report of an identical run, or nothing when the check must run.
// Never fails and never writes.
std::optional<model::CommandOutcome> replay_cached_check_output(const PreparedCheck& check,
                                                                const reporting::CheckOptions& options);

// Analyses every target, renders the report, publishes it when the cache is
// on and every result allows it, and adds the cache notes and statistics.
// Only an analysis error fails the run; cache problems never do.
model::CommandResult run_check_with_cache(PreparedCheck check, const reporting::CheckOptions& options,
                                          const TargetAnalysisOptions& analysis_options);

// Each target's sources are prepared, stored back and analysed; its facts
// replace the old ones. The first error discards every result.
support::Result<TargetChecks> run_target_checks(std::vector<analysis::PreparedTarget>& targets,
                                                const TargetAnalysisOptions& analysis_options);

}  // namespace quorv::check::cache
