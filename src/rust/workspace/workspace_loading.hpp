#pragma once

// A Rust target's Cargo workspace: the root manifest's lint levels and
// workspace dependencies checked, the members listed by `cargo metadata`,
// each collected with its targets, dependencies and sources. Loading never
// fails; every problem is a finding.

#include <filesystem>
#include <optional>
#include <vector>

#include "rust/rust_finding.hpp"
#include "rust/workspace/workspace_crate.hpp"
#include "support/json.hpp"

namespace quorv::rust {

struct RustWorkspace {
    std::vector<WorkspaceCrate> crates;
    std::vector<RustFinding> findings;
};

// What the root manifest and `cargo metadata` tell of the workspace: the
// findings so far, and Cargo's documents when it answered.
struct WorkspaceMetadata {
    std::vector<RustFinding> findings;
    std::optional<support::json::Value> packages;
    // With a Cargo.lock: the resolved document, when Cargo gave one.
    std::optional<support::json::Value> resolved;
};

WorkspaceMetadata read_workspace_metadata(const std::filesystem::path& repository_root);

// Sources in `held` are neither read nor parsed again.
RustWorkspace load_rust_workspace(const std::filesystem::path& repository_root, WorkspaceMetadata metadata,
                                  const HeldRustSources* held);
RustWorkspace load_rust_workspace(const std::filesystem::path& repository_root, const HeldRustSources* held = nullptr);

}  // namespace quorv::rust
