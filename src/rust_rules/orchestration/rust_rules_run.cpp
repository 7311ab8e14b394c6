/*
 * Runs the rules over a loaded workspace and returns one joined, sorted list of findings.
 * Workspace groups and crates are checked in parallel; inside a crate, files and crate groups are
 * parallel tasks too. A file is first matched to its target's source root, then classified by path
 * and by what lies beside it on disk, and that kind goes to the groups with the rest of the input.
 * Tasks share read-only input and write to separate slots, which are joined after the workers
 * finish. The workspace must therefore outlive the parallel part.
 */
#include "rust_rules/orchestration/rust_rules_run.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <system_error>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "rust/path_texts.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"

namespace quorv::rust_rules {
namespace fs = std::filesystem;
namespace {

// An unanswerable query counts as a negative answer.
bool existing_directory(const fs::path& path) {
    // The overload taking an error code does not throw on a filesystem failure; it returns false.
    std::error_code error;
    return fs::is_directory(path, error);
}

bool existing_regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Any name other than the two reserved ones is an ordinary test module.
RustFileKind kind_by_name(std::string_view name) {
    if (name == "helpers.rs") return RustFileKind::test_helpers_file;
    if (name == "test_types.rs") return RustFileKind::test_types_file;
    return RustFileKind::test_module;
}

// The initializers are positional and must follow the field order of FileGroupInput. The last flag
// is true for source files and false for test files.
FileGroupInput group_input(const FileRuleContext& context, RustFileKind kind, bool source_side) {
    return FileGroupInput{context.repository_root, context.source_root,  context.file,          kind,
                          context.policy,          context.dependencies, context.tooling_crate, source_side};
}

// Room for all first: growing by doubling moved each finding again and again.
void append_all(Findings& out, std::vector<Findings>& parts) {
    // Counts what is already in the target as well, because reserve takes a total capacity and not
    // an increment.
    std::size_t total = out.size();
    for (const Findings& more : parts) total += more.size();
    out.reserve(total);
    for (Findings& more : parts) support::append_moved(out, std::move(more));
}

}  // namespace

// Decides whether a file under a source root is really test code; an empty result means it is not.
// With src/parser/tests.rs and the directory src/parser/tests/ both present, the first is the
// harness, and src/parser/tests/helpers.rs is a test helpers file.
std::optional<RustFileKind> test_kind_of_source_file(const FileRuleContext& context) {
    const rust::RustSourceFile& file = context.file;
    const std::string_view name = file_name_of(file.path);
    if (name == "tests.rs") {
        fs::path stem = file.absolute_path;
        stem.replace_extension();
        // A tests.rs without a matching directory is not a harness. It goes on to the ancestor
        // search and may still be a module of an enclosing tests/ directory.
        if (existing_directory(stem)) return RustFileKind::test_harness;
    }
    // Only directories inside the repository decide: a checkout below some
    // outer tests/ directory stays what it is.
    for (fs::path ancestor = file.absolute_path.parent_path();
         rust::path_starts_with(ancestor, context.repository_root) &&
         !rust::paths_equal(ancestor, context.repository_root);
         ancestor = ancestor.parent_path()) {
        // A tests/ directory without a tests.rs beside it does not end the search; a higher one
        // may still qualify.
        if (ancestor.filename() != "tests") continue;
        fs::path sibling = ancestor;
        // Appends to the last component, giving tests.rs; the / operator would give tests/.rs.
        sibling += ".rs";
        if (existing_regular_file(sibling)) return kind_by_name(name);
    }
    return std::nullopt;
}

// The order of the tests sets the precedence. Only lib.rs and main.rs directly in the source root
// are entries by name, so src/net/main.rs is a plain module, while src/bin/mod.rs is a binary
// entry because bin is tested before mod.rs.
RustFileKind source_file_kind(const FileRuleContext& context) {
    const rust::RustSourceFile& file = context.file;
    if (file.path == rust::relative_posix_path(context.source_root / "lib.rs", context.repository_root))
        return RustFileKind::lib_entry;
    if (file.path == rust::relative_posix_path(context.source_root / "main.rs", context.repository_root))
        return RustFileKind::bin_entry;
    if (rust::path_starts_with(file.absolute_path, context.source_root)) {
        const std::vector<std::string> all = rust::rust_path_component_strings(file.absolute_path);
        const std::size_t skip = rust::rust_path_component_strings(context.source_root).size();
        // Index skip is the first component below the source root: if the root has four
        // components, all[4] is examined. The size test covers a path equal to the root.
        if (all.size() > skip && all[skip] == "bin") return RustFileKind::bin_entry;
    }
    return file_name_of(file.path) == "mod.rs" ? RustFileKind::mod_file : RustFileKind::plain_module;
}

Findings check_test_file(const FileRuleContext& context, RustFileKind kind) {
    Findings findings;
    const FileGroupInput input = group_input(context, kind, false);
    // Without a tree only the text groups can run. This branch also keeps tree groups away from
    // run_tree_groups, which dereferences the tree for their scans.
    if (!context.file.syntax_tree) {
        run_groups(test_text_groups(), input, findings);
        return findings;
    }
    // Text groups come first, and the findings keep that order.
    const std::span<const FileGroup> lists[] = {test_text_groups(), test_tree_groups()};
    run_tree_groups(lists, input, findings);
    return findings;
}

Findings check_source_file(const FileRuleContext& context) {
    // Has to come before the source classification, which knows nothing of tests and would give
    // such a file source rules.
    if (std::optional<RustFileKind> test_kind = test_kind_of_source_file(context))
        return check_test_file(context, *test_kind);
    Findings findings;
    const FileGroupInput input = group_input(context, source_file_kind(context), true);
    if (!context.file.syntax_tree) {
        run_groups(source_text_groups(), input, findings);
        return findings;
    }
    const std::span<const FileGroup> lists[] = {source_text_groups(), source_tree_groups()};
    run_tree_groups(lists, input, findings);
    return findings;
}

// A file directly in the test root is a harness of its own: tests/cli.rs leaves cli.rs, which has
// no slash. Deeper files go by name, so tests/common/helpers.rs is a test helpers file.
Findings check_test_target_file(const FileRuleContext& context) {
    // The trailing slash keeps a root named tests from matching a path in tests_extra/.
    const std::string prefix = rust::relative_posix_path(context.source_root, context.repository_root) + "/";
    std::string_view rest = context.file.path;
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
    const RustFileKind kind =
        rest.find('/') == std::string_view::npos ? RustFileKind::test_harness : kind_by_name(file_name_of(rest));
    return check_test_file(context, kind);
}

std::vector<rust::RustSourceFile> sorted_crate_files(const rust::WorkspaceCrate& crate, bool test) {
    std::vector<rust::RustSourceFile> selected;
    for (const rust::RustSourceFile& file : crate.files) {
        // One matching target is enough, so a file below several roots is selected once in this
        // pass.
        if (std::any_of(crate.targets.begin(), crate.targets.end(), [&](const rust::WorkspaceTarget& target) {
                return target.test == test && rust::path_starts_with(file.absolute_path, target.source_root);
            }))
            selected.push_back(file);
    }
    return rust::sorted_unique_by_path(
        std::move(selected), [](const rust::RustSourceFile& file) -> const auto& { return file.absolute_path; });
}

// Finds the deepest matching root, measured in path components. With roots src and src/bin/tool, a
// file below src/bin/tool gets the latter. The comparison is strict, so equally deep roots keep
// the first target, and no match gives an empty result.
std::optional<fs::path> target_source_root_of(const std::vector<rust::WorkspaceTarget>& targets, const fs::path& file,
                                              bool test) {
    std::optional<fs::path> best;
    std::size_t best_count = 0;
    for (const rust::WorkspaceTarget& target : targets) {
        if (target.test != test || !rust::path_starts_with(file, target.source_root)) continue;
        const std::size_t count = rust::rust_path_component_strings(target.source_root).size();
        if (!best || count > best_count) {
            best = target.source_root;
            best_count = count;
        }
    }
    return best;
}

std::vector<rust::RustSourceFile> structural_files(const std::vector<rust::RustSourceFile>& files,
                                                   const rust::RustRulePolicy& policy) {
    std::vector<rust::RustSourceFile> kept;
    // Files under a path listed in the policy are left out of structural checks only; they are
    // still checked one by one as sources.
    for (const rust::RustSourceFile& file : files)
        if (!is_under_listed_path(policy, file.path)) kept.push_back(file);
    return kept;
}

bool is_tooling_crate(const fs::path& repository_root, const rust::WorkspaceCrate& crate,
                      const rust::RustRulePolicy& policy) {
    // One listed path at or above the manifest directory is enough; an empty list makes no crate a
    // tooling crate.
    return std::any_of(policy.tooling_paths.begin(), policy.tooling_paths.end(), [&](const std::string& tooling) {
        return rust::path_starts_with(crate.manifest_dir, repository_root / tooling);
    });
}

Findings check_domain_structure(const fs::path& repository_root, const rust::WorkspaceCrate& crate,
                                const rust::RustRulePolicy& policy) {
    const bool tooling = is_tooling_crate(repository_root, crate, policy);
    const std::vector<rust::RustSourceFile> sources = sorted_crate_files(crate, false);
    const std::vector<rust::RustSourceFile> tests = sorted_crate_files(crate, true);
    const std::vector<rust::RustSourceFile> structural = structural_files(sources, policy);

    // Every file and every crate group is a task of its own on the workers:
    // run one after another, the groups of the last crates were a serial
    // stretch at the end of the check. Their findings join once, in the
    // order of a serial run.
    const CrateGroupInput input{repository_root, crate, policy, structural, tooling};
    // Holds pointers to the registered groups, not copies, so the lists they come from must
    // outlive the parallel loop.
    std::vector<const CrateGroup*> groups;
    for (const CrateGroup& group : crate_structure_groups()) {
        // Filtering before the tasks are laid out gives every kept group a slot. The closing
        // groups below have neither condition and run even when no structural files exist.
        if (group.run == nullptr || (group.needs_structural_files && structural.empty()) ||
            (group.tooling_only && !tooling))
            continue;
        groups.push_back(&group);
    }
    for (const CrateGroup& group : crate_closing_groups())
        if (group.run != nullptr) groups.push_back(&group);
    auto check_file = [&](const rust::RustSourceFile& file, bool test) {
        const FileRuleContext context{
            repository_root,
            target_source_root_of(crate.targets, file.absolute_path, test).value_or(crate.manifest_dir),
            file,
            policy,
            crate.dependencies,
            !test && tooling};
        return test ? check_test_target_file(context) : check_source_file(context);
    };
    const std::size_t files = sources.size() + tests.size();
    // The slots are laid out as sources, tests, then groups. With 3 sources, 2 tests and 4 groups
    // there are 9 slots: part 4 is tests[1] and part 5 is groups[0]. The size is fixed before the
    // loop, so tasks can write their own slots without a lock.
    std::vector<Findings> parts = support::fresh_vector_in_parallel<Findings>(files + groups.size());
    tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t part) {
        if (part < sources.size())
            parts[part] = check_file(sources[part], false);
        else if (part < files)
            parts[part] = check_file(tests[part - sources.size()], true);
        else
            parts[part] = groups[part - files]->run(input);
    });
    Findings findings;
    append_all(findings, parts);
    return findings;
}

Findings run_rust_rules(const fs::path& repository_root, rust::RustWorkspace workspace,
                        const rust::RustRulePolicy& policy) {
    // The workspace groups and the crates run side by side on the workers;
    // their findings join in the order of a serial run, then sort.
    const rust::WorkspaceLints* lints = workspace.lints ? &*workspace.lints : nullptr;
    // Null when no table was loaded, which the dependency group tests for. Otherwise it points
    // into the workspace, as the lints pointer does.
    const rust::WorkspaceDependencyTable* dependencies = workspace.dependencies ? &*workspace.dependencies : nullptr;
    const WorkspaceGroupInput input{repository_root, workspace.crates, policy, lints, dependencies, workspace.problems};
    const std::span<const WorkspaceGroup> groups = workspace_groups();
    std::vector<Findings> per_group;
    std::vector<Findings> per_crate;
    tbb::parallel_invoke(
        [&] {
            per_group = support::ordered_parallel_map(groups, [&](const WorkspaceGroup& group) {
                // A group without a function still returns an empty result, so the mapping stays
                // one to one.
                return group.run == nullptr ? Findings{} : group.run(input);
            });
        },
        [&] {
            per_crate =
                support::ordered_parallel_map(std::span(workspace.crates), [&](const rust::WorkspaceCrate& crate) {
                    return check_domain_structure(repository_root, crate, policy);
                });
        });
    // Filled after both branches have returned. Workspace groups come before crates, whichever
    // finished first.
    std::vector<Findings*> parts;
    for (Findings& found : per_group) parts.push_back(&found);
    for (Findings& found : per_crate) parts.push_back(&found);
    Findings joined = rust::join_sorted_findings(std::span<Findings* const>(parts));
    // The crates' files and trees are of no more use; taking them apart
    // here was a serial stretch before the report.
    support::drop_at_process_end(std::move(workspace));
    return joined;
}

}  // namespace quorv::rust_rules
