#pragma once

// Every path a Rust source file references: paths in expressions, types,
// patterns, attributes, macro names and visibilities, the flattened paths
// of `use` items, and "crate::…" texts inside double-quoted strings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rust/workspace/source_collection.hpp"

namespace quorv::rust_rules {

struct ReferencedPath {
    // As written, except that a leading `crate` is the crate's module name.
    std::vector<std::string> segments;
    std::uint64_t line = 0;
};

// In the order found, each segment list once (its first line kept); paths
// that start with `self` or `super` are left out. Empty without a tree.
std::vector<ReferencedPath> referenced_paths(const rust::RustSourceFile& file, std::string_view crate_module_name);

}  // namespace quorv::rust_rules
