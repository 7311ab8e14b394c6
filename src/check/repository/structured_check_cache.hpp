#pragma once

// The native analysis of the targets a repository-level check names, through
// the check cache: a stored record holds the results and repository target
// payloads themselves, not a report, so the caller can merge them with the
// hosts' results and render one report of its own.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/repository/custom_rule_payloads.hpp"
#include "model/cache_stats.hpp"
#include "model/check_result.hpp"
#include "support/result.hpp"

namespace quorv::check {

struct StructuredCachePayload {
    std::vector<model::CheckResult> results;
    std::vector<RepositoryTargetPayload> repository_targets;

    friend bool operator==(const StructuredCachePayload&, const StructuredCachePayload&) = default;
};

struct StructuredCheckOutcome {
    // Absent when the cache is off for the run.
    std::optional<model::CheckCacheStats> cache_stats;
    std::vector<model::CheckResult> results;
    // Cache notes, one line each without a line end.
    std::vector<std::string> notes;
    std::filesystem::path root;
    std::vector<RepositoryTargetPayload> repository_targets;
    bool use_color = false;
    bool warn = false;
    // True when the walks of every target showed that the bytecode clean-up
    // after the check would remove nothing.
    bool bytecode_free = false;
};

// Whether every result may be stored, and whether any reports a fault (the
// stored record's exit code).
bool all_results_cacheable(const std::vector<model::CheckResult>& results);
bool any_result_has_faults(const std::vector<model::CheckResult>& results);

std::string serialize_structured_cache_payload(const StructuredCachePayload& payload);
support::Result<StructuredCachePayload> deserialize_structured_cache_payload(std::string_view text);

// With `repository_rules` every target also yields its repository payload.
// A stored record that cannot be read is a miss: the targets are analysed
// again and the record replaced.
support::Result<StructuredCheckOutcome> run_structured_check_cache(const std::vector<std::string>& arguments,
                                                                   const std::set<std::string>& native_targets,
                                                                   bool repository_rules);

// What is done with an outcome while the parses of its sources are released
// on the workers.
using OutcomeWriter = std::function<void(StructuredCheckOutcome&)>;

// The native part of the companion's hosted check: the same run over the
// named targets (all targets without names), each target's payload holding
// its Python facts and subjects for the Python custom rules; `write` is
// given the outcome.
support::Result<StructuredCheckOutcome> run_hosted_native_check(
    const std::vector<std::string>& arguments, const std::optional<std::set<std::string>>& target_names,
    const OutcomeWriter& write);

}  // namespace quorv::check
