#pragma once

// The layers family: module ownership, import boundaries and package surfaces.

#include <string_view>

#include "python_rules/engine/query_planning.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

FamilyAnswer run_layer_rules(const NativeRuleInput& input, std::string_view code);

// QFL101, QFL102: the package marker of every imported module below a runtime root.
void plan_package_internal_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                   const NativeRuleContext& context);

// QFL104: whether each imported private main entry is a file.
void plan_private_main_entry_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                     const NativeRuleContext& context);

}  // namespace quorv::python_rules
