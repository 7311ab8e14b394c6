#pragma once

// Path-scoped rule ignores: faults of the listed selectors in the listed
// paths are dropped after the analysis.

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "model/check_result.hpp"

namespace quorv::analysis {

// `Fault.path` is repository-relative; `target_prefix` is the target root
// relative to the repository root ("" for the root itself). Faults outside
// the target are kept.
std::vector<model::Fault> apply_rule_ignores(std::vector<model::Fault> faults, std::string_view target_prefix,
                                             std::span<const configuration::RuleIgnore> ignores);

}  // namespace quorv::analysis
