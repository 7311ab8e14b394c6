/*
 * Plans the file-system questions that a project layout code needs answered. query_project_layout
 * picks a planner by code; the planner looks at the directories itself to decide what is worth
 * asking and adds its queries to a LayoutPlan. The plan turns paths into target-relative subjects
 * and gives the finished list away at the end. Queries keep the order in which they were added,
 * and repeated ones are not merged.
 */
#include "native/placement/layout_queries.hpp"

#include <array>

#include "native/placement/directory_scans.hpp"
#include "native/placement/role_names.hpp"
#include "native/placement/unit_directories.hpp"

namespace quorv::native {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view glob_pattern = "*.py";

// Subjects are target-relative; a path outside the target is not asked.
class LayoutPlan {
public:
    explicit LayoutPlan(const NativeRuleContext& context) : target_root_(context.target_root) {}

    void test(std::string_view kind, const fs::path& path) { add(kind, path, ""); }

    // A directory that is not listable adds no query, here as in glob and python_anchor.
    void listing(const fs::path& directory) {
        if (tree_is_listable(directory, false)) add("directory_entries", directory, "");
    }

    void glob(const fs::path& directory, bool recursive) {
        if (!tree_is_listable(directory, recursive)) return;
        // The argument is the pattern, a NUL and the recursion flag as a word. It becomes part of
        // the fact key, so a lookup has to build the same bytes to find the answer.
        std::string argument(glob_pattern);
        argument.push_back('\0');
        argument += recursive ? "true" : "false";
        add("glob", directory, argument);
    }

    void python_anchor(const fs::path& directory) {
        if (tree_is_listable(directory, true)) add("python_anchor", directory, "");
    }

    // Every entry that may be a package of its own, and the Python files
    // beneath those that are directories.
    void child_directories(const fs::path& directory) {
        for (const fs::path& entry : list_directory_entries(directory)) {
            auto name = entry_name(entry);
            // Role directories and the bytecode cache are not taken as packages of their own.
            if (name && (is_role_directory_name(*name) || *name == "__pycache__")) continue;
            // Asked for plain files as well; only real directories get the recursive glob.
            test("is_dir", entry);
            if (is_directory_on_disk(entry)) glob(entry, true);
        }
    }

    // Moves the list out, so it is the last call on a plan.
    std::vector<RepositoryQuery> take() { return std::move(queries_); }

private:
    void add(std::string_view kind, const fs::path& path, std::string argument) {
        auto subject = relative_path_text(path, target_root_);
        if (!subject) return;
        queries_.push_back({std::string(kind), std::move(*subject), std::move(argument)});
    }

    fs::path target_root_;
    std::vector<RepositoryQuery> queries_;
};

// Plans nothing when the unit has no container for the role. Otherwise it asks about the unit's
// own directory first, then about the levels between that and the container.
void plan_container(LayoutPlan& plan, const NativeRuleContext& context, std::string_view role) {
    auto container = role_container_directory(context, role);
    if (!container) return;
    const fs::path unit = fs::path(context.target_root) / context.unit_path;
    const fs::path directory = parent_directory(unit).value_or(fs::path());
    // A unit that is itself "__init__.py" already shows that the marker exists.
    if (!entry_name_is(unit, "__init__.py")) plan.test("exists", directory / "__init__.py");
    plan.glob(directory, false);
    if (!direct_module_files(directory).empty()) plan.glob(directory, true);
    if (same_path(directory, *container)) return;
    // Climbs towards the container without reaching it: for container "main" and unit
    // "main/a/b/x.py", the directory is "main/a/b" and only "main/a" is asked. A level is asked
    // before its owner file is compared, so the level that ends the climb is in the plan too.
    for (auto above = parent_directory(directory); above && !same_path(*above, *container);
         above = parent_directory(*above)) {
        plan.python_anchor(*above);
        auto owner = package_owner_file(*above);
        if (!owner || !same_path(*owner, unit)) return;
    }
}

void plan_helpers_container(LayoutPlan& plan, const NativeRuleContext& context) {
    plan_container(plan, context, "_helpers");
}

void plan_main_container(LayoutPlan& plan, const NativeRuleContext& context) {
    plan_container(plan, context, "main");
}

void plan_top_level_domain_shape(LayoutPlan& plan, const NativeRuleContext& context) {
    for (const fs::path& group : structural_group_directories(context)) {
        plan.listing(group);
        plan.child_directories(group);
    }
    for (const fs::path& root : sorted_ownership_roots(context)) {
        plan.listing(root);
        plan.child_directories(root);
    }
    for (const fs::path& domain : top_level_domains(context)) {
        plan.listing(domain);
        plan.child_directories(domain);
        // The package marker matters only for domains that mix roles and subdomains, and the deep
        // glob only where the marker is absent.
        if (!mixes_roles_and_subdomains(domain)) continue;
        plan.test("is_file", domain / "__init__.py");
        if (!is_regular_file_on_disk(domain / "__init__.py")) plan.glob(domain, true);
    }
}

void plan_shared_domain_prefix(LayoutPlan& plan, const NativeRuleContext& context) {
    // A threshold that is absent or zero switches this planning off.
    auto minimum = context.thresholds.find("min_shared_domain_prefix_packages");
    if (minimum == context.thresholds.end() || minimum->second == 0) return;
    for (const fs::path& root : sorted_ownership_roots(context)) {
        plan.test("is_file", root / "__init__.py");
        if (!is_regular_file_on_disk(root / "__init__.py")) plan.glob(root, true);
        plan.listing(root);
        for (const fs::path& candidate : owner_prefix_candidates(list_directory_entries(root))) {
            plan.test("is_dir", candidate);
            if (is_directory_on_disk(candidate)) plan.glob(candidate, true);
        }
        for (const PrefixGroup& group : shared_prefix_groups(root)) {
            // With a minimum of 3, a prefix shared by three names asks for the directory of that
            // name under the root, and one shared by two names asks nothing.
            if (group.names.size() >= minimum->second) plan.test("is_dir", root / group.prefix);
        }
    }
}

void plan_leaf_main_boundary(LayoutPlan& plan, const NativeRuleContext& context) {
    auto leaf = leaf_domain_directory(context);
    auto top_level = top_level_domain_directory(context);
    if (!leaf || !top_level) return;
    // When the leaf is the top-level domain itself, its children are asked about first, and named
    // subpackages among them end the plan before "main" is asked.
    if (same_path(*leaf, *top_level)) {
        plan.listing(*leaf);
        plan.child_directories(*leaf);
        if (!named_subpackage_directories(*leaf).empty()) return;
    }
    plan.glob(*leaf / "main", true);
    // The anchor of the whole leaf is needed only when no main entry module was found.
    if (main_entry_modules(*leaf).empty()) plan.python_anchor(*leaf);
}

using LayoutPlanner = void (*)(LayoutPlan& plan, const NativeRuleContext& context);

struct LayoutPlannerEntry {
    std::string_view code;
    LayoutPlanner planner;
};

constexpr std::array<LayoutPlannerEntry, 5> layout_planners{{
    {"QFR301", plan_helpers_container},
    {"QFR302", plan_main_container},
    {"QFR306", plan_top_level_domain_shape},
    {"QFR308", plan_shared_domain_prefix},
    {"QFR309", plan_leaf_main_boundary},
}};

}  // namespace

// Nothing returned means the code has no layout planner; an empty list means its planner ran and
// had nothing to ask.
std::optional<std::vector<RepositoryQuery>> query_project_layout(std::string_view code,
                                                                 const NativeRuleContext& context) {
    for (const LayoutPlannerEntry& entry : layout_planners) {
        if (entry.code != code) continue;
        LayoutPlan plan(context);
        entry.planner(plan, context);
        return plan.take();
    }
    return std::nullopt;
}

}  // namespace quorv::native
