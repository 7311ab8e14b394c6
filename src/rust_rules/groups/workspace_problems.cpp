// What stopped or limited the loading of the workspace: an unreadable or
// refused manifest, Cargo's failures, members and sources that could not be
// taken. Reported in the order the loader met them.

#include <array>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

using Kind = rust::WorkspaceProblemKind;

// Shared by the rows whose problem has no more specific cure.
constexpr std::string_view manifest_remediation = "restore a readable, valid Cargo manifest before checking structure";
constexpr std::string_view tree_remediation = "restore a readable source tree before checking structure";

// The message names the problem's package as {0}, its target or dependency
// as {1}, its detail as {2}.
struct ProblemText {
    // Not used for the lookup, which goes by row position; it lets the compile-time check prove
    // that the row sits at its kind's value.
    Kind kind;
    std::string_view code;
    // A runtime format string. A row may leave out arguments it does not need, but a placeholder
    // beyond {2} would throw when the problem is reported.
    std::string_view message;
    std::string_view remediation;
};

// Indexed by the numeric value of the kind, so a new row goes exactly where its enumerator stands.
// Several kinds share a code: manifest and Cargo problems use RSL901 and source tree problems use
// RSH901. An outside dependency has two rows with the same message but different codes, RSL306 for
// dependency_outside and RSL901 for resolved_dependency_outside.
constexpr auto problem_texts = std::to_array<ProblemText>({
    {Kind::manifest_unreadable, "RSL901", "cannot read workspace manifest: {2}", manifest_remediation},
    {Kind::manifest_unparsable, "RSL901", "cannot parse workspace manifest: {2}", manifest_remediation},
    {Kind::packages_undiscovered, "RSL901", "Cargo could not discover workspace packages and targets: {2}",
     manifest_remediation},
    {Kind::foreign_workspace_root, "RSL901", "Cargo metadata resolved a different canonical workspace root",
     manifest_remediation},
    {Kind::identities_unresolved, "RSL901",
     "Cargo could not resolve exact dependency identities: Cargo metadata failed: {2}", manifest_remediation},
    {Kind::identities_root_uncanonical, "RSL901",
     "Cargo could not resolve exact dependency identities: workspace root cannot be canonicalized: {2}",
     manifest_remediation},
    {Kind::identities_foreign_root, "RSL901",
     "Cargo could not resolve exact dependency identities: Cargo metadata resolved a different canonical workspace "
     "root",
     manifest_remediation},
    {Kind::no_packages, "RSL901", "Cargo workspace contains no Rust packages", manifest_remediation},
    {Kind::package_without_directory, "RSL901", "workspace package {0} has no manifest directory",
     manifest_remediation},
    {Kind::package_outside, "RSL901", "workspace package {0} {2}", manifest_remediation},
    {Kind::target_outside, "RSL901", "Cargo target {1} for package {0} {2}", manifest_remediation},
    {Kind::target_unsupported_path, "RSL901",
     "Cargo target {1} for package {0} uses unsupported source path {2}; library, binary, and integration-test "
     "targets must remain beneath src/ or tests/",
     manifest_remediation},
    {Kind::excluded_target_in_sources, "RSL901",
     "excluded Cargo target {1} for package {0} uses source-tree entry {2}; examples, benchmarks, and build scripts "
     "must remain outside src/ and tests/",
     manifest_remediation},
    {Kind::package_without_targets, "RSL901", "workspace package {0} has no contained Rust targets",
     manifest_remediation},
    {Kind::dependency_outside, "RSL306", "path dependency {1} {2}",
     "keep local dependencies canonically contained by the repository root"},
    {Kind::resolved_graph_missing, "RSL901", "Cargo metadata omitted the resolved dependency graph for package {0}",
     manifest_remediation},
    {Kind::resolved_node_missing, "RSL901", "Cargo metadata omitted the resolved dependency node for package {0}",
     manifest_remediation},
    {Kind::resolved_package_missing, "RSL901", "Cargo metadata omitted resolved package {2} for dependency {1}",
     manifest_remediation},
    {Kind::resolved_dependency_without_directory, "RSL901", "resolved dependency {1} has no manifest directory",
     manifest_remediation},
    {Kind::resolved_dependency_outside, "RSL901", "path dependency {1} {2}", manifest_remediation},
    {Kind::source_tree_untraversable, "RSH901", "cannot traverse Rust source tree: {2}", tree_remediation},
    {Kind::source_symlink, "RSH901", "Rust source trees must not contain symlink entries",
     "replace the symlink with an owned repository source file or directory"},
    {Kind::source_root_outside, "RSH901", "Rust source root {2}",
     "keep Cargo source targets canonically contained by the repository"},
    {Kind::source_unreadable, "RSH901", "cannot read Rust source: {2}",
     "restore a readable UTF-8 source file before checking structure"},
});

// Proves that row i holds the kind with value i. Swapping two rows fails in the loop, and a
// missing last row fails in the size comparison.
constexpr bool rows_follow_the_kinds() {
    for (std::size_t index = 0; index < problem_texts.size(); ++index)
        if (static_cast<std::size_t>(problem_texts[index].kind) != index) return false;
    // The loop alone would accept a table that stops early, since it visits existing rows only.
    // This comparison relies on source_unreadable being the last enumerator; when another is added
    // after it, the name here has to change too.
    return static_cast<std::size_t>(Kind::source_unreadable) + 1 == problem_texts.size();
}
// Makes a misplaced row a build error instead of a wrong message at run time.
static_assert(rows_follow_the_kinds(), "one row a problem kind, in the enumeration's order");

// Turns one problem into a finding without a line number, because these problems concern a
// manifest, a target or a tree as a whole.
rust::RustFinding problem_finding(const rust::WorkspaceProblem& problem) {
    // There is no bounds check; the index is right for every enumerator because of the
    // static_assert above.
    const ProblemText& text = problem_texts[static_cast<std::size_t>(problem.kind)];
    // The detail can carry the predicate of the sentence: for package_outside, package billing
    // with the detail "is outside the repository" gives "workspace package billing is outside the
    // repository". The wrapper fmt::runtime is needed because the message is picked at run time,
    // which also gives up the compile-time check of its placeholders.
    return rust::new_rust_finding(
        std::nullopt, fmt::format(fmt::runtime(text.message), problem.package, problem.subject, problem.detail),
        text.code, problem.path, text.remediation);
}

}  // namespace

// Gives one finding for each problem, in input order and without merging duplicates. No problems
// gives an empty result.
Findings check_workspace_problems(const WorkspaceGroupInput& input) {
    Findings findings;
    findings.reserve(input.problems.size());
    for (const rust::WorkspaceProblem& problem : input.problems) findings.push_back(problem_finding(problem));
    return findings;
}

}  // namespace quorv::rust_rules
