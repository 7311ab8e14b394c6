/*
 * Answers the codes of the roles family. run_role_rules offers a code to three other steps first
 * and turns to its own table only when all of them refuse it. The rules in that table cover entry
 * modules, package files, re-export shims, classes modules, file length and direct scripts. They
 * take the module's place from the context and its contents from the declaration table, and
 * several start with a guard that returns empty findings for modules they do not concern. A
 * finding about the module as a whole carries position 0, 0.
 */
#include "python_rules/families/roles.hpp"

#include <array>

#include "python/public_facade.hpp"
#include "python/tables/module_declarations.hpp"
#include "python_rules/engine/code_table.hpp"
#include "python_rules/families/role_contents.hpp"
#include "python_rules/families/roles_findings.hpp"
#include "python_rules/placement/project_layout_rules.hpp"
#include "python_rules/placement/role_path_rules.hpp"

namespace quorv::python_rules {
namespace {

using python::StatementDeclaration;
const python::ModuleDeclarations& declarations_of(const NativeRuleInput& input) {
    return python::module_declarations(input.facts);
}

// Null when the module has no path parts, so callers test the pointer before use. It points into
// the context and must not outlive it.
const std::string* file_name_of(const NativeRuleContext& context) {
    return context.relative_parts.empty() ? nullptr : &context.relative_parts.back();
}

bool is_package_file(const NativeRuleContext& context) {
    const std::string* name = file_name_of(context);
    return name != nullptr && *name == "__init__.py";
}

// For findings that concern the file as a whole and have no single statement to point at.
NativeFindings file_finding(std::string_view code, std::string_view message) {
    return {new_native_finding(code, 0, 0, message)};
}

NativeFindings entry_module(const NativeRuleInput& input, std::string_view code) {
    if (!input.context.main_module_file) return {};
    const std::vector<StatementDeclaration>& statements = declarations_of(input).statements;
    NativeFindings findings;
    // Both none and more than one are reported, by the same finding.
    if (public_function_statements(statements).size() != 1) {
        findings.push_back(new_native_finding(code, 0, 0, "entry modules need one public function"));
    }
    const StatementRefs private_functions = private_function_statements(statements);
    if (private_functions.size() > 2) {
        // Index 2 is the third private function, the first above the limit, and the size test
        // makes the access valid. Five such functions still give one finding.
        findings.push_back(new_native_finding(code, private_functions[2]->line, private_functions[2]->column,
                                              "main/ entry modules may define at most two private glue functions"));
    }
    // Added to the findings above and not used instead of them, so one module can fail on all
    // three counts.
    NativeFindings contents = collect_entry_content_findings(statements, code);
    findings.insert(findings.end(), contents.begin(), contents.end());
    return findings;
}

NativeFindings nested_package_file(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    // One path part means the package file of the source root itself, which root_package_surface
    // covers.
    if (context.relative_parts.size() <= 1 || !is_package_file(context)) return {};
    if (declarations_of(input).docstring_only) return {};
    return file_finding(code, "nested __init__.py must be empty");
}

// Package files are left to nested_package_file and root_package_surface, and modules with the
// exceptions role may consist of re-exports.
NativeFindings reexport_shim(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!declarations_of(input).reexport_only || context.role_name == analysis::ModuleRole::Exceptions ||
        is_package_file(context)) {
        return {};
    }
    // A module directly in the source root may be the package's facade.
    if (context.relative_parts.size() == 1 && python::module_binds_public_name(input.facts, context.source_root_name)) {
        return {};
    }
    return file_finding(code, "internal modules must not be re-export shims");
}

NativeFindings root_package_surface(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (context.relative_parts.size() != 1 || !is_package_file(context)) return {};
    NativeFindings findings;
    bool all_seen = false;
    for (const StatementDeclaration& statement : declarations_of(input).statements) {
        // Imports and string statements such as a docstring are free; of the rest, only the first
        // __all__ passes.
        if (statement.is_import || statement.is_string_statement) continue;
        // The flag separates the first __all__ from later ones. An import, two __all__ assignments
        // and a function give two findings: the second __all__ with its own message, and the
        // function without one.
        if (statement.assigns_all && !all_seen) {
            all_seen = true;
        } else if (statement.assigns_all) {
            findings.push_back(
                new_native_finding(code, statement.line, statement.column, "public surface may define __all__ once"));
        } else {
            findings.push_back(new_native_finding(code, statement.line, statement.column));
        }
    }
    return findings;
}

// Excludes the package file of a classes package, so one_class does not ask it to define a class.
bool is_classes_module(const NativeRuleContext& context) {
    return context.role_name == analysis::ModuleRole::Classes && !is_package_file(context);
}

NativeFindings one_class(const NativeRuleInput& input, std::string_view code) {
    // A module without any class is reported just like one with two.
    if (!is_classes_module(input.context) || declarations_of(input).class_count == 1) return {};
    return file_finding(code, "classes modules must define one class");
}

// No guard here: the context goes along with the declarations, as it does in the two script checks
// below.
NativeFindings classes_reexports(const NativeRuleInput& input, std::string_view code) {
    return collect_reexport_findings(code, input.context, declarations_of(input));
}

NativeFindings file_lines(const NativeRuleInput& input, std::string_view code) {
    // Applies without regard to role or place, so a direct script is measured here and again by
    // script_lines.
    return collect_line_count_findings(input.facts, code, input.context, "max_file_lines", "source file has", false);
}

NativeFindings script_shape(const NativeRuleInput& input, std::string_view code) {
    return check_direct_script_shape(code, input.context, declarations_of(input).statements);
}

NativeFindings script_delegation(const NativeRuleInput& input, std::string_view code) {
    return check_direct_script_delegation(code, input.context, declarations_of(input));
}

NativeFindings script_lines(const NativeRuleInput& input, std::string_view code) {
    // The guard has to stand here because the shared line counter also serves ordinary modules.
    if (!is_direct_script(input.context)) return {};
    return collect_line_count_findings(input.facts, code, input.context, "max_script_entrypoint_lines",
                                       "direct script has", true);
}

constexpr auto role_rules = std::to_array<CodeRuleEntry>({
    {"QFR401", entry_module},
    {"QFR402", nested_package_file},
    {"QFR403", reexport_shim},
    {"QFR406", root_package_surface},
    {"QFR501", one_class},
    {"QFR504", classes_reexports},
    {"QFR601", file_lines},
    {"QFR701", script_shape},
    {"QFR702", script_delegation},
    {"QFR703", script_lines},
});

// The steps that own other role codes, asked first in this order.
constexpr auto role_steps =
    std::to_array<RuleFamily>({check_role_module_contents, run_project_layout_rules, run_role_path_rules});

}  // namespace

FamilyAnswer run_role_rules(const NativeRuleInput& input, std::string_view code) {
    // The first step that does not refuse settles the code, even with empty findings or an error;
    // later steps and the table are then not asked.
    for (RuleFamily step : role_steps) {
        FamilyAnswer answer = step(input, code);
        if (!is_not_mine(answer)) return answer;
    }
    // Stands after the loop, so the steps see codes of any length; only this table is limited to
    // six characters.
    if (code.size() != 6) return NotMine{};
    return answer_from_table(role_rules, input, code);
}

}  // namespace quorv::python_rules
