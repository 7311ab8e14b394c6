/*
 * Sorts a module's top-level statements by position into lists that layout checks can read, in a
 * single pass over the body. Small predicates classify one statement at a time, and the extractor
 * asks them independently, so one statement can land in more than one list. Order matters for
 * private assignments alone, through a flag set once a test function has been met. Compound
 * statements are not descended into, and the cached entry point feeds the extractor the body, line
 * index and source held by the module facts.
 */
#include "python/tables/test_module_layout.hpp"

#include <algorithm>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

bool is_string_statement(const Stmt& statement) {
    const auto* expression = node_cast<ExprStmt>(&statement);
    return expression != nullptr && node_cast<StringLiteral>(expression->value) != nullptr;
}

// dataclass, dataclasses.dataclass, dataclass(frozen=True): the decorator's
// dotted text is at least nine bytes and ends with "dataclass".
bool is_dataclass_declaration(const Stmt& statement) {
    const auto* definition = node_cast<ClassDef>(&statement);
    if (definition == nullptr) return false;
    return std::ranges::any_of(definition->decorators, [](const Expr* decorator) {
        const std::string dotted = dotted_name(decorator);
        return dotted.size() >= 9 && dotted.ends_with("dataclass");
    });
}

bool is_allowed_statement(const Stmt& statement) {
    return statement.kind == NodeKind::Import || statement.kind == NodeKind::ImportFrom ||
           is_string_statement(statement) || is_dataclass_declaration(statement);
}

bool is_private_name(const Expr* target) {
    const auto* name = node_cast<Name>(target);
    return name != nullptr && name->id.starts_with('_');
}

// Looks at the targets of a chained assignment in turn, so `a = _b = 1` counts through `_b`. A
// target must itself be a bare name: `_x.y = 1` and `_a, _b = pair` do not count.
bool assigns_private_name(const Stmt& statement) {
    if (const auto* annotated = node_cast<AnnAssign>(&statement)) return is_private_name(annotated->target);
    if (const auto* assignment = node_cast<Assign>(&statement)) {
        return std::ranges::any_of(assignment->targets, is_private_name);
    }
    return false;
}

bool is_empty_or_docstring_only(NodeList<Stmt> body) {
    return body.empty() || (body.size() == 1 && is_string_statement(*body.front()));
}

}  // namespace

bool is_test_function_name(std::string_view name) { return name.size() >= 5 && name.starts_with("test_"); }

TestModuleLayout extract_test_module_layout(NodeList<Stmt> body, const LineIndex& line_index, std::string_view source) {
    TestModuleLayout layout;
    layout.is_empty_or_docstring_only = is_empty_or_docstring_only(body);
    bool seen_test = false;
    for (const Stmt* statement : body) {
        const SourcePosition start =
            start_position_or_default(SyntaxNodeRef::statement(*statement), line_index, source);
        // A function definition is not an allowed statement, so a test function lands here as
        // well, and a non-test function is recorded both here and in non_test_functions.
        if (!is_allowed_statement(*statement)) layout.other_statements.push_back(start);
        if (const auto* function = node_cast<FunctionDef>(statement)) {
            if (is_test_function_name(function->name.text)) {
                seen_test = true;
            } else {
                layout.non_test_functions.push_back(start);
            }
        }
        if (seen_test && assigns_private_name(*statement)) layout.late_private_constants.push_back(start);
    }
    return layout;
}

const TestModuleLayout& test_module_layout(const PythonModuleFacts& facts) {
    return facts.table<TestModuleLayout>(
        [&] { return extract_test_module_layout(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
