#pragma once

// Asset packages: assets.py declares one asset and delegates to the single
// main() of its sibling main.py; imports stay inside approved boundaries.

#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules::dagster {

NativeFindings check_asset_package_layout(const NativeRuleInput& input, std::string_view code);
NativeFindings check_assets_module_shape(const NativeRuleInput& input, std::string_view code);
NativeFindings check_assets_delegate_to_main(const NativeRuleInput& input, std::string_view code);
NativeFindings check_main_module_shape(const NativeRuleInput& input, std::string_view code);
NativeFindings check_asset_callback_signature(const NativeRuleInput& input, std::string_view code);
NativeFindings check_asset_import_boundaries(const NativeRuleInput& input, std::string_view code);

// The names of the first 4, 5, ... n-1 parts of a dotted name of n parts.
std::vector<std::string> owner_package_prefixes(std::string_view dotted);

// A `_helpers` module below the owner, or one of its public support roles.
bool is_owner_support_module(std::string_view owner, std::string_view module);

// The top-level statements of a definition's body, each without its
// indentation.
std::vector<std::string_view> body_statements(std::string_view definition);

}  // namespace quorv::python_rules::dagster
