#pragma once

// The custom-rule metadata host: the project's catalogue and tiers when a
// target declares custom rules. The host runs to its end without group,
// deadline or capture limits; its reply is checked strictly before any of
// it is used.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/custom_rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::hosts {

// Writes `request` to the host and returns its whole standard output.
support::Result<std::string> query_metadata_host(std::string_view request);

// {"protocol":4,"project_root":...,"target":...} in this key order; a
// path that is not valid UTF-8 has U+FFFD in place of the bad bytes.
std::string metadata_request(const std::filesystem::path& project_root, const std::optional<std::string>& target);

// The reply's catalogue and resolved tiers, or the first problem with it.
support::Result<catalogue::ProjectRuleCatalogue> read_host_rule_catalogue(std::string_view reply);

// The host behind the rule card and the skills: request, exchange, reply.
support::Result<catalogue::ProjectRuleCatalogue> load_host_rule_catalogue(
    const catalogue::CustomRuleMetadataRequest& request);

}  // namespace quorv::hosts
