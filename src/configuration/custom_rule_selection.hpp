#pragma once

// Which custom rules a configuration asks for. Custom rule codes begin with
// "X"; an "X" entry of `ignore` covers every code it is a byte prefix of.

#include <string>
#include <vector>

#include "configuration/configuration.hpp"

namespace quorv::configuration {

// The target names custom rule files or modules.
bool has_custom_rule_sources(const Configuration& configuration);

// Some "X" selector is not covered by an "X" entry of `ignore`.
bool selects_uncovered_custom_code(const std::vector<std::string>& selectors, const std::vector<std::string>& ignore);

}  // namespace quorv::configuration
