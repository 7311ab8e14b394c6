/*
 * Builds the picture of a Cargo workspace in two stages. The first reads the root manifest and
 * asks `cargo metadata` once or twice, leaving its results in a WorkspaceMetadata; the second
 * picks the member packages out of Cargo's answer, collects them in parallel, then sorts them and
 * drops repeats. Failures on the way are appended as problems while the data gathered so far is
 * kept. The first stage may also be started ahead on another thread, its future waiting in a
 * mutex-guarded map until it is taken.
 */
#include "rust/workspace/workspace_loading.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <system_error>

#include "platform/file_bytes.hpp"
#include "rust/path_texts.hpp"
#include "rust/workspace/cargo_metadata.hpp"
#include "rust/workspace/manifest_toml.hpp"
#include "support/parallel.hpp"
#include "support/run_beside.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;
namespace {

using Kind = WorkspaceProblemKind;

// The level a lint entry gives: the level itself, or a table whose `level`
// is it (`{ level = "forbid", priority = 0 }`).
std::optional<std::string> written_level(const toml::node& value) {
    if (const auto* text = value.as_string()) return text->get();
    if (const auto* table = value.as_table()) {
        const toml::node* configured = table->get("level");
        if (configured != nullptr && configured->is_string()) return configured->as_string()->get();
    }
    return std::nullopt;
}

// `unwrap_used = "deny"` under `[workspace.lints.clippy]` becomes levels["clippy"]["unwrap_used"]
// = "deny". Without a lints table the result still carries the manifest path, with no levels.
WorkspaceLints read_workspace_lints(const toml::table& manifest, std::string manifest_path) {
    WorkspaceLints lints{std::move(manifest_path), {}};
    const toml::table* workspace = manifest.get_as<toml::table>("workspace");
    const toml::table* tables = workspace != nullptr ? workspace->get_as<toml::table>("lints") : nullptr;
    if (tables == nullptr) return lints;
    for (const auto& [tool, entries] : *tables) {
        const toml::table* table = entries.as_table();
        if (table == nullptr) continue;
        auto& levels = lints.levels[std::string(tool.str())];
        for (const auto& [lint, value] : *table)
            if (auto level = written_level(value)) levels.emplace(std::string(lint.str()), std::move(*level));
    }
    return lints;
}

WorkspaceDependencyTable read_workspace_dependencies(const toml::table& manifest, std::string manifest_path) {
    WorkspaceDependencyTable table{std::move(manifest_path), {}};
    const toml::table* workspace = manifest.get_as<toml::table>("workspace");
    const toml::table* dependencies = workspace != nullptr ? workspace->get_as<toml::table>("dependencies") : nullptr;
    if (dependencies == nullptr) return table;
    for (const auto& [key, value] : *dependencies)
        if (auto declaration = read_dependency_declaration(std::string(key.str()), value))
            table.declarations.push_back(std::move(*declaration));
    // Sorting here gives the key order the header promises, whatever order the table is walked in.
    std::stable_sort(table.declarations.begin(), table.declarations.end(),
                     [](const DependencyDeclaration& a, const DependencyDeclaration& b) { return a.key < b.key; });
    return table;
}

support::Result<std::string> read_text(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes) return support::fail(platform::read_error_text(bytes.error()));
    return std::move(*bytes);
}

// Only Cargo's root is made canonical; `root` is compared as given, so it must be canonical
// already. `canonical_error` is written only when that step fails, which lets a caller tell an
// unresolvable root from a different one.
bool same_root(const support::json::Value& document, const fs::path& root, std::string* canonical_error) {
    const support::json::Value* workspace_root = document.find("workspace_root");
    const std::string text =
        workspace_root != nullptr && workspace_root->is_string() ? workspace_root->as_string() : "";
    std::error_code error;
    fs::path canonical = fs::canonical(text, error);
    if (error) {
        if (canonical_error != nullptr) *canonical_error = error.message();
        return false;
    }
    return paths_equal(canonical, root);
}

}  // namespace

std::optional<std::string_view> WorkspaceLints::level(std::string_view table, std::string_view lint) const {
    // The maps use std::less<>, so a string_view is looked up without building a string.
    auto tool = levels.find(table);
    if (tool == levels.end()) return std::nullopt;
    auto found = tool->second.find(lint);
    if (found == tool->second.end()) return std::nullopt;
    // The view points into the stored string and is valid only while this object keeps that entry.
    return found->second;
}

WorkspaceMetadata read_workspace_metadata(const fs::path& repository_root) {
    WorkspaceMetadata metadata;
    const fs::path manifest_path = repository_root / "Cargo.toml";
    const std::string manifest_text = relative_posix_path(manifest_path, repository_root);
    // Package and subject stay empty, since these problems concern the root manifest and not one
    // member.
    auto manifest_problem = [&](Kind kind, std::string detail = {}) {
        metadata.problems.push_back({kind, manifest_text, {}, {}, std::move(detail)});
    };

    auto text = read_text(manifest_path);
    if (!text) {
        manifest_problem(Kind::manifest_unreadable, std::move(text.error()));
        return metadata;
    }
    auto manifest = parse_manifest_toml(*text);
    if (!manifest) {
        manifest_problem(Kind::manifest_unparsable, std::move(manifest.error()));
        return metadata;
    }

    // Filled before Cargo is asked, so a later Cargo failure still leaves the lint levels and the
    // dependency table to the caller.
    metadata.lints = read_workspace_lints(*manifest, manifest_text);
    metadata.dependencies = read_workspace_dependencies(*manifest, manifest_text);

    const std::string manifest_argument = manifest_path.string();
    // With `--no-deps` Cargo lists only the workspace members and does not resolve or fetch their
    // dependencies.
    auto packages =
        run_cargo_metadata({"metadata", "--format-version", "1", "--no-deps", "--manifest-path", manifest_argument});
    if (!packages) {
        manifest_problem(Kind::packages_undiscovered, std::move(packages.error()));
        return metadata;
    }
    // A manifest can belong to a workspace rooted elsewhere; stopping here keeps that workspace's
    // members out. A root that cannot be made canonical is treated the same way, as no error text
    // is asked for.
    if (!same_root(*packages, repository_root, nullptr)) {
        manifest_problem(Kind::foreign_workspace_root);
        return metadata;
    }

    std::error_code error;
    // An error while looking for the file reads as "no lock file", so the second call is skipped
    // without a problem.
    if (fs::exists(repository_root / "Cargo.lock", error)) {
        // `--locked` makes Cargo fail instead of changing Cargo.lock. A failure of this call is
        // recorded, but the packages from the first call are still returned.
        auto second = run_cargo_metadata(
            {"metadata", "--format-version", "1", "--all-features", "--manifest-path", manifest_argument, "--locked"});
        std::string canonical_error;
        if (!second) {
            manifest_problem(Kind::identities_unresolved, std::move(second.error()));
        } else if (!same_root(*second, repository_root, &canonical_error)) {
            // Empty text means the root was resolved and differs; otherwise it says why it could
            // not be resolved.
            if (canonical_error.empty())
                manifest_problem(Kind::identities_foreign_root);
            else
                manifest_problem(Kind::identities_root_uncanonical, std::move(canonical_error));
        } else {
            metadata.resolved = std::move(*second);
        }
    }
    // Set last, after all early returns: load_rust_workspace reads a missing `packages` as the
    // sign to stop.
    metadata.packages = std::move(*packages);
    return metadata;
}

namespace {

// `guard` protects `by_root`. Keys are the native path text, so starting and taking must use the
// same spelling of the root.
struct EarlyMetadata {
    std::mutex guard;
    std::map<std::string, std::future<WorkspaceMetadata>> by_root;
};

// Never destroyed: a run may end while Cargo is still asked.
EarlyMetadata& early_metadata() {
    // The language makes this first initialisation thread-safe, so concurrent first calls get the
    // same object.
    static auto* early = new EarlyMetadata;
    return *early;
}

}  // namespace

void start_workspace_metadata_early(const fs::path& repository_root) {
    EarlyMetadata& early = early_metadata();
    const std::lock_guard lock(early.guard);
    // A start for a root already waiting is ignored; without this Cargo would be run again and the
    // new future discarded. Once the entry is taken, a new start is possible.
    if (early.by_root.contains(repository_root.native())) return;
    // The lambda owns a copy of the path, because the caller's reference may be gone when the
    // thread reads it.
    early.by_root.emplace(repository_root.native(),
                          support::run_beside([repository_root] { return read_workspace_metadata(repository_root); }));
}

std::optional<std::future<WorkspaceMetadata>> take_early_workspace_metadata(const fs::path& repository_root) {
    EarlyMetadata& early = early_metadata();
    const std::lock_guard lock(early.guard);
    auto found = early.by_root.find(repository_root.native());
    if (found == early.by_root.end()) return std::nullopt;
    // Moved out before the erase, which destroys the map's entry. The lock covers only the map;
    // waiting for the result is left to whoever holds the future.
    std::future<WorkspaceMetadata> taken = std::move(found->second);
    early.by_root.erase(found);
    return taken;
}

RustWorkspace load_rust_workspace(const fs::path& repository_root, WorkspaceMetadata metadata,
                                  const HeldRustSources* held) {
    RustWorkspace workspace;
    workspace.problems = std::move(metadata.problems);
    workspace.lints = std::move(metadata.lints);
    workspace.dependencies = std::move(metadata.dependencies);
    // The problem that stopped the metadata stage is already recorded, so no `no_packages` is
    // added here.
    if (!metadata.packages) return workspace;
    // These pointers, and those in `member_packages`, point into the by-value `metadata`, which
    // lives until this function returns.
    const support::json::Value* packages = &*metadata.packages;
    const support::json::Value* resolved = metadata.resolved ? &*metadata.resolved : nullptr;

    std::vector<std::string> members;
    if (const support::json::Value* list = packages->find("workspace_members"); list != nullptr && list->is_array())
        for (const support::json::Value& member : list->as_array())
            if (member.is_string()) members.push_back(member.as_string());
    // A package counts as a member when its `id` is listed in `workspace_members`; one without a
    // string id is passed over.
    std::vector<const support::json::Value*> member_packages;
    if (const support::json::Value* list = packages->find("packages"); list != nullptr && list->is_array()) {
        for (const support::json::Value& package : list->as_array()) {
            const support::json::Value* id = package.find("id");
            if (id != nullptr && id->is_string() &&
                std::find(members.begin(), members.end(), id->as_string()) != members.end())
                member_packages.push_back(&package);
        }
    }
    // Members are collected on the workers and taken in Cargo's order.
    std::vector<CollectedCrate> collected =
        support::ordered_parallel_map(std::span(member_packages), [&](const support::json::Value* package) {
            // Each call returns its own result; the shared workspace is changed only in the loop
            // that follows.
            return collect_workspace_sources(repository_root, *package, resolved, held);
        });
    for (CollectedCrate& member : collected) {
        std::move(member.problems.begin(), member.problems.end(), std::back_inserter(workspace.problems));
        // A member may bring problems and no crate, so its problems are taken either way.
        if (member.crate) workspace.crates.push_back(std::move(*member.crate));
    }

    // Sorting brings equal directories together for the pass below, and its stability keeps the
    // first in Cargo's order.
    std::stable_sort(
        workspace.crates.begin(), workspace.crates.end(),
        [](const WorkspaceCrate& a, const WorkspaceCrate& b) { return path_less(a.manifest_dir, b.manifest_dir); });
    std::vector<WorkspaceCrate> unique;
    for (WorkspaceCrate& crate : workspace.crates) {
        // Compares with the last crate kept: directories a, a, b leave a and b.
        if (!unique.empty() && paths_equal(unique.back().manifest_dir, crate.manifest_dir)) continue;
        unique.push_back(std::move(crate));
    }
    workspace.crates = std::move(unique);
    // Also reached when Cargo listed members but none of them gave a crate.
    if (workspace.crates.empty())
        workspace.problems.push_back(
            {Kind::no_packages, relative_posix_path(repository_root / "Cargo.toml", repository_root), {}, {}, {}});
    return workspace;
}

RustWorkspace load_rust_workspace(const fs::path& repository_root, const HeldRustSources* held) {
    // Reads the metadata on the calling thread and does not look for a result begun early.
    return load_rust_workspace(repository_root, read_workspace_metadata(repository_root), held);
}

}  // namespace quorv::rust
