#pragma once

// A check run turned into its prepared targets: roots, sources, project
// inputs and identities, ready for the per-target analysis.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "analysis/prepared_target.hpp"
#include "check/cache/cache_file.hpp"
#include "configuration/loading.hpp"
#include "reporting/check_options.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::check {

class SkillsNoteTask;

struct PreparedCheck {
    std::filesystem::path working_directory;
    std::filesystem::path repository_root;
    std::vector<analysis::PreparedTarget> targets;
    // The run's file list: every target's sources, sorted, repeats dropped.
    // It holds what the cache keys and file records read, not the contents.
    std::vector<cache::CacheFile> source_files;
    std::string identity;
    std::optional<std::string> target;
    bool unrestricted = true;
    // The skills note, worked out beside the rest of the check from when the
    // targets are loaded; absent when the check shows none.
    std::shared_ptr<SkillsNoteTask> skills_note;
    bool cache_enabled = true;
    bool use_color = false;
};

support::Result<PreparedCheck> prepare_check_targets(const reporting::CheckOptions& options,
                                                     const std::optional<std::set<std::string>>& target_names);

// The same over targets the caller has loaded already, beside the
// repository rules of the same document (which the skills note reads).
support::Result<PreparedCheck> prepare_check_targets(
    const reporting::CheckOptions& options, const std::optional<std::set<std::string>>& target_names,
    std::vector<configuration::LoadedConfiguration> loaded_targets,
    support::Result<std::optional<configuration::LoadedConfiguration>> repository_rules);

// False when some target's cache switch (the options', else its own
// setting) is off: such a run never replays and analyses every target.
bool cache_may_replay(const reporting::CheckOptions& options,
                      std::span<const configuration::LoadedConfiguration> targets);

// The configured path (absolute, or joined to `base`) made canonical, when
// that succeeds and lies at or beneath `base`.
std::optional<std::filesystem::path> resolve_path_within(const std::filesystem::path& base,
                                                         const std::string& configured);

}  // namespace quorv::check
