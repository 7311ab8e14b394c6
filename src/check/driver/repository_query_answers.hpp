#pragma once

// Answers the repository queries of a unit on disk and from the parsed
// facts of the target's modules.

#include <filesystem>
#include <span>

#include "python_rules/engine/job_environment.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Every query in order, each stored under its key (a later one with the
// same key replaces the earlier answer); the first error ends the call.
// Subjects are target-relative: leading "/" are dropped, and a subject that
// would leave the target root is answered as a missing path.
support::Result<python_rules::RepositoryFacts> answer_repository_queries(
    const std::filesystem::path& target_root, std::span<const python_rules::RepositoryQuery> queries,
    const python_rules::FactsByPath& facts_by_path, const python_rules::FactsByModule& facts_by_module);

}  // namespace quorv::check
