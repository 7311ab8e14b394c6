#pragma once

// The registered rule families in their fixed order, the dead-code rule and
// the repository-query planner of the project rules. A family joins the
// engine with one line in family_chain.cpp.

#include <span>
#include <string>
#include <vector>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

// annotations, dagster, naming, hygiene, shape, layers, roles, tests.
std::span<const RuleFamilySlot> registered_rule_families();

const NativeRuleChain& registered_rule_chain();

// The queries the unit's codes need, from the registered planner.
// The queries of the context's target share are left in it.
UnitQueryPlan plan_unit_queries_entry(const python::PythonModuleFacts& facts, std::span<const std::string> codes,
                                      const NativeRuleContext& context);

}  // namespace quorv::python_rules
