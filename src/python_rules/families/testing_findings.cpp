/*
 * Turns facts about tests and their parametrized cases into lists of coded findings. Two builders
 * walk the cases of one test, and two walk the test functions of a module and gather the results
 * in one list. Output keeps the order of the input, and empty input gives an empty list.
 */
#include "python_rules/families/testing_findings.hpp"

namespace quorv::python_rules {

// A case with no recorded constructor is foreign, and so is every non-dictionary case when the
// unit has no local types. With local types holding only LoginCase, a case built by LoginCase
// passes and one built by OtherCase is foreign.
bool is_foreign_case(const LocalTestCaseTypes& local_types, const python::ParametrizeCase& parametrize_case) {
    if (parametrize_case.is_dict) return false;
    if (!parametrize_case.constructor || local_types.empty()) return true;
    return !local_types.contains(*parametrize_case.constructor);
}

NativeFindings collect_dict_case_findings(const std::vector<python::ParametrizeCase>& cases, std::string_view code) {
    NativeFindings findings;
    for (const python::ParametrizeCase& parametrize_case : cases) {
        if (parametrize_case.is_dict) {
            findings.push_back(new_native_finding(code, parametrize_case.line, parametrize_case.column));
        }
    }
    return findings;
}

NativeFindings collect_foreign_case_findings(const std::vector<python::ParametrizeCase>& cases,
                                             const LocalTestCaseTypes& local_types, std::string_view code) {
    NativeFindings findings;
    for (const python::ParametrizeCase& parametrize_case : cases) {
        if (is_foreign_case(local_types, parametrize_case)) {
            findings.push_back(new_native_finding(code, parametrize_case.line, parametrize_case.column));
        }
    }
    return findings;
}

NativeFindings collect_conditional_findings(const std::vector<python::TestFunctionFact>& functions,
                                            std::string_view code) {
    NativeFindings findings;
    for (const python::TestFunctionFact& function : functions) {
        fill_position_findings(findings, function.conditional_positions, code);
    }
    return findings;
}

NativeFindings collect_test_function_findings(const std::vector<python::TestFunctionFact>& functions,
                                              const TestFunctionCheck& check) {
    NativeFindings findings;
    for (const python::TestFunctionFact& function : functions) {
        NativeFindings found = check(function);
        // The list found dies at the end of this pass, so its findings are moved out instead of
        // copied.
        findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return findings;
}

}  // namespace quorv::python_rules
