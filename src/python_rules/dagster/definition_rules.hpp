#pragma once

// Job, schedule and sensor trees, operational resource packages and asset
// configuration modules below defs/.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules::dagster {

NativeFindings check_definition_role_public_surface(const NativeRuleInput& input, std::string_view code);
NativeFindings check_definition_role_layout(const NativeRuleInput& input, std::string_view code);
NativeFindings check_private_support_imports(const NativeRuleInput& input, std::string_view code);
NativeFindings check_operational_resource_layout(const NativeRuleInput& input, std::string_view code);
NativeFindings check_definition_provider_casts(const NativeRuleInput& input, std::string_view code);
NativeFindings check_asset_config_module_shape(const NativeRuleInput& input, std::string_view code);

struct DefinitionRole {
    // "jobs", "schedules" or "sensors".
    std::string_view role;
    // The segments after defs/<role>, file name last.
    std::span<const std::string> rest;
};

std::optional<DefinitionRole> definition_role(const NativeRuleContext& context);

// A `_types`, `_models`, `_constants` or `_exceptions` file, or anything
// under `_helpers`.
bool is_private_support_module(const NativeRuleContext& context);

}  // namespace quorv::python_rules::dagster
