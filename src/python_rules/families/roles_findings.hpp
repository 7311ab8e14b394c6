#pragma once

// The builders the roles family calls over a module's declarations: what a
// role's module may hold, where declarations of a role may stand, and the
// shape of entry modules, rules modules and direct scripts.

#include <span>
#include <string_view>
#include <vector>

#include "python/tables/module_declarations.hpp"
#include "python_rules/engine/native_finding.hpp"
#include "python_rules/engine/rule_context.hpp"

namespace quorv::python {
class PythonModuleFacts;
}

namespace quorv::python_rules {

using StatementRefs = std::vector<const python::StatementDeclaration*>;

// Functions whose name is empty or does not begin with "_".
StatementRefs public_function_statements(std::span<const python::StatementDeclaration> statements);
StatementRefs private_function_statements(std::span<const python::StatementDeclaration> statements);

// Statements of a main/ entry module that are neither imports nor functions.
NativeFindings collect_entry_content_findings(std::span<const python::StatementDeclaration> statements,
                                              std::string_view code);

// What a statement may be in a role's module, besides an import.
using StatementAllowed = bool (*)(const python::StatementDeclaration& statement);

// One coded finding per statement that is neither an import nor allowed.
NativeFindings collect_role_content_findings(std::span<const python::StatementDeclaration> statements,
                                             std::string_view code, StatementAllowed allowed);

// Type declarations outside a types module; private ones pass in helpers.
NativeFindings collect_type_placement_findings(std::span<const python::TypeDeclaration> declarations,
                                               const NativeRuleContext& context, std::string_view code);

// Public plain classes of a helpers module.
NativeFindings collect_helpers_class_findings(std::span<const python::StatementDeclaration> statements,
                                              std::string_view code);

// Statements of a tooling rules/ module other than imports, TYPE_CHECKING
// import blocks and @rule functions.
NativeFindings collect_rules_module_findings(std::span<const python::StatementDeclaration> statements,
                                             std::string_view code);

// Imported runtime names a classes module lists in `__all__`.
NativeFindings collect_reexport_findings(std::string_view code, const NativeRuleContext& context,
                                         const python::ModuleDeclarations& declarations);

// One finding at line 0 when the file has more lines than the named
// threshold; nothing when the threshold is not set.
NativeFindings collect_line_count_findings(const python::PythonModuleFacts& facts, std::string_view code,
                                           const NativeRuleContext& context, std::string_view threshold_name,
                                           std::string_view label, bool with_limit);

// A Python file directly in a tooling root.
bool is_direct_script(const NativeRuleContext& context);

NativeFindings check_direct_script_shape(std::string_view code, const NativeRuleContext& context,
                                         std::span<const python::StatementDeclaration> statements);

NativeFindings check_direct_script_delegation(std::string_view code, const NativeRuleContext& context,
                                              const python::ModuleDeclarations& declarations);

}  // namespace quorv::python_rules
