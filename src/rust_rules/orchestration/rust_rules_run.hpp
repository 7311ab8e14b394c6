#pragma once

// The whole Rust pack over a loaded workspace: the workspace groups once,
// then per crate its source files, test files, crate groups, structure
// rules, test-tree groups and manifest group, in that order.

#include <filesystem>
#include <optional>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust/workspace/workspace_loading.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {

// The loading findings first, then the groups', sorted as `sort_findings`
// sorts them; nothing removed.
Findings run_rust_rules(const std::filesystem::path& repository_root, rust::RustWorkspace workspace,
                        const rust::RustRulePolicy& policy);

Findings check_domain_structure(const std::filesystem::path& repository_root, const rust::WorkspaceCrate& crate,
                                const rust::RustRulePolicy& policy);

struct FileRuleContext {
    const std::filesystem::path& repository_root;
    std::filesystem::path source_root;
    const rust::RustSourceFile& file;
    const rust::RustRulePolicy& policy;
    const std::vector<rust::WorkspaceDependency>& dependencies;
    bool tooling_crate = false;
};

Findings check_source_file(const FileRuleContext& context);
Findings check_test_target_file(const FileRuleContext& context);
Findings check_test_file(const FileRuleContext& context, RustFileKind kind);

// The kind of a source-side file that stays in the source pipeline.
RustFileKind source_file_kind(const FileRuleContext& context);
// A source-side file that belongs to the test pipeline: tests.rs beside a
// tests/ directory, or a file inside a tests/ area with a sibling tests.rs.
std::optional<RustFileKind> test_kind_of_source_file(const FileRuleContext& context);

std::vector<rust::RustSourceFile> sorted_crate_files(const rust::WorkspaceCrate& crate, bool test);
std::optional<std::filesystem::path> target_source_root_of(const std::vector<rust::WorkspaceTarget>& targets,
                                                           const std::filesystem::path& file, bool test);
std::vector<rust::RustSourceFile> structural_files(const std::vector<rust::RustSourceFile>& files,
                                                   const rust::RustRulePolicy& policy);
bool is_tooling_crate(const std::filesystem::path& repository_root, const rust::WorkspaceCrate& crate,
                      const rust::RustRulePolicy& policy);

}  // namespace quorv::rust_rules
