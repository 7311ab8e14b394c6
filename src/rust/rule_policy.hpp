#pragma once

// Every configurable value of the Rust rule pack, built from the
// `rule_options` table of a target and validated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/setting_value.hpp"
#include "support/result.hpp"

namespace quorv::rust {

struct RustRulePolicy {
    std::vector<std::string> ownership_roots;
    std::vector<std::string> tooling_paths;
    std::vector<std::string> forbidden_tooling_packages;
    std::vector<std::string> raw_parser_packages;
    std::string raw_parser_remediation;
    std::vector<std::string> raw_parser_restricted_paths;
    std::vector<std::string> repository_crate_names;
    std::vector<std::string> domain_paths;
    std::vector<std::string> role_paths;
    std::vector<std::string> intentional_layout_paths;
    std::uint64_t max_file_lines = 0;
    std::uint64_t max_arguments = 0;
    std::uint64_t max_global_statements = 0;
    std::uint64_t max_entry_statements = 0;
    std::uint64_t max_distinct_calls = 0;
    std::uint64_t max_locals = 0;
    std::uint64_t max_direct_modules = 0;
    std::uint64_t max_bucket_modules = 0;

    friend bool operator==(const RustRulePolicy&, const RustRulePolicy&) = default;
};

RustRulePolicy default_rust_rule_policy();

// Applies the options of every "QPRS" code of `rule_options` (nullptr when
// the configuration has none) over the defaults, in code and option order,
// then validates the result. Other codes are not looked at.
support::Result<RustRulePolicy> build_rust_rule_policy(const model::RuleOptionSettings* rule_options);

// Replaces the field that (code, option) configures.
support::Result<RustRulePolicy> read_rust_rule_options(RustRulePolicy policy, std::string_view code,
                                                       std::string_view option, const model::SettingValue& value);

// Readers of one option value; `key` names it in messages.
support::Result<std::string> read_string_option(const model::SettingValue& value, std::string_view key);
support::Result<std::vector<std::string>> read_string_list_option(const model::SettingValue& value,
                                                                  std::string_view key);
support::Result<std::uint64_t> read_positive_integer_option(const model::SettingValue& value, std::string_view key);

support::Status validate_rust_rule_policy(const RustRulePolicy& policy);
support::Status validate_repository_policy(const RustRulePolicy& policy);

// Blank entries and repeats are refused; `name` appears in messages.
support::Status validate_policy_list(const std::vector<std::string>& list, std::string_view name);
bool is_repository_relative_posix_path(std::string_view text);
bool posix_paths_overlap(std::string_view a, std::string_view b);

}  // namespace quorv::rust
