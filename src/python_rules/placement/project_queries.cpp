/*
 * Turns the rule codes selected for one unit into the repository queries to be answered for it.
 * Planners in a fixed table run first, then the project layout codes in the caller's order, all
 * feeding one UnitQueryPlan. That plan keeps the unit's own queries apart from lists held by the
 * target share; each shared list is paired with the index of the own query it precedes. Flattening
 * the plan merges both kinds and drops repeats across them.
 */
#include "python_rules/placement/project_queries.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "python_rules/families/layers.hpp"
#include "python_rules/families/shape.hpp"
#include "python_rules/families/testing.hpp"
#include "python_rules/placement/project_layout_rules.hpp"
#include "python_rules/placement/role_path_rules.hpp"
#include "python_rules/placement/test_layout_rules.hpp"

namespace quorv::python_rules {
namespace {

using CodeSet = std::unordered_set<std::string_view>;

constexpr std::string_view meaningful_result_codes[] = {"QFS101"};
constexpr std::string_view package_internal_codes[] = {"QFL101", "QFL102"};
constexpr std::string_view private_main_entry_codes[] = {"QFL104"};
constexpr std::string_view public_facade_codes[] = {"QFR310"};
constexpr std::string_view test_layout_codes[] = {"QFT001", "QFT002", "QFT003", "QFT004",
                                                  "QFT005", "QFT006", "QFT007", "QFT008"};
constexpr std::string_view local_test_types_codes[] = {"QFT204"};
constexpr std::string_view local_test_dataclass_codes[] = {"QFT403", "QFT413"};
constexpr std::string_view generic_package_codes[] = {"QFR204"};
constexpr std::string_view main_entry_collision_codes[] = {"QFR405"};
constexpr std::string_view tool_package_codes[] = {"QFR705"};
constexpr std::string_view custom_rule_coverage_codes[] = {"QFR707"};

// The order in which the planners add their queries.
constexpr auto query_plan = std::to_array<QueryPlanEntry>({
    {meaningful_result_codes, plan_meaningful_result_queries},
    {package_internal_codes, plan_package_internal_queries},
    {private_main_entry_codes, plan_private_main_entry_queries},
    {public_facade_codes, plan_public_facade_queries},
    {test_layout_codes, plan_test_layout_queries},
    {local_test_types_codes, plan_local_test_types_queries},
    {local_test_dataclass_codes, plan_local_test_dataclass_queries},
    {generic_package_codes, plan_generic_package_queries},
    {main_entry_collision_codes, plan_main_entry_collision_queries},
    {tool_package_codes, plan_tool_package_queries},
    {custom_rule_coverage_codes, plan_custom_rule_coverage_queries},
});

// One selected code is enough, so a planner listed with several codes, such as the eight test
// layout ones, still runs once per unit.
bool any_selected(const CodeSet& selected, std::span<const std::string_view> codes) {
    return std::ranges::any_of(codes, [&](std::string_view code) { return selected.contains(code); });
}

}  // namespace

std::vector<RepositoryQuery> without_repeated_queries(std::vector<RepositoryQuery> queries) {
    std::unordered_set<RepositoryFactKey> seen;
    std::vector<RepositoryQuery> kept;
    kept.reserve(queries.size());
    for (RepositoryQuery& query : queries) {
        // Two queries count as the same when their fact keys are equal. The key is taken before
        // the query is moved from, so this order must stay.
        if (seen.insert(repository_fact_key(query)).second) kept.push_back(std::move(query));
    }
    return kept;
}

std::vector<RepositoryQuery> plan_project_queries(const python::PythonModuleFacts& facts,
                                                  std::span<const std::string> codes,
                                                  const NativeRuleContext& context) {
    return laid_out_queries(plan_unit_queries(facts, codes, context));
}

// With own queries a, b and a shared list S at index 1, the result is a, S, b. The shared entries
// must be in ascending index order: the cursor waits on the first one not yet placed, so an entry
// with an index already passed would block itself and the rest.
std::vector<RepositoryQuery> laid_out_queries(const UnitQueryPlan& plan) {
    std::vector<RepositoryQuery> all;
    std::size_t next = 0;
    // The bound is inclusive so that shared lists placed after the last own query are still
    // emitted.
    for (std::size_t index = 0; index <= plan.queries.size(); ++index) {
        for (; next < plan.shared.size() && plan.shared[next].first == index; ++next) {
            const std::vector<RepositoryQuery>& shared = plan.shared[next].second->queries;
            all.insert(all.end(), shared.begin(), shared.end());
        }
        if (index < plan.queries.size()) all.push_back(plan.queries[index]);
    }
    // Planning removes repeats only among the own queries, so a query found both there and in a
    // shared list, or in two shared lists, is dropped here.
    return without_repeated_queries(std::move(all));
}

UnitQueryPlan plan_unit_queries(const python::PythonModuleFacts& facts, std::span<const std::string> codes,
                                const NativeRuleContext& context) {
    // The set holds views into `codes`, which must stay unchanged while it is in use.
    const CodeSet selected(codes.begin(), codes.end());
    UnitQueryPlan plan;
    for (const QueryPlanEntry& entry : query_plan)
        if (any_selected(selected, entry.codes)) entry.plan(plan.queries, facts, context);
    // The project layout codes are visited in the order given, each once.
    CodeSet visited;
    for (const std::string& code : codes) {
        if (!visited.insert(code).second) continue;
        // A code held by the share is finished here; planning it again below would add the same
        // questions as own queries. Codes that are not layout codes fall through both calls
        // without adding anything.
        if (plan_shared_project_layout(code, context, plan)) continue;
        if (auto layout = query_project_layout(code, context)) {
            std::ranges::move(*layout, std::back_inserter(plan.queries));
        }
    }
    // Repeats of the unit's own queries dropped, first occurrences kept; each
    // shared list keeps its place among them.
    std::unordered_set<RepositoryFactKey> seen;
    std::vector<RepositoryQuery> kept;
    kept.reserve(plan.queries.size());
    std::size_t next_shared = 0;
    for (std::size_t index = 0; index <= plan.queries.size(); ++index) {
        // Dropping repeats shifts positions, so each shared index is rewritten to the number of
        // queries kept so far. For own queries a, a, b with a shared list at 2, the index becomes
        // 1 and the list still sits between a and b.
        while (next_shared < plan.shared.size() && plan.shared[next_shared].first == index)
            plan.shared[next_shared++].first = kept.size();
        if (index == plan.queries.size()) break;
        RepositoryQuery& query = plan.queries[index];
        if (seen.insert(repository_fact_key(query)).second) kept.push_back(std::move(query));
    }
    plan.queries = std::move(kept);
    return plan;
}

}  // namespace quorv::python_rules
