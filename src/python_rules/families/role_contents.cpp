/*
 * Answers the role rules about what a module may hold and where declarations may stand, using the
 * module's role and its table of declarations. The contents rules apply only to modules of one
 * role and accept only the listed kinds of statement. The placement rules for models, constants
 * and exceptions work the other way round: they skip the module of that role and report such
 * declarations elsewhere. A rule that does not concern the module returns empty findings, which is
 * an answer, whereas a code outside the table is refused.
 */
#include "python_rules/families/role_contents.hpp"

#include <array>

#include "python/tables/module_declarations.hpp"
#include "python_rules/engine/code_table.hpp"
#include "python_rules/engine/finding_builders.hpp"
#include "python_rules/families/roles_findings.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace {

using python::StatementDeclaration;
const python::ModuleDeclarations& declarations_of(const NativeRuleInput& input) {
    return python::module_declarations(input.facts);
}

bool has_role(const NativeRuleInput& input, analysis::ModuleRole role) { return input.context.role_name == role; }

// Shared body of the four contents rules. The role is tested first, so modules of other roles
// never have their declarations looked up here; `allowed` names the statements that may stay.
NativeFindings role_contents(const NativeRuleInput& input, std::string_view code, analysis::ModuleRole role,
                             StatementAllowed allowed) {
    if (!has_role(input, role)) return {};
    return collect_role_content_findings(declarations_of(input).statements, code, allowed);
}

NativeFindings models_contents(const NativeRuleInput& input, std::string_view code) {
    return role_contents(input, code, analysis::ModuleRole::Models,
                         [](const StatementDeclaration& s) { return s.is_model_class; });
}
// One flag is enough for a statement to pass, and an assignment passes whatever value it assigns.
NativeFindings types_contents(const NativeRuleInput& input, std::string_view code) {
    return role_contents(input, code, analysis::ModuleRole::Types, [](const StatementDeclaration& s) {
        return s.is_assignment || s.is_type_statement || s.is_type_checking_imports || s.is_type_class;
    });
}
// The filter asks only whether the statement is an assignment; how the name is written matters in
// constants_elsewhere.
NativeFindings constants_contents(const NativeRuleInput& input, std::string_view code) {
    return role_contents(input, code, analysis::ModuleRole::Constants,
                         [](const StatementDeclaration& s) { return s.is_assignment; });
}
NativeFindings exceptions_contents(const NativeRuleInput& input, std::string_view code) {
    return role_contents(input, code, analysis::ModuleRole::Exceptions,
                         [](const StatementDeclaration& s) { return s.is_exception_class; });
}

// Works from the table's ready list of model classes, so no statement has to be classified again.
NativeFindings models_elsewhere(const NativeRuleInput& input, std::string_view code) {
    if (has_role(input, analysis::ModuleRole::Models)) return {};
    return collect_position_findings(declarations_of(input).model_classes, code);
}
// Has no role test of its own, unlike its neighbours; the context goes along to
// collect_type_placement_findings.
NativeFindings types_elsewhere(const NativeRuleInput& input, std::string_view code) {
    return collect_type_placement_findings(declarations_of(input).type_declarations, input.context, code);
}

// No lower-case letter and at least one upper-case one; digits and
// underscores count as neither.
bool is_public_constant_name(std::string_view name) {
    // MAX_SIZE passes, _MAX_SIZE is private and fails here, and MaxSize fails below at its first
    // lower-case letter.
    if (name.empty() || name.front() == '_') return false;
    bool upper = false;
    std::size_t offset = 0;
    while (offset < name.size()) {
        // Decodes a whole character and moves offset past it, which is what ends the loop;
        // stepping by bytes would split letters outside ASCII.
        const char32_t c = support::unicode::next_code_point(name, offset);
        if (support::unicode::is_lowercase(c)) return false;
        upper = upper || support::unicode::is_uppercase(c);
    }
    // Still false when the name has no upper-case letter at all, as with letters of a script
    // without case.
    return upper;
}

NativeFindings constants_elsewhere(const NativeRuleInput& input, std::string_view code) {
    if (has_role(input, analysis::ModuleRole::Constants)) return {};
    NativeFindings findings;
    for (const StatementDeclaration& statement : declarations_of(input).statements) {
        // Each matching name gives its own finding, so a statement that assigns A and B is
        // reported twice at the same position.
        for (const std::string& name : statement.assigned_names) {
            if (is_public_constant_name(name))
                findings.push_back(new_native_finding(code, statement.line, statement.column));
        }
    }
    return findings;
}

NativeFindings exceptions_elsewhere(const NativeRuleInput& input, std::string_view code) {
    if (has_role(input, analysis::ModuleRole::Exceptions)) return {};
    return collect_position_findings(declarations_of(input).exception_classes, code);
}

// Binds helpers modules only; any other module gets empty findings, and so it does in helpers_all.
NativeFindings helpers_classes(const NativeRuleInput& input, std::string_view code) {
    if (!has_role(input, analysis::ModuleRole::Helpers)) return {};
    return collect_helpers_class_findings(declarations_of(input).statements, code);
}

NativeFindings helpers_all(const NativeRuleInput& input, std::string_view code) {
    if (!has_role(input, analysis::ModuleRole::Helpers)) return {};
    return collect_position_findings(declarations_of(input).all_assignments, code);
}

// Private dataclasses and constants belong above the first function.
NativeFindings private_declaration_order(const NativeRuleInput& input, std::string_view code) {
    NativeFindings findings;
    // Stays true from the first function on, so the check depends on the statements coming in
    // source order. With _A, a function and then _B, only _B is reported.
    bool function_seen = false;
    for (const StatementDeclaration& statement : declarations_of(input).statements) {
        if (statement.function_name) {
            function_seen = true;
            // A function is never reported itself, and public and private ones set the flag alike.
            continue;
        }
        if (!function_seen) continue;
        // Only dataclasses are held to the order; another private class is reported only if its
        // statement also assigns a name with a leading underscore. The else-if and any_of keep it
        // to one finding per statement, even when several names match.
        if (statement.class_name && statement.class_name->starts_with("_") && statement.is_dataclass) {
            findings.push_back(new_native_finding(code, statement.line, statement.column,
                                                  "private dataclasses must appear before top-level functions"));
        } else if (std::ranges::any_of(statement.assigned_names,
                                       [](const std::string& name) { return name.starts_with("_"); })) {
            findings.push_back(new_native_finding(code, statement.line, statement.column,
                                                  "private constants must appear before top-level functions"));
        }
    }
    return findings;
}

NativeFindings rules_modules(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    // Both conditions must hold: a rules module outside a tooling root is not checked.
    if (context.root_kind != configuration::RootKind::Tooling || context.role_name != analysis::ModuleRole::Rules)
        return {};
    // The package file of a rules package is exempt. The empty test comes first because back()
    // needs at least one part.
    if (!context.relative_parts.empty() && context.relative_parts.back() == "__init__.py") return {};
    return collect_rules_module_findings(declarations_of(input).statements, code);
}

// A new rule needs a row here with a function of the same two parameters; codes without a row are
// refused.
constexpr auto content_rules = std::to_array<CodeRuleEntry>({
    {"QFR001", models_contents},
    {"QFR002", types_contents},
    {"QFR003", constants_contents},
    {"QFR004", exceptions_contents},
    {"QFR101", models_elsewhere},
    {"QFR102", types_elsewhere},
    {"QFR103", constants_elsewhere},
    {"QFR104", exceptions_elsewhere},
    {"QFR205", helpers_classes},
    {"QFR404", helpers_all},
    {"QFR503", private_declaration_order},
    {"QFR704", rules_modules},
});

}  // namespace

FamilyAnswer check_role_module_contents(const NativeRuleInput& input, std::string_view code) {
    // Every code in the table has six characters, so any other length is refused without a lookup.
    if (code.size() != 6) return NotMine{};
    return answer_from_table(content_rules, input, code);
}

}  // namespace quorv::python_rules
