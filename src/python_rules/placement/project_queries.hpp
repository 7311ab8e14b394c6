#pragma once

// The repository queries a unit's codes need, planned before its rules run.

#include <span>
#include <string>
#include <vector>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

std::vector<RepositoryQuery> plan_project_queries(const python::PythonModuleFacts& facts,
                                                  std::span<const std::string> codes, const NativeRuleContext& context);

// The same queries with those the target share holds left in it, in their
// places: what the unit's job answers.
UnitQueryPlan plan_unit_queries(const python::PythonModuleFacts& facts, std::span<const std::string> codes,
                                const NativeRuleContext& context);

// The shared queries in their places among the unit's own, without repeats.
std::vector<RepositoryQuery> laid_out_queries(const UnitQueryPlan& plan);

// The first occurrence of each query, in planning order.
std::vector<RepositoryQuery> without_repeated_queries(std::vector<RepositoryQuery> queries);

}  // namespace quorv::python_rules
