#pragma once

// A Rust target's Cargo workspace: the root manifest's lint levels read and
// its workspace dependencies checked, the members listed by `cargo
// metadata`, each collected with its targets, dependencies and sources.
// Loading never fails; what stops or limits it is a recorded problem.

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rust/workspace/dependency_declaration.hpp"
#include "rust/workspace/workspace_crate.hpp"
#include "rust/workspace/workspace_problem.hpp"
#include "support/json.hpp"

namespace quorv::rust {

// The levels the root manifest gives under `[workspace.lints]`: per tool
// table ("rust", "clippy") and lint, the level written as a string or as a
// table's `level`. A lint written in another form has none.
struct WorkspaceLints {
    // Repository-relative, "/" separators.
    std::string manifest_path;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> levels;

    std::optional<std::string_view> level(std::string_view table, std::string_view lint) const;
};

// The root manifest's `[workspace.dependencies]`, ordered by key.
struct WorkspaceDependencyTable {
    // Repository-relative, "/" separators.
    std::string manifest_path;
    std::vector<DependencyDeclaration> declarations;
};

struct RustWorkspace {
    std::vector<WorkspaceCrate> crates;
    // In the order met: the root manifest and Cargo, each member, none left.
    std::vector<WorkspaceProblem> problems;
    // None when the root manifest could not be read or parsed.
    std::optional<WorkspaceLints> lints;
    std::optional<WorkspaceDependencyTable> dependencies;
};

// What the root manifest and `cargo metadata` tell of the workspace: the
// problems so far, its lint levels and dependency table, and Cargo's
// documents when it answered.
struct WorkspaceMetadata {
    std::vector<WorkspaceProblem> problems;
    // None when the root manifest could not be read or parsed.
    std::optional<WorkspaceLints> lints;
    std::optional<WorkspaceDependencyTable> dependencies;
    std::optional<support::json::Value> packages;
    // With a Cargo.lock: the resolved document, when Cargo gave one.
    std::optional<support::json::Value> resolved;
};

WorkspaceMetadata read_workspace_metadata(const std::filesystem::path& repository_root);

// `read_workspace_metadata` of the canonical `repository_root` begun on a
// thread of its own, ahead of the check that reads it, so that Cargo runs
// while the sources are walked and read.
void start_workspace_metadata_early(const std::filesystem::path& repository_root);
// What was begun early for the canonical `repository_root`, taken once;
// none when nothing was.
std::optional<std::future<WorkspaceMetadata>> take_early_workspace_metadata(
    const std::filesystem::path& repository_root);

// Sources in `held` are neither read nor parsed again.
RustWorkspace load_rust_workspace(const std::filesystem::path& repository_root, WorkspaceMetadata metadata,
                                  const HeldRustSources* held);
RustWorkspace load_rust_workspace(const std::filesystem::path& repository_root, const HeldRustSources* held = nullptr);

}  // namespace quorv::rust
