/*
 * Turns a crate's flat file list into a tree of directories and judges each directory by its place
 * relative to the ownership roots. Those roots are cut down to prefixes below the source root, and
 * the prefixes decide which directories are groups, which are top-level domains and how deep the
 * others lie. check_domain_layout then makes four passes: source root, groups, domains, and
 * directories by depth. A directory can be met in more than one pass, so the findings are sorted
 * and deduplicated only at the end.
 */
#include "rust_rules/structure/domain_layout.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "rust/path_texts.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"

namespace quorv::rust_rules {
namespace {

// File names allowed directly in a group or domain; another name there counts as ad hoc.
constexpr std::array<std::string_view, 6> reserved_file_names{"mod.rs",    "tests.rs",  "types.rs",
                                                              "errors.rs", "models.rs", "constants.rs"};
// The reserved names without mod.rs and tests.rs, which may sit in a directory without giving it
// role content.
constexpr std::array<std::string_view, 4> role_file_names{"types.rs", "errors.rs", "models.rs", "constants.rs"};

constexpr std::string_view ad_hoc_message = "top-level domain holds an ad hoc direct module";
constexpr std::string_view ad_hoc_remediation =
    "move the module under a role boundary or into an owning named subdomain";

bool is_role_segment(std::string_view segment) {
    return segment == "main" || segment == "tests" || segment == "_helpers";
}

std::vector<std::string_view> nonempty_path_segments(std::string_view text) {
    std::vector<std::string_view> segments = split_path_segments(text);
    std::erase_if(segments, [](std::string_view segment) { return segment.empty(); });
    return segments;
}

// Looks at the whole path, not just its last segment, so billing/main/steps is left out of the
// domain checks along with billing/main.
bool has_role_segment(std::string_view key) {
    if (key.empty()) return false;
    for (std::string_view segment : split_path_segments(key))
        if (is_role_segment(segment)) return true;
    return false;
}

// The iterator is kept between calls, so each search goes on where the last one stopped until no
// domain name is left.
std::vector<std::string> subdomain_names(const DirectoryNode& node) {
    std::vector<std::string> names;
    auto next = node.dirs.begin();
    while (auto name = first_domain_component(next, node.dirs.end())) names.push_back(std::move(*name));
    return names;
}

// An empty first part adds no slash, so the result has the same form as the tree's keys: "" and
// "billing" give "billing".
std::string join_key(std::string_view a, std::string_view b) {
    return a.empty() ? std::string(b) : fmt::format("{}/{}", a, b);
}

rust::RustFinding structural_finding(std::string path, std::string message, std::string_view code,
                                     std::string_view remediation) {
    return rust::new_rust_finding(std::nullopt, std::move(message), code, path, remediation);
}

void check_ad_hoc_direct_module(const DirectoryNode& node, std::string_view source_root, std::string_view directory,
                                std::vector<rust::RustFinding>& out) {
    for (const std::string& name : node.files)
        if (is_ad_hoc_module_name(name))
            out.push_back(structural_finding(fmt::format("{}/{}/{}", source_root, directory, name),
                                             std::string(ad_hoc_message), "RSR307", ad_hoc_remediation));
}

// Without ownership roots the source root itself is the owner, written as the empty prefix. For
// source root crates/app/src, the root crates/app/src/finance gives "finance", while
// crates/app/src2/finance is skipped because the character after the match is not a slash. If no
// root fits, the result is empty and only the source root gets checked.
std::vector<std::string> owner_prefixes_below(const std::vector<std::string>& ownership_roots,
                                              std::string_view source_root) {
    if (ownership_roots.empty()) return {""};
    std::vector<std::string> prefixes;
    for (const std::string& root : ownership_roots) {
        if (root == source_root) {
            prefixes.emplace_back();
        } else if (root.size() > source_root.size() && root.starts_with(source_root) &&
                   root[source_root.size()] == '/') {
            prefixes.push_back(root.substr(source_root.size() + 1));
        }
    }
    return prefixes;
}

// The empty prefix matches every key with count 0, so a named prefix that also matches beats it.
// With "" and "finance", the key finance/billing belongs to "finance". Nothing is returned for a
// key outside all prefixes.
std::optional<std::string> deepest_owner_prefix(std::string_view key, const std::vector<std::string>& prefixes) {
    std::optional<std::string> best;
    std::size_t best_count = 0;
    for (const std::string& prefix : prefixes) {
        if (!prefix.empty() && !rust::is_slash_prefix(prefix, key)) continue;
        const std::size_t count = prefix.empty() ? 0 : split_path_segments(prefix).size();
        if (!best || count >= best_count) {
            best = prefix;
            best_count = count;
        }
    }
    return best;
}

// A file other than mod.rs somewhere beneath the directory's main/.
bool main_has_entry(const SourceDirectoryTree& tree, const std::string& key) {
    const std::string main = key + "/main";
    for (auto entry = tree.lower_bound(main); entry != tree.end() && entry->first.starts_with(main); ++entry) {
        // Sibling names such as main-old share the text prefix and are passed over. The loop must
        // go on rather than stop there, because '-' sorts before '/', which puts main-old ahead of
        // main/steps.
        if (entry->first.size() > main.size() && entry->first[main.size()] != '/') continue;
        for (const std::string& file : entry->second.files)
            if (file != "mod.rs") return true;
    }
    return false;
}

}  // namespace

SourceDirectoryTree source_directory_tree(const std::vector<rust::RustSourceFile>& files) {
    SourceDirectoryTree tree;
    // The root node exists even when no file lies directly in it, so looking up "" with at()
    // cannot throw.
    tree[""];
    for (const rust::RustSourceFile& file : files) {
        std::vector<std::string_view> segments = split_path_segments(file.source_relative_path);
        std::string key;
        // For billing/main/run.rs, the root gets directory billing, billing gets directory main,
        // and billing/main gets file run.rs. Each name put into dirs thus gets a node of its own
        // in the next step, which later at() lookups rely on.
        for (std::size_t index = 0; index < segments.size(); ++index) {
            DirectoryNode& node = tree[key];
            if (index + 1 < segments.size()) {
                node.dirs.emplace(segments[index]);
                key = index == 0 ? std::string(segments[0]) : key + "/" + std::string(segments[index]);
            } else {
                node.files.emplace(segments[index]);
            }
        }
    }
    return tree;
}

// A tests directory does not count here, although is_role_segment treats it as a role.
bool has_direct_role_content(const DirectoryNode& node) {
    if (node.dirs.contains("main") || node.dirs.contains("_helpers")) return true;
    return std::any_of(role_file_names.begin(), role_file_names.end(),
                       [&](std::string_view name) { return node.files.contains(std::string(name)); });
}

// Cargo entry files such as lib.rs are not reserved, so a caller that wants to allow them has to
// exempt them itself, as the source root check does.
bool is_ad_hoc_module_name(std::string_view file_name) {
    return std::find(reserved_file_names.begin(), reserved_file_names.end(), file_name) == reserved_file_names.end();
}

std::vector<rust::RustFinding> check_ad_hoc_root_module(const std::set<std::string>& file_names,
                                                        const std::set<std::string>& entry_names,
                                                        std::string_view source_root) {
    std::vector<rust::RustFinding> findings;
    for (const std::string& name : file_names) {
        if (entry_names.contains(name) || !is_ad_hoc_module_name(name)) continue;
        findings.push_back(structural_finding(
            fmt::format("{}/{}", source_root, name), "runtime source root holds an ad hoc direct module", "RSR307",
            "keep Cargo entry files and role files at the source root; move behavior into an owning domain"));
    }
    return findings;
}

rust::RustFinding check_nested_feature_subpackage(std::string_view source_root, std::string_view directory,
                                                  std::string_view child) {
    return structural_finding(fmt::format("{}/{}/{}", source_root, directory, child),
                              "nested package holds a feature subpackage outside a role boundary", "RSR305",
                              "move the subpackage under _helpers/ or expose it through main/");
}

std::vector<rust::RustFinding> check_domain_layout(const std::vector<rust::RustSourceFile>& files,
                                                   const rust::WorkspaceCrate& crate,
                                                   const std::vector<std::string>& ownership_roots) {
    std::vector<rust::RustFinding> findings;
    if (files.empty()) return findings;
    const SourceDirectoryTree tree = source_directory_tree(files);
    // The first file's source root is used for every finding's path, so the files are expected to
    // share one source root.
    const std::string& root = files.front().source_root;
    const std::vector<std::string> prefixes = owner_prefixes_below(ownership_roots, root);

    // Source root.
    std::vector<std::string> entries = source_root_entry_names(crate, root);
    const std::set<std::string> entry_names(entries.begin(), entries.end());
    std::vector<rust::RustFinding> at_root = check_ad_hoc_root_module(tree.at("").files, entry_names, root);
    findings.insert(findings.end(), at_root.begin(), at_root.end());

    // Ownership groups: the directories on the way down to each owner prefix.
    std::set<std::string> groups;
    // The prefix finance/billing yields the groups finance and finance/billing, as far as they
    // exist in the tree. The empty prefix yields none.
    for (const std::string& prefix : prefixes) {
        std::string key;
        for (std::string_view segment : nonempty_path_segments(prefix)) {
            key = join_key(key, segment);
            if (tree.contains(key) && !has_role_segment(key)) groups.insert(key);
        }
    }
    for (const std::string& group : groups) {
        const DirectoryNode& node = tree.at(group);
        if (has_direct_role_content(node))
            findings.push_back(structural_finding(fmt::format("{}/{}", root, group),
                                                  "structural ownership group contains direct role content", "RSR306",
                                                  "move role content beneath the required domain level"));
        check_ad_hoc_direct_module(node, root, group, findings);
    }

    // Top-level domains: the directories directly below an owner prefix.
    std::vector<std::string> domains;
    // The children of each prefix are the domains: with prefix "finance", the directory
    // finance/billing is one. Directories named bin and role directories are not domains.
    for (const std::string& prefix : prefixes) {
        auto node = tree.find(prefix);
        if (node == tree.end() || has_role_segment(prefix)) continue;
        for (const std::string& name : node->second.dirs) {
            if (name == "bin" || is_role_segment(name)) continue;
            domains.push_back(prefix.empty() ? name : fmt::format("{}/{}", prefix, name));
        }
    }
    std::sort(domains.begin(), domains.end());
    for (const std::string& domain : domains) {
        const DirectoryNode& node = tree.at(domain);
        // With prefixes finance and finance/billing, the directory finance/billing is both a group
        // and a domain, so the same file is reported twice until duplicates are removed below.
        check_ad_hoc_direct_module(node, root, domain, findings);
        std::vector<std::string> subdomains = subdomain_names(node);
        // Role content is allowed in a domain without subdomains, and subdomains in a domain
        // without role content; only the two together are reported.
        if (!subdomains.empty() && has_direct_role_content(node))
            findings.push_back(structural_finding(
                fmt::format("{}/{}", root, domain),
                fmt::format("top-level domain mixes direct role content with subdomains {}",
                            fmt::join(subdomains, ", ")),
                "RSR306", "keep direct role content in a leaf domain, or move it into a named subdomain"));
    }

    // Every other directory, by its depth below its owner.
    for (const auto& [key, node] : tree) {
        if (key.empty() || has_role_segment(key)) continue;
        std::optional<std::string> owner = deepest_owner_prefix(key, prefixes);
        if (!owner) continue;
        const std::size_t key_count = split_path_segments(key).size();
        const std::size_t owner_count = owner->empty() ? 0 : split_path_segments(*owner).size();
        // Depth 0 is the owner itself, 1 a top-level domain, 2 a subdomain. With the empty owner,
        // billing/invoices has depth 2, so a further feature directory tax inside it is reported
        // as billing/invoices/tax.
        const std::size_t depth = key_count > owner_count ? key_count - owner_count : 0;
        std::vector<std::string> subdomains = subdomain_names(node);
        if (depth >= 2)
            for (const std::string& name : subdomains)
                findings.push_back(check_nested_feature_subpackage(root, key, name));
        // Only leaves need an entry in main/. A main/ holding just mod.rs does not satisfy this,
        // since main_has_entry ignores that file.
        if (depth >= 1 && has_direct_role_content(node) && subdomains.empty() && !main_has_entry(tree, key))
            findings.push_back(structural_finding(
                fmt::format("{}/{}", root, key), "leaf domain exposes no main/ entry module", "RSR309",
                "add a focused main/ entry, or move passive declarations to the domain that owns them"));
    }

    rust::sort_findings(findings);
    rust::dedup_findings(findings);
    return findings;
}

Findings check_domain_layout_group(const CrateGroupInput& input) {
    return check_domain_layout(input.structural_files, input.crate, input.policy.ownership_roots);
}

}  // namespace quorv::rust_rules
