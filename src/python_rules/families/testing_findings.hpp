#pragma once

// Finding builders of the tests family: test-case dataclass fields,
// conditional flow in tests, and the per-test parametrization checks. Every
// finding is coded: the catalogue texts and the unit's path apply.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "python/tables/test_case_facts.hpp"
#include "python_rules/engine/finding_builders.hpp"
#include "python_rules/engine/native_finding.hpp"

namespace quorv::python_rules {

// Names under which a test module imports the dataclasses of its own
// directory's _test_types.py.
using LocalTestCaseTypes = std::set<std::string, std::less<>>;

// Whether one case is not built with a local test-case type; dictionary
// cases are left to their own rule.
bool is_foreign_case(const LocalTestCaseTypes& local_types, const python::ParametrizeCase& parametrize_case);

NativeFindings collect_dict_case_findings(const std::vector<python::ParametrizeCase>& cases, std::string_view code);

NativeFindings collect_foreign_case_findings(const std::vector<python::ParametrizeCase>& cases,
                                             const LocalTestCaseTypes& local_types, std::string_view code);

NativeFindings collect_conditional_findings(const std::vector<python::TestFunctionFact>& functions,
                                            std::string_view code);

using TestFunctionCheck = std::function<NativeFindings(const python::TestFunctionFact&)>;

// The check's findings for each function, concatenated in function order.
NativeFindings collect_test_function_findings(const std::vector<python::TestFunctionFact>& functions,
                                              const TestFunctionCheck& check);

// Dataclass declarations: records with `fields`, `line` and `column`.
template <class Declarations>
NativeFindings collect_missing_description_findings(const Declarations& declarations, std::string_view code) {
    NativeFindings findings;
    for (const auto& declaration : declarations) {
        bool described = false;
        for (const auto& field : declaration.fields) described = described || field == "description";
        if (!described) findings.push_back(new_native_finding(code, declaration.line, declaration.column));
    }
    return findings;
}

// A field named exactly "expected_" counts.
template <class Declarations>
NativeFindings collect_missing_expected_field_findings(const Declarations& declarations, std::string_view code) {
    NativeFindings findings;
    for (const auto& declaration : declarations) {
        bool expected = false;
        for (const auto& field : declaration.fields) {
            expected = expected || std::string_view(field).starts_with("expected_");
        }
        if (!expected) findings.push_back(new_native_finding(code, declaration.line, declaration.column));
    }
    return findings;
}

}  // namespace quorv::python_rules
