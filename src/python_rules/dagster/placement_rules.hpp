#pragma once

// Where declarations, private packages and top-level directories may live,
// which imports may reach private or tooling code, and no module named by a
// string or imported dynamically.

#include <cstddef>
#include <string_view>

#include "python_rules/dagster/dagster_facts.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules::dagster {

NativeFindings check_module_references(const NativeRuleInput& input, std::string_view code);
NativeFindings check_model_placement(const NativeRuleInput& input, std::string_view code);
NativeFindings check_exception_placement(const NativeRuleInput& input, std::string_view code);
NativeFindings check_private_helper_boundary(const NativeRuleInput& input, std::string_view code);
NativeFindings check_private_classes_shape(const NativeRuleInput& input, std::string_view code);
NativeFindings check_source_root_paths(const NativeRuleInput& input, std::string_view code);
NativeFindings check_tooling_imports(const NativeRuleInput& input, std::string_view code);
NativeFindings check_owner_names(const NativeRuleInput& input, std::string_view code);
NativeFindings check_test_root_directories(const NativeRuleInput& input, std::string_view code);
NativeFindings check_type_placement(const NativeRuleInput& input, std::string_view code);

// defs/<jobs|schedules|sensors>/<owner>/_<role>.py.
bool is_owner_alias_module(const NativeRuleContext& context, std::string_view role);

// `utils` is sanctioned only as the first directory below the root.
bool is_generic_owner_name(std::size_t index, std::string_view name);

bool imports_tooling_module(const NativeRuleContext& context, const ImportRecord& record);

}  // namespace quorv::python_rules::dagster
