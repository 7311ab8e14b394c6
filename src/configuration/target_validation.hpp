#pragma once

// The typed check of the configuration table of one target.

#include <array>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The 27 keys a target's configuration table may hold.
inline constexpr std::array<std::string_view, 27> configuration_keys{
    "dead_code", "roots", "tests", "test_scopes", "test_layout", "tooling", "generated",
    "select", "warn", "ignore", "rule_paths", "rule_modules", "rule_packs", "rule_options",
    "thresholds", "roles", "contracts", "ui_kit", "shadcn", "openapi", "ownership_roots",
    "rule_exceptions", "rule_ignores", "threshold_overrides", "cache", "evaluation", "skills"};

inline constexpr std::array<std::string_view, 8> role_names{"classes", "constants", "exceptions", "helpers",
                                                            "main", "models", "rules", "types"};

inline constexpr std::array<std::string_view, 4> contract_behaviors{"no-return", "returns-bool", "returns-value",
                                                                    "returns-iterator"};

// Every key check in its fixed order; the first failure is the result.
support::Status parse_configuration_table(const toml::table& table, model::Analyzer analyzer);

support::Status parse_role_thresholds(const toml::node* value);
support::Status parse_contract_patterns(const toml::node* value);
support::Status parse_evaluation_scope(const toml::node* value);

// A relative path without backslashes, drive letter, or empty, "." or ".."
// segments.
bool is_repository_relative_path(std::string_view text);

// True when `path` starts with one of the roots followed by "/".
bool is_beneath_configured_root(const std::vector<std::string>& roots, std::string_view path);

}  // namespace quorv::configuration
