#pragma once

// A check run turned into its prepared targets: roots, sources, project
// inputs and identities, ready for the per-target analysis.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/cache/cache_file.hpp"
#include "check/preparation/ownership_roots.hpp"
#include "check/preparation/source_file.hpp"
#include "configuration/configuration.hpp"
#include "reporting/check_options.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::check {

class SkillsNoteTask;

// A file outside the sources whose content changes a target's report.
struct ProjectInput {
    std::filesystem::path absolute_path;
    std::vector<std::filesystem::path> parents;
    std::string repository_path;
    std::string path;
    std::string contents;
    std::string digest;
    bool present = true;
};

struct PreparedTarget {
    std::filesystem::path repository_root;
    std::filesystem::path target_root;
    configuration::Configuration configuration;
    // Filled by preparation; the configuration record has no slot for it.
    std::vector<ResolvedOwnershipRoot> resolved_ownership_roots;
    std::vector<SourceFile> source_files;
    std::vector<ProjectInput> project_inputs;
    std::string identity;
    std::optional<support::json::Value> facts;
    std::uint64_t excluded = 0;
    bool cache_enabled = true;
    bool use_color = false;
};

struct PreparedCheck {
    std::filesystem::path working_directory;
    std::filesystem::path repository_root;
    std::vector<PreparedTarget> targets;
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

// The same over targets the caller has loaded already.
support::Result<PreparedCheck> prepare_check_targets(const reporting::CheckOptions& options,
                                                     const std::optional<std::set<std::string>>& target_names,
                                                     std::vector<configuration::LoadedConfiguration> loaded_targets);

// The configured path (absolute, or joined to `base`) made canonical, when
// that succeeds and lies at or beneath `base`.
std::optional<std::filesystem::path> resolve_path_within(const std::filesystem::path& base,
                                                         const std::string& configured);

}  // namespace quorv::check
