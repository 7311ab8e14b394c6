#pragma once

// Target roots and configured root directories on disk.

#include <filesystem>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The absolute target root beneath the canonical repository root. Missing
// trailing directories are allowed: a target may name one not created yet.
support::Result<std::filesystem::path> resolve_target_root(const std::filesystem::path& repository_root,
                                                           std::string_view target_root);

// The nearest directory, from `start` upward, holding a ".git" entry or a
// regular "pyproject.toml"; `start` itself when none does.
std::filesystem::path find_repository_root(const std::filesystem::path& start);

bool root_contains_python_files(const std::filesystem::path& root);

// "." dropped, ".." removing the last kept component (or dropped when none
// is left), the root and names kept. The file system is not consulted.
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

// A root of the call map: the directory and the base module names count from.
struct ImportRoot {
    std::filesystem::path root;
    std::filesystem::path module_base;
    bool inferred = false;

    friend bool operator==(const ImportRoot&, const ImportRoot&) = default;
};

// Checks the `roots`, `tests` and `tooling` of a configuration against the
// target root and gives one import root per `roots` entry.
support::Result<std::vector<ImportRoot>> validate_configured_roots(const std::filesystem::path& target_root,
                                                                   const Configuration& configuration);

}  // namespace quorv::configuration
