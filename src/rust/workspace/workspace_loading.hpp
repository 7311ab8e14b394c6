#pragma once

// A Rust target's Cargo workspace: the root manifest's lint levels and
// workspace dependencies checked, the members listed by `cargo metadata`,
// each collected with its targets, dependencies and sources. Loading never
// fails; every problem is a finding.

#include <filesystem>
#include <vector>

#include "rust/rust_finding.hpp"
#include "rust/workspace/workspace_crate.hpp"

namespace quorv::rust {

struct RustWorkspace {
    std::vector<WorkspaceCrate> crates;
    std::vector<RustFinding> findings;
};

// Sources in `held` are neither read nor parsed again.
RustWorkspace load_rust_workspace(const std::filesystem::path& repository_root, const HeldRustSources* held = nullptr);

}  // namespace quorv::rust
