#pragma once

// The Rust sources of one crate: every ".rs" file beneath the source roots
// of its accepted targets, read once and parsed once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rust/rust_finding.hpp"
#include "rust/syntax/syntax_tree.hpp"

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
    std::string source;
    // Exactly one of the two is present.
    std::shared_ptr<const syntax::SyntaxTree> syntax_tree;
    std::optional<RustParseError> parse_error;
};

struct CrateSources {
    std::vector<RustSourceFile> files;
    std::vector<RustFinding> findings;
};

CrateSources collect_crate_sources(const std::filesystem::path& repository_root,
                                   const std::vector<WorkspaceTarget>& targets);

}  // namespace quorv::rust
