#pragma once

// The Rust sources of one crate: every ".rs" file beneath the source roots
// of its accepted targets, read once and parsed once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rust/syntax/syntax_tree.hpp"
#include "rust/workspace/workspace_problem.hpp"
#include "support/shared_text.hpp"

namespace quorv::rust {

struct WorkspaceTarget;

struct RustParseError {
    std::string message;
    std::uint64_t line = 1;
};

struct RustSourceFile {
    std::filesystem::path absolute_path;
    // Relative to the repository root, "/" between components.
    std::string path;
    std::string source_root;
    std::string source_relative_path;
    // Shared with the check's copy of the file and the facts document.
    support::SharedText source;
    // Exactly one of the two is present.
    std::shared_ptr<const syntax::SyntaxTree> syntax_tree;
    std::optional<RustParseError> parse_error;
};

// A source the caller already read, and parsed when its bytes are UTF-8.
struct HeldRustSource {
    support::SharedText text;
    std::shared_ptr<const syntax::SyntaxTree> syntax_tree;
    std::optional<RustParseError> parse_error;
    bool parsed = false;
};

// Keyed by the lexically normal absolute path.
using HeldRustSources = std::unordered_map<std::string, HeldRustSource>;

// What the parser makes of one source: its tree or its first problem.
HeldRustSource parse_held_rust_source(support::SharedText text);

struct CrateSources {
    std::vector<RustSourceFile> files;
    // Ordered by path, one a path.
    std::vector<WorkspaceProblem> problems;
};

// Files in `held` are taken from it, neither read nor parsed again.
CrateSources collect_crate_sources(const std::filesystem::path& repository_root,
                                   const std::vector<WorkspaceTarget>& targets, const HeldRustSources* held = nullptr);

}  // namespace quorv::rust
