#pragma once

// Role path rules, asked by the roles family after the project layout rules.

#include <string_view>

#include "python_rules/engine/query_planning.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_role_path_rules(const NativeRuleInput& input, std::string_view code);

// QFR310: whether each root module the unit imports is a public facade.
void plan_public_facade_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                const NativeRuleContext& context);

// QFR204: the package anchor of every generically named package above the unit.
void plan_generic_package_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                  const NativeRuleContext& context);

// QFR405: whether a main module file has a directory of the same name.
void plan_main_entry_collision_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                       const NativeRuleContext& context);

// QFR705: the package anchor of a tooling unit outside the role directories.
void plan_tool_package_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                               const NativeRuleContext& context);

// QFR707: the custom-rule test coverage, when a minimum is configured.
void plan_custom_rule_coverage_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                       const NativeRuleContext& context);

}  // namespace quorv::python_rules
