// The repository policy's packages, domains, roles and intentional layouts
// match the workspace as it stands on disk, in both directions.

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "rust/path_texts.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"

namespace quorv::rust_rules {
namespace fs = std::filesystem;
namespace {

// A file with one of these names counts as a role wherever it lies under a source root, unless an
// intentional layout covers it.
constexpr std::array<std::string_view, 5> role_file_names{"mod.rs", "types.rs", "errors.rs", "models.rs",
                                                          "constants.rs"};
constexpr std::array<std::string_view, 4> non_domain_directories{"bin", "main", "tests", "_helpers"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Both names are also in non_domain_directories, so a first-level main/ is recorded as a role and
// not as a domain as well.
bool is_role_directory_name(std::string_view name) { return name == "main" || name == "_helpers"; }

rust::RustFinding policy_finding(const std::string& path, std::string message, std::string_view code,
                                 std::string_view remediation) {
    return rust::new_rust_finding(std::nullopt, std::move(message), code, path, remediation);
}

void check_packages(const WorkspaceGroupInput& input, Findings& findings) {
    const std::vector<std::string>& names = input.policy.repository_crate_names;
    // An empty list switches the check off. Without this return, every crate of a workspace with
    // no declared names would be reported.
    if (names.empty()) return;
    for (const rust::WorkspaceCrate& crate : input.crates) {
        // A crate without a package name can match no entry, so it is reported too, as
        // "<unknown>".
        if (crate.package_name && std::find(names.begin(), names.end(), *crate.package_name) != names.end()) continue;
        findings.push_back(policy_finding(
            rust::relative_posix_path(crate.manifest_dir / "Cargo.toml", input.repository_root),
            fmt::format("workspace package {} is not declared by repository policy",
                        crate.package_name.value_or("<unknown>")),
            "RSL304", "add the package to rule_options.QPRSL304.crate_names or remove it from the workspace"));
    }
    // This is the opposite direction, from policy to workspace. An absent package has no manifest
    // to point at, so the finding is placed on the root Cargo.toml.
    for (const std::string& name : names) {
        const bool present = std::any_of(input.crates.begin(), input.crates.end(), [&](const rust::WorkspaceCrate& c) {
            return c.package_name && *c.package_name == name;
        });
        if (!present)
            findings.push_back(policy_finding(
                "Cargo.toml", fmt::format("repository policy declares workspace package {}, but it is absent", name),
                "RSL304",
                "remove the stale rule_options.QPRSL304.crate_names entry or add the package to the "
                "workspace"));
    }
}

enum class PathKind { Domain, Role, IntentionalLayout };

std::string_view kind_name(PathKind kind) {
    return kind == PathKind::Domain ? "domain" : kind == PathKind::Role ? "role" : "intentional layout";
}

// The path exists as spelled, through no link, at or (for intentional
// layouts strictly) beneath a runtime target root.
bool is_under_source_root(const fs::path& path, const std::vector<fs::path>& roots, PathKind kind) {
    // Resolving fails for a missing path and changes the spelling of a path that runs through a
    // link, so both are rejected here. The caller builds the path from the repository root, so
    // that root must itself be spelled without links, or no declared path could pass.
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    if (error || rust::rust_path_component_strings(canonical) != rust::rust_path_component_strings(path)) return false;
    return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
        return rust::path_starts_with(canonical, root) &&
               (kind != PathKind::IntentionalLayout || !rust::paths_equal(canonical, root));
    });
}

void check_role_path_declarations(const WorkspaceGroupInput& input, const std::vector<fs::path>& roots,
                                  const std::string& text, PathKind kind, Findings& findings) {
    const fs::path path = input.repository_root / text;
    std::error_code error;
    // This status follows links, but a linked path still fails below in is_under_source_root. For
    // a missing path the status is neither directory nor regular file, which leaves role_name
    // false.
    const fs::file_status status = fs::status(path, error);
    const bool directory = fs::is_directory(status);
    // A trailing slash leaves filename() empty, so a role directory has to be declared as
    // src/orders/main and not as src/orders/main/.
    const std::string name = path.filename().string();
    const bool role_name =
        (directory && is_role_directory_name(name)) || (fs::is_regular_file(status) && one_of(role_file_names, name));
    const bool under_root = is_under_source_root(path, roots, kind);
    // A directory declared as a domain or an intentional layout only has to lie under a source
    // root. A file, or anything declared as a role, needs a role name as well: as a domain path,
    // src/orders and src/orders/types.rs are valid, but src/orders/run.rs is not.
    const bool valid = (!directory || kind == PathKind::Role) ? under_root && role_name : under_root;
    if (!valid)
        findings.push_back(policy_finding(
            text, fmt::format("configured repository {} path is not a valid source path", kind_name(kind)), "RSL305",
            "declare an existing repository-relative role file or directory beneath one workspace crate's src/ "
            "tree"));
}

// Both sets hold paths relative to the repository root, the form in which the policy lists are
// compared with them. Many files of one domain collapse into a single entry.
struct DiscoveredStructure {
    std::set<std::string> domains;
    std::set<std::string> roles;
};

void discover_file(const WorkspaceGroupInput& input, const fs::path& root, const std::vector<fs::path>& ownership,
                   const fs::path& file, DiscoveredStructure& found) {
    const fs::path& repository = input.repository_root;
    // Domains are counted from the configured ownership roots, and from the target root being
    // walked only when none are configured.
    std::vector<fs::path> containing = ownership;
    if (containing.empty()) containing.push_back(root);
    // A file outside all ownership roots yields no domain, but it still goes through the role
    // checks below.
    if (const auto owner = deepest_containing_path(file, containing, std::nullopt)) {
        const std::vector<std::string> below =
            rust::rust_path_component_strings(file.lexically_relative(owner->second));
        // Two components mean that a directory lies between the owner and the file. With owner
        // src, src/orders/run.rs splits into orders and run.rs and gives the domain src/orders,
        // while src/lib.rs has one component and gives none.
        if (below.size() >= 2 && !one_of(non_domain_directories, below.front()))
            found.domains.insert(rust::relative_posix_path(owner->second / below.front(), repository));
    }
    if (one_of(role_file_names, file.filename().string()))
        found.roles.insert(rust::relative_posix_path(file, repository));
    // The climb goes from the file's directory up to, but not including, the target root, so
    // src/orders/main/_helpers/a.rs adds both src/orders/main/_helpers and src/orders/main. The
    // prefix test is needed to end it, since the parent of a filesystem root is that root again.
    for (fs::path ancestor = file.parent_path();
         rust::path_starts_with(ancestor, root) && !rust::paths_equal(ancestor, root);
         ancestor = ancestor.parent_path())
        if (is_role_directory_name(ancestor.filename().string()))
            found.roles.insert(rust::relative_posix_path(ancestor, repository));
}

DiscoveredStructure discover_structure(const WorkspaceGroupInput& input, const std::vector<fs::path>& roots) {
    DiscoveredStructure found;
    const std::vector<fs::path> layouts =
        absolute_policy_paths(input.repository_root, input.policy.intentional_layout_paths);
    const std::vector<fs::path> ownership = absolute_policy_paths(input.repository_root, input.policy.ownership_roots);
    for (const fs::path& root : roots) {
        std::error_code error;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
        // A root that is missing or cannot be opened is skipped without a finding, and the other
        // roots are still walked.
        if (error) continue;
        for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
            if (error) break;
            // The status is read without following links, so a linked source file adds no
            // structure. The iterator does not descend into linked directories by default either.
            const fs::file_status status = it->symlink_status(error);
            if (error || fs::is_directory(status) || fs::is_symlink(status)) continue;
            const fs::path& file = it->path();
            if (file.extension() != ".rs") continue;
            // A file at or below an intentional layout contributes neither domains nor roles, so
            // such a path must not be listed as a role or domain unless other files produce it.
            const bool intentional = std::any_of(layouts.begin(), layouts.end(), [&](const fs::path& layout) {
                return rust::path_starts_with(file, layout);
            });
            if (!intentional) discover_file(input, root, ownership, file, found);
        }
    }
    return found;
}

void compare_structure(const std::set<std::string>& discovered, const std::vector<std::string>& configured_list,
                       std::string_view kind, Findings& findings) {
    // The set drops repeated entries and fixes the order of the findings. Paths are compared as
    // plain strings, so declaring src/orders/ for a discovered src/orders gives two findings: one
    // undeclared path and one configured path without structure.
    const std::set<std::string> configured(configured_list.begin(), configured_list.end());
    for (const std::string& path : discovered)
        if (!configured.contains(path))
            findings.push_back(policy_finding(
                path, fmt::format("workspace {} path is not declared by repository policy", kind), "RSL305",
                fmt::format("add {} to rule_options.QPRSL305.{}_paths or remove the "
                            "structural path",
                            path, kind)));
    for (const std::string& path : configured)
        if (!discovered.contains(path))
            findings.push_back(policy_finding(
                path, fmt::format("configured repository {} path contains no matching Rust structure", kind), "RSL305",
                fmt::format("remove {} from rule_options.QPRSL305.{}_paths or restore its Rust structure", path,
                            kind)));
}

void check_discovered_structure(const WorkspaceGroupInput& input, const std::vector<fs::path>& roots,
                                Findings& findings) {
    const rust::RustRulePolicy& policy = input.policy;
    // With neither list configured there is nothing to compare, and the walk over the disk is
    // saved.
    if (policy.domain_paths.empty() && policy.role_paths.empty()) return;
    const DiscoveredStructure found = discover_structure(input, roots);
    // Each list is opt-in by itself: an empty one leaves its kind unchecked instead of reporting
    // all that was discovered.
    if (!policy.domain_paths.empty()) compare_structure(found.domains, policy.domain_paths, "domain", findings);
    if (!policy.role_paths.empty()) compare_structure(found.roles, policy.role_paths, "role", findings);
    if (policy.domain_paths.empty()) return;
    const std::set<std::string> roles(policy.role_paths.begin(), policy.role_paths.end());
    for (const std::string& role : roles) {
        // The added slash makes the prefix end at a directory boundary: the domain src/order does
        // not own src/orders/types.rs, but src/orders does.
        const bool owned = std::any_of(policy.domain_paths.begin(), policy.domain_paths.end(),
                                       [&](const std::string& domain) { return role.starts_with(domain + "/"); });
        if (!owned)
            findings.push_back(policy_finding(role, "configured repository role path is not owned by a declared domain",
                                              "RSL305", "declare the role's owning domain or remove the role path"));
    }
}

}  // namespace

// Findings come in a fixed order: packages, then the declared domains, roles and layouts, then the
// comparison with the disk. A declared domain that no longer exists is reported twice, once as an
// invalid path and once as a path without structure.
Findings check_repository_policy_packages(const WorkspaceGroupInput& input) {
    Findings findings;
    check_packages(input, findings);
    const std::vector<fs::path> roots = collect_runtime_target_roots(input.crates);
    for (const std::string& path : input.policy.domain_paths)
        check_role_path_declarations(input, roots, path, PathKind::Domain, findings);
    for (const std::string& path : input.policy.role_paths)
        check_role_path_declarations(input, roots, path, PathKind::Role, findings);
    for (const std::string& path : input.policy.intentional_layout_paths)
        check_role_path_declarations(input, roots, path, PathKind::IntentionalLayout, findings);
    check_discovered_structure(input, roots, findings);
    return findings;
}

}  // namespace quorv::rust_rules
