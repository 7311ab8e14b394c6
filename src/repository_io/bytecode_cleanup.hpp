#pragma once

// Removal of Python bytecode caches left in configured source trees: a
// `__pycache__` whose directory holds nothing else, and the directories that
// become empty because of that. Every failure is skipped silently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_handle.hpp"

namespace quorv::repository_io {

// The configured paths of one target, relative to its root, which is
// relative to the repository root.
struct BytecodeCleanupTarget {
    std::string root;
    std::vector<std::string> roots;
    std::vector<std::string> tests;
    std::vector<std::string> tooling;
};

void clean_bytecode_caches(const platform::DirectoryHandle& repository_root,
                           const std::vector<BytecodeCleanupTarget>& targets);

// A relative path with "." dropped and ".." folded; nothing when it is
// absolute, climbs out of its start or ends up empty.
std::optional<std::vector<std::string>> normalize_configured_path(std::string_view path);

// The names, below the repository root, of the directory the clean-up walks
// for one configured path of a target: nothing when it walks none there.
std::optional<std::vector<std::string>> cleanup_directory_names(std::string_view target_root,
                                                                std::string_view configured);

}  // namespace quorv::repository_io
