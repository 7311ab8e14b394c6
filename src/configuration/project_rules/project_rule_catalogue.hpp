#pragma once

// The project catalogue of one target, as the rule card and the skills read
// it: the built-in rules chosen by the target's selectors and, when the
// configuration declares custom rules, the metadata host's custom rules
// beside them.

#include <filesystem>

#include "catalogue/custom_rule_metadata.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

catalogue::CustomRuleMetadataRequest custom_rule_metadata_request(const Configuration& configuration,
                                                                  const std::filesystem::path& project_directory);

// `project_directory` holds the configuration file.
support::Result<catalogue::ProjectRuleCatalogue> load_custom_rule_metadata(
    const Configuration& configuration, const std::filesystem::path& project_directory,
    const catalogue::CustomRuleMetadataHost& host);

}  // namespace quorv::configuration
