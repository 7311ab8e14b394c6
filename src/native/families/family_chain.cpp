/*
 * Fixes which functions a rule run can reach: a table of named family slots, a dead-code rule and
 * a planner of repository queries. Only the annotations and hygiene slots lead to a family's own
 * function; the other slots answer NotMine, the dead-code rule finds nothing and the planner asks
 * nothing. The table has static storage, so the span handed out stays valid.
 */
#include "native/families/family_chain.hpp"

#include <array>

#include "native/families/annotations_hygiene.hpp"

namespace quorv::native {
namespace {

// Stands in a slot whose family is not built yet.
FamilyAnswer refuse_every_code(const NativeRuleInput&, std::string_view) { return NotMine{}; }

NativeFindings no_dead_code_findings(std::span<const std::string>, const facts::DeadCodeSettings&,
                                     std::span<const PythonModuleHandle>) {
    return {};
}

std::vector<RepositoryQuery> no_repository_queries(const facts::PythonModuleFacts&, std::span<const std::string>,
                                                   const NativeRuleContext&) {
    return {};
}

constexpr std::array<RuleFamilySlot, 8> rule_families{{
    {"annotations", run_annotation_rules},
    {"dagster", refuse_every_code},
    {"naming", refuse_every_code},
    {"hygiene", run_hygiene_rules},
    {"shape", refuse_every_code},
    {"layers", refuse_every_code},
    {"roles", refuse_every_code},
    {"tests", refuse_every_code},
}};

constexpr DeadCodeRule dead_code_rule = no_dead_code_findings;

constexpr ProjectQueryPlanner project_query_planner = no_repository_queries;

}  // namespace

std::span<const RuleFamilySlot> registered_rule_families() { return rule_families; }

const NativeRuleChain& registered_rule_chain() {
    // Built on the first call; C++ makes that initialisation thread-safe, so units running in
    // parallel can share the chain.
    static const NativeRuleChain chain{dead_code_rule, rule_families};
    return chain;
}

// The planner constant returns an empty list, so the unit job skips its answering step.
std::vector<RepositoryQuery> plan_repository_queries_entry(const facts::PythonModuleFacts& facts,
                                                           std::span<const std::string> codes,
                                                           const NativeRuleContext& context) {
    return project_query_planner(facts, codes, context);
}

}  // namespace quorv::native
