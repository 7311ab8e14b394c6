#pragma once

// The known thresholds with their defaults and the alias names web targets
// may write.

#include <array>
#include <cstdint>
#include <string_view>

#include "configuration/configuration.hpp"

namespace quorv::configuration {

struct ThresholdDefault {
    std::string_view name;
    std::uint32_t value;
};

// The 25 thresholds in table order (also the order rendered files use).
inline constexpr std::array<ThresholdDefault, 25> threshold_defaults{{
    {"max_statements", 40},
    {"max_distinct_calls", 20},
    {"max_locals", 20},
    {"max_file_lines", 2000},
    {"max_helpers_container_modules", 10},
    {"max_main_container_modules", 20},
    {"max_role_depth", 1},
    {"max_positional_args", 1},
    {"max_arguments", 10},
    {"max_statements_global", 70},
    {"max_script_entrypoint_lines", 80},
    {"min_shared_domain_prefix_packages", 2},
    {"min_custom_rule_test_cases", 1},
    {"max_imported_bindings", 20},
    {"max_public_exports", 20},
    {"max_route_script_lines", 200},
    {"max_component_script_lines", 250},
    {"max_state_lines", 300},
    {"max_state_public_members", 20},
    {"max_state_cells", 15},
    {"max_total_runes", 20},
    {"max_state_functions", 15},
    {"max_resource_families", 1},
    {"max_api_lines", 200},
    {"max_api_exports", 3},
}};

struct ThresholdAlias {
    std::string_view alias;
    std::string_view canonical;
};

// Names TypeScript and Svelte targets may write instead of the canonical
// ones, folded in this order.
inline constexpr std::array<ThresholdAlias, 4> threshold_aliases{{
    {"max_entry_statements", "max_statements"},
    {"max_entry_distinct_calls", "max_distinct_calls"},
    {"max_entry_locals", "max_locals"},
    {"max_function_statements", "max_statements_global"},
}};

// Every threshold at its default.
ThresholdMap default_thresholds();

}  // namespace quorv::configuration
