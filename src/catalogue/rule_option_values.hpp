#pragma once

// Configured option values on pack rules, the consistency check of option
// descriptions in host catalogues, and the index of a catalogue by code.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/rule_metadata.hpp"
#include "model/setting_value.hpp"
#include "support/result.hpp"

namespace quorv::catalogue {

// Replaces the `current_value` of pack-rule options named in `rule_options`
// (a table keyed by rule code whose values are tables of option values).
// Stops at the first unreadable value, keeping the changes made before it.
// Boolean, integer, string, date/time (as its TOML text) or an array of
// integers, strings and date/times; anything else fails with
// "data did not match any variant of untagged enum RuleOptionValue".
support::Result<model::RuleOptionValue> deserialize_rule_option_value(const model::SettingValue& setting);

// The option values configured for `rule`; nullptr when none are (a core
// rule takes none).
const model::SettingValue::Table* configured_rule_options(const model::RuleMetadata& rule,
                                                          const model::RuleOptionSettings& rule_options);

// Sets the options of `rule` named in `entry`; fails at the first unreadable
// value with "Rule {code} option {name} has an invalid value: {reason}.".
support::Status apply_rule_entry(model::RuleMetadata& rule, const model::SettingValue::Table& entry);

support::Status apply_rule_option_values(std::vector<model::RuleMetadata>& rules,
                                         const model::RuleOptionSettings& rule_options);

support::Result<std::vector<model::RuleMetadata>> apply_configured_rule_options(
    std::vector<model::RuleMetadata> rules, const model::RuleOptionSettings& rule_options);

// "Catalogue rule {} option {} contains incompatible metadata." for the first
// inconsistent option.
support::Status check_catalogue_option_metadata(const model::RuleMetadata& rule);

// Whether `value` fits the option kind; an empty list fits both list kinds.
bool option_value_fits_kind(const model::RuleOptionValue& value, std::string_view kind);

// A later rule with a code already entered replaces the earlier one.
std::map<std::string, model::RuleMetadata> index_catalogue_rules(const std::vector<model::RuleMetadata>& rules);

}  // namespace quorv::catalogue
