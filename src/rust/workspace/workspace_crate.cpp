/*
 * Builds the record of one workspace crate from its package entry in the `cargo metadata`
 * document: targets, dependencies, library name and source files. Targets are settled first,
 * because their source roots decide which directories are searched for files. Dependencies come
 * from the package's declarations and, when a resolved document is given, also from its graph.
 * Only a manifest directory that is missing or refused ends the work early; other troubles go into
 * a list for their step, and the lists are joined at the end so that problems appear in step
 * order.
 */
#include "rust/workspace/workspace_crate.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "rust/path_texts.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;
namespace {

using Kind = WorkspaceProblemKind;

constexpr std::array<std::string_view, 11> known_target_kinds{
    "bench", "bin", "custom-build", "cdylib", "dylib", "example", "lib", "proc-macro", "rlib", "staticlib", "test"};
constexpr std::array<std::string_view, 6> library_kinds{"lib", "rlib", "dylib", "cdylib", "staticlib", "proc-macro"};

// A field that is missing, not a string or empty gives the same empty text, so callers cannot tell
// these apart.
std::string text_of(const support::json::Value* value) {
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

std::vector<std::string> kind_texts(const support::json::Value* kinds) {
    std::vector<std::string> texts;
    if (kinds == nullptr || !kinds->is_array()) return texts;
    for (const support::json::Value& kind : kinds->as_array()) {
        const std::string text = text_of(&kind);
        const bool known =
            std::find(known_target_kinds.begin(), known_target_kinds.end(), text) != known_target_kinds.end();
        // An unlisted kind keeps its place as "unknown", so the list stays as long as Cargo's.
        texts.push_back(known ? text : "unknown");
    }
    return texts;
}

bool has_kind(const std::vector<std::string>& kinds, std::string_view wanted) {
    return std::find(kinds.begin(), kinds.end(), wanted) != kinds.end();
}

// Rust code cannot write a hyphen in a crate name, so `my-crate` is looked for as `my_crate`.
std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

std::string dependency_kind_text(const support::json::Value* kind) {
    // Cargo writes null for an ordinary dependency, so null and a missing kind both mean "normal",
    // while a kind that is not text ends as "unknown".
    if (kind == nullptr || kind->is_null()) return "normal";
    const std::string text = text_of(kind);
    if (text == "normal") return "normal";
    if (text == "dev") return "development";
    if (text == "build") return "build";
    return "unknown";
}

const support::json::Array& array_of(const support::json::Value* value) {
    // The fallback is static because a reference to it is returned and has to outlive the call.
    static const support::json::Array empty;
    return value != nullptr && value->is_array() ? value->as_array() : empty;
}

bool has_rs_extension(const fs::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "rs";
}

// The components of `path` after `base`, when it lies beneath it.
std::optional<std::vector<std::string>> components_below(const fs::path& path, const fs::path& base) {
    if (!path_starts_with(path, base)) return std::nullopt;
    std::vector<std::string> all = rust_path_component_strings(path);
    // The skip counts the components of `base`, so both paths must be written in the same form.
    // For `m/src/bin/tool/main.rs` below `m/src/bin` the rest is `tool`, `main.rs`; for `base`
    // itself it is empty.
    const std::size_t skip = rust_path_component_strings(base).size();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end());
}

// Follows Cargo's default layout: `src/main.rs`, `src/bin/x.rs` and `src/bin/x/main.rs` are
// accepted, while `src/bin/x/other.rs` is refused.
bool accepted_binary(const fs::path& entry, const fs::path& src) {
    if (paths_equal(entry, src / "main.rs")) return true;
    auto rest = components_below(entry, src / "bin");
    if (!rest) return false;
    if (rest->size() == 1) return has_rs_extension(entry);
    return rest->size() == 2 && (*rest)[1] == "main.rs";
}

// Set aside in step 2 and judged in step 5, once the entries of all accepted targets are known.
struct Excluded {
    fs::path path;
    std::string name;
};

}  // namespace

CollectedCrate collect_workspace_sources(const fs::path& repository_root, const support::json::Value& package,
                                         const support::json::Value* resolved, const HeldRustSources* held) {
    CollectedCrate result;
    const std::string package_name = text_of(package.find("name"));
    const fs::path manifest_path = text_of(package.find("manifest_path"));
    const std::string manifest_text = relative_posix_path(manifest_path, repository_root);
    // Each problem made here is tied to the manifest and package; `subject` is the target or
    // dependency concerned, and stays empty when the package itself is meant.
    auto problem = [&](Kind kind, std::string subject = {}, std::string detail = {}) {
        return WorkspaceProblem{kind, manifest_text, package_name, std::move(subject), std::move(detail)};
    };
    // The canonical dependency directory when it lies beneath the root.
    auto contained_dependency = [&](const fs::path& directory, const std::string& name, Kind outside,
                                    std::vector<WorkspaceProblem>& problems) -> std::optional<fs::path> {
        // On failure the problem goes to the list the caller passes, so that it is reported with
        // its own step, and the dependency is left without a local path.
        auto contained = ensure_contained_path(directory, repository_root);
        if (contained) return *contained;
        problems.push_back(problem(outside, name, std::move(contained.error())));
        return std::nullopt;
    };

    // 1. Manifest directory.
    if (!manifest_path.has_parent_path() || manifest_path.parent_path().empty()) {
        // Every later path is built on the manifest directory, so there is nothing to go on with,
        // and `result.crate` is not set.
        result.problems.push_back(problem(Kind::package_without_directory));
        return result;
    }
    auto manifest_dir = ensure_contained_path(manifest_path.parent_path(), repository_root);
    if (!manifest_dir) {
        result.problems.push_back(problem(Kind::package_outside, {}, std::move(manifest_dir.error())));
        return result;
    }
    // This refers to the value inside `manifest_dir`, which therefore has to live to the end of
    // the function.
    const fs::path& m = *manifest_dir;
    const fs::path src = m / "src";
    const fs::path tests = m / "tests";

    // 2. Targets.
    std::vector<WorkspaceProblem> target_problems;
    std::vector<WorkspaceTarget> targets;
    std::vector<fs::path> accepted_entries;
    std::vector<Excluded> excluded;
    for (const support::json::Value& target : array_of(package.find("targets"))) {
        const std::string name = text_of(target.find("name"));
        // The entry must lie within the crate's own directory, not just within the repository, so
        // a target that points into a neighbouring crate is refused.
        auto entry = ensure_contained_path(text_of(target.find("src_path")), m);
        if (!entry) {
            target_problems.push_back(problem(Kind::target_outside, name, std::move(entry.error())));
            continue;
        }
        const std::vector<std::string> kinds = kind_texts(target.find("kind"));
        // This is tested before the other kinds, so a target that lists one of these three is set
        // aside whatever else it lists.
        if (has_kind(kinds, "bench") || has_kind(kinds, "custom-build") || has_kind(kinds, "example")) {
            excluded.push_back({*entry, name});
            continue;
        }
        bool accepted = false;
        fs::path source_root = src;
        const bool test = has_kind(kinds, "test");
        if (test) {
            source_root = tests;
            // Only files directly in `tests` count: `tests/api.rs` is accepted and
            // `tests/api/main.rs` is not.
            accepted = paths_equal(entry->parent_path(), tests) && has_rs_extension(*entry);
        } else if (has_kind(kinds, "bin")) {
            accepted = accepted_binary(*entry, src);
        } else {
            // Library kinds, unknown kinds and an empty kind list all end here and need exactly
            // `src/lib.rs`.
            accepted = paths_equal(*entry, src / "lib.rs");
        }
        if (!accepted) {
            // Refusing a target does not hide its file: if another target brings in the same
            // source root, the walk of that root still finds it.
            target_problems.push_back(problem(Kind::target_unsupported_path, name, entry->string()));
            continue;
        }
        targets.push_back({name, kinds, *entry, source_root, test});
        accepted_entries.push_back(*entry);
    }

    // 3. A tests directory without a test target still holds test code.
    std::error_code error;
    // With an error code, a missing `tests` directory gives false and does not throw.
    if (fs::is_directory(tests, error) &&
        std::none_of(targets.begin(), targets.end(), [&](const WorkspaceTarget& target) {
            return target.test && paths_equal(target.source_root, tests);
        })) {
        // The made-up target has the directory itself as its entry, as there is no single file to
        // name. It is enough to have `tests` walked, and it keeps step 6 from reporting a crate
        // that has nothing but tests.
        targets.push_back({"integration-tests", {"test"}, tests, tests, true});
    }

    // 4. Order, and drop exact repeats.
    std::stable_sort(targets.begin(), targets.end(), [](const WorkspaceTarget& a, const WorkspaceTarget& b) {
        // Targets under the same root put those that are not tests first, and otherwise keep
        // Cargo's order.
        if (!paths_equal(a.source_root, b.source_root)) return path_less(a.source_root, b.source_root);
        return !a.test && b.test;
    });
    // `unique` compares neighbours only, so equal targets are dropped only when the sort has left
    // them side by side.
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

    // 5. Excluded targets inside the source trees.
    for (const Excluded& target : excluded) {
        // A file that is also the entry of an accepted target belongs in the sources anyway, so
        // its excluded use is not reported.
        if (std::any_of(accepted_entries.begin(), accepted_entries.end(),
                        [&](const fs::path& entry) { return paths_equal(entry, target.path); }))
            continue;
        // An example in `examples/` is passed over silently. One at `src/demo.rs` is reported,
        // since a walk of `src` picks up its file along with the crate's own code.
        if (path_starts_with(target.path, src) || path_starts_with(target.path, tests)) {
            target_problems.push_back(problem(Kind::excluded_target_in_sources, target.name, target.path.string()));
        }
    }

    // 6.
    std::vector<WorkspaceProblem> empty_problem;
    if (targets.empty()) empty_problem.push_back(problem(Kind::package_without_targets));

    // 7. Declared dependencies.
    std::vector<WorkspaceProblem> declared_problems;
    std::vector<WorkspaceDependency> dependencies;
    for (const support::json::Value& dependency : array_of(package.find("dependencies"))) {
        WorkspaceDependency record;
        record.package_name = text_of(dependency.find("name"));
        const std::string rename = text_of(dependency.find("rename"));
        // A rename is the name the code uses: package `foo-bar` is `foo_bar` in source, or `baz`
        // when renamed to `baz`. `package_name` keeps the original spelling.
        record.source_name = underscored(rename.empty() ? record.package_name : rename);
        // A declaration has one kind, so a package declared both as a normal and as a development
        // dependency gives two records.
        record.kinds = {dependency_kind_text(dependency.find("kind"))};
        if (const support::json::Value* path = dependency.find("path"); path != nullptr && path->is_string()) {
            record.local_path = contained_dependency(path->as_string(), record.package_name, Kind::dependency_outside,
                                                     declared_problems);
        }
        // From the declaration alone only a path inside the repository counts as resolved. A
        // registry dependency stays false here and gets a second record from the graph in step 8.
        record.resolved = record.local_path.has_value();
        dependencies.push_back(std::move(record));
    }

    // 8. Resolved dependencies.
    std::vector<WorkspaceProblem> resolved_problems;
    // Without a resolved document the step is skipped and no problem is reported.
    if (resolved != nullptr) {
        const support::json::Value* resolve = resolved->find("resolve");
        const std::string id = text_of(package.find("id"));
        if (resolve == nullptr || !resolve->is_object()) {
            resolved_problems.push_back(problem(Kind::resolved_graph_missing));
        } else {
            // The graph has one node for each package, found by the same `id` as the package
            // entry; its `deps` are the edges to follow.
            const support::json::Value* node = nullptr;
            for (const support::json::Value& candidate : array_of(resolve->find("nodes")))
                if (text_of(candidate.find("id")) == id) {
                    node = &candidate;
                    break;
                }
            if (node == nullptr) {
                resolved_problems.push_back(problem(Kind::resolved_node_missing));
            } else {
                const support::json::Array& packages = array_of(resolved->find("packages"));
                for (const support::json::Value& entry : array_of(node->find("deps"))) {
                    const std::string pkg = text_of(entry.find("pkg"));
                    const std::string entry_name = text_of(entry.find("name"));
                    const support::json::Value* found = nullptr;
                    for (const support::json::Value& candidate : packages)
                        if (text_of(candidate.find("id")) == pkg) {
                            found = &candidate;
                            break;
                        }
                    if (found == nullptr) {
                        resolved_problems.push_back(problem(Kind::resolved_package_missing, entry_name, pkg));
                        // Without the package entry there is no package name or source to record,
                        // so this edge gives a problem and no dependency.
                        continue;
                    }
                    WorkspaceDependency record;
                    record.package_name = text_of(found->find("name"));
                    // The name comes from the edge and not from the package found, so it is the
                    // one this crate's code uses, renames included.
                    record.source_name = underscored(entry_name);
                    // One edge can carry several kinds: a null and a "dev" entry give "normal" and
                    // "development" in a single record.
                    for (const support::json::Value& kind : array_of(entry.find("dep_kinds")))
                        record.kinds.push_back(dependency_kind_text(kind.find("kind")));
                    record.resolved = true;
                    const support::json::Value* source = found->find("source");
                    // Cargo gives a null `source` to path dependencies, so only these have a
                    // directory to look for in the repository.
                    if (source == nullptr || source->is_null()) {
                        const fs::path dependency_manifest = text_of(found->find("manifest_path"));
                        if (!dependency_manifest.has_parent_path() || dependency_manifest.parent_path().empty()) {
                            resolved_problems.push_back(
                                problem(Kind::resolved_dependency_without_directory, record.package_name));
                        } else {
                            record.local_path =
                                contained_dependency(dependency_manifest.parent_path(), record.package_name,
                                                     Kind::resolved_dependency_outside, resolved_problems);
                        }
                    }
                    // The record is kept even when its directory was missing or outside; it then
                    // has no local path but still counts as resolved.
                    dependencies.push_back(std::move(record));
                }
            }
        }
    }

    // 9. Order and drop exact repeats.
    std::stable_sort(dependencies.begin(), dependencies.end(),
                     [](const WorkspaceDependency& a, const WorkspaceDependency& b) {
                         // Only the names are compared, so records with equal names keep the order
                         // they were added in, declared ones before those from the graph.
                         return std::tie(a.package_name, a.source_name) < std::tie(b.package_name, b.source_name);
                     });
    dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());

    WorkspaceCrate crate;
    crate.manifest_dir = m;
    // A crate `foo` in `crates/foo` gets `workspace:crates/foo:foo`; the directory part keeps two
    // packages of the same name apart.
    crate.identity = fmt::format("workspace:{}:{}", relative_posix_path(m, repository_root), package_name);
    crate.package_name = package_name;
    // 11. Library name, from every Cargo target, refused ones included.
    for (const support::json::Value& target : array_of(package.find("targets"))) {
        const std::vector<std::string> kinds = kind_texts(target.find("kind"));
        if (std::any_of(kinds.begin(), kinds.end(), [](const std::string& kind) {
                return std::find(library_kinds.begin(), library_kinds.end(), kind) != library_kinds.end();
            })) {
            // The first target with a library kind decides, and without one the field is left as
            // it was.
            crate.library_name = underscored(text_of(target.find("name")));
            break;
        }
    }
    // 12. Sources.
    CrateSources sources = collect_crate_sources(repository_root, targets, held);
    // The targets are moved only now because the source collection above still reads them.
    crate.targets = std::move(targets);
    crate.dependencies = std::move(dependencies);
    crate.files = std::move(sources.files);

    // 13. Problems in step order.
    for (auto* list : {&target_problems, &empty_problem, &declared_problems, &resolved_problems, &sources.problems})
        std::move(list->begin(), list->end(), std::back_inserter(result.problems));
    // The crate is set even when problems were found, so a caller has to look at both.
    result.crate = std::move(crate);
    return result;
}

}  // namespace quorv::rust
