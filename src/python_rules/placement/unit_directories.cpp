/*
 * Works out which directories a unit belongs to: its root, its domain, its role container, and the
 * domains and grouping directories of the whole project. The functions for one unit join segments
 * of its relative path onto a root directory, and return nothing when the path has no such level.
 * The project-wide functions start from the sorted, distinct runtime roots of the context, and
 * top_level_domains also lists what those directories contain.
 */
#include "python_rules/placement/unit_directories.hpp"

#include <algorithm>

#include "python_rules/placement/role_names.hpp"

namespace quorv::python_rules {
namespace fs = std::filesystem;
namespace {

// A role directory or a Python file in the place of a domain means that the path has no domain at
// that level.
bool names_no_domain(std::string_view segment) { return is_role_directory_name(segment) || segment.ends_with(".py"); }

// Removes equal paths only where they stand next to each other, so the list must be sorted first.
void collapse_equal_neighbours(Paths& paths) {
    auto duplicates = std::ranges::unique(paths, same_path);
    paths.erase(duplicates.begin(), duplicates.end());
}

// The deepest runtime root holding `directory`; the later one on ties.
std::optional<fs::path> holding_runtime_root(const NativeRuleContext& context, const fs::path& directory) {
    std::optional<fs::path> best;
    std::size_t best_depth = 0;
    for (const SourceRootEntry& root : context.source_roots) {
        if (root.kind != configuration::RootKind::Runtime) continue;
        fs::path full = fs::path(context.target_root) / root.path;
        if (!path_contains(full, directory)) continue;
        std::size_t depth = path_component_count(full);
        if (!best || depth >= best_depth) {
            best = std::move(full);
            best_depth = depth;
        }
    }
    return best;
}

}  // namespace

// With several roots of one kind, the first of them would show a unit of
// another root by its absolute path.
fs::path unit_root_directory(const NativeRuleContext& context) {
    const fs::path unit = fs::path(context.target_root) / context.unit_path;
    std::optional<fs::path> first;
    std::optional<fs::path> holding;
    for (const SourceRootEntry& root : context.source_roots) {
        if (root.kind != context.root_kind) continue;
        fs::path full = fs::path(context.target_root) / root.path;
        // Copies the path, because full may be moved into holding just below.
        if (!first) first = full;
        // The deepest containing root wins, and the strict comparison keeps the earlier one on
        // ties, unlike holding_runtime_root. If no root contains the unit, the first root of its
        // kind is used, and then the target root.
        if (path_contains(full, unit) && (!holding || path_component_count(full) > path_component_count(*holding)))
            holding = std::move(full);
    }
    if (holding) return *holding;
    return first.value_or(fs::path(context.target_root));
}

std::optional<fs::path> top_level_domain_directory(const NativeRuleContext& context) {
    if (!context.domain_index || *context.domain_index >= context.relative_parts.size()) return std::nullopt;
    const std::string& segment = context.relative_parts[*context.domain_index];
    if (names_no_domain(segment)) return std::nullopt;
    fs::path base = context.root_directory ? fs::path(*context.root_directory) : unit_root_directory(context);
    return base / segment;
}

// Goes one level deeper when that level is a domain too: billing/invoices/x.py gives
// billing/invoices, but billing/x.py falls back to billing, because the next segment is a file.
std::optional<fs::path> leaf_domain_directory(const NativeRuleContext& context) {
    if (!context.domain_index || context.root_kind != configuration::RootKind::Runtime) return std::nullopt;
    std::size_t next = *context.domain_index + 1;
    if (next >= context.relative_parts.size()) return std::nullopt;
    auto top_level = top_level_domain_directory(context);
    if (!top_level) return std::nullopt;
    const std::string& segment = context.relative_parts[next];
    if (names_no_domain(segment)) return top_level;
    return *top_level / segment;
}

std::optional<fs::path> role_container_directory(const NativeRuleContext& context, std::string_view role) {
    const std::vector<std::string>& segments = context.relative_parts;
    for (std::size_t index = 0; index + 1 < segments.size(); ++index) {
        if (!is_role_directory_name(segments[index])) continue;
        // The outermost role directory decides. If it is not the requested role, a matching one
        // deeper down is not considered.
        if (segments[index] != role) return std::nullopt;
        fs::path container = unit_root_directory(context);
        // Includes the segment at index, so the result ends with the role directory itself.
        for (std::size_t part = 0; part <= index; ++part) container /= segments[part];
        return container;
    }
    return std::nullopt;
}

Paths sorted_ownership_roots(const NativeRuleContext& context) {
    Paths roots(context.runtime_roots.begin(), context.runtime_roots.end());
    sort_in_path_order(roots);
    collapse_equal_neighbours(roots);
    return roots;
}

Paths top_level_domains(const NativeRuleContext& context) {
    Paths domains;
    for (const fs::path& root : sorted_ownership_roots(context)) {
        for (fs::path& entry : list_directory_entries(root)) {
            if (is_domain_package_directory(entry)) domains.push_back(std::move(entry));
        }
    }
    // Entries were gathered root by root, so this sort puts them into one order across roots.
    sort_in_path_order(domains);
    return domains;
}

Paths structural_group_directories(const NativeRuleContext& context) {
    Paths groups;
    for (const fs::path& root : sorted_ownership_roots(context)) {
        auto base = holding_runtime_root(context, root);
        if (!base) continue;
        // Climbs from the ownership root up to, but not including, its runtime root. With runtime
        // root src, an ownership root src/sales/eu adds src/sales/eu and src/sales; one equal to
        // src adds nothing.
        std::optional<fs::path> step = root;
        while (step && !same_path(*step, *base)) {
            groups.push_back(*step);
            step = parent_directory(*step);
        }
    }
    // Ownership roots under a common parent each add that parent, so the list is sorted and its
    // repeats collapsed.
    sort_in_path_order(groups);
    collapse_equal_neighbours(groups);
    return groups;
}

}  // namespace quorv::python_rules
