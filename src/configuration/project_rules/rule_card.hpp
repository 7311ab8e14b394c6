#pragma once

// The rule card of the `rule` command: what the catalogue says about one
// rule, how the loaded configuration treats it, and every setting that
// bears on it.

#include <string>

#include "catalogue/custom_rule_metadata.hpp"
#include "configuration/configuration.hpp"
#include "model/rule_metadata.hpp"

namespace quorv::configuration {

struct RuleCardPolicy {
    bool selected = false;
    bool blocking = false;
    bool warning = false;
    bool ignored = false;
};

// Selected compares `select` and `warn` entries with the code as plain
// byte prefixes, as the configuration wrote them; the tiers come from the
// project catalogue's lists.
RuleCardPolicy rule_card_policy(const model::RuleMetadata& rule, const Configuration& configuration,
                                const catalogue::ProjectRuleCatalogue& project);

// The whole card; every line ends with a line feed.
std::string render_rule_card(const model::RuleMetadata& rule, const Configuration& configuration,
                             const RuleCardPolicy& policy, bool color);

}  // namespace quorv::configuration
