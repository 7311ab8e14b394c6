#pragma once

// The source file a native job runs for: the fields of the prepared source
// file that the engine reads.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configuration/root_kind.hpp"
#include "python_rules/engine/module_handle.hpp"

namespace quorv::python_rules {

struct NativeUnitSource {
    // Target-relative, "/" separators: what rules and patterns match.
    std::string path;
    // Repository-relative: what threshold uses and messages show.
    std::string repository_path;
    std::filesystem::path absolute_path;
    // The directory the configured source root resolved to.
    std::filesystem::path resolved_root;
    // The configured source root as written.
    std::string scope_root;
    configuration::RootKind scope = configuration::RootKind::Runtime;
    // Below `resolved_root`, file name last.
    std::vector<std::string> relative_parts;
    // Below `ownership_root`; empty without one.
    std::vector<std::string> ownership_relative_parts;
    // Target-relative directory of the governing ownership root.
    std::optional<std::string> ownership_root;
    ModuleFactsHandle facts;
};

// `path` split at "/".
std::vector<std::string> path_components(const NativeUnitSource& unit);

}  // namespace quorv::python_rules
