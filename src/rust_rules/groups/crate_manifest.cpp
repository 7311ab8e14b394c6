// Crate manifests take their lint policy and dependencies from the
// workspace; runtime crates never depend on the configured tooling packages.

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "platform/file_bytes.hpp"
#include "rust/path_texts.hpp"
#include "rust/workspace/manifest_toml.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace fs = std::filesystem;
namespace {

// Used for both an unreadable and an unparsable manifest.
constexpr std::string_view manifest_remediation = "restore a readable, valid Cargo manifest before checking structure";
// The order here is the order in which the tables are inspected and their findings added.
constexpr std::array<std::string_view, 3> dependency_tables{"dependencies", "dev-dependencies", "build-dependencies"};

// Accepts null, so a `get` result can be passed straight in. Only the boolean counts: `workspace =
// "true"` is a string and fails.
bool is_true(const toml::node* node) { return node != nullptr && node->is_boolean() && node->as_boolean()->get(); }

// Sorting by key keeps the findings in a stable order. The node pointers refer into `table`, which
// must outlive the result.
std::vector<std::pair<std::string, const toml::node*>> sorted_entries(const toml::table& table) {
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (const auto& [key, value] : table) entries.emplace_back(std::string(key.str()), &value);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

// Missing tables, and entries of these names that are not tables, are skipped; the pointers refer
// into the table passed in.
std::vector<const toml::table*> present_dependency_tables(const toml::table& table) {
    std::vector<const toml::table*> present;
    for (std::string_view name : dependency_tables)
        if (const toml::table* found = table.get_as<toml::table>(name)) present.push_back(found);
    return present;
}

// Policy paths are taken relative to the repository root. A crate in or below one of them is
// tooling; with no paths configured, no crate is.
bool is_tooling_crate(const fs::path& repository_root, const rust::WorkspaceCrate& crate,
                      const rust::RustRulePolicy& policy) {
    return std::any_of(policy.tooling_paths.begin(), policy.tooling_paths.end(), [&](const std::string& tooling) {
        return rust::path_starts_with(crate.manifest_dir, repository_root / tooling);
    });
}

}  // namespace

// A manifest that cannot be read or parsed gives a single RSL901 and ends the check. Otherwise the
// lint table, the dependency declarations and the tooling rule are checked in turn, each adding
// its own findings.
Findings check_crate_manifest(const CrateGroupInput& input) {
    Findings findings;
    const rust::WorkspaceCrate& crate = input.crate;
    const fs::path manifest = crate.manifest_dir / "Cargo.toml";
    const std::string path = rust::relative_posix_path(manifest, input.repository_root);

    const auto bytes = platform::read_file_bytes(manifest);
    if (!bytes) {
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("cannot read crate manifest: {}", platform::read_error_text(bytes.error())),
            "RSL901", path, manifest_remediation));
        return findings;
    }
    const std::string& text = *bytes;
    auto table = rust::parse_manifest_toml(text);
    if (!table) {
        findings.push_back(rust::new_rust_finding(std::nullopt,
                                                  fmt::format("cannot parse crate manifest: {}", table.error()),
                                                  "RSL901", path, manifest_remediation));
        return findings;
    }

    const toml::table* lints = table->get_as<toml::table>("lints");
    // A missing `[lints]` table and one without `workspace = true` are reported alike.
    if (lints == nullptr || !is_true(lints->get("workspace"))) {
        findings.push_back(rust::new_rust_finding(std::nullopt, "crate does not inherit the workspace lint policy",
                                                  "RSL302", path,
                                                  "add [lints] workspace = true to the crate manifest"));
    }

    // Top-level tables come first, then those of each platform, such as
    // `[target.'cfg(unix)'.dependencies]`. All pointers refer into `table`, which stays alive to
    // the end of the function.
    std::vector<const toml::table*> inspected = present_dependency_tables(*table);
    if (const toml::table* targets = table->get_as<toml::table>("target")) {
        for (const auto& [key, value] : sorted_entries(*targets))
            if (const toml::table* platform = value->as_table()) {
                std::vector<const toml::table*> more = present_dependency_tables(*platform);
                inspected.insert(inspected.end(), more.begin(), more.end());
            }
    }
    for (const toml::table* dependencies : inspected) {
        for (const auto& [key, value] : sorted_entries(*dependencies)) {
            // `serde = "1"` is no table and is reported; `serde = { workspace = true }` passes,
            // also with further keys such as `features`.
            const toml::table* declaration = value->as_table();
            if (declaration == nullptr || !is_true(declaration->get("workspace"))) {
                findings.push_back(rust::new_rust_finding(
                    std::nullopt, fmt::format("dependency {} does not inherit workspace policy", key), "RSL307", path,
                    "declare the dependency under [workspace.dependencies] and use workspace = true"));
            }
            // Runs whether or not the dependency inherits, so one declaration can give RSL307 and
            // further findings.
            if (auto declared = rust::read_dependency_declaration(key, *value)) {
                Findings checked = dependency_declaration_findings(path, *declared);
                support::append_moved(findings, std::move(checked));
            }
        }
    }

    // Works on the dependencies collected with the crate, not on the manifest tables above, and so
    // compares package names instead of manifest keys. The dependency's `kinds` are not consulted.
    if (!is_tooling_crate(input.repository_root, crate, input.policy)) {
        const auto& forbidden = input.policy.forbidden_tooling_packages;
        for (const rust::WorkspaceDependency& dependency : crate.dependencies) {
            if (std::find(forbidden.begin(), forbidden.end(), dependency.package_name) == forbidden.end()) continue;
            findings.push_back(rust::new_rust_finding(
                std::nullopt, fmt::format("crate depends on {}", dependency.package_name), "RSL301", path,
                "runtime crates must not depend on the configured tooling packages"));
            // One finding per crate is enough: it names the first forbidden package in the order
            // of `crate.dependencies`.
            break;
        }
    }
    return findings;
}

}  // namespace quorv::rust_rules
