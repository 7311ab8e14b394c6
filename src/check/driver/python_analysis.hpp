#pragma once

// The Python branch of the per-target analysis: plan which source runs
// which selected rule, build the tables every job shares, run one native
// job per source on the worker pool and collect in source order.

#include <filesystem>
#include <span>
#include <vector>

#include "catalogue/rule_selection.hpp"
#include "check/driver/rule_tiers.hpp"
#include "check/preparation/prepared_check.hpp"
#include "facts/dead_code_settings.hpp"
#include "native/engine/job_environment.hpp"
#include "native/engine/unit_job.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Faults and threshold uses of every job, concatenated in source order.
support::Result<native::NativeUnitResult> run_python_analysis(const PreparedTarget& target,
                                                              const RuleTierLists& tiers,
                                                              const native::RepositoryQueryAnswerer& answer_queries);

// Disabled: nothing read. Enabled: the configured roots, the pyproject entry
// points of the target root and the loaded configuration file's path.
facts::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                 const std::filesystem::path& repository_root,
                                                 const std::filesystem::path& target_root);

// Refuses every query: no planner that asks for repository answers is
// registered yet, so a call means a wiring fault.
support::Result<native::RepositoryFacts> refuse_repository_queries(const std::filesystem::path& target_root,
                                                                   std::span<const native::RepositoryQuery> queries,
                                                                   const native::FactsByPath& facts_by_path,
                                                                   const native::FactsByModule& facts_by_module);

}  // namespace quorv::check
