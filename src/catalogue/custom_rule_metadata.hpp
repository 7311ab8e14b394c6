#pragma once

// The project catalogue that the rule card and the skills read: four rule
// lists. When a configuration declares custom rules, the lists come from
// the companion package's metadata host, reached through the interface
// below; the hosts component supplies the implementation.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/rule_list.hpp"
#include "model/analyzer.hpp"
#include "model/rule_metadata.hpp"
#include "model/setting_value.hpp"
#include "support/result.hpp"

namespace quorv::catalogue {

struct ProjectRuleCatalogue {
    RuleList catalogue;
    RuleList blocking;
    RuleList warnings;
    RuleList ignored;
};

// What the metadata host needs to know of one target's configuration.
struct CustomRuleMetadataRequest {
    std::filesystem::path project_directory;
    // The target's configured name; absent for a target without one.
    std::optional<std::string> target_name;
    model::Analyzer analyzer = model::default_analyzer;
    std::vector<std::string> rule_paths;
    std::vector<std::string> rule_modules;
    std::vector<std::string> rule_packs;
    std::vector<std::string> select;
    std::vector<std::string> warn;
    std::vector<std::string> ignore;
    model::RuleOptionSettings rule_options;
};

using CustomRuleMetadataHost = std::function<support::Result<ProjectRuleCatalogue>(const CustomRuleMetadataRequest&)>;

// True when the configuration names custom rule paths or modules, or
// options of a custom rule (a `rule_options` key beginning with "X").
bool declares_custom_rules(const std::vector<std::string>& rule_paths, const std::vector<std::string>& rule_modules,
                           const model::RuleOptionSettings& rule_options);

// The project catalogue from the built-in rules: the candidates of the
// configured packs, one selection of all three groups (without the
// duplicate-implementation check) and the configured option values on
// every list. A rule whose options the configuration leaves alone is
// shared with the built-in catalogue, not copied. The selector keys are checked beforehand by the caller,
// which knows the configuration's own wording.
support::Result<ProjectRuleCatalogue> load_builtin_rule_metadata(const CustomRuleMetadataRequest& request);

// Asks `host` for the project catalogue; without a host the answer is an
// error saying that custom rules need the metadata host.
support::Result<ProjectRuleCatalogue> load_host_rule_metadata(const CustomRuleMetadataHost& host,
                                                              const CustomRuleMetadataRequest& request);

}  // namespace quorv::catalogue
