#pragma once

// One workspace crate as the workspace-wide rules see it: its identity, its
// non-test source files in order, and the first path segments under which
// its code names workspace crates.

#include <map>
#include <string>
#include <vector>

#include "rust/workspace/workspace_crate.hpp"

namespace quorv::rust_rules {

struct CrateLayout {
    const rust::WorkspaceCrate* crate = nullptr;
    std::string identity;
    // Beneath the source roots of non-test targets, sorted by path, once each.
    std::vector<const rust::RustSourceFile*> files;
    // A first path segment to the identity of the crate it names.
    std::map<std::string, std::string> aliases;
};

std::map<std::string, std::string> crate_name_aliases(const rust::WorkspaceCrate& crate,
                                                      const std::vector<rust::WorkspaceCrate>& crates);

std::vector<CrateLayout> collect_crate_layouts(const std::vector<rust::WorkspaceCrate>& crates);

// `crate` becomes the identity, an alias its crate's identity; other paths stay.
std::vector<std::string> resolve_path_prefix(std::vector<std::string> segments, const CrateLayout& layout);

}  // namespace quorv::rust_rules
