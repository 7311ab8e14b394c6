/*
 * Judges one test function under one code, covering its name and the way it is parametrized. Codes
 * that report the test itself pair with a yes-or-no predicate in a table, while two codes report
 * single cases and are handled before the table is searched. The predicates read facts already
 * gathered about the test, and the module context supplies the names of local test-case types.
 */
#include "python_rules/families/testing_parametrize.hpp"

#include <algorithm>
#include <array>

namespace quorv::python_rules {
namespace {

using python::ParametrizeFact;
using python::TestFunctionFact;

// Whether a test is reported at its own position.
using TestPredicate = bool (*)(const TestFunctionFact& test, const TestModuleContext& context);

bool has_test_case_parameter(const TestFunctionFact& test) {
    return std::ranges::find(test.parameters, "test_case") != test.parameters.end();
}

// The rules about the decorator's arguments need both of them.
bool has_names_and_values(const ParametrizeFact& parametrize) { return parametrize.positional_count >= 2; }

bool has_inline_values(const ParametrizeFact& parametrize) {
    return parametrize.values_are_sequence_literal || parametrize.values_are_comprehension;
}

bool bad_name(const TestFunctionFact& test, const TestModuleContext&) {
    return !is_given_when_then_test_name(test.name);
}
bool not_parametrized(const TestFunctionFact& test, const TestModuleContext&) { return !test.parametrize; }
bool lacks_test_case(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && !has_test_case_parameter(test);
}
// A parametrized test passes only with a test_case parameter whose annotation is a local type. One
// that lacks the parameter is therefore reported here as well as by lacks_test_case.
bool foreign_annotation(const TestFunctionFact& test, const TestModuleContext& context) {
    if (!test.parametrize) return false;
    const bool local = has_test_case_parameter(test) && test.test_case_annotation &&
                       context.local_test_case_types.contains(*test.test_case_annotation);
    return !local;
}
bool no_expected_assertion(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && !test.reads_expected_field;
}
// Complements has_names_and_values: a decorator with fewer than two positional arguments is
// reported here, and the rules that need both arguments stay silent about it.
bool too_few_arguments(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && test.parametrize->positional_count < 2;
}
bool not_named_test_case(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && has_names_and_values(*test.parametrize) && test.parametrize->argnames != "test_case";
}
bool without_ids(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && has_names_and_values(*test.parametrize) && !test.parametrize->has_ids;
}
bool values_elsewhere(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && has_names_and_values(*test.parametrize) && !has_inline_values(*test.parametrize);
}
// Only a literal can be judged empty; a comprehension is never reported here. An empty literal
// still counts as inline, so values_elsewhere does not report the same test.
bool empty_values(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && has_names_and_values(*test.parametrize) &&
           test.parametrize->values_are_sequence_literal && test.parametrize->values_are_empty_sequence;
}
// Requires inline values, so a test reported by values_elsewhere is not reported here too.
bool ids_not_from_description(const TestFunctionFact& test, const TestModuleContext&) {
    return test.parametrize && has_names_and_values(*test.parametrize) && has_inline_values(*test.parametrize) &&
           !test.parametrize->ids_from_description;
}

struct TestRule {
    std::string_view code;
    TestPredicate reports;
};

constexpr auto test_rules = std::to_array<TestRule>({
    {"QFT302", bad_name},
    {"QFT401", not_parametrized},
    {"QFT402", lacks_test_case},
    {"QFT403", foreign_annotation},
    {"QFT404", no_expected_assertion},
    {"QFT405", too_few_arguments},
    {"QFT406", not_named_test_case},
    {"QFT407", without_ids},
    {"QFT408", values_elsewhere},
    {"QFT411", empty_values},
    {"QFT414", ids_not_from_description},
});

// The two rules that report each case rather than the test.
NativeFindings dict_cases(const TestFunctionFact& test) {
    if (!test.parametrize || !has_names_and_values(*test.parametrize)) return {};
    if (!test.parametrize->values_are_sequence_literal) return {};
    return collect_dict_case_findings(test.parametrize->cases, "QFT412");
}

// Unlike dict_cases, this also accepts a comprehension as the source of the cases. Dictionary
// cases in the list are passed over by is_foreign_case, so no case is reported under both codes.
NativeFindings foreign_cases(const TestFunctionFact& test, const TestModuleContext& context) {
    if (!test.parametrize || !has_names_and_values(*test.parametrize)) return {};
    if (!has_inline_values(*test.parametrize)) return {};
    return collect_foreign_case_findings(test.parametrize->cases, context.local_test_case_types, "QFT413");
}

}  // namespace

// Each marker is searched for only in the text after the previous one, which fixes their order,
// and a marker found at 0 means the part before it is empty. For
// test_given_user_when_login_then_ok, the state text has "_when_" at 4, leaving login_then_ok with
// "_then_" at 5; its length of 13 exceeds 5 + 6, so an outcome remains and the name passes.
bool is_given_when_then_test_name(std::string_view name) {
    constexpr std::string_view prefix = "test_given_";
    if (name.size() <= 10 || !name.starts_with(prefix)) return false;
    const std::string_view state_on = name.substr(prefix.size());
    const std::size_t when = state_on.find("_when_");
    if (when == std::string_view::npos || when == 0) return false;
    // The 6 here, and in the final length test, is the length of the marker just found.
    const std::string_view action_on = state_on.substr(when + 6);
    const std::size_t then = action_on.find("_then_");
    if (then == std::string_view::npos || then == 0) return false;
    return action_on.size() > then + 6;
}

NativeFindings check_test_function(std::string_view code, const TestFunctionFact& test,
                                   const TestModuleContext& context) {
    // These two codes have no entry in test_rules because they can yield several findings, one per
    // case. A code found in neither place gives an empty list.
    if (code == "QFT412") return dict_cases(test);
    if (code == "QFT413") return foreign_cases(test, context);
    for (const TestRule& rule : test_rules) {
        if (rule.code != code) continue;
        if (!rule.reports(test, context)) return {};
        return {new_native_finding(code, test.line, test.column)};
    }
    return {};
}

}  // namespace quorv::python_rules
