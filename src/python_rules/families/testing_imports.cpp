/*
 * Links a test module's imports to the _test_types module of its own directory. The directory is
 * turned into a dotted module name, and from-imports at module level are compared with that name,
 * either to report imports from other directories or to learn which names stand for local
 * dataclasses. The remaining functions pass import or dataclass facts to shared finding builders.
 */
#include "python_rules/families/testing_imports.hpp"

#include <algorithm>

#include "python/tables/dataclass_facts.hpp"
#include "python/tables/import_facts.hpp"
#include "python_rules/families/layers_findings.hpp"
#include "python_rules/families/testing_findings.hpp"

namespace quorv::python_rules {
namespace {

bool is_module_level_from_import(const python::ImportFact& import) { return import.is_from && import.module_level; }

}  // namespace

std::string local_test_types_module(std::string_view directory) {
    std::string module(directory);
    std::ranges::replace(module, '/', '.');
    return module + "._test_types";
}

// The suffix includes its leading dot, so a module named just _test_types does not match. With
// tests.unit._test_types expected, a module-level from-import of tests.api._test_types is foreign
// and one of the expected module is not.
bool is_foreign_test_types_import(std::string_view expected_module, const python::ImportFact& import) {
    if (!is_module_level_from_import(import)) return false;
    const std::string module = join_parts(import.module, ".");
    return module.ends_with("._test_types") && module != expected_module;
}

// A name counts only if the repository lists it as a dataclass and the unit imports it from the
// local module. The set keeps the name used inside the unit, because annotations and constructors
// are compared with it: importing LoginCase as Case adds Case. Without dataclasses or a matching
// import the set is empty.
LocalTestCaseTypes collect_local_test_case_types(const NativeRuleInput& input, std::string_view directory) {
    const std::vector<std::string>& declared =
        repository_fact_values(input.context, RepositoryQueryKind::Dataclasses, local_test_types_path(directory), "");
    const LocalTestCaseTypes dataclasses(declared.begin(), declared.end());
    const std::string local_module = local_test_types_module(directory);
    LocalTestCaseTypes local_types;
    for (const python::ImportFact& import : python::import_facts(input.facts).imports) {
        if (!is_module_level_from_import(import) || join_parts(import.module, ".") != local_module) continue;
        for (const python::ImportedNameClause& clause : import.names) {
            if (dataclasses.contains(clause.name)) local_types.insert(clause.local_name);
        }
    }
    return local_types;
}

NativeFindings collect_relative_test_import_findings(const NativeRuleInput& input, std::string_view code) {
    return collect_relative_import_findings(python::import_facts(input.facts).imports, code);
}

NativeFindings collect_foreign_test_types_import_findings(const NativeRuleInput& input, std::string_view directory,
                                                          std::string_view code) {
    const std::string local_module = local_test_types_module(directory);
    return collect_predicate_import_findings(
        python::import_facts(input.facts).imports,
        [&](const python::ImportFact& import) { return is_foreign_test_types_import(local_module, import); }, code);
}

NativeFindings collect_test_types_description_findings(const NativeRuleInput& input, std::string_view code) {
    return collect_missing_description_findings(python::dataclass_facts(input.facts), code);
}

NativeFindings collect_test_types_expected_findings(const NativeRuleInput& input, std::string_view code) {
    return collect_missing_expected_field_findings(python::dataclass_facts(input.facts), code);
}

}  // namespace quorv::python_rules
