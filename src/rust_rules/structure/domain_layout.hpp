#pragma once

// How one crate's source tree divides into ownership groups, domains,
// subdomains and role directories (RSR305, RSR306, RSR307, RSR309).

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rust/rust_finding.hpp"
#include "rust/workspace/workspace_crate.hpp"

namespace quorv::rust_rules {

struct DirectoryNode {
    std::set<std::string> files;
    std::set<std::string> dirs;
};

// Directory paths below the structural source root ("" for the root itself).
using SourceDirectoryTree = std::map<std::string, DirectoryNode>;

SourceDirectoryTree source_directory_tree(const std::vector<rust::RustSourceFile>& files);

bool has_direct_role_content(const DirectoryNode& node);
bool is_ad_hoc_module_name(std::string_view file_name);

// Sorted, duplicates removed. `files` must not be empty.
std::vector<rust::RustFinding> check_domain_layout(const std::vector<rust::RustSourceFile>& files,
                                                   const rust::WorkspaceCrate& crate,
                                                   const std::vector<std::string>& ownership_roots);

std::vector<rust::RustFinding> check_ad_hoc_root_module(const std::set<std::string>& file_names,
                                                        const std::set<std::string>& entry_names,
                                                        std::string_view source_root);
rust::RustFinding check_nested_feature_subpackage(std::string_view source_root, std::string_view directory,
                                                  std::string_view child);

}  // namespace quorv::rust_rules
