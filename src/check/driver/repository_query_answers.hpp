#pragma once

// Answers the repository queries of a unit on disk and from the parsed
// facts of the target's modules.

#include <filesystem>
#include <span>

#include "native/engine/job_environment.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Every query in order, each stored under its key (a later one with the
// same key replaces the earlier answer); the first error ends the call.
// Subjects are target-relative: leading "/" are dropped, and a subject that
// would leave the target root is answered as a missing path.
support::Result<native::RepositoryFacts> answer_repository_queries(const std::filesystem::path& target_root,
                                                                   std::span<const native::RepositoryQuery> queries,
                                                                   const native::FactsByPath& facts_by_path,
                                                                   const native::FactsByModule& facts_by_module);

}  // namespace quorv::check
