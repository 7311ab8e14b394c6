#pragma once

// The names and kinds of the entries below a target's configured roots, as
// the target identity digests them.

#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "support/result.hpp"

namespace quorv::check::cache {

struct Observation {
    // 'l' for a symbolic link, 'd' for a directory, 'f' for anything else.
    char kind = 'f';
    // The path the walk reached it by: the target root, the configured path
    // as written and the names below it.
    std::string path;
};

// Keyed by the repository-relative text ("/" separators), in byte order.
using ObservationMap = std::map<std::string, Observation>;

// Walks every configured path (relative to the target root) that exists and
// records every entry but the start, `__pycache__` directories, ".pyc"/".pyo"
// files and the cache's own directory. A link is recorded as a link; one
// that names a directory is entered as well, unless it leads back to a
// directory it lies in. A walk error names the configured path as written.
support::Result<ObservationMap> collect_observations(const std::filesystem::path& repository_root,
                                                     const std::filesystem::path& target_root,
                                                     std::span<const std::span<const std::string>> configured_paths);

}  // namespace quorv::check::cache
