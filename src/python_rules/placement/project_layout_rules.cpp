/*
 * Checks the directory layout around a unit and plans the repository queries that stand for what
 * those checks read. The layout_rules table pairs each code with a rule and a planner;
 * run_project_layout_rules picks the rule and query_project_layout the planner. Both sides call
 * the same directory helpers and follow the same branches, so a rule that starts reading something
 * new needs the matching query in its planner. For QFR306 and QFR308, build_project_layout_share
 * computes findings and query answers once for the target, in parallel. Later calls consult that
 * share first and apply the unit's own root kind and thresholds to it.
 */
#include "python_rules/placement/project_layout_rules.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "python_rules/engine/target_share.hpp"
#include "python_rules/placement/directory_scans.hpp"
#include "python_rules/placement/project_queries.hpp"
#include "python_rules/placement/role_names.hpp"
#include "python_rules/placement/unit_directories.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace fs = std::filesystem;
namespace {

using LayoutRule = NativeFindings (*)(const NativeRuleContext& context, std::string_view code);

constexpr std::string_view glob_pattern = "*.py";

// Subjects are target-relative; a path outside the target is not asked.
class LayoutPlan {
public:
    explicit LayoutPlan(const NativeRuleContext& context) : target_root_(context.target_root) {}

    // Asked without looking at the disk first, since the absence of a path is an answer too.
    void test(RepositoryQueryKind kind, const fs::path& path) { add(kind, path, ""); }

    void listing(const fs::path& directory) {
        if (tree_is_listable(directory, false)) add(RepositoryQueryKind::DirectoryEntries, directory, "");
    }

    void glob(const fs::path& directory, bool recursive) {
        if (!tree_is_listable(directory, recursive)) return;
        std::string argument(glob_pattern);
        // The argument is the pattern, a NUL byte and the flag, for example "*.py", NUL, "true".
        // The byte is pushed separately because text taken from a plain literal would end at it.
        argument.push_back('\0');
        argument += recursive ? "true" : "false";
        add(RepositoryQueryKind::Glob, directory, argument);
    }

    void python_anchor(const fs::path& directory) {
        // Asks for the whole tree to be listable, because package_owner_file, used alongside this
        // query, may have to search at any depth.
        if (tree_is_listable(directory, true)) add(RepositoryQueryKind::PythonAnchor, directory, "");
    }

    // Every entry that may be a package of its own, and the Python files
    // beneath those that are directories.
    void child_directories(const fs::path& directory) {
        for (const fs::path& entry : list_directory_entries(directory)) {
            auto name = entry_name(entry);
            // Skips the same names as is_domain_package_directory, which rejects them whatever
            // they contain, so their trees are not queried.
            if (name && (is_role_directory_name(*name) || *name == "__pycache__")) continue;
            test(RepositoryQueryKind::IsDir, entry);
            if (is_directory_on_disk(entry)) glob(entry, true);
        }
    }

    // Hands the queries over by moving them, so this is the last call on a plan.
    std::vector<RepositoryQuery> take() { return std::move(queries_); }

    void add(RepositoryQuery query) { queries_.push_back(std::move(query)); }

private:
    void add(RepositoryQueryKind kind, const fs::path& path, std::string argument) {
        auto subject = relative_path_text(path, target_root_);
        // The target root itself gives an empty subject, which is still a valid query; only a path
        // outside the target is dropped.
        if (!subject) return;
        queries_.push_back({kind, std::move(*subject), std::move(argument)});
    }

    fs::path target_root_;
    std::vector<RepositoryQuery> queries_;
};

// Follows check_container_layout step by step, but does not stop when the unit turns out not to
// own the directory: the queries that decide ownership are needed in that case as well.
void plan_container(LayoutPlan& plan, const NativeRuleContext& context, std::string_view role) {
    auto container = role_container_directory(context, role);
    if (!container) return;
    const fs::path unit = fs::path(context.target_root) / context.unit_path;
    const fs::path directory = parent_directory(unit).value_or(fs::path());
    // An "__init__.py" owns its directory by name alone, so only other units depend on whether the
    // marker exists.
    if (!entry_name_is(unit, "__init__.py")) plan.test(RepositoryQueryKind::Exists, directory / "__init__.py");
    plan.glob(directory, false);
    // The rule looks for deeper Python files only when there are direct modules, so the recursive
    // listing matters only then.
    if (!direct_module_files(directory).empty()) plan.glob(directory, true);
    if (same_path(directory, *container)) return;
    // Climbs like forbidden_bucket_path, from the parent of the unit's directory up to the
    // container, which is left out. The anchor is planned before the ownership test so that the
    // directory ending the climb is covered too.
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

void plan_main_container(LayoutPlan& plan, const NativeRuleContext& context) { plan_container(plan, context, "main"); }

// Directory by directory side by side, joined in order: the recursive
// listings beneath the children of every root walk the whole tree.
template <typename Step>
void plan_each(LayoutPlan& plan, const NativeRuleContext& context, const Paths& directories, Step step) {
    // One slot per directory, allocated before the tasks start, lets each task write its own
    // without a lock. Joining by index keeps the order of queries independent of scheduling.
    std::vector<std::vector<RepositoryQuery>> pieces(directories.size());
    tbb::parallel_for(std::size_t{0}, directories.size(), [&](std::size_t index) {
        LayoutPlan piece(context);
        // `step` runs on several threads at once, so it may change only the piece it is given.
        step(piece, directories[index]);
        pieces[index] = piece.take();
    });
    for (std::vector<RepositoryQuery>& piece : pieces) {
        for (RepositoryQuery& query : piece) plan.add(std::move(query));
    }
}

void plan_top_level_domain_shape(LayoutPlan& plan, const NativeRuleContext& context) {
    auto listing_and_children = [](LayoutPlan& piece, const fs::path& directory) {
        piece.listing(directory);
        piece.child_directories(directory);
    };
    plan_each(plan, context, structural_group_directories(context), listing_and_children);
    plan_each(plan, context, sorted_ownership_roots(context), listing_and_children);
    plan_each(plan, context, top_level_domains(context), [&](LayoutPlan& piece, const fs::path& domain) {
        listing_and_children(piece, domain);
        // The marker and the recursive listing only serve to locate a finding, so they are planned
        // only for a domain that gets one. They match what marker_or_first_python_file reads.
        if (!mixes_roles_and_subdomains(domain)) return;
        piece.test(RepositoryQueryKind::IsFile, domain / "__init__.py");
        if (!is_regular_file_on_disk(domain / "__init__.py")) piece.glob(domain, true);
    });
}

using PrefixRoot = ProjectLayoutShare::PrefixRoot;

// Findings are made only with a code to make them for.
PrefixRoot scan_prefix_root(const NativeRuleContext& context, const fs::path& root, bool probes,
                            std::string_view finding_code);

void plan_shared_domain_prefix(LayoutPlan& plan, const NativeRuleContext& context) {
    auto minimum = context.thresholds.find("min_shared_domain_prefix_packages");
    if (minimum == context.thresholds.end() || minimum->second == 0) return;
    for (const fs::path& root : sorted_ownership_roots(context)) {
        // The empty code asks for queries without findings. The result belongs to this call, so
        // its queries can be moved out below.
        PrefixRoot scanned = scan_prefix_root(context, root, true, {});
        for (RepositoryQuery& query : scanned.probes.queries) plan.add(std::move(query));
        for (PrefixRoot::Group& group : scanned.groups) {
            // Follows each root's general probes with those of its large enough groups, the same
            // sequence that plan_shared_project_layout produces from the share.
            if (group.names >= minimum->second && group.probe) plan.add(std::move(*group.probe));
        }
    }
}

void plan_leaf_main_boundary(LayoutPlan& plan, const NativeRuleContext& context) {
    auto leaf = leaf_domain_directory(context);
    auto top_level = top_level_domain_directory(context);
    if (!leaf || !top_level) return;
    // Only a leaf that is itself the top-level domain can be disqualified by named subpackages, so
    // its children matter only in this case. If it has some, the rule ends there and so does the
    // plan.
    if (same_path(*leaf, *top_level)) {
        plan.listing(*leaf);
        plan.child_directories(*leaf);
        if (!named_subpackage_directories(*leaf).empty()) return;
    }
    plan.glob(*leaf / "main", true);
    // The owner file is needed only to place a finding, and there is none when main/ has an entry
    // module.
    if (main_entry_modules(*leaf).empty()) plan.python_anchor(*leaf);
}

using LayoutPlanner = void (*)(LayoutPlan& plan, const NativeRuleContext& context);

// A layout rule and the planner of the queries that carry its observations.
struct LayoutEntry {
    std::string_view code;
    LayoutRule rule;
    LayoutPlanner planner;
};

// An absent threshold reads as 0. For the shared prefix minimum that switches the rule off, while
// for the container limits it means that a single module or level is already too many.
std::uint32_t threshold_or_zero(const NativeRuleContext& context, const std::string& name) {
    auto found = context.thresholds.find(name);
    return found == context.thresholds.end() ? 0 : found->second;
}

NativeFinding new_unit_finding(const NativeRuleContext& context, std::string_view code, std::string message) {
    NativeFinding finding = new_native_finding(code, 0, 0, message);
    finding.path = context.unit_path;
    return finding;
}

// Located at a file of the project; a file outside the target carries no
// path, so the engine falls back to the unit's own.
NativeFinding new_directory_finding(const NativeRuleContext& context, std::string_view code, std::string message,
                                    std::optional<std::string> remediation, const fs::path& location) {
    NativeFinding finding = new_native_finding(code, 0, 0, message);
    finding.remediation = std::move(remediation);
    finding.path = relative_path_text(location, context.target_root);
    return finding;
}

// Each container directory is judged once: by its "__init__.py", or
// without one by its first direct module.
bool unit_owns_directory(const fs::path& unit, const fs::path& directory, const Paths& modules) {
    if (entry_name_is(unit, "__init__.py")) return true;
    // `modules` must be in path order, as direct_module_files returns it, so that every unit
    // agrees on the first. With a.py and b.py and no marker, only a.py reports.
    return !exists_on_disk(directory / "__init__.py") && !modules.empty() && same_path(modules.front(), unit);
}

bool holds_deeper_python_files(const fs::path& directory) {
    Paths entries = list_python_entries(directory);
    return std::ranges::any_of(entries, [&](const fs::path& entry) {
        // A direct file has `directory` as its parent, so any other parent means the file sits
        // further down.
        auto parent = parent_directory(entry);
        return !parent || !same_path(*parent, directory);
    });
}

// Shallowest first, the directory's own name last.
std::vector<std::string> forbidden_bucket_path(const fs::path& unit, const fs::path& directory,
                                               const fs::path& container) {
    std::vector<std::string> names;
    // The caller must ensure that `directory` lies beneath `container`; otherwise the climb would
    // not meet it and would run on to the top of the path.
    for (auto above = parent_directory(directory); above && !same_path(*above, container);
         above = parent_directory(*above)) {
        auto owner = package_owner_file(*above);
        // A bucket that belongs to another file is left to that unit, which keeps it from being
        // reported twice. If main/a/b/x.py is the only Python file below main/a, it owns both a
        // and b and reports on both.
        if (!owner || !same_path(*owner, unit)) break;
        if (auto name = entry_name(*above); name && is_forbidden_bucket_name(*name)) names.push_back(*name);
    }
    // The climb collects the deepest name first, so the list is turned round before the
    // directory's own name is added.
    std::ranges::reverse(names);
    if (auto name = entry_name(directory); name && is_forbidden_bucket_name(*name)) names.push_back(*name);
    return names;
}

NativeFindings check_container_layout(const NativeRuleContext& context, std::string_view code, std::string_view role) {
    NativeFindings findings;
    auto container = role_container_directory(context, role);
    if (!container) return findings;
    const fs::path unit = fs::path(context.target_root) / context.unit_path;
    auto directory = parent_directory(unit);
    if (!directory) return findings;
    const Paths modules = direct_module_files(*directory);
    if (!unit_owns_directory(unit, *directory, modules)) return findings;

    if (!modules.empty() && holds_deeper_python_files(*directory)) {
        findings.push_back(new_unit_finding(
            context, code, fmt::format("{}/ container mixes direct modules and Python buckets", role)));
    }
    const std::uint32_t module_limit =
        threshold_or_zero(context, role == "_helpers" ? "max_helpers_container_modules" : "max_main_container_modules");
    // The count leaves out "__init__.py", and reaching the limit exactly is still allowed.
    if (modules.size() > module_limit) {
        findings.push_back(new_unit_finding(
            context, code,
            fmt::format("{}/ container has {} modules; effective limit is {}", role, modules.size(), module_limit)));
    }
    // From here on the directory lies strictly below the container. That keeps the unsigned
    // subtraction from wrapping and lets forbidden_bucket_path end its climb at the container.
    if (!path_contains(*container, *directory) || same_path(*container, *directory)) return findings;
    // For the container app/_helpers and the directory app/_helpers/a/b this is 4 - 2 = 2, which a
    // limit of 1 reports and a limit of 2 accepts.
    const std::size_t depth = path_component_count(*directory) - path_component_count(*container);
    const std::uint32_t depth_limit = threshold_or_zero(context, "max_role_depth");
    if (depth > depth_limit) {
        findings.push_back(new_unit_finding(
            context, code, fmt::format("{}/ bucket depth is {}; effective limit is {}", role, depth, depth_limit)));
    }
    for (const std::string& name : forbidden_bucket_path(unit, *directory, *container)) {
        findings.push_back(
            new_unit_finding(context, code, fmt::format("{}/ bucket '{}/' uses a runtime role name", role, name)));
    }
    return findings;
}

NativeFindings helpers_container_layout(const NativeRuleContext& context, std::string_view code) {
    return check_container_layout(context, code, "_helpers");
}

NativeFindings main_container_layout(const NativeRuleContext& context, std::string_view code) {
    return check_container_layout(context, code, "main");
}

// The package's "__init__.py", else its first Python file in path order.
std::optional<fs::path> marker_or_first_python_file(const fs::path& directory) {
    fs::path marker = directory / "__init__.py";
    if (is_regular_file_on_disk(marker)) return marker;
    Paths entries = list_python_entries(directory);
    if (entries.empty()) return std::nullopt;
    // Takes the smallest path of the whole tree without sorting it. Unlike package_owner_file it
    // gives direct modules no preference: of b.py and a/x.py it picks a/x.py.
    return *std::ranges::min_element(entries, path_order_less);
}

NativeFindings top_level_domain_shape(const NativeRuleContext& context, std::string_view code) {
    NativeFindings findings;
    if (context.root_kind == configuration::RootKind::Tooling) return findings;
    for (const fs::path& group : structural_group_directories(context)) {
        auto role_entry = find_role_entry(list_directory_entries(group));
        if (!role_entry) continue;
        // A role directory is represented by its owner file. When the role entry is itself a file,
        // package_owner_file finds nothing beneath it and the entry becomes the location.
        fs::path location = package_owner_file(*role_entry).value_or(*role_entry);
        findings.push_back(new_directory_finding(context, code,
                                                 "structural ownership group contains direct role content",
                                                 "move role content beneath the required domain level", location));
    }
    for (const fs::path& domain : top_level_domains(context)) {
        if (!mixes_roles_and_subdomains(domain)) continue;
        auto location = marker_or_first_python_file(domain);
        if (!location) continue;
        findings.push_back(new_directory_finding(
            context, code, "top-level domain mixes direct roles and named subdomains", std::nullopt, *location));
    }
    return findings;
}

std::string shared_prefix_remediation(const fs::path& root, const std::string& prefix, const std::string& suffixes) {
    // The advice depends on whether the prefix directory exists, which is why scan_prefix_root
    // plans an IsDir query on it for each group.
    if (is_directory_on_disk(root / prefix)) {
        return fmt::format("Move them under the existing {}/ domain as {} subdomains.", prefix, suffixes);
    }
    return fmt::format("Create {}/ and move them beneath it as {} subdomains.", prefix, suffixes);
}

NativeFindings shared_domain_prefix(const NativeRuleContext& context, std::string_view code) {
    NativeFindings findings;
    if (context.root_kind != configuration::RootKind::Runtime) return findings;
    const std::uint32_t minimum = threshold_or_zero(context, "min_shared_domain_prefix_packages");
    if (minimum == 0) return findings;
    for (const fs::path& root : sorted_ownership_roots(context)) {
        // The loop's reference to the `groups` member keeps the returned temporary alive until the
        // loop ends. Nothing else holds these groups, so their findings can be moved out.
        for (PrefixRoot::Group& group : scan_prefix_root(context, root, false, code).groups) {
            if (group.names >= minimum && group.finding) findings.push_back(std::move(*group.finding));
        }
    }
    return findings;
}

// The probes are the plan's steps for the root before its groups; each
// group keeps its probe and its finding for the units to pick by their
// threshold.
PrefixRoot scan_prefix_root(const NativeRuleContext& context, const fs::path& root, bool probes,
                            std::string_view finding_code) {
    PrefixRoot scanned;
    if (probes) {
        LayoutPlan plan(context);
        // The marker and the recursive listing cover how a finding is located; the root listing
        // and the candidate tests below cover how the groups are formed.
        plan.test(RepositoryQueryKind::IsFile, root / "__init__.py");
        if (!is_regular_file_on_disk(root / "__init__.py")) plan.glob(root, true);
        plan.listing(root);
        for (const fs::path& candidate : owner_prefix_candidates(list_directory_entries(root))) {
            plan.test(RepositoryQueryKind::IsDir, candidate);
            if (is_directory_on_disk(candidate)) plan.glob(candidate, true);
        }
        scanned.probes.queries = plan.take();
    }
    // All groups of a root share one location, so it is looked up once. Without a code, or without
    // any Python file, it stays empty and no finding is made.
    const std::optional<fs::path> location = finding_code.empty() ? std::nullopt : marker_or_first_python_file(root);
    for (const PrefixGroup& group : shared_prefix_groups(root)) {
        PrefixRoot::Group& entry = scanned.groups.emplace_back();
        // Groups of every size are kept with their count, because units may have different
        // minimums and one scan can serve them all.
        entry.names = group.names.size();
        if (probes) {
            LayoutPlan plan(context);
            plan.test(RepositoryQueryKind::IsDir, root / group.prefix);
            std::vector<RepositoryQuery> probe = plan.take();
            // A root outside the target yields no query, and the probe then stays unset.
            if (!probe.empty()) entry.probe = std::move(probe.front());
        }
        if (!location) continue;
        std::string suffixes = format_name_list(prefix_suffix_directories(group.names, group.prefix));
        entry.finding = new_directory_finding(
            context, finding_code,
            fmt::format("sibling domains {} share the {}_ owner prefix", format_name_list(group.names), group.prefix),
            shared_prefix_remediation(root, group.prefix, suffixes), *location);
    }
    return scanned;
}

NativeFindings leaf_main_boundary(const NativeRuleContext& context, std::string_view code) {
    NativeFindings findings;
    auto leaf = leaf_domain_directory(context);
    auto top_level = top_level_domain_directory(context);
    if (!leaf || !top_level) return findings;
    // A top-level domain that holds named subpackages is not a leaf, so it needs no main/ of its
    // own.
    if (same_path(*leaf, *top_level) && !named_subpackage_directories(*top_level).empty()) return findings;
    // Any Python file beneath main/ at any depth satisfies the rule, except "__init__.py"; a main/
    // with only markers counts as having no entry.
    if (!main_entry_modules(*leaf).empty()) return findings;
    auto owner = package_owner_file(*leaf);
    if (!owner) return findings;
    std::string shown = relative_path_text(*leaf, unit_root_directory(context))
                            .value_or(support::unicode::to_valid_utf8(leaf->string()));
    // relative_path_text already returns forward slashes, so this matters for the fallback, which
    // shows the leaf's path as it stands.
    std::ranges::replace(shown, '\\', '/');
    findings.push_back(new_directory_finding(
        context, code, fmt::format("leaf runtime package '{}/' has no meaningful main/ entry module", shown),
        std::nullopt, *owner));
    return findings;
}

// The codes QFR306 and QFR308 are also spelled out in the functions that build and read the share,
// so renaming one here alone would make the share pass it by.
constexpr auto layout_rules = std::to_array<LayoutEntry>({
    {"QFR301", helpers_container_layout, plan_helpers_container},
    {"QFR302", main_container_layout, plan_main_container},
    {"QFR306", top_level_domain_shape, plan_top_level_domain_shape},
    {"QFR308", shared_domain_prefix, plan_shared_domain_prefix},
    {"QFR309", leaf_main_boundary, plan_leaf_main_boundary},
});

// In pieces side by side; the first failing piece holds the first failure.
void answer_shared(SharedQueryAnswers& shared, const SharedQueryAnswerer& answer) {
    // Repeats are removed before the split, so no query is answered in two pieces. The span below
    // points into this vector, which must stay unchanged until the pieces are done.
    shared.queries = without_repeated_queries(std::move(shared.queries));
    constexpr std::size_t piece_size = 64;
    const std::span<const RepositoryQuery> queries = shared.queries;
    // Rounds up: 130 queries make three pieces of 64, 64 and 2. No queries make no pieces, and the
    // answers are then empty facts.
    std::vector<support::Result<RepositoryFacts>> pieces((queries.size() + piece_size - 1) / piece_size);
    tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t index) {
        const std::size_t start = index * piece_size;
        // `answer` is called from several threads at once and has to allow that.
        pieces[index] = answer(queries.subspan(start, std::min(piece_size, queries.size() - start)));
    });
    RepositoryFacts answers;
    for (support::Result<RepositoryFacts>& piece : pieces) {
        if (!piece) {
            shared.answers = std::unexpected(std::move(piece.error()));
            return;
        }
        answers.merge(*piece);
    }
    shared.answers = std::move(answers);
}

const ProjectLayoutShare* layout_share(const NativeRuleContext& context) {
    return family_share<ProjectLayoutShare>(context);
}

// The target's findings of a layout code, filtered for the unit as its rule
// would; nothing when the share does not hold the code.
std::optional<NativeFindings> shared_layout_findings(const NativeRuleContext& context, std::string_view code) {
    const ProjectLayoutShare* share = layout_share(context);
    if (share == nullptr) return std::nullopt;
    if (code == "QFR306" && share->domain_shape) {
        // The shared findings were computed as if for a runtime unit, so the exemption for tooling
        // units has to be applied here.
        if (context.root_kind == configuration::RootKind::Tooling) return NativeFindings{};
        return share->domain_shape->findings;
    }
    if (code == "QFR308" && share->prefix_roots) {
        NativeFindings findings;
        if (context.root_kind != configuration::RootKind::Runtime) return findings;
        const std::uint32_t minimum = threshold_or_zero(context, "min_shared_domain_prefix_packages");
        if (minimum == 0) return findings;
        for (const PrefixRoot& root : *share->prefix_roots) {
            for (const PrefixRoot::Group& group : root.groups) {
                // Copied and not moved, because the share is constant and serves other units as
                // well.
                if (group.names >= minimum && group.finding) findings.push_back(*group.finding);
            }
        }
        return findings;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const FamilyShare> build_project_layout_share(const NativeRuleContext& context,
                                                              const std::set<std::string>& implemented_codes,
                                                              const SharedQueryAnswerer& answer) {
    const bool domain_shape = implemented_codes.contains("QFR306");
    const bool prefixes = implemented_codes.contains("QFR308");
    // Without a share, lookups find nothing and the rules and planners run per unit.
    if (!domain_shape && !prefixes) return nullptr;
    return std::make_shared<const ProjectLayoutShare>(
        build_project_layout_share(context, domain_shape, prefixes, answer));
}

ProjectLayoutShare build_project_layout_share(const NativeRuleContext& context, bool domain_shape, bool prefixes,
                                              const SharedQueryAnswerer& answer) {
    ProjectLayoutShare share;
    tbb::task_group tasks;
    NativeRuleContext runtime = context;
    // top_level_domain_shape returns nothing for a tooling root. Fixing the kind here keeps the
    // share independent of which unit's context it was built from.
    runtime.root_kind = configuration::RootKind::Runtime;
    if (domain_shape) {
        ProjectLayoutShare::DomainShape& shape = share.domain_shape.emplace();
        // This task and the next write different members of `shape`, so they need no lock between
        // them.
        tasks.run([&] { shape.findings = top_level_domain_shape(runtime, "QFR306"); });
        tasks.run([&] {
            LayoutPlan plan(context);
            plan_top_level_domain_shape(plan, context);
            shape.queries.queries = plan.take();
            answer_shared(shape.queries, answer);
        });
    }
    // Declared outside the block below because the task started there refers to it until
    // tasks.wait().
    const Paths roots = prefixes ? sorted_ownership_roots(context) : Paths{};
    if (prefixes) {
        // Sized before the tasks start, so the elements stay in place while they are being filled.
        std::vector<PrefixRoot>& scanned = share.prefix_roots.emplace(roots.size());
        tasks.run([&] {
            tbb::parallel_for(std::size_t{0}, roots.size(), [&](std::size_t index) {
                scanned[index] = scan_prefix_root(context, roots[index], true, "QFR308");
                // Only the root's general probes are answered here. The group probes depend on
                // each unit's minimum and are added to the unit's own queries later.
                answer_shared(scanned[index].probes, answer);
            });
        });
    }
    // The tasks hold references to `share`, `runtime` and `roots`, so all of them must finish
    // before the function returns.
    tasks.wait();
    return share;
}

// Returns false when the share does not cover the code, which leaves the planning to
// query_project_layout; true means handled, even if nothing was added.
bool plan_shared_project_layout(std::string_view code, const NativeRuleContext& context, UnitQueryPlan& plan) {
    const ProjectLayoutShare* share = layout_share(context);
    if (share == nullptr) return false;
    if (code == "QFR306" && share->domain_shape) {
        // The number records how many of the unit's own queries come before the shared block. The
        // pointer leads into the share, which must outlive the plan.
        plan.shared.emplace_back(plan.queries.size(), &share->domain_shape->queries);
        return true;
    }
    if (code == "QFR308" && share->prefix_roots) {
        const std::uint32_t minimum = threshold_or_zero(context, "min_shared_domain_prefix_packages");
        if (minimum == 0) return true;
        for (const PrefixRoot& root : *share->prefix_roots) {
            // Each root's block is placed by position: if the first root adds two group probes,
            // the blocks stand at 0 and 2.
            plan.shared.emplace_back(plan.queries.size(), &root.probes);
            for (const PrefixRoot::Group& group : root.groups) {
                if (group.names >= minimum && group.probe) plan.queries.push_back(*group.probe);
            }
        }
        return true;
    }
    return false;
}

FamilyAnswer run_project_layout_rules(const NativeRuleInput& input, std::string_view code) {
    // The share is tried first; a code it does not hold falls through to the table and is computed
    // for this unit alone.
    if (auto shared = shared_layout_findings(input.context, code)) return std::move(*shared);
    for (const LayoutEntry& entry : layout_rules) {
        if (entry.code == code) return entry.rule(input.context, code);
    }
    return NotMine{};
}

std::optional<std::vector<RepositoryQuery>> query_project_layout(std::string_view code,
                                                                 const NativeRuleContext& context) {
    for (const LayoutEntry& entry : layout_rules) {
        if (entry.code != code) continue;
        LayoutPlan plan(context);
        entry.planner(plan, context);
        return plan.take();
    }
    // Nothing means the code is not a layout rule, whereas an empty vector means the rule has
    // nothing to ask for this unit.
    return std::nullopt;
}

}  // namespace quorv::python_rules
