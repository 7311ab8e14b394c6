/*
 * Answers the checks on Python test files: one unit and one finding code go in, the findings for
 * that code come out. A gate lets only units under a test root be judged, then a table maps the
 * code to a layout rule, a whole-module rule or a rule run on each test function. Adapters give
 * these three kinds one signature. Two planning functions queue repository lookups that the rules
 * later read back by the same kind and path, so planning has to come first.
 */
#include "python_rules/families/testing.hpp"

#include <algorithm>
#include <array>

#include "python/tables/control_flow_facts.hpp"
#include "python/tables/test_case_facts.hpp"
#include "python/tables/test_module_layout.hpp"
#include "python_rules/engine/code_table.hpp"
#include "python_rules/engine/finding_builders.hpp"
#include "python_rules/families/testing_findings.hpp"
#include "python_rules/families/testing_imports.hpp"
#include "python_rules/families/testing_parametrize.hpp"
#include "python_rules/placement/test_layout_rules.hpp"
#include "support/name_sets.hpp"

namespace quorv::python_rules {
namespace {

// Test-directory files that are not test modules.
constexpr std::array<std::string_view, 5> support_files{
    "__init__.py", "conftest.py", "_test_types.py", "helpers.py", "_test_helpers.py",
};
// The helper modules are held to the conditional-flow rule as a whole.
constexpr std::array<std::string_view, 3> conditional_support_files{"__init__.py", "conftest.py", "_test_types.py"};
// Both names also stand in support_files, so rules that skip support files pass over them, while
// conditional_flow singles them out.
constexpr std::array<std::string_view, 2> helper_files{"helpers.py", "_test_helpers.py"};

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The unit's path split at its last "/".
struct UnitFile {
    std::string_view directory;
    std::string_view name;
};

// Both parts are views, so a UnitFile must not outlive the storage of the unit path. For example,
// tests/unit/test_login.py gives tests/unit and test_login.py, while a bare conftest.py gives an
// empty directory and the whole path as the name.
UnitFile unit_file(const NativeRuleContext& context) {
    const std::string_view path = context.unit_path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// ---- Module-level rules -----------------------------------------------------

using ModuleRule = NativeFindings (*)(const NativeRuleInput& input, const UnitFile& file);

// Position 0, 0 is used because the finding concerns the whole file rather than one statement.
NativeFindings init_module_finding(const NativeRuleInput& input, const UnitFile& file) {
    if (file.name != "__init__.py") return {};
    if (python::test_module_layout(input.facts).is_empty_or_docstring_only) return {};
    return {new_native_finding("QFT101", 0, 0, "__init__.py must be empty or docstring-only")};
}

NativeFindings top_level_helpers(const NativeRuleInput& input, const UnitFile&) {
    return collect_position_findings(python::test_module_layout(input.facts).non_test_functions, "QFT103");
}

// The file name picks the scope: helper modules report the conditionals of the whole module,
// __init__.py, conftest.py and _test_types.py report none, and other files report those recorded
// for their test functions. The rule is registered without the support-file skip, which would drop
// the helper modules before this choice.
NativeFindings conditional_flow(const NativeRuleInput& input, const UnitFile& file) {
    if (is_listed(helper_files, file.name)) {
        return collect_position_findings(python::control_flow_facts(input.facts).conditional_positions, "QFT104");
    }
    if (is_listed(conditional_support_files, file.name)) return {};
    return collect_conditional_findings(python::test_case_facts(input.facts), "QFT104");
}

NativeFindings late_private_constants(const NativeRuleInput& input, const UnitFile&) {
    return collect_position_findings(python::test_module_layout(input.facts).late_private_constants, "QFT105");
}

NativeFindings complex_comprehensions(const NativeRuleInput& input, const UnitFile&) {
    return collect_position_findings(python::control_flow_facts(input.facts).complex_comprehensions, "QFT106");
}

NativeFindings relative_imports(const NativeRuleInput& input, const UnitFile&) {
    return collect_relative_test_import_findings(input, "QFT102");
}

NativeFindings test_types_descriptions(const NativeRuleInput& input, const UnitFile& file) {
    if (file.name != "_test_types.py") return {};
    return collect_test_types_description_findings(input, "QFT201");
}

NativeFindings test_types_expected_fields(const NativeRuleInput& input, const UnitFile& file) {
    if (file.name != "_test_types.py") return {};
    return collect_test_types_expected_findings(input, "QFT202");
}

NativeFindings foreign_test_types_imports(const NativeRuleInput& input, const UnitFile& file) {
    return collect_foreign_test_types_import_findings(input, file.directory, "QFT203");
}

// The kind, path and empty last argument match the query pushed by plan_local_test_types_queries,
// so change both together. Only a single answer that reads exactly "true" counts; an empty answer
// is taken as a missing file.
bool local_test_types_exists(const NativeRuleContext& context, const UnitFile& file) {
    const std::vector<std::string>& answer =
        repository_fact_values(context, RepositoryQueryKind::IsFile, local_test_types_path(file.directory), "");
    return answer.size() == 1 && answer.front() == "true";
}

NativeFindings missing_local_test_types(const NativeRuleInput& input, const UnitFile& file) {
    if (local_test_types_exists(input.context, file)) return {};
    return {new_native_finding("QFT204", 0, 0)};
}

NativeFindings scenario_model_statements(const NativeRuleInput& input, const UnitFile& file) {
    if (file.name != "scenario_models.py") return {};
    return collect_position_findings(python::test_module_layout(input.facts).other_statements, "QFT205");
}

NativeFindings test_file_name(const NativeRuleInput&, const UnitFile& file) {
    if (file.name.starts_with("test_")) return {};
    return {new_native_finding("QFT301", 0, 0)};
}

// The module rules that skip the support files answer nothing for them.
template <ModuleRule Rule, bool SkipsSupportFiles>
NativeFindings module_rule(const NativeRuleInput& input, std::string_view) {
    // The rule is a template argument, so each instantiation is a plain function with the
    // signature the table needs.
    const UnitFile file = unit_file(input.context);
    if (SkipsSupportFiles && is_listed(support_files, file.name)) return {};
    return Rule(input, file);
}

// Serves the per-test codes, with check_test_function choosing the check by code. The set of local
// types is built once per call and shared by the unit's tests through the lambda, which captures
// by reference and runs only before this function returns.
NativeFindings test_function_rule(const NativeRuleInput& input, std::string_view code) {
    const UnitFile file = unit_file(input.context);
    if (is_listed(support_files, file.name)) return {};
    const TestModuleContext context{collect_local_test_case_types(input, file.directory)};
    return collect_test_function_findings(
        python::test_case_facts(input.facts),
        [&](const python::TestFunctionFact& test) { return check_test_function(code, test, context); });
}

// The layout rules are the placement checks'; a code they leave unanswered
// still belongs to this family, which never fails a unit.
NativeFindings layout_rule(const NativeRuleInput& input, std::string_view code) {
    FamilyAnswer answer = run_test_layout_rules(input, code);
    // An answer that holds no findings becomes an empty list, so a layout code is answered with
    // findings either way.
    if (auto* findings = std::get_if<NativeFindings>(&answer)) return std::move(*findings);
    return {};
}

// is_family_code reads this table too, so a new entry is recognised both inside and outside test
// roots. The boolean says whether support files are skipped. It must stay false for a rule that
// looks for a support file by name: init_module_finding would otherwise never see an __init__.py.
constexpr auto test_rules = std::to_array<CodeRuleEntry>({
    {"QFT001", layout_rule},
    {"QFT002", layout_rule},
    {"QFT003", layout_rule},
    {"QFT004", layout_rule},
    {"QFT005", layout_rule},
    {"QFT006", layout_rule},
    {"QFT007", layout_rule},
    {"QFT008", layout_rule},
    {"QFT101", module_rule<init_module_finding, false>},
    {"QFT102", module_rule<relative_imports, false>},
    {"QFT103", module_rule<top_level_helpers, true>},
    {"QFT104", module_rule<conditional_flow, false>},
    {"QFT105", module_rule<late_private_constants, true>},
    {"QFT106", module_rule<complex_comprehensions, false>},
    {"QFT201", module_rule<test_types_descriptions, false>},
    {"QFT202", module_rule<test_types_expected_fields, false>},
    {"QFT203", module_rule<foreign_test_types_imports, true>},
    {"QFT204", module_rule<missing_local_test_types, true>},
    {"QFT205", module_rule<scenario_model_statements, false>},
    {"QFT301", module_rule<test_file_name, true>},
    {"QFT302", test_function_rule},
    {"QFT401", test_function_rule},
    {"QFT402", test_function_rule},
    {"QFT403", test_function_rule},
    {"QFT404", test_function_rule},
    {"QFT405", test_function_rule},
    {"QFT406", test_function_rule},
    {"QFT407", test_function_rule},
    {"QFT408", test_function_rule},
    {"QFT411", test_function_rule},
    {"QFT412", test_function_rule},
    {"QFT413", test_function_rule},
    {"QFT414", test_function_rule},
});

bool is_family_code(std::string_view code) {
    return std::ranges::any_of(test_rules, [code](const CodeRuleEntry& entry) { return entry.code == code; });
}

}  // namespace

// Outside test roots every code of the family is answered, with nothing.
FamilyAnswer run_test_rules(const NativeRuleInput& input, std::string_view code) {
    // NotMine and an empty list are different answers. For a unit outside test roots, QFT301 gets
    // an empty list, while a code absent from the table gets NotMine.
    if (input.context.root_kind != configuration::RootKind::Test) {
        if (!is_family_code(code)) return NotMine{};
        return NativeFindings{};
    }
    return answer_from_table(test_rules, input, code);
}

namespace {

// Helpers, package markers, fixtures and the shared test modules read no
// local test types.
bool reads_local_test_types(const NativeRuleContext& context) {
    // These are the same five names as in support_files, and the two lists must stay in step: a
    // name removed from support_files alone would make the rules read an answer for which no query
    // was planned.
    return !support::is_one_of(unit_file_name(context),
                               {"helpers.py", "__init__.py", "conftest.py", "_test_types.py", "_test_helpers.py"});
}

}  // namespace

void plan_local_test_types_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                                   const NativeRuleContext& context) {
    if (reads_local_test_types(context))
        queries.push_back({RepositoryQueryKind::IsFile, local_test_types_path(unit_directory(context)), ""});
}

// Asks for the file's dataclasses rather than its existence; collect_local_test_case_types reads
// the answer under the same kind and path.
void plan_local_test_dataclass_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts&,
                                       const NativeRuleContext& context) {
    if (reads_local_test_types(context))
        queries.push_back({RepositoryQueryKind::Dataclasses, local_test_types_path(unit_directory(context)), ""});
}

}  // namespace quorv::python_rules
