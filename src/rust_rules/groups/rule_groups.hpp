#pragma once

// The Rust rule groups and where each runs. Every group is one function in
// a file of its own under groups/; the tables in group_table.cpp list them
// per level, in the order of evaluation, with the codes each reports. A
// group not yet built has no function in its row and is skipped.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust/rust_finding.hpp"
#include "rust/syntax/items.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust/workspace/workspace_crate.hpp"
#include "rust/workspace/workspace_loading.hpp"
#include "support/vector_append.hpp"

namespace quorv::rust_rules {

enum class RustFileKind : unsigned char {
    lib_entry = 0,
    bin_entry = 1,
    mod_file = 2,
    plain_module = 3,
    test_harness = 4,
    test_types_file = 5,
    test_helpers_file = 6,
    test_module = 7,
};

struct WorkspaceGroupInput {
    const std::filesystem::path& repository_root;
    const std::vector<rust::WorkspaceCrate>& crates;
    const rust::RustRulePolicy& policy;
    // None when the root manifest could not be read or parsed.
    const rust::WorkspaceLints* lints = nullptr;
    const rust::WorkspaceDependencyTable* dependencies = nullptr;
    // What stopped or limited the loading, in the order met.
    std::span<const rust::WorkspaceProblem> problems = {};
};

struct FileGroupInput {
    const std::filesystem::path& repository_root;
    // The target source root that holds the file, or the manifest directory.
    const std::filesystem::path& source_root;
    const rust::RustSourceFile& file;
    RustFileKind kind;
    const rust::RustRulePolicy& policy;
    const std::vector<rust::WorkspaceDependency>& dependencies;
    bool tooling_crate = false;
    // True in the source pipeline, false in the test pipeline.
    bool source_side = true;
};

struct CrateGroupInput {
    const std::filesystem::path& repository_root;
    const rust::WorkspaceCrate& crate;
    const rust::RustRulePolicy& policy;
    // The crate's source-side files outside the intentional layout paths.
    const std::vector<rust::RustSourceFile>& structural_files;
    bool tooling_crate = false;
};

using Findings = std::vector<rust::RustFinding>;

// A group's visitors of a file's tree, whose findings are made once the walk
// is done: the groups of a file that have one share a single walk of it,
// and a tree out of cache is read once, not once a group.
class TreeScan {
public:
    virtual ~TreeScan() = default;
    virtual std::vector<rust::syntax::SyntaxVisitor*> visitors() = 0;
    virtual Findings findings() = 0;
};

using TreeScanMaker = std::unique_ptr<TreeScan> (*)(const FileGroupInput&);

// The findings of the scan `make` makes, from a walk of the file's tree of
// its own; none without a tree.
Findings run_alone(TreeScanMaker make, const FileGroupInput& input);

template <class Input>
struct RuleGroup {
    std::string_view name;
    std::span<const std::string_view> codes;
    Findings (*run)(const Input&) = nullptr;
    // Crate groups: run only with structural files, or only for tooling crates.
    bool needs_structural_files = false;
    bool tooling_only = false;
    // File groups: the same findings as `run`, from a walk shared with the
    // file's other groups.
    std::unique_ptr<TreeScan> (*scan)(const Input&) = nullptr;
};

using WorkspaceGroup = RuleGroup<WorkspaceGroupInput>;
using FileGroup = RuleGroup<FileGroupInput>;
using CrateGroup = RuleGroup<CrateGroupInput>;

// Run once per workspace, in order.
std::span<const WorkspaceGroup> workspace_groups();
// Source pipeline: with or without a tree, then only with one.
std::span<const FileGroup> source_text_groups();
std::span<const FileGroup> source_tree_groups();
// Test pipeline, the same two stages.
std::span<const FileGroup> test_text_groups();
std::span<const FileGroup> test_tree_groups();
// Per crate, before the test-tree groups and the manifest group.
std::span<const CrateGroup> crate_structure_groups();
// Per crate, last.
std::span<const CrateGroup> crate_closing_groups();

// The groups of the lists, in order, for a file that has a tree; those with
// a scan share one walk of it.
void run_tree_groups(std::span<const std::span<const FileGroup>> lists, const FileGroupInput& input, Findings& out);

template <class Input>
void run_groups(std::span<const RuleGroup<Input>> groups, const Input& input, Findings& out) {
    for (const RuleGroup<Input>& group : groups) {
        if (group.run == nullptr) continue;
        Findings found = group.run(input);
        support::append_moved(out, std::move(found));
    }
}

// The groups built so far, one declaration each.
Findings check_rust_hygiene(const FileGroupInput& input);
std::unique_ptr<TreeScan> scan_rust_hygiene(const FileGroupInput& input);
Findings check_test_unwrap(const FileGroupInput& input);
std::unique_ptr<TreeScan> scan_test_unwrap(const FileGroupInput& input);
Findings check_module_names(const FileGroupInput& input);
Findings check_file_imports(const FileGroupInput& input);
std::unique_ptr<TreeScan> scan_file_imports(const FileGroupInput& input);
Findings check_declaration_files(const FileGroupInput& input);
Findings check_entry_modules(const FileGroupInput& input);
Findings check_role_file_items(const FileGroupInput& input);
Findings check_function_naming(const FileGroupInput& input);
std::unique_ptr<TreeScan> scan_function_naming(const FileGroupInput& input);
Findings check_rust_test_layout(const FileGroupInput& input);
Findings check_crate_manifest(const CrateGroupInput& input);
Findings check_domain_layout_group(const CrateGroupInput& input);
Findings check_function_shape(const FileGroupInput& input);
std::unique_ptr<TreeScan> scan_function_shape(const FileGroupInput& input);
Findings check_container_nesting(const CrateGroupInput& input);
Findings check_test_tree(const CrateGroupInput& input);
Findings check_test_module_declarations(const CrateGroupInput& input);
Findings check_test_function_scope(const FileGroupInput& input);
Findings check_test_bodies(const FileGroupInput& input);
Findings check_main_entry_collision(const CrateGroupInput& input);
Findings check_rust_tooling_roles(const CrateGroupInput& input);
Findings check_helper_ownership(const CrateGroupInput& input);
Findings check_workspace_problems(const WorkspaceGroupInput& input);
Findings check_workspace_dependencies(const WorkspaceGroupInput& input);
Findings check_workspace_lints(const WorkspaceGroupInput& input);
Findings check_repository_policy_packages(const WorkspaceGroupInput& input);
Findings check_crate_surface_imports(const WorkspaceGroupInput& input);
Findings check_discarded_results(const WorkspaceGroupInput& input);
Findings check_unparsed_source(const FileGroupInput& input);

// Parts of groups that other groups call.
// RSL304-RSL306 of one declaration, on `manifest_path`.
Findings dependency_declaration_findings(const std::string& manifest_path,
                                         const rust::DependencyDeclaration& declaration);
Findings check_doc_comment_runs(const FileGroupInput& input);
rust::RustFinding existence_probe_finding(std::uint64_t line, const rust::RustSourceFile& file);
Findings existence_probe_findings(const rust::RustSourceFile& file);
Findings untyped_binding_findings(const rust::RustSourceFile& file);
// The same two, found by visitors that go along in the caller's walk of
// the file's tree.
class FallibleResultScan {
public:
    explicit FallibleResultScan(const rust::RustSourceFile& file);
    ~FallibleResultScan();
    FallibleResultScan(const FallibleResultScan&) = delete;
    FallibleResultScan& operator=(const FallibleResultScan&) = delete;

    std::array<rust::syntax::SyntaxVisitor*, 2> visitors();
    // The probes' findings, then the bindings', once the walk is done.
    Findings findings();

private:
    struct Visitors;
    const rust::RustSourceFile& file_;
    std::unique_ptr<Visitors> visitors_;
};
rust::RustFinding naming_finding(const std::string& path, const std::string& name, std::uint64_t line,
                                 std::string_view code, std::string_view remediation);
Findings check_function_parameters(const FileGroupInput& input);
std::unique_ptr<TreeScan> scan_function_parameters(const FileGroupInput& input);
// The variable an expression is rooted in, through fields, indexes,
// parentheses, references and unary operators.
std::optional<std::string> expr_root_ident(const rust::syntax::Node& expression);
// Which of the sorted parameter names the body mutates or passes on.
std::set<std::string> collect_mutated_params(const rust::syntax::Node& body,
                                             const std::vector<std::string>& parameters);
// Writes to the sorted file-level statics and nested adapter closures in the body.
void check_static_state(const rust::RustSourceFile& file, const std::vector<std::string>& statics, bool tooling_crate,
                        const rust::syntax::Node& body, Findings& findings);
// One `for` loop of a test body.
struct CaseLoop {
    // The identifier the loop binds; empty for any other pattern.
    std::string binding;
    bool iterates_test_cases = false;
    std::uint64_t line = 0;
};
CaseLoop case_loop_of(const rust::syntax::Node& for_expression);
// One RST104 finding per if, loop, match and while in the body.
Findings check_branch_free_tests(const rust::RustSourceFile& file, const rust::syntax::Node& body);
// The RST4xx findings of the case table of one test function.
Findings check_test_case_parametrization(const rust::RustSourceFile& file, const rust::syntax::Item& function);
// The package name, else the manifest directory's name, with "-" as "_".
std::string crate_module_name(const rust::WorkspaceCrate& crate);
// One RST203 finding per top-level struct.
Findings check_test_case_types(const std::string& path, const std::vector<rust::syntax::Item>& items);

}  // namespace quorv::rust_rules
