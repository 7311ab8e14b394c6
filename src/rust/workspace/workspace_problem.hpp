#pragma once

// What stopped or limited the loading of a Cargo workspace, recorded as the
// loader met it; the rules say what each means and how to mend it.

#include <string>

namespace quorv::rust {

enum class WorkspaceProblemKind : unsigned char {
    // The root manifest and Cargo's answers.
    manifest_unreadable,
    manifest_unparsable,
    packages_undiscovered,
    foreign_workspace_root,
    identities_unresolved,
    identities_root_uncanonical,
    identities_foreign_root,
    no_packages,
    // One member package.
    package_without_directory,
    package_outside,
    target_outside,
    target_unsupported_path,
    excluded_target_in_sources,
    package_without_targets,
    dependency_outside,
    resolved_graph_missing,
    resolved_node_missing,
    resolved_package_missing,
    resolved_dependency_without_directory,
    resolved_dependency_outside,
    // One crate's source trees.
    source_tree_untraversable,
    source_symlink,
    source_root_outside,
    source_unreadable,
};

struct WorkspaceProblem {
    WorkspaceProblemKind kind;
    // Repository-relative with "/" when beneath the root: the manifest,
    // directory or file the problem is about.
    std::string path;
    // The member package, for the problems of one.
    std::string package;
    // The target or dependency named.
    std::string subject;
    // What the reader, the containment check or Cargo said, or the path met.
    std::string detail;

    friend bool operator==(const WorkspaceProblem&, const WorkspaceProblem&) = default;
};

}  // namespace quorv::rust
