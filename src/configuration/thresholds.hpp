#pragma once

// The checks of threshold tables and threshold overrides.

#include <string_view>

#include <toml++/toml.h>

#include "configuration/configuration.hpp"
#include "configuration/threshold_defaults.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The table with each alias folded into its canonical name, or
// "Conflicting threshold values in {context}: {alias} and {canonical}.".
support::Result<toml::table> merge_threshold_values(toml::table table, std::string_view context);

// One threshold table named `key_name`; `require_non_empty` makes an absent
// or empty table an error.
support::Status parse_threshold_table(const toml::node* value, std::string_view key_name, bool require_non_empty);

support::Status parse_threshold_overrides(const toml::node* value);

// The entries of a table whose values are integers in the unsigned 32-bit
// range; everything else is skipped. Never fails.
ThresholdMap read_threshold_values(const toml::node* value);

}  // namespace quorv::configuration
