#pragma once
// The test functions of a pytest module: their parameters, the `test_case`
// annotation, the first pytest.mark.parametrize decorator with its cases,
// whether the body reads an `expected_` field of the case, where the body
// branches, and the statically visible RuleCase constructions of every
// parametrize decorator. The table records what the source says; the test
// rules judge it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/line_index.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct ParametrizeCase {
    // The callee of a case written as a call of a bare name.
    std::optional<std::string> constructor;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // A dictionary display, empty or not (not a dictionary comprehension).
    bool is_dict = false;
    friend bool operator==(const ParametrizeCase&, const ParametrizeCase&) = default;
};

struct ParametrizeFact {
    // The first positional argument when it is a string literal, unsplit.
    std::optional<std::string> argnames;
    std::uint32_t positional_count = 0;
    bool has_ids = false;
    // ids=lambda case: case.description
    bool ids_from_description = false;
    // The second positional argument is a list, set or dict comprehension or a generator.
    bool values_are_comprehension = false;
    // ... a list display or a tuple.
    bool values_are_sequence_literal = false;
    // ... a list display or a tuple without elements.
    bool values_are_empty_sequence = false;
    std::vector<ParametrizeCase> cases;
    friend bool operator==(const ParametrizeFact&, const ParametrizeFact&) = default;
};

// One parametrize decorator as the custom-rule case counting sees it.
struct RuleCaseParametrize {
    std::vector<std::string> argnames;
    // Empty unless every element of the values is a RuleCase construction.
    std::vector<SourcePosition> rule_cases;
    std::optional<SourcePosition> values_position;
    // The decorator's call, not the "@" before it.
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // There are values, but not all of them are seen as RuleCase constructions.
    bool values_unresolved = false;
    friend bool operator==(const RuleCaseParametrize&, const RuleCaseParametrize&) = default;
};

struct TestFunctionFact {
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // Positional-or-keyword parameters only.
    std::vector<std::string> parameters;
    // The bare-name annotation of the first parameter named test_case.
    std::optional<std::string> test_case_annotation;
    std::optional<ParametrizeFact> parametrize;
    // The body reads test_case. ... .expected_<something>.
    bool reads_expected_field = false;
    // Sorted, without duplicates.
    std::vector<SourcePosition> conditional_positions;
    std::vector<RuleCaseParametrize> rule_case_parametrizations;
    friend bool operator==(const TestFunctionFact&, const TestFunctionFact&) = default;
};

// The module's own top-level bindings, which RuleCase constructors are
// resolved with. Names borrow from the module's source.
struct ModuleImportContext {
    using Origin = std::pair<std::string, std::string>;  // module text, imported name
    std::unordered_map<std::string_view, std::set<Origin>> from_imports;
    std::unordered_map<std::string_view, std::set<std::string>> module_imports;
    std::unordered_set<std::string_view> local_names;
    // Every list or tuple assigned to the name, in source order.
    std::unordered_map<std::string_view, std::vector<const syntax::Expr*>> sequence_constants;
};

// Every test function, methods and nested ones included: the plain ones in
// walk order, then the async ones.
std::vector<TestFunctionFact> extract_test_case_facts(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                                      std::string_view source);

ModuleImportContext collect_module_import_context(syntax::NodeList<syntax::Stmt> body);

// a.b.c is a, b, c; nothing for anything that is not a name chain (f().b).
std::optional<std::vector<std::string_view>> name_chain_parts(const syntax::Expr* expression);

// Split at "," with each piece trimmed and empty pieces dropped.
std::vector<std::string> split_argument_names(std::string_view text);

// The (module, name) a constructor callee stands for through the module's
// imports; nothing when a local definition shadows it or the import is ambiguous.
std::optional<ModuleImportContext::Origin> resolve_constructor_origin(const ModuleImportContext& context,
                                                                      const syntax::Expr* callee);

// A call of quorv.RuleCase, however imported.
bool is_rule_case_construction(const ModuleImportContext& context, const syntax::Expr* expression);

// The table of `facts`, computed on the first request.
const std::vector<TestFunctionFact>& test_case_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
