#pragma once

// One prepared target turned into its check result: its rules, its
// analyzer run, rule exceptions and path-scoped ignores.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/cache/cache_file.hpp"
#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/prepared_check.hpp"
#include "configuration/loading.hpp"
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
    std::vector<RuleReadFile> rule_reads;
};

// The target's sources must already hold their parsed form.
support::Result<TargetAnalysis> run_target_analysis(const analysis::PreparedTarget& target,
                                                    const TargetAnalysisOptions& options);

inline constexpr std::string_view cache_disabled_prefix = "Cache disabled for this run: ";
inline constexpr std::string_view non_cacheable_results_note =
    "Cache disabled for this run: analysis produced non-cacheable results";

struct TargetChecks {
    // One per target, in target order.
    std::vector<model::CheckResult> results;
    // Why results may not be cached: a note per cause, each once, in target
    // order; the general note for a result that names none.
    std::vector<std::string> non_cacheable_notes;
    // The files the targets' custom rules read beyond their sources, as
    // entries of the run's file list that the cache checks before a replay.
    std::vector<cache::CacheFile> rule_reads;
};

// Custom-rule hosts started ahead of the targets' analysis, by target name
// ("" for the one unnamed target).
using StartedRuleHosts = std::map<std::string, hosts::StartedRuleHost>;

// Starts the host of every target whose custom rules will run and that has
// none in `started` yet.
void start_custom_rule_hosts(StartedRuleHosts& started, std::span<const configuration::LoadedConfiguration> targets,
                             bool show_warnings);

// Begins each target's analysis work that needs none of its sources.
void start_analyses_before_sources(std::span<const configuration::LoadedConfiguration> targets);

// Each target's sources are prepared, stored back and analysed; its facts
// replace the old ones. The first error discards every result. A target
// whose host is not in `started` has it started before any analysis.
support::Result<TargetChecks> run_target_checks(std::vector<analysis::PreparedTarget>& targets,
                                                const TargetAnalysisOptions& analysis_options,
                                                StartedRuleHosts started = {});

}  // namespace quorv::check
