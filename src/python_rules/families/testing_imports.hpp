#pragma once

// The rules of the tests family that read the module's imports and
// dataclasses: relative imports, foreign _test_types imports, the fields of
// the local test-case dataclasses and the names the local ones are imported
// under.

#include <string>
#include <string_view>

#include "python/tables/import_facts.hpp"
#include "python_rules/engine/rule_family.hpp"
#include "python_rules/engine/unit_path_parts.hpp"
#include "python_rules/families/testing_findings.hpp"

namespace quorv::python_rules {

// tests/unit gives tests.unit._test_types.
std::string local_test_types_module(std::string_view directory);

// A module-level from-import of some _test_types module other than the expected one.
bool is_foreign_test_types_import(std::string_view expected_module, const python::ImportFact& import);

// The names under which the unit imports dataclasses of its own directory's _test_types.py.
LocalTestCaseTypes collect_local_test_case_types(const NativeRuleInput& input, std::string_view directory);

NativeFindings collect_relative_test_import_findings(const NativeRuleInput& input, std::string_view code);
NativeFindings collect_foreign_test_types_import_findings(const NativeRuleInput& input, std::string_view directory,
                                                          std::string_view code);
NativeFindings collect_test_types_description_findings(const NativeRuleInput& input, std::string_view code);
NativeFindings collect_test_types_expected_findings(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::python_rules
