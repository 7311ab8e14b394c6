/*
 * Turns the selected rule codes and the path context of one unit into a list of repository
 * queries. plan_project_queries gates each planner on the codes that need it, and the planners
 * append to one shared vector. The planners defined here add nothing when the root kind, path
 * depth or file name rules the unit out. Queries of the project layout codes come last, in the
 * caller's order. A final pass drops repeats, so no planner has to check what another has already
 * added.
 */
#include "native/placement/project_queries.hpp"

#include <algorithm>
#include <unordered_set>

#include "native/engine/unit_path_parts.hpp"
#include "native/placement/import_queries.hpp"
#include "native/placement/layout_queries.hpp"
#include "native/placement/role_names.hpp"
#include "native/placement/test_layout_rules.hpp"
#include "support/name_sets.hpp"

namespace quorv::native {
namespace {

using support::is_one_of;

using CodeSet = std::unordered_set<std::string_view>;

bool any_selected(const CodeSet& selected, std::initializer_list<std::string_view> codes) {
    return std::ranges::any_of(codes, [&](std::string_view code) { return selected.contains(code); });
}

// The area directory a test mirrors, when its winner root leaves one.
void plan_test_layout(std::vector<RepositoryQuery>& queries, const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    // With fewer than three parts nothing lies between the first part and the file name, and the
    // size minus two below would give an empty or wrapped length.
    if (context.root_kind != "test" || segments.size() < 3) return;
    if (is_one_of(segments.back(), {"__init__.py", "conftest.py"})) return;
    // Drops the first part and the file name: {"unit", "app", "billing", "test_x.py"} leaves
    // {"app", "billing"}. The span views the context's own strings, so nothing is copied.
    std::span<const std::string> mirrored(segments.data() + 1, segments.size() - 2);
    std::optional<MirroredRoot> winner = deepest_mirrored_root(mirrored, context.source_roots);
    // This check keeps the index below in range. With {"app", "billing"} and a part_count of 1 the
    // area is "billing"; with a part_count of 2 no part is left to ask about.
    if (!winner || winner->part_count >= mirrored.size()) return;
    const std::string& area = mirrored[winner->part_count];
    if (winner->kind == "root" && area == "__root__") return;
    queries.push_back({"exists", winner->path + "/" + area, ""});
}

bool reads_local_test_types(const NativeRuleContext& context) {
    // Support files, the types file itself among them, plan no query on the local test types.
    return !is_one_of(unit_file_name(context),
                      {"helpers.py", "__init__.py", "conftest.py", "_test_types.py", "_test_helpers.py"});
}

void plan_generic_packages(std::vector<RepositoryQuery>& queries, const NativeRuleContext& context) {
    if (context.root_kind != "root") return;
    const std::vector<std::string>& segments = context.relative_parts;
    // Stops before the last part, the file name. Writing the bound as index + 1 also keeps an
    // empty path from wrapping around, which size() - 1 would do. Each generic name adds its own
    // query, so "utils/common/x.py" plans two.
    for (std::size_t index = 0; index + 1 < segments.size(); ++index) {
        if (!is_generic_package_name(segments[index])) continue;
        queries.push_back({"package_anchor", root_relative_subject(context, index + 1), context.unit_path});
    }
}

void plan_main_entry_collision(std::vector<RepositoryQuery>& queries, const NativeRuleContext& context) {
    if (!context.main_module_file) return;
    std::string_view subject = context.unit_path;
    // "app/main.py" asks whether a directory "app/main" exists beside the module; a path without
    // the suffix is asked about unchanged.
    if (subject.ends_with(".py")) subject.remove_suffix(3);
    queries.push_back({"is_dir", std::string(subject), ""});
}

void plan_tool_package_child(std::vector<RepositoryQuery>& queries, const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    if (context.root_kind != "tooling" || segments.size() < 3) return;
    // The three-part minimum makes segments[1] a directory, with at least the file name after it.
    // These names are exempt; any other child, such as "extra" in "tool/extra/x.py", gets an
    // anchor query.
    if (is_one_of(segments[1], {"main", "rules", "classes", "_helpers", "types.py", "models.py", "constants.py",
                                "exceptions.py"})) {
        return;
    }
    queries.push_back({"package_anchor", root_relative_subject(context, 2), context.unit_path});
}

bool plans_custom_rule_coverage(const NativeRuleContext& context) {
    auto minimum = context.thresholds.find("min_custom_rule_test_cases");
    // A missing threshold counts like a zero one: neither plans the query. The end() test must
    // come before minimum is dereferenced.
    return !context.custom_rule_sources.empty() && minimum != context.thresholds.end() && minimum->second != 0;
}

// First occurrences kept, in planning order.
std::vector<RepositoryQuery> without_repeats(std::vector<RepositoryQuery> queries) {
    std::unordered_set<RepositoryFactKey> seen;
    std::vector<RepositoryQuery> kept;
    kept.reserve(queries.size());
    for (RepositoryQuery& query : queries) {
        // The key is computed before the query is moved from, and a failed insert means an equal
        // key was already kept.
        if (seen.insert(repository_fact_key(query)).second) kept.push_back(std::move(query));
    }
    return kept;
}

}  // namespace

std::vector<RepositoryQuery> plan_project_queries(const facts::PythonModuleFacts& facts,
                                                  std::span<const std::string> codes,
                                                  const NativeRuleContext& context) {
    // The set holds views into the caller's strings, which stay alive for the whole call.
    const CodeSet selected(codes.begin(), codes.end());
    std::vector<RepositoryQuery> queries;
    if (selected.contains("QFS101")) plan_meaningful_result_queries(queries, facts, context);
    if (any_selected(selected, {"QFL101", "QFL102"})) plan_package_internal_queries(queries, facts, context);
    if (selected.contains("QFL104")) plan_private_main_entry_queries(queries, facts, context);
    if (selected.contains("QFR310")) plan_public_facade_queries(queries, facts, context);
    // Any one of the eight codes is enough, and several together still plan the query once.
    if (any_selected(selected, {"QFT001", "QFT002", "QFT003", "QFT004", "QFT005", "QFT006", "QFT007", "QFT008"})) {
        plan_test_layout(queries, context);
    }
    if (selected.contains("QFT204") && reads_local_test_types(context)) {
        queries.push_back({"is_file", local_test_types_path(unit_directory(context)), ""});
    }
    if (any_selected(selected, {"QFT403", "QFT413"}) && reads_local_test_types(context)) {
        queries.push_back({"dataclasses", local_test_types_path(unit_directory(context)), ""});
    }
    if (selected.contains("QFR204")) plan_generic_packages(queries, context);
    if (selected.contains("QFR405")) plan_main_entry_collision(queries, context);
    if (selected.contains("QFR705")) plan_tool_package_child(queries, context);
    if (selected.contains("QFR707") && plans_custom_rule_coverage(context)) {
        queries.push_back({"custom_rule_coverage", "", ""});
    }
    // Codes are visited in the order given, each once.
    CodeSet visited;
    for (const std::string& code : codes) {
        if (!visited.insert(code).second) continue;
        // A code that is not a project layout code gives no value and adds nothing.
        if (auto layout = query_project_layout(code, context)) {
            std::ranges::move(*layout, std::back_inserter(queries));
        }
    }
    return without_repeats(std::move(queries));
}

}  // namespace quorv::native
