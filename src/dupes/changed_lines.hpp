#pragma once

// Lines changed since a revision, as `git` reports them (the working tree
// against the revision, plus untracked files), and the filters of clusters
// by `--since` and `--path`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dupes/matching/clustering.hpp"
#include "support/path_pattern.hpp"
#include "support/result.hpp"

namespace quorv::dupes {

struct ChangedLines {
    // Inclusive (first, last) ranges of the current file, in hunk order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changed_ranges;
    // The current-file line after which a removal-only hunk removed lines.
    std::vector<std::uint64_t> deletion_points;
    // Untracked: every line counts as changed.
    bool whole_file = false;

    friend bool operator==(const ChangedLines&, const ChangedLines&) = default;
};

using ChangeMap = std::map<std::string, ChangedLines>;

// Runs `git` with these arguments in a directory and gives its standard
// output, or an error text.
using GitRunner = std::function<support::Result<std::string>(const std::filesystem::path& directory,
                                                             const std::vector<std::string>& arguments)>;

// `git` found through PATH, started with an argument vector, no input.
support::Result<std::string> run_git(const std::filesystem::path& directory, const std::vector<std::string>& arguments);

// Reads the output of the zero-context diff into `changes`.
void read_unified_diff(std::string_view diff, ChangeMap& changes);

support::Result<ChangeMap> collect_changed_lines(const std::filesystem::path& repository_root,
                                                 const std::string& revision, const GitRunner& git = run_git);

bool is_member_changed(const ChangeMap* changes, const DuplicateUnit& unit);

bool cluster_passes_filters(const CloneCluster& cluster, bool since_given, const support::PathGlobs& paths);

}  // namespace quorv::dupes
