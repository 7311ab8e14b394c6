#pragma once

// The cache's part of the native check run: replay a stored report of an
// identical run, or render the report of a fresh one and publish it.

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

// The stored report of an identical run, or nothing when the check must run.
// Never fails and never writes.
std::optional<model::CommandOutcome> replay_cached_check_output(const PreparedCheck& check,
                                                                const reporting::CheckOptions& options);

// Releases the targets' parsed sources on the workers; their texts stay.
void release_analyses(std::vector<analysis::PreparedTarget>& targets);

// Renders the report of the analysed targets' results, publishes it when
// the cache is on and every result allows it, and adds the cache notes and
// statistics. Cache problems never fail the run.
model::CommandOutcome report_check_with_cache(PreparedCheck check, const reporting::CheckOptions& options,
                                              TargetChecks checks);

}  // namespace quorv::check::cache
