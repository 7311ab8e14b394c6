#pragma once

// The top-level tables that belong to no target: `repository_rules` and
// `dupes`.

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "support/result.hpp"

namespace quorv::configuration {

// Every top-level key other than `targets`, `repository_rules` and `dupes`,
// in key order.
std::vector<std::string> top_level_keys_beside_targets(const toml::table& top_level);

// The check of `repository_rules` (nullptr when absent).
support::Status parse_repository_rules(const toml::node* value);

}  // namespace quorv::configuration
