#pragma once

// Reading a configured rule option value from TOML.

#include <toml++/toml.h>

#include "model/rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::catalogue {

// Boolean, integer, string, date/time (as its TOML text) or an array of
// integers, strings and date/times; anything else fails with
// "data did not match any variant of untagged enum RuleOptionValue".
support::Result<model::RuleOptionValue> deserialize_rule_option_value(const toml::node& node);

}  // namespace quorv::catalogue
