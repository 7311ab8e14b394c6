#pragma once

// The Rust facts document ("rust-facts-v1"): the crates of a Cargo
// workspace with their targets and dependencies, and every collected file
// with its items and its resolved `use` paths. Records compare field by
// field in declaration order, which is the document's record order.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rust/workspace/workspace_crate.hpp"
#include "support/json.hpp"
#include "support/json_framing.hpp"
#include "support/shared_text.hpp"

namespace quorv::rust {

using Texts = std::vector<std::string>;

struct RustSourcePosition {
    std::uint64_t line = 1;
    std::uint64_t column = 0;
    auto operator<=>(const RustSourcePosition&) const = default;
};

struct RustSourceRange {
    std::string path;
    RustSourcePosition start;
    RustSourcePosition end;
    auto operator<=>(const RustSourceRange&) const = default;
};

struct RustTargetFact {
    std::string identity;
    std::string name;
    Texts kinds;
    std::string source_root;
    std::string entry_path;
    bool test = false;
    auto operator<=>(const RustTargetFact&) const = default;
};

struct RustDependencyFact {
    std::string package_name;
    std::string source_name;
    Texts kinds;
    std::optional<std::string> local_crate_identity;
    bool resolved = false;
    auto operator<=>(const RustDependencyFact&) const = default;
};

struct RustCrateFact {
    std::string identity;
    std::string name;
    std::string directory;
    std::string manifest_path;
    std::optional<std::string> library_name;
    std::vector<RustTargetFact> targets;
    std::vector<RustDependencyFact> dependencies;
    auto operator<=>(const RustCrateFact&) const = default;
};

struct RustItemFact {
    std::string kind;
    std::optional<std::string> name;
    Texts module_parts;
    std::string visibility;
    Texts derives;
    std::optional<std::string> implemented_trait;
    std::optional<std::string> implementation_target;
    RustSourceRange location;
    auto operator<=>(const RustItemFact&) const = default;
};

struct RustUseFact {
    std::string source_path;
    Texts source_module_parts;
    Texts authored_parts;
    std::optional<Texts> target_module_parts;
    std::optional<std::string> target_path;
    std::optional<std::string> target_crate_identity;
    std::string resolution;
    RustSourceRange location;
    auto operator<=>(const RustUseFact&) const = default;
};

struct RustFileFact {
    std::string path;
    std::string crate_identity;
    std::string crate_name;
    Texts module_parts;
    std::string source_root;
    bool test = false;
    support::SharedText source;
    std::optional<std::string> parse_error;
    std::vector<RustItemFact> items;
    std::vector<RustUseFact> uses;
};

struct RustWorkspaceFacts {
    std::string schema_version;
    std::string parser_contract;
    std::vector<RustCrateFact> crates;
    std::vector<RustFileFact> files;
};

struct RustFileContext {
    const RustSourceFile* file = nullptr;
    std::string crate_identity;
    std::string crate_name;
    Texts module_parts;
    Texts crate_root_parts;
    bool test = false;
};

struct ModuleIndexEntry {
    std::string path;
    std::string crate_identity;
};

// Module path to the file that defines it.
using RustModuleIndex = std::map<Texts, ModuleIndexEntry>;

RustWorkspaceFacts collect_workspace_facts(const std::filesystem::path& repository_root,
                                           const std::vector<WorkspaceCrate>& crates);

// The first module part of every file of the crate: its library name, else
// its package name, else its identity, "-" written "_" in the latter two.
std::string crate_module_name(const WorkspaceCrate& crate);

RustFileFact collect_rust_file_facts(const RustFileContext& context, const std::vector<WorkspaceCrate>& crates,
                                     const RustModuleIndex& index);

// Every record as an object with its fields in order, `null` for absent values.
support::Result<support::json::Value> serialize_rust_workspace_facts(const RustWorkspaceFacts& facts);
// The same document framed for a host request, each file written
// canonically on the workers.
support::json::FramedDocument frame_rust_workspace_facts(const RustWorkspaceFacts& facts);

}  // namespace quorv::rust
