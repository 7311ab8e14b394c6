#pragma once

// The launcher of the custom-check host: the companion's own whole check,
// started with the check's arguments and the target names, run to its end
// without group, deadline or capture limits.

#include <string>
#include <vector>

#include "hosts/host_envelopes.hpp"
#include "support/result.hpp"

namespace quorv::hosts {

// Targets reach the host as QUORV_INTERNAL_CUSTOM_CHECK_TARGETS, a compact
// JSON array of their names, set only when there are any; their rule
// settings as QUORV_INTERNAL_CUSTOM_CHECK_RULES (`announced_custom_check_rules`),
// always set, so that a host never reads a value it inherited.
support::Result<HostedCheckResponse> run_custom_check_host(const std::vector<std::string>& arguments,
                                                           const std::vector<std::string>& target_names,
                                                           const std::string& announced_rules = "{}");

}  // namespace quorv::hosts
