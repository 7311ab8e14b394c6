/*
 * Binds the rule families, the dead-code rule and the query planner to the constants that the
 * engine's entry functions hand out. The families and the dead-code rule leave here as one chain,
 * while the planner is reached through its own forwarding function.
 */
#include "python_rules/families/family_chain.hpp"

#include <array>

#include "python_rules/dagster/dagster_family.hpp"
#include "python_rules/families/annotations_hygiene.hpp"
#include "python_rules/families/dead_code_rule.hpp"
#include "python_rules/families/layers.hpp"
#include "python_rules/families/layers_modules.hpp"
#include "python_rules/families/naming.hpp"
#include "python_rules/families/roles.hpp"
#include "python_rules/families/shape.hpp"
#include "python_rules/families/testing.hpp"
#include "python_rules/placement/project_layout_rules.hpp"
#include "python_rules/placement/project_queries.hpp"

namespace quorv::python_rules {
namespace {

// A third entry names the function that builds the family's share; families without one are
// registered with their rule function alone.
constexpr auto rule_families = std::to_array<RuleFamilySlot>({
    {"annotations", run_annotation_rules},
    {"dagster", run_dagster_rules},
    {"naming", run_naming_rules, build_naming_share},
    {"hygiene", run_hygiene_rules},
    {"shape", run_shape_rules},
    {"layers", run_layer_rules, build_ownership_share},
    {"roles", run_role_rules, build_project_layout_share},
    {"tests", run_test_rules},
});

constexpr DeadCodeRule dead_code_rule = run_dead_code_rule;

constexpr ProjectQueryPlanner project_query_planner = plan_unit_queries;

}  // namespace

std::span<const RuleFamilySlot> registered_rule_families() { return rule_families; }

const NativeRuleChain& registered_rule_chain() {
    // Built on the first call and kept for the program's life, so callers may hold the reference.
    static const NativeRuleChain chain{dead_code_rule, rule_families};
    return chain;
}

UnitQueryPlan plan_unit_queries_entry(const python::PythonModuleFacts& facts, std::span<const std::string> codes,
                                      const NativeRuleContext& context) {
    return project_query_planner(facts, codes, context);
}

}  // namespace quorv::python_rules
