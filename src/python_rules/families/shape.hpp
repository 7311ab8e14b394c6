#pragma once

// The shape family: size limits and mutation rules of functions and modules.

#include <string_view>

#include "python_rules/engine/query_planning.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_shape_rules(const NativeRuleInput& input, std::string_view code);

// Discarded results of calls whose callee returns a meaningful value, in
// main/ units.
NativeFindings check_meaningful_results(const NativeRuleInput& input, std::string_view code);

// The positional-parameter limit over every function of the unit.
NativeFindings check_keyword_only_arguments(const NativeRuleInput& input, std::string_view code);

// QFS101: whether each module-qualified discarded call's callee returns a meaningful value.
void plan_meaningful_result_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                    const NativeRuleContext& context);

}  // namespace quorv::python_rules
