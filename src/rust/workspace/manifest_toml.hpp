#pragma once

// Cargo manifests read as TOML: the top-level table and the dependency
// declarations the workspace table and every crate manifest hold.

#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "rust/workspace/dependency_declaration.hpp"
#include "support/result.hpp"

namespace quorv::rust {

// None for a declaration that is neither text nor a table.
std::optional<DependencyDeclaration> read_dependency_declaration(std::string key, const toml::node& value);

// A Cargo manifest's top-level table, or the TOML reader's message.
support::Result<toml::table> parse_manifest_toml(std::string_view text);

}  // namespace quorv::rust
