#pragma once

// The setup of a `dupes` run: the configured targets and `[dupes]` table,
// the repository root, and the selected source files of every target as the
// check would see them.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/root_kind.hpp"
#include "dupes/dupes_run.hpp"
#include "reporting/dupes_options.hpp"
#include "support/result.hpp"

namespace quorv::dupes {

// One source file of a target as the check's source resolution gives it.
struct ResolvedSource {
    std::string disk_path;
    std::string repository_path;
    // Relative to the target root, "/" separators.
    std::string target_path;
    configuration::RootKind root_role = configuration::RootKind::Runtime;
    support::SharedText content;
};

// The check's source resolution and partition of one target, handed in by
// the command so that `dupes` sees the same files as `check`.
using TargetSourceResolver = std::function<support::Result<std::vector<ResolvedSource>>(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration)>;

// The language a repository-relative path is analysed as, or nothing.
std::optional<Language> dupes_file_language(std::string_view path);

support::Result<DupesRun> prepare_dupes_run(const std::filesystem::path& start, const reporting::DupesOptions& options,
                                            const TargetSourceResolver& resolve_sources);

}  // namespace quorv::dupes
