#pragma once

#include <string>
#include <vector>

#include "support/result.hpp"

namespace quorv::commands {

// The rule card of the code named in `arguments` (those after `rule`),
// under the configuration found from the current directory.
support::Result<std::string> render_rule_explanation(const std::vector<std::string>& arguments);

}  // namespace quorv::commands
