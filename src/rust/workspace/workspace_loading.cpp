#include "rust/workspace/workspace_loading.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_bytes.hpp"
#include "rust/path_texts.hpp"
#include "rust/workspace/cargo_metadata.hpp"
#include "rust/workspace/workspace_dependency_check.hpp"
#include "support/parallel.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view manifest_remediation = "restore a readable, valid Cargo manifest before checking structure";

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

support::Result<std::string> read_text(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes) return support::fail(platform::read_error_text(bytes.error()));
    return std::move(*bytes);
}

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
    auto tool = levels.find(table);
    if (tool == levels.end()) return std::nullopt;
    auto found = tool->second.find(lint);
    if (found == tool->second.end()) return std::nullopt;
    return found->second;
}

WorkspaceMetadata read_workspace_metadata(const fs::path& repository_root) {
    WorkspaceMetadata metadata;
    const fs::path manifest_path = repository_root / "Cargo.toml";
    const std::string finding_path = relative_posix_path(manifest_path, repository_root);
    auto manifest_finding = [&](std::string message) {
        metadata.findings.push_back(
            new_rust_finding(std::nullopt, std::move(message), "RSL901", finding_path, manifest_remediation));
    };

    auto text = read_text(manifest_path);
    if (!text) {
        manifest_finding(fmt::format("cannot read workspace manifest: {}", text.error()));
        return metadata;
    }
    auto manifest = parse_manifest_toml(*text);
    if (!manifest) {
        manifest_finding(fmt::format("cannot parse workspace manifest: {}", manifest.error()));
        return metadata;
    }

    metadata.lints = read_workspace_lints(*manifest, finding_path);

    if (const toml::table* table = manifest->get_as<toml::table>("workspace")) {
        if (const toml::table* dependencies = table->get_as<toml::table>("dependencies")) {
            std::vector<std::pair<std::string, const toml::node*>> entries;
            for (const auto& [key, value] : *dependencies) entries.emplace_back(std::string(key.str()), &value);
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [key, value] : entries) {
                std::vector<RustFinding> found = check_workspace_dependency(finding_path, key, *value);
                std::move(found.begin(), found.end(), std::back_inserter(metadata.findings));
            }
        }
    }

    const std::string manifest_argument = manifest_path.string();
    auto packages =
        run_cargo_metadata({"metadata", "--format-version", "1", "--no-deps", "--manifest-path", manifest_argument});
    if (!packages) {
        manifest_finding(fmt::format("Cargo could not discover workspace packages and targets: {}", packages.error()));
        return metadata;
    }
    if (!same_root(*packages, repository_root, nullptr)) {
        manifest_finding("Cargo metadata resolved a different canonical workspace root");
        return metadata;
    }

    std::error_code error;
    if (fs::exists(repository_root / "Cargo.lock", error)) {
        auto second = run_cargo_metadata(
            {"metadata", "--format-version", "1", "--all-features", "--manifest-path", manifest_argument, "--locked"});
        std::string canonical_error;
        if (!second) {
            manifest_finding(fmt::format("Cargo could not resolve exact dependency identities: {}",
                                         fmt::format("Cargo metadata failed: {}", second.error())));
        } else if (!same_root(*second, repository_root, &canonical_error)) {
            manifest_finding(fmt::format(
                "Cargo could not resolve exact dependency identities: {}",
                canonical_error.empty() ? std::string("Cargo metadata resolved a different canonical workspace root")
                                        : fmt::format("workspace root cannot be canonicalized: {}", canonical_error)));
        } else {
            metadata.resolved = std::move(*second);
        }
    }
    metadata.packages = std::move(*packages);
    return metadata;
}

RustWorkspace load_rust_workspace(const fs::path& repository_root, WorkspaceMetadata metadata,
                                  const HeldRustSources* held) {
    RustWorkspace workspace;
    workspace.findings = std::move(metadata.findings);
    workspace.lints = std::move(metadata.lints);
    if (!metadata.packages) return workspace;
    const support::json::Value* packages = &*metadata.packages;
    const support::json::Value* resolved = metadata.resolved ? &*metadata.resolved : nullptr;

    std::vector<std::string> members;
    if (const support::json::Value* list = packages->find("workspace_members"); list != nullptr && list->is_array())
        for (const support::json::Value& member : list->as_array())
            if (member.is_string()) members.push_back(member.as_string());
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
            return collect_workspace_sources(repository_root, *package, resolved, held);
        });
    for (CollectedCrate& member : collected) {
        std::move(member.findings.begin(), member.findings.end(), std::back_inserter(workspace.findings));
        if (member.crate) workspace.crates.push_back(std::move(*member.crate));
    }

    std::stable_sort(
        workspace.crates.begin(), workspace.crates.end(),
        [](const WorkspaceCrate& a, const WorkspaceCrate& b) { return path_less(a.manifest_dir, b.manifest_dir); });
    std::vector<WorkspaceCrate> unique;
    for (WorkspaceCrate& crate : workspace.crates) {
        if (!unique.empty() && paths_equal(unique.back().manifest_dir, crate.manifest_dir)) continue;
        unique.push_back(std::move(crate));
    }
    workspace.crates = std::move(unique);
    if (workspace.crates.empty())
        workspace.findings.push_back(new_rust_finding(
            std::nullopt, "Cargo workspace contains no Rust packages", "RSL901",
            relative_posix_path(repository_root / "Cargo.toml", repository_root), manifest_remediation));
    return workspace;
}

RustWorkspace load_rust_workspace(const fs::path& repository_root, const HeldRustSources* held) {
    return load_rust_workspace(repository_root, read_workspace_metadata(repository_root), held);
}

}  // namespace quorv::rust
