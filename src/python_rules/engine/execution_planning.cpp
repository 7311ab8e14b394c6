/*
 * Decides which file each rule runs on, so that a rule about a package, a domain or the whole
 * project runs once per owner instead of once per file. Both public planners go through
 * place_rules: for each rule it takes the applicable files, groups them by an owner key and picks
 * one anchor file in each group. PlacementTable caches these steps for the length of one call.
 * Files are passed around as indices into the caller's span, so the results line up with the input
 * by position.
 */
#include "python_rules/engine/execution_planning.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>

#include <fmt/format.h>

namespace quorv::python_rules {
namespace {

// place_rules rejects an owner kind that is not listed here. A kind added to this list without its
// own branch in owner_key and owned_area_key would be grouped as a leaf.
constexpr std::array<std::string_view, 7> owner_kinds{"file",    "leaf",    "scope",    "domain",
                                                      "project", "package", "subdomain"};

// A directory with one of these names directly below a domain belongs to the domain itself and
// does not open a subdomain.
constexpr std::array<std::string_view, 7> role_directory_names{"main",     "types",     "models",    "classes",
                                                               "_helpers", "constants", "exceptions"};

constexpr std::array<std::string_view, 6> runtime_families{"roles",  "shape",   "layers",
                                                           "naming", "hygiene", "annotations"};

constexpr std::array<std::string_view, 2> test_families{"tests", "annotations"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

bool names_module_file(std::string_view part) { return part.ends_with(".py"); }

bool in_owned_area(const ExecutionPlanningFile& file) { return file.in_ownership_root && file.ownership_root; }

// With ownership_depth 1, defs/sales/a.py gives "sales", while defs/a.py gives nothing because the
// part at that position is the module itself.
std::optional<std::string_view> domain_part(const ExecutionPlanningFile& file) {
    const std::size_t position = file.ownership_depth;
    if (!in_owned_area(file) || position >= file.relative_parts.size()) return std::nullopt;
    std::string_view part = file.relative_parts[position];
    if (names_module_file(part)) return std::nullopt;
    return part;
}

bool is_subdomain_name(std::string_view part) {
    return !names_module_file(part) && !contains(role_directory_names, part);
}

// With ownership_depth 1, defs/sales/eu/a.py gives "eu", but defs/sales/models/a.py and
// defs/sales/a.py give nothing.
std::optional<std::string_view> subdomain_part(const ExecutionPlanningFile& file) {
    const std::size_t position = file.ownership_depth + 1;
    if (!in_owned_area(file) || position >= file.relative_parts.size()) return std::nullopt;
    std::string_view part = file.relative_parts[position];
    if (!is_subdomain_name(part)) return std::nullopt;
    return part;
}

// The NUL between parts keeps different splits apart: "ab" with "c" and "a" with "bc" would
// otherwise both join to "abc".
ExecutionTargetKey join_key(std::initializer_list<std::string_view> parts) {
    ExecutionTargetKey key;
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) key.push_back('\0');
        key.append(part);
        first = false;
    }
    return key;
}

std::string_view package_directory(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
}

std::optional<ExecutionTargetKey> owned_area_key(const ExecutionPlanningFile& file, std::string_view owner) {
    auto domain = domain_part(file);
    if (owner == "domain") {
        // This return also guards the dereference of ownership_root below: a domain is found only
        // when that root is set.
        if (!domain) return std::nullopt;
        return join_key({"domain", configuration::root_kind_name(file.scope), *file.ownership_root, *domain});
    }
    auto subdomain = subdomain_part(file);
    if (owner == "subdomain") {
        if (!subdomain) return std::nullopt;
        return join_key({"subdomain", configuration::root_kind_name(file.scope), *file.ownership_root,
                         domain.value_or(""), *subdomain});
    }
    // place_rules rejects unknown owner kinds, so only "leaf" arrives here. An absent subdomain
    // joins as an empty last part, which puts files directly in the domain and those in its role
    // directories into one leaf, apart from the leaf of each subdomain.
    if (!domain) return std::nullopt;
    return join_key(
        {"leaf", configuration::root_kind_name(file.scope), *file.ownership_root, *domain, subdomain.value_or("")});
}

// The key of the owner the file belongs to, when it has one of that kind.
std::optional<ExecutionTargetKey> owner_key(const ExecutionPlanningFile& file, std::string_view owner) {
    if (owner == "file") return join_key({"file", file.path});
    if (owner == "project") return ExecutionTargetKey("project");
    if (owner == "package") return join_key({"package", package_directory(file.path)});
    if (owner == "scope") return join_key({"scope", configuration::root_kind_name(file.scope), file.scope_root});
    return owned_area_key(file, owner);
}

// The number of `relative_parts` of the `__init__.py` that anchors the owner.
std::optional<std::size_t> anchor_part_count(const ExecutionPlanningFile& file, std::string_view owner) {
    const std::size_t depth = file.ownership_depth;
    if (owner == "scope") return 1;
    // The count covers the ownership_depth leading parts, the domain directory and the file name:
    // at depth 1, defs/sales/__init__.py has 3 parts.
    if (owner == "domain") return depth + 2;
    if (owner == "subdomain") return depth + 3;
    if (owner == "leaf") {
        if (!domain_part(file)) return std::nullopt;
        // For the domain's own __init__.py the part at depth + 1 is that file, which is no
        // subdomain name, so the count stays at depth + 2.
        const bool has_subdomain =
            depth + 1 < file.relative_parts.size() && is_subdomain_name(file.relative_parts[depth + 1]);
        return has_subdomain ? depth + 3 : depth + 2;
    }
    // No package file anchors the "project" owner, so part count and path alone choose the file
    // that runs its rules.
    return std::nullopt;
}

bool is_anchor_file(const ExecutionPlanningFile& file, std::string_view owner) {
    if (!file.in_ownership_root || file.relative_parts.empty()) return false;
    const bool is_package_file = file.relative_parts.back() == "__init__.py";
    if (owner == "package") return is_package_file;
    auto count = anchor_part_count(file, owner);
    return count && *count == file.relative_parts.size() && is_package_file;
}

using OwnerGroups = std::map<ExecutionTargetKey, std::vector<std::size_t>>;

// Files without an owner of this kind drop out, and a group is created only when an index is added
// to it, so group_anchor can rely on a first element.
OwnerGroups group_by_owner(std::span<const ExecutionPlanningFile> files, std::span<const std::size_t> indices,
                           std::string_view owner) {
    OwnerGroups groups;
    for (std::size_t index : indices) {
        if (auto key = owner_key(files[index], owner)) groups[std::move(*key)].push_back(index);
    }
    return groups;
}

std::size_t group_anchor(std::span<const ExecutionPlanningFile> files, const std::vector<std::size_t>& group,
                         std::string_view owner) {
    ExecutionAnchorCandidate start{execution_anchor_depth(files[group.front()], owner), group.front()};
    return min_execution_target(start, std::vector<std::size_t>(group.begin() + 1, group.end()), files, owner).index;
}

}  // namespace

bool family_applies_to_file(const ExecutionPlanningRule& rule, const ExecutionPlanningFile& file) {
    if (!file.eligible) return false;
    if (rule.family == "custom") return true;
    if (file.scope == configuration::RootKind::Test) return contains(test_families, rule.family);
    return contains(runtime_families, rule.family);
}

std::vector<std::size_t> applicable_file_indices(std::span<const ExecutionPlanningFile> files,
                                                 const ExecutionPlanningRule& rule) {
    std::vector<std::size_t> indices;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (family_applies_to_file(rule, files[index])) indices.push_back(index);
    }
    return indices;
}

// The anchor flag is negated because the smallest key wins: an anchor stores false, which is less
// than true.
ExecutionAnchorKey execution_anchor_depth(const ExecutionPlanningFile& file, std::string_view owner) {
    return ExecutionAnchorKey{!is_anchor_file(file, owner), file.relative_parts.size(), file.path};
}

ExecutionAnchorCandidate min_execution_target(ExecutionAnchorCandidate start, std::vector<std::size_t> rest,
                                              std::span<const ExecutionPlanningFile> files, std::string_view owner) {
    ExecutionAnchorCandidate candidate = start;
    for (std::size_t index : rest) {
        ExecutionAnchorKey key = execution_anchor_depth(files[index], owner);
        if (key < candidate.key) candidate = {key, index};
    }
    return candidate;
}

namespace {

// Where a rule runs: the anchor file of each owner of its kind, with the
// owner's key, in key order ("file" owners in file order).
struct OwnerPlacement {
    std::size_t file = 0;
    ExecutionTargetKey key;
};

// The files a family applies to depend only on whether it takes test files
// and whether it takes the others, so rules of one such class and owner kind
// share their placements: worked out once, not once per rule.
class PlacementTable {
public:
    explicit PlacementTable(std::span<const ExecutionPlanningFile> files) : files_(files) {}

    // std::map leaves its entries in place when others are added, so the returned reference stays
    // valid as long as the table does.
    const std::vector<std::size_t>& applicable(const ExecutionPlanningRule& rule) {
        auto [entry, added] = applicable_.try_emplace(family_class(rule.family));
        if (added) entry->second = applicable_file_indices(files_, rule);
        return entry->second;
    }

    const std::vector<OwnerPlacement>& placements(const ExecutionPlanningRule& rule, std::string_view owner) {
        // The key holds a view of the owner text, which belongs to the rule, so the rules must
        // outlive the table.
        auto [entry, added] = placements_.try_emplace(std::pair(family_class(rule.family), owner));
        if (added) entry->second = place(applicable(rule), owner);
        return entry->second;
    }

private:
    using FamilyClass = std::pair<bool, bool>;

    // "annotations" is in both lists and maps to {true, true} like "custom", so the two share
    // their file lists. "roles" maps to {false, true}, and a name in neither list to {false,
    // false}, for which no file applies.
    static FamilyClass family_class(std::string_view family) {
        if (family == "custom") return {true, true};
        return {contains(test_families, family), contains(runtime_families, family)};
    }

    std::vector<OwnerPlacement> place(const std::vector<std::size_t>& indices, std::string_view owner) const {
        std::vector<OwnerPlacement> placed;
        // Each file is its own owner here, so grouping is skipped; going through the map would
        // return the files in key order instead.
        if (owner == "file") {
            placed.reserve(indices.size());
            for (std::size_t index : indices) placed.push_back({index, *owner_key(files_[index], owner)});
            return placed;
        }
        for (auto& [key, group] : group_by_owner(files_, indices, owner))
            placed.push_back({group_anchor(files_, group, owner), key});
        return placed;
    }

    std::span<const ExecutionPlanningFile> files_;
    std::map<FamilyClass, std::vector<std::size_t>> applicable_;
    std::map<std::pair<FamilyClass, std::string_view>, std::vector<OwnerPlacement>> placements_;
};

// Hands `attach(file, code, key)` every placement of every rule, rule by
// rule; fails on a rule with applicable files whose owner kind is unknown.
template <class Attach>
support::Status place_rules(std::span<const ExecutionPlanningFile> files, std::span<const ExecutionPlanningRule> rules,
                            Attach&& attach) {
    PlacementTable table(files);
    for (const ExecutionPlanningRule& rule : rules) {
        if (table.applicable(rule).empty()) continue;
        const std::string_view owner = rule.execution_owner;
        if (!contains(owner_kinds, owner)) {
            return support::fail(
                fmt::format("Selected rule {} has applicable files but execution owner '{}' produced no targets.",
                            rule.code, rule.execution_owner));
        }
        // A known owner kind may still yield no placement, for example "domain" when no applicable
        // file lies in a domain; the rule then attaches nowhere and no error is raised.
        for (const OwnerPlacement& placement : table.placements(rule, owner))
            attach(placement.file, rule.code, placement.key);
    }
    return {};
}

}  // namespace

support::Result<std::vector<FileExecutionPlan>> plan_rule_execution(std::span<const ExecutionPlanningFile> files,
                                                                    std::span<const ExecutionPlanningRule> rules) {
    std::vector<FileExecutionPlan> plans(files.size());
    auto placed =
        place_rules(files, rules, [&](std::size_t file, const std::string& code, const ExecutionTargetKey& key) {
            // Codes and targets grow together, so equal positions describe the same rule. A file
            // has at most one key per owner kind, so one rule adds at most one entry to it.
            plans[file].codes.push_back(code);
            plans[file].targets.emplace_back(code, key);
        });
    // The failure may come after earlier rules have already attached their codes; the partly
    // filled plans are dropped with it.
    if (!placed) return std::unexpected(std::move(placed.error()));
    return plans;
}

// Takes the same path as plan_rule_execution but ignores the owner keys, so both give a file the
// same codes in the same order.
support::Result<std::vector<std::vector<std::string>>> plan_rule_codes(std::span<const ExecutionPlanningFile> files,
                                                                       std::span<const ExecutionPlanningRule> rules) {
    std::vector<std::vector<std::string>> codes(files.size());
    auto placed = place_rules(files, rules, [&](std::size_t file, const std::string& code, const ExecutionTargetKey&) {
        codes[file].push_back(code);
    });
    if (!placed) return std::unexpected(std::move(placed.error()));
    return codes;
}

}  // namespace quorv::python_rules
