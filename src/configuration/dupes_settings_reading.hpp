#pragma once

// Reading the `[dupes]` table of the duplicate-code command from TOML.

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "configuration/dupes_settings.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The settings of the `dupes` value (nullptr when absent: three empty lists).
support::Result<DupesSettings> parse_dupes_settings(const toml::node* value);

// A list of non-blank path globs that compiles; the strings come back trimmed.
support::Result<std::vector<std::string>> parse_glob_list(const toml::node& value, std::string_view key_name);

// The required, non-empty `paths` of an entry named `entry_name`.
support::Result<std::vector<std::string>> parse_glob_list_entry(const toml::table& entry, std::string_view entry_name);

// The required, non-blank `reason` of an entry.
support::Status require_non_empty_entry_string(const toml::table& entry, std::string_view entry_name);

support::Result<ContractClass> parse_contract_class(const toml::node* value, std::string_view key_name);

support::Result<ContractExemption> parse_contract_entry(const toml::table& entry, std::string_view entry_name);

}  // namespace quorv::configuration
