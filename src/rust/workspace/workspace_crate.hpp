#pragma once

// One member package of the Cargo workspace: its accepted targets, its
// declared and resolved dependencies and its parsed sources.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rust/workspace/source_collection.hpp"
#include "support/json.hpp"

namespace quorv::rust {

struct WorkspaceTarget {
    std::string name;
    std::vector<std::string> kinds;
    std::filesystem::path entry_path;
    std::filesystem::path source_root;
    bool test = false;

    friend bool operator==(const WorkspaceTarget&, const WorkspaceTarget&) = default;
};

struct WorkspaceDependency {
    std::string package_name;
    std::string source_name;
    std::vector<std::string> kinds;
    std::optional<std::filesystem::path> local_path;
    bool resolved = false;

    friend bool operator==(const WorkspaceDependency&, const WorkspaceDependency&) = default;
};

struct WorkspaceCrate {
    std::filesystem::path manifest_dir;
    std::string identity;
    std::vector<WorkspaceTarget> targets;
    std::vector<WorkspaceDependency> dependencies;
    std::vector<RustSourceFile> files;
    std::optional<std::string> package_name;
    std::optional<std::string> library_name;
};

struct CollectedCrate {
    std::optional<WorkspaceCrate> crate;
    std::vector<WorkspaceProblem> problems;
};

// `package` is one record of the first metadata document; `resolved` the
// second document, when there is one.
CollectedCrate collect_workspace_sources(const std::filesystem::path& repository_root,
                                         const support::json::Value& package, const support::json::Value* resolved,
                                         const HeldRustSources* held = nullptr);

}  // namespace quorv::rust
