#pragma once

// The per-test rules of the tests family: given/when/then test names and
// pytest parametrization over local test-case dataclasses.

#include <string_view>

#include "python/tables/test_case_facts.hpp"
#include "python_rules/engine/native_finding.hpp"
#include "python_rules/families/testing_findings.hpp"

namespace quorv::python_rules {

struct TestModuleContext {
    LocalTestCaseTypes local_test_case_types;
};

// test_given_<state>_when_<action>_then_<outcome>, each part non-empty.
bool is_given_when_then_test_name(std::string_view name);

// The findings of one test under one of the codes QFT302, QFT401-QFT408 and
// QFT411-QFT414: none, one at the test, or one per case.
NativeFindings check_test_function(std::string_view code, const python::TestFunctionFact& test,
                                   const TestModuleContext& context);

}  // namespace quorv::python_rules
