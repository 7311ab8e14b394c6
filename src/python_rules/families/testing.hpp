#pragma once

// The tests family: test modules, test functions and parametrization; test-directory layout for files of test roots.

#include <string_view>

#include "python_rules/engine/query_planning.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_test_rules(const NativeRuleInput& input, std::string_view code);

// QFT204: whether the unit's directory holds a local _test_types.py.
void plan_local_test_types_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                   const NativeRuleContext& context);

// QFT403, QFT413: the dataclasses of the local _test_types.py.
void plan_local_test_dataclass_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                       const NativeRuleContext& context);

}  // namespace quorv::python_rules
