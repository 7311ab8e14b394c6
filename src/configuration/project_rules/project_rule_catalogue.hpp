#pragma once

// The project catalogue of one target, as the rule card and the skills read
// it: the built-in rules chosen by the target's selectors and, when the
// configuration declares custom rules, the metadata host's custom rules
// beside them.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

// The project catalogues of the targets of one run. Targets whose built-in
// selection and rule options agree share one catalogue, built once: a run
// of many alike targets pays for the 510 rules once, not per target.
class ProjectRuleCatalogues {
public:
    support::Result<std::shared_ptr<const catalogue::ProjectRuleCatalogue>> load(
        const Configuration& configuration, const std::filesystem::path& project_directory,
        const catalogue::CustomRuleMetadataHost& host);

private:
    using SelectionKey = std::tuple<model::Analyzer, std::vector<std::string>, std::vector<std::string>,
                                    std::vector<std::string>, std::vector<std::string>>;
    struct Built {
        model::RuleOptionSettings rule_options;
        std::shared_ptr<const catalogue::ProjectRuleCatalogue> rules;
    };
    support::Result<std::shared_ptr<const catalogue::ProjectRuleCatalogue>> builtin(
        const catalogue::CustomRuleMetadataRequest& request);

    std::map<SelectionKey, std::vector<Built>> builtin_;
};

}  // namespace quorv::configuration
