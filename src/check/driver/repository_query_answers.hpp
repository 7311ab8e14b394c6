#pragma once

// Answers the repository queries of a unit on disk and from the parsed
// facts of the target's modules.

#include <filesystem>
#include <span>

#include "native/engine/job_environment.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Refuses every query: no planner that asks for repository answers is
// registered yet, so a call means a wiring fault.
support::Result<native::RepositoryFacts> refuse_repository_queries(const std::filesystem::path& target_root,
                                                                   std::span<const native::RepositoryQuery> queries,
                                                                   const native::FactsByPath& facts_by_path,
                                                                   const native::FactsByModule& facts_by_module);

}  // namespace quorv::check
