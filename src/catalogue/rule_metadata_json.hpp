#pragma once

// Reading rule metadata records and option values from JSON, and writing
// option values back as JSON values and compact JSON text.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/rule_metadata.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::catalogue {

// Each reader accepts the object form (keys in any order, strict field
// names) and the positional array form of its record.
support::Result<model::RuleMetadata> deserialize_rule_metadata(const support::json::Value& value);
support::Result<model::RuleOptionMetadata> deserialize_rule_option_metadata(const support::json::Value& value);
support::Result<model::RuleConstraintMetadata> deserialize_rule_constraint_metadata(const support::json::Value& value);
support::Result<model::RuleLimitMetadata> deserialize_rule_limit_metadata(const support::json::Value& value);

// A JSON array of rule records; the first failing element fails the list.
support::Result<std::vector<model::RuleMetadata>> deserialize_rule_metadata_list(const support::json::Value& value);

support::Result<model::RuleOptionValue> deserialize_rule_option_value_json(const support::json::Value& value);
support::Result<model::RuleOptionListValue> deserialize_rule_option_list_value_json(const support::json::Value& value);

support::json::Value rule_option_value_to_json(const model::RuleOptionValue& value);
// The ten keys in declaration order, absent values as null.
support::json::Value rule_option_metadata_to_json(const model::RuleOptionMetadata& option);
support::json::Value rule_constraint_metadata_to_json(const model::RuleConstraintMetadata& constraint);
support::json::Value rule_limit_metadata_to_json(const model::RuleLimitMetadata& limit);
// The full record with all 21 keys in declaration order.
support::json::Value rule_metadata_to_json(const model::RuleMetadata& rule);
// Those keys, in the same order.
std::span<const std::string_view> rule_metadata_keys();

std::string serialize_rule_option_value(const model::RuleOptionValue& value);
std::string serialize_rule_option_list(const model::RuleOptionList& list);
std::string serialize_rule_option_list_value(const model::RuleOptionListValue& item);

}  // namespace quorv::catalogue
