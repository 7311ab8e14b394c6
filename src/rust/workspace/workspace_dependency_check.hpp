#pragma once

// The checks of one dependency declaration that both the workspace table
// `[workspace.dependencies]` and every crate manifest get.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "rust/rust_finding.hpp"
#include "support/result.hpp"

namespace quorv::rust {

// RSL304 (wildcard version), RSL305 (git without rev), RSL306 (path with a
// root or ".."), each at most once, on `manifest_path`.
std::vector<RustFinding> check_workspace_dependency(const std::filesystem::path& manifest_path, std::string_view key,
                                                    const toml::node& value);

// A Cargo manifest's top-level table, or the TOML reader's message.
support::Result<toml::table> parse_manifest_toml(std::string_view text);

}  // namespace quorv::rust
