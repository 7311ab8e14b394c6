#pragma once

// The setup of a `dupes` run: the configured targets and `[dupes]` table,
// the repository root, and the selected source files of every target as the
// check would see them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/root_kind.hpp"
#include "dupes/dupes_run.hpp"
#include "reporting/dupes_options.hpp"
#include "support/path_pattern.hpp"
#include "support/result.hpp"

namespace quorv::dupes {

// Which of a target's sources a run takes, and as what language: those of
// the asked languages, tests only when asked for, none the `[dupes]`
// table excludes.
class SourceSelection {
public:
    SourceSelection(std::vector<Language> languages, bool include_tests, support::PathGlobs excluded)
        : languages_(std::move(languages)), include_tests_(include_tests), excluded_(std::move(excluded)) {}

    // `target_path` is relative to the target root, "/" separators.
    std::optional<Language> language_of(std::string_view repository_path, std::string_view target_path,
                                        configuration::RootKind root_role) const;

private:
    std::vector<Language> languages_;
    bool include_tests_;
    support::PathGlobs excluded_;
};

// The check's source resolution and partition of one target, handed in by
// the command so that `dupes` sees the same files as `check`: the sources
// `selection` takes, in the check's order, each in the language it gives.
using TargetSourceResolver = std::function<support::Result<std::vector<DupesFile>>(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration, const SourceSelection& selection)>;

// The language a repository-relative path is analysed as, or nothing.
std::optional<Language> dupes_file_language(std::string_view path);

support::Result<DupesRun> prepare_dupes_run(const std::filesystem::path& start, const reporting::DupesOptions& options,
                                            const TargetSourceResolver& resolve_sources);

}  // namespace quorv::dupes
