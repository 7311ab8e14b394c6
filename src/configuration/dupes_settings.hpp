#pragma once

// The `[dupes]` table of the duplicate-code command.

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "support/result.hpp"

namespace quorv::configuration {

// A class named in the configuration as "relative/path.py:ClassName".
struct ContractClass {
    std::string path;
    std::string class_name;

    friend bool operator==(const ContractClass&, const ContractClass&) = default;
};

struct ContractExemption {
    ContractClass contract;
    std::vector<ContractClass> forbidden_owners;
    std::vector<std::string> paths;

    friend bool operator==(const ContractExemption&, const ContractExemption&) = default;
};

struct DupesSettings {
    std::vector<std::string> exclude;
    // One group of path globs per allowlist entry.
    std::vector<std::vector<std::string>> allowlist;
    std::vector<ContractExemption> contract_exemptions;

    friend bool operator==(const DupesSettings&, const DupesSettings&) = default;
};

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
