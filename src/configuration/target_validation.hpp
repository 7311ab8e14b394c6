#pragma once

// The typed check of the configuration table of one target.

#include <array>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "configuration/configuration_keys.hpp"
#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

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
