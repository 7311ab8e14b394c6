#pragma once

// A rule's entry in the plan of repository queries: the queries it reads
// back, planned for the unit before its rules run. Each planner stands
// beside its rule; `native/placement/project_queries` lists them in order.

#include <span>
#include <string_view>
#include <vector>

#include "python/module_facts.hpp"
#include "python_rules/engine/repository_facts.hpp"
#include "python_rules/engine/rule_context.hpp"

namespace quorv::python_rules {

using QueryPlanner = void (*)(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                              const NativeRuleContext& context);

// The planner runs when any of `codes` is selected.
struct QueryPlanEntry {
    std::span<const std::string_view> codes;
    QueryPlanner plan;
};

}  // namespace quorv::python_rules
