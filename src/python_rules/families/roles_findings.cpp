/*
 * Turns the declaration tables of one Python module into findings under the rule code the caller
 * passes in. The content collectors are plain filters over statements or types and report in table
 * order. The checks that depend on role, root kind, file name or a configured threshold test that
 * first and return nothing when the rule does not apply. The two direct-script checks share the
 * gate is_direct_script and split the work: one judges what the script defines, the other what its
 * main() calls. No state is kept between calls.
 */
#include "python_rules/families/roles_findings.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "python/source_line_count.hpp"
#include "python_rules/families/roles_reexports.hpp"

namespace quorv::python_rules {
namespace {

using python::StatementDeclaration;

// An empty name counts as public, and the emptiness test must come first because front() on an
// empty view is undefined. Dunder names such as "__init__" count as private too.
bool is_private_name(std::string_view name) { return !name.empty() && name.front() == '_'; }

// Compares the last path part only, so the directory does not matter; an empty path matches no
// name.
bool is_file_named(const NativeRuleContext& context, std::string_view name) {
    return !context.relative_parts.empty() && context.relative_parts.back() == name;
}

NativeFinding at_statement(std::string_view code, const StatementDeclaration& statement,
                           std::optional<std::string_view> message = std::nullopt) {
    return new_native_finding(code, statement.line, statement.column, message);
}

// Position 0, 0 marks a finding about the module as a whole rather than one statement.
NativeFindings at_file(std::string_view code, std::string_view message) {
    return {new_native_finding(code, 0, 0, message)};
}

// A call without a callee name matches no entry; the && also keeps the empty optional from being
// dereferenced.
bool names_entry(const std::vector<std::string>& entries, const std::optional<std::string>& callee) {
    return callee && std::ranges::find(entries, *callee) != entries.end();
}

}  // namespace

// The result holds pointers into the caller's span, in source table order, so the statements must
// outlive it.
StatementRefs public_function_statements(std::span<const StatementDeclaration> statements) {
    StatementRefs functions;
    for (const StatementDeclaration& statement : statements) {
        if (statement.function_name && !is_private_name(*statement.function_name)) functions.push_back(&statement);
    }
    return functions;
}

StatementRefs private_function_statements(std::span<const StatementDeclaration> statements) {
    StatementRefs functions;
    for (const StatementDeclaration& statement : statements) {
        if (statement.function_name && is_private_name(*statement.function_name)) functions.push_back(&statement);
    }
    return functions;
}

NativeFindings collect_entry_content_findings(std::span<const StatementDeclaration> statements, std::string_view code) {
    NativeFindings findings;
    for (const StatementDeclaration& statement : statements) {
        if (statement.is_import || statement.function_name) continue;
        findings.push_back(
            at_statement(code, statement, "main/ entry modules may contain only imports and top-level functions"));
    }
    return findings;
}

NativeFindings collect_role_content_findings(std::span<const StatementDeclaration> statements, std::string_view code,
                                             StatementAllowed allowed) {
    NativeFindings findings;
    for (const StatementDeclaration& statement : statements) {
        // Imports are settled before the predicate runs, so an allowed function never has to
        // handle them.
        if (!statement.is_import && !allowed(statement)) findings.push_back(at_statement(code, statement));
    }
    return findings;
}

NativeFindings collect_type_placement_findings(std::span<const python::TypeDeclaration> declarations,
                                               const NativeRuleContext& context, std::string_view code) {
    NativeFindings findings;
    // A types module may declare any type, so the declarations are not even looked at.
    if (context.role_name == ModuleRole::Types) return findings;
    const bool helpers = context.role_name == ModuleRole::Helpers;
    for (const python::TypeDeclaration& declaration : declarations) {
        // Privacy excuses a type in helpers only; in any other role but types, a private type is
        // reported like a public one.
        if (helpers && declaration.is_private) continue;
        findings.push_back(new_native_finding(code, declaration.line, declaration.column));
    }
    return findings;
}

NativeFindings collect_helpers_class_findings(std::span<const StatementDeclaration> statements, std::string_view code) {
    NativeFindings findings;
    for (const StatementDeclaration& statement : statements) {
        // Statements that are not classes drop out here together with private classes, which
        // leaves public classes for the next test.
        if (!statement.class_name || is_private_name(*statement.class_name)) continue;
        if (statement.is_model_class || statement.is_type_class) continue;
        findings.push_back(at_statement(code, statement));
    }
    return findings;
}

NativeFindings collect_rules_module_findings(std::span<const StatementDeclaration> statements, std::string_view code) {
    NativeFindings findings;
    for (const StatementDeclaration& statement : statements) {
        // TYPE_CHECKING blocks carry their own flag, apart from is_import, so both must be tested
        // to let every import form pass.
        if (statement.is_import || statement.is_type_checking_imports || statement.is_rule) continue;
        findings.push_back(
            at_statement(code, statement, "rules/ modules may contain only imports and @rule functions"));
    }
    return findings;
}

NativeFindings collect_reexport_findings(std::string_view code, const NativeRuleContext& context,
                                         const python::ModuleDeclarations& declarations) {
    NativeFindings findings;
    // A package's "__init__.py" may re-export freely, even when its role is classes.
    if (context.role_name != ModuleRole::Classes || is_file_named(context, "__init__.py")) return findings;
    for (const std::string& name : reexported_runtime_names(declarations)) {
        // The names come without a position, so each finding sits at 0, 0 and the message has to
        // name the symbol.
        findings.push_back(new_native_finding(
            code, 0, 0, fmt::format("classes modules must not publicly re-export imported runtime symbol '{}'", name)));
    }
    return findings;
}

NativeFindings collect_line_count_findings(const python::PythonModuleFacts& facts, std::string_view code,
                                           const NativeRuleContext& context, std::string_view threshold_name,
                                           std::string_view label, bool with_limit) {
    auto threshold = context.thresholds.find(std::string(threshold_name));
    if (threshold == context.thresholds.end()) return {};
    // The count is clamped before narrowing: 4294967297 lines would otherwise wrap to 1 and slip
    // under the threshold.
    const auto lines = static_cast<std::uint32_t>(
        std::min<std::size_t>(python::source_line_count(facts), std::numeric_limits<std::uint32_t>::max()));
    // The threshold itself is still allowed: with 300 set, 300 lines pass and 301 are reported.
    if (lines <= threshold->second) return {};
    std::string message = with_limit ? fmt::format("{} {} lines (limit: {})", label, lines, threshold->second)
                                     : fmt::format("{} {} lines", label, lines);
    return at_file(code, message);
}

// Exactly one path part means the file sits directly in the root: "tool.py" qualifies,
// "pkg/tool.py" does not. The size test also guards front() below.
bool is_direct_script(const NativeRuleContext& context) {
    if (context.root_kind != configuration::RootKind::Tooling || context.relative_parts.size() != 1) return false;
    const std::string& name = context.relative_parts.front();
    return name.ends_with(".py") && name != "__init__.py";
}

NativeFindings check_direct_script_shape(std::string_view code, const NativeRuleContext& context,
                                         std::span<const StatementDeclaration> statements) {
    NativeFindings findings;
    if (!is_direct_script(context)) return findings;
    const StatementRefs public_functions = public_function_statements(statements);
    const auto mains = std::ranges::count_if(
        public_functions, [](const StatementDeclaration* statement) { return statement->function_name == "main"; });
    // Zero and repeated definitions both fail, since a second top-level main() brings the count to
    // 2.
    if (mains != 1)
        findings.push_back(
            new_native_finding(code, 0, 0, "direct scripts must define exactly one public main() function"));
    for (const StatementDeclaration& statement : statements) {
        if (statement.is_import) continue;
        if (!statement.function_name) {
            if (!statement.is_guard) {
                findings.push_back(at_statement(
                    code, statement, "direct scripts may contain only imports, command functions, and guards"));
            }
            continue;
        }
        const std::string& name = *statement.function_name;
        // The two private helpers are allowed by exact name, so any other function is reported,
        // private or not. A script that defines only run() gets two findings: one for the missing
        // main() and one here.
        if (name != "main" && name != "_parse_args" && name != "_build_parser") {
            findings.push_back(at_statement(
                code, statement, "direct scripts may define only main(), _parse_args(), and _build_parser()"));
        }
    }
    return findings;
}

NativeFindings check_direct_script_delegation(std::string_view code, const NativeRuleContext& context,
                                              const python::ModuleDeclarations& declarations) {
    NativeFindings findings;
    if (!is_direct_script(context)) return findings;
    constexpr std::string_view missing_entry =
        "direct scripts must import and call an entry function from a main/ module";
    const bool has_main = std::ranges::any_of(declarations.statements, [](const StatementDeclaration& statement) {
        return statement.function_name == "main";
    });
    // Without a main() there are no calls to judge, so the missing entry is the only finding.
    if (!has_main) return at_file(code, missing_entry);
    const std::vector<std::string>& entries = declarations.main_import_names;
    // One matching call is enough, and it must be made under a name in main_import_names.
    const bool calls_entry = std::ranges::any_of(
        declarations.main_calls, [&](const python::MainCall& call) { return names_entry(entries, call.callee); });
    if (!calls_entry) findings.push_back(new_native_finding(code, 0, 0, missing_entry));
    for (const python::MainCall& call : declarations.main_calls) {
        // Calls without a callee name fail both tests and are reported. If main() calls only
        // _parse_args() and print(), the result is two findings: the missing entry, then print()
        // at its own position.
        if (call.callee == "_parse_args" || names_entry(entries, call.callee)) continue;
        findings.push_back(
            new_native_finding(code, call.line, call.column,
                               "direct script main() may call only _parse_args() and imported main/ entries"));
    }
    return findings;
}

}  // namespace quorv::python_rules
