#pragma once

// The value checks every configuration key check shares.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "support/result.hpp"

namespace quorv::configuration {

// "Unknown {label} config key(s): {sorted keys}." ("Unknown config key(s):
// ..." with an empty label).
support::Status check_allowed_keys(const toml::table& table, std::span<const std::string_view> allowed,
                                   std::string_view label);
support::Status check_allowed_keys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                                   std::string_view label);

// A list of non-empty strings (blank ones pass), repetitions kept. An absent
// value (nullptr) fails like a value of another type.
support::Result<std::vector<std::string>> parse_string_list(const toml::node* value, std::string_view name);

// The booleans of a `cache` table, when `table` has one.
support::Status parse_cache_settings(const toml::table& table);

// "Config key {name} must be a table." when a present `name` of `table` is
// not a table, else the allowed-key check of that sub-table under `name`.
support::Status check_sub_table_keys(const toml::table& table, std::string_view name,
                                     std::initializer_list<std::string_view> allowed);

}  // namespace quorv::configuration
