#pragma once

// The catalogue rules a target runs: blocking rules, then (with warnings
// shown) warning rules.

#include <string>
#include <vector>

#include "catalogue/rule_selection.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::analysis {

struct RuleTierLists {
    catalogue::RuleRefs blocking;
    catalogue::RuleRefs warning;

    // Blocking rules followed by warning rules.
    catalogue::RuleRefs selected() const;
};

// Validates the whole selection (selector keys, tier conflicts, shared
// implementations) whatever the run shows; the resolved rules are dropped.
support::Status select_target_rules(const configuration::Configuration& configuration);

// `select` and, with `show_warnings`, `warn`, each against `ignore`, over
// the core rules and the target's packs for its analyzer. Two selected
// rules sharing one native implementation are refused.
support::Result<RuleTierLists> resolve_rule_tiers(const configuration::Configuration& configuration,
                                                  bool show_warnings);

// The tiers of a web or Rust target: selectors beginning with "X" are its
// custom rules' and are left out whether or not it names rule sources.
support::Result<RuleTierLists> resolve_native_rule_tiers(const configuration::Configuration& configuration,
                                                         bool show_warnings);

}  // namespace quorv::analysis
